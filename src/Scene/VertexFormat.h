// Sizes of the flexible vertex formats that scene-pack meshes use.
#pragma once

#include <windows.h>

namespace ScenePack {

// Flexible-vertex-format bits as Direct3D 9 numbers them.
enum : DWORD {
    FVF_POSITION_MASK = 0x400E,
    FVF_XYZ = 0x002,
    FVF_XYZB1 = 0x006,
    FVF_XYZB5 = 0x00E,
    FVF_XYZB4 = 0x00C,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000,
};

// Bytes per vertex of a format whose position is x, y, z with 0 to 5 blend
// weights; 0 for a format a pack cannot hold (pre-transformed or w
// positions, unknown bits).
UINT GetVertexSize(DWORD fvf);

} // namespace ScenePack
