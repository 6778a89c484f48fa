// Which flexible vertex formats scene-pack meshes may use, and their sizes.
#pragma once

#include <windows.h>

namespace ScenePack {

// Bytes per vertex of a format whose position is x, y, z with 0 to 5 blend
// weights; 0 for a format a pack cannot hold (pre-transformed or w
// positions, unknown bits).
UINT GetVertexSize(DWORD fvf);

} // namespace ScenePack
