#include "Scene/VertexFormat.h"

namespace ScenePack {

namespace {

// Texture-coordinate set i has its float count in bits 16 + 2i: 0 two, 1 three, 2 four, 3 one.
constexpr UINT kTexCoordFloats[4] = {2, 3, 4, 1};
constexpr DWORD kKnownBits = FVF_POSITION_MASK | FVF_NORMAL | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR |
                             FVF_TEXCOUNT_MASK | FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;

} // namespace

UINT GetVertexSize(DWORD fvf)
{
    DWORD position = fvf & FVF_POSITION_MASK;
    if ((fvf & ~kKnownBits) || !(position == FVF_XYZ || (position >= FVF_XYZB1 && position <= FVF_XYZB5 && !(position & 1))))
        return 0;
    UINT texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (texCount > 8 || (texCount < 8 && (fvf >> (16 + 2 * texCount)) != 0))
        return 0;
    // Position, then one float per blend weight (XYZB1 is 0x6, XYZB2 0x8, ... XYZB5 0xE).
    UINT size = position == FVF_XYZ ? 12 : 12 + 4 * ((position - 4) / 2);
    if (fvf & FVF_NORMAL)
        size += 12;
    if (fvf & FVF_PSIZE)
        size += 4;
    if (fvf & FVF_DIFFUSE)
        size += 4;
    if (fvf & FVF_SPECULAR)
        size += 4;
    for (UINT i = 0; i < texCount; ++i)
        size += 4 * kTexCoordFloats[(fvf >> (16 + 2 * i)) & 3];
    return size;
}

} // namespace ScenePack
