// The text lists the world reads (LF line ends, no trailing blanks, no BOM)
// and the tuning keys that belong to the generated content.
#pragma once

#include "Cameras.h"

#include <map>
#include <string>
#include <vector>

namespace Valley {

// File name to contents.
std::map<std::string, std::string> TextLists(const ScenePack::Scene& valley);
// Lines of the tunable file for the cameras, the window and sail materials
// and the rotor shadows' projectors.
std::string TuningKeys(const std::vector<Shot>& shots);

} // namespace Valley
