// Dummies the world code finds by name: sound emitters, the metre markers,
// the firefly spots; and the water birds resting on the lake.
#pragma once

#include "Lighting.h"
#include "ValleyPack.h"

namespace Valley {

void AddMarkers(CValleyPack& pack, const CLighting& lighting);

} // namespace Valley
