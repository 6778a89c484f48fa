// What stands around and above the valley: the sky dome, the Milky Way
// spheres, the rings of hills and the far town, the cloud planes, the moon
// with its halo and glow, and the moonlight itself.
#pragma once

#include "ValleyPack.h"

#include <string>
#include <vector>

namespace Valley {

// The cloud planes' names, in their draw order.
const std::vector<std::string>& CloudNames();

void AddSky(CValleyPack& pack);

} // namespace Valley
