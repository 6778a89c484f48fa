#include "Scene/VertexFormat.h"

#include <d3d9types.h>
#include <d3dx9mesh.h>

namespace ScenePack {

namespace {

constexpr DWORD kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                             D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;

} // namespace

UINT GetVertexSize(DWORD fvf)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if ((fvf & ~kKnownBits) ||
        !(position == D3DFVF_XYZ || (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5 && !(position & 1))))
        return 0;
    // Texture-coordinate format bits are allowed only for the sets present.
    const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8 || (texCount < 8 && (fvf >> (16 + 2 * texCount)) != 0))
        return 0;
    return D3DXGetFVFVertexSize(fvf);
}

} // namespace ScenePack
