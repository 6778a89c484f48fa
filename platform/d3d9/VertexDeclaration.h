// Vertex declarations, and the declarations the device derives from FVF codes.
// Each element maps to the GL attribute location the shader contract gives
// its usage.
#pragma once

#include "Unknown.h"

#include <epoxy/gl.h>

#include <vector>

namespace qmd3d9 {

class Device;

// GL guarantees 16 attribute locations and the usages need 17: the eighth
// texture coordinate set shares its location with the point size, which
// nothing feeds per vertex. A declaration holding both feeds the first.
constexpr int kPointSizeLocation = 4;
// Attribute location of a usage and index; -1 when the layer has none.
int AttributeLocation(BYTE usage, BYTE usageIndex);
// GL size, type and normalisation of a declaration type; false when unknown.
bool DeclTypeToGL(BYTE type, GLint& size, GLenum& glType, GLboolean& normalized);
UINT DeclTypeSize(BYTE type);
// Elements (ending with D3DDECL_END) for an FVF code; empty when invalid.
std::vector<D3DVERTEXELEMENT9> ElementsFromFVF(DWORD fvf);
// Vertex size of an FVF code in bytes.
UINT FVFVertexSize(DWORD fvf);

class VertexDeclaration final : public Unknown<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, DWORD fvf, uint64_t id);
    ~VertexDeclaration() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;

    // Elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }
    DWORD FVF() const { return m_dwFVF; }
    bool Has(BYTE usage, BYTE index = 0) const;
    // Component count of a texture coordinate set (0 when absent).
    int TexCoordSize(BYTE index) const;
    bool PreTransformed() const { return m_bPreTransformed; }
    // Unique among the device's declarations, never reused.
    uint64_t Id() const { return m_uId; }
    void Orphan() { m_pDevice = nullptr; }

private:
    Device* m_pDevice;
    std::vector<D3DVERTEXELEMENT9> m_Elements;
    DWORD m_dwFVF;
    uint64_t m_uId;
    bool m_bPreTransformed = false;
};

} // namespace qmd3d9
