#include "VertexDeclaration.h"

#include "Device.h"

namespace qmd3d9 {

int AttributeLocation(BYTE usage, BYTE usageIndex)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL:
        return usageIndex == 0 ? 3 : -1;
    case D3DDECLUSAGE_PSIZE:
        return usageIndex == 0 ? kPointSizeLocation : -1;
    case D3DDECLUSAGE_COLOR:
        return usageIndex < 2 ? 5 + usageIndex : -1;
    case D3DDECLUSAGE_TANGENT:
        return usageIndex == 0 ? 7 : -1;
    case D3DDECLUSAGE_BINORMAL:
        return usageIndex == 0 ? 8 : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return usageIndex < 7 ? 9 + usageIndex : usageIndex == 7 ? kPointSizeLocation : -1;
    default:
        return -1;
    }
}

bool DeclTypeToGL(BYTE type, GLint& size, GLenum& glType, GLboolean& normalized)
{
    normalized = GL_FALSE;
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        size = 1;
        glType = GL_FLOAT;
        return true;
    case D3DDECLTYPE_FLOAT2:
        size = 2;
        glType = GL_FLOAT;
        return true;
    case D3DDECLTYPE_FLOAT3:
        size = 3;
        glType = GL_FLOAT;
        return true;
    case D3DDECLTYPE_FLOAT4:
        size = 4;
        glType = GL_FLOAT;
        return true;
    // Bytes B,G,R,A in memory: GL reads them swizzled with the BGRA size.
    case D3DDECLTYPE_D3DCOLOR:
        size = GL_BGRA;
        glType = GL_UNSIGNED_BYTE;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_UBYTE4:
        size = 4;
        glType = GL_UNSIGNED_BYTE;
        return true;
    case D3DDECLTYPE_UBYTE4N:
        size = 4;
        glType = GL_UNSIGNED_BYTE;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_SHORT2:
        size = 2;
        glType = GL_SHORT;
        return true;
    case D3DDECLTYPE_SHORT4:
        size = 4;
        glType = GL_SHORT;
        return true;
    case D3DDECLTYPE_SHORT2N:
        size = 2;
        glType = GL_SHORT;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_SHORT4N:
        size = 4;
        glType = GL_SHORT;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_USHORT2N:
        size = 2;
        glType = GL_UNSIGNED_SHORT;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_USHORT4N:
        size = 4;
        glType = GL_UNSIGNED_SHORT;
        normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_FLOAT16_2:
        size = 2;
        glType = GL_HALF_FLOAT;
        return true;
    case D3DDECLTYPE_FLOAT16_4:
        size = 4;
        glType = GL_HALF_FLOAT;
        return true;
    default:
        return false;
    }
}

UINT DeclTypeSize(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    default:
        return 4;
    }
}

namespace {

void Add(std::vector<D3DVERTEXELEMENT9>& out, WORD& offset, BYTE type, BYTE usage, BYTE index)
{
    out.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<WORD>(offset + DeclTypeSize(type));
}

} // namespace

std::vector<D3DVERTEXELEMENT9> ElementsFromFVF(DWORD fvf)
{
    std::vector<D3DVERTEXELEMENT9> out;
    WORD offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    int weights = 0;
    switch (position) {
    case D3DFVF_XYZ:
        Add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZRHW:
        Add(out, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
        break;
    case D3DFVF_XYZW:
        Add(out, offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        Add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        weights = static_cast<int>((position - D3DFVF_XYZB1) / 2 + 1);
        break;
    default:
        return {};
    }
    if (weights) {
        // With a last-beta type the final "weight" holds the blend indices.
        const bool lastBetaIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        const int realWeights = lastBetaIndices ? weights - 1 : weights;
        if (realWeights > 0)
            Add(out, offset, static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + realWeights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastBetaIndices)
            Add(out, offset, (fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                D3DDECLUSAGE_BLENDINDICES, 0);
    }
    if (fvf & D3DFVF_NORMAL)
        Add(out, offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        Add(out, offset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        Add(out, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        Add(out, offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return {};
    for (UINT i = 0; i < texCount; ++i) {
        static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        Add(out, offset, kTypes[(fvf >> (i * 2 + 16)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i));
    }
    out.push_back(D3DDECL_END());
    return out;
}

UINT FVFVertexSize(DWORD fvf)
{
    UINT size = 0;
    for (const D3DVERTEXELEMENT9& e : ElementsFromFVF(fvf))
        if (e.Stream != 0xFF)
            size += DeclTypeSize(e.Type);
    return size;
}

VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, DWORD fvf, uint64_t id)
    : m_pDevice(device)
    , m_dwFVF(fvf)
    , m_uId(id)
{
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Stream == 0xFF)
            break;
        m_Elements.push_back(e);
        if (e.Usage == D3DDECLUSAGE_POSITIONT)
            m_bPreTransformed = true;
    }
    if (m_pDevice)
        m_pDevice->TrackDeclaration(this, true);
}

VertexDeclaration::~VertexDeclaration()
{
    if (m_pDevice)
        m_pDevice->TrackDeclaration(this, false);
}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** ppDevice) { return Device::Hand(m_pDevice, ppDevice); }

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements)
{
    if (!pNumElements)
        return D3DERR_INVALIDCALL;
    const UINT count = static_cast<UINT>(m_Elements.size()) + 1;
    if (pElement) {
        for (UINT i = 0; i + 1 < count; ++i)
            pElement[i] = m_Elements[i];
        pElement[count - 1] = D3DDECL_END();
    }
    *pNumElements = count;
    return D3D_OK;
}

bool VertexDeclaration::Has(BYTE usage, BYTE index) const
{
    for (const D3DVERTEXELEMENT9& e : m_Elements)
        if (e.Usage == usage && e.UsageIndex == index)
            return true;
    return false;
}

int VertexDeclaration::TexCoordSize(BYTE index) const
{
    for (const D3DVERTEXELEMENT9& e : m_Elements)
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex == index) {
            switch (e.Type) {
            case D3DDECLTYPE_FLOAT1:
                return 1;
            case D3DDECLTYPE_FLOAT2:
            case D3DDECLTYPE_SHORT2:
            case D3DDECLTYPE_SHORT2N:
            case D3DDECLTYPE_USHORT2N:
            case D3DDECLTYPE_FLOAT16_2:
                return 2;
            case D3DDECLTYPE_FLOAT3:
                return 3;
            default:
                return 4;
            }
        }
    return 0;
}

} // namespace qmd3d9
