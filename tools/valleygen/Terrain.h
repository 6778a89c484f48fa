// The ground: height from layered noise, the lake basin carved into it and
// the banks shaped, and the meshes made from it (the valley's ground, the
// lake bed under the water, the water surface and its overlays).
#pragma once

#include "ValleyPack.h"

namespace Valley {

// Ground height at a point of the plan.
float TerrainHeight(float x, float y);
// 0 in the lake's middle, 1 on the shore line, growing outwards.
float LakeDistance(float x, float y);

class CLighting;
void AddTerrain(CValleyPack& pack, const CLighting& lighting);
void AddWater(CValleyPack& pack, const CLighting& lighting);

} // namespace Valley
