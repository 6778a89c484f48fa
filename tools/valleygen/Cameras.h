// The thirty camera shots in ten groups: slow dollies on smooth paths, each
// reading well played forwards or backwards, key-framed at 30 per second.
#pragma once

#include "ValleyPack.h"

#include <string>
#include <vector>

namespace Valley {

struct Shot {
    std::string name; // "Camera_GG_NN"
    float fovStart, fovEnd; // radians
    float speed; // metres per second along the path
    float length; // metres
};

// Adds the cameras and returns the shots as authored (for the tuning keys).
std::vector<Shot> AddCameras(CValleyPack& pack);

} // namespace Valley
