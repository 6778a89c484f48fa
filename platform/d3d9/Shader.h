// Vertex and pixel shader objects: the GLSL text of a shader blob, and which
// varyings it reads or writes (so the fixed-function half can match it).
#pragma once

#include "GLState.h"
#include "ShaderCode.h"
#include "Unknown.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmd3d9 {

class Device;

// Varying bits: COLOR0, COLOR1, TEXCOORD0-7, FOG0.
constexpr unsigned kVaryingColor0 = 1u << 0;
constexpr unsigned kVaryingColor1 = 1u << 1;
constexpr unsigned kVaryingTexCoord0 = 1u << 2;
constexpr unsigned kVaryingFog = 1u << 10;
unsigned VaryingsIn(const std::string& glsl);

template <class Interface>
class ShaderT final : public Unknown<Interface> {
public:
    ShaderT(Device* device, const DWORD* blob, const ShaderCode::Parsed& parsed, uint64_t id)
        : m_pDevice(device)
        , m_Blob(blob, blob + ShaderCode::BlobDwords(parsed.glsl.size()))
        , m_Glsl(parsed.glsl)
        , m_dwVersion(parsed.version)
        , m_Id(id)
        , m_uVaryings(VaryingsIn(parsed.glsl))
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override
    {
        if (!pSizeOfData)
            return D3DERR_INVALIDCALL;
        const UINT bytes = static_cast<UINT>(m_Blob.size() * 4);
        if (pData) {
            if (*pSizeOfData < bytes)
                return D3DERR_INVALIDCALL;
            std::memcpy(pData, m_Blob.data(), bytes);
        }
        *pSizeOfData = bytes;
        return D3D_OK;
    }

    Device* m_pDevice;
    std::vector<DWORD> m_Blob;
    std::string m_Glsl;
    DWORD m_dwVersion;
    uint64_t m_Id;
    unsigned m_uVaryings;
};

using VertexShader = ShaderT<IDirect3DVertexShader9>;
using PixelShader = ShaderT<IDirect3DPixelShader9>;

// Compiles and links a vertex and a pixel text, each wrapped with the
// device's fix-ups (clip space, clip plane, alpha test, fog). Returns 0 and
// logs the compiler's message on failure. Block and sampler bindings are set.
GLuint LinkProgram(GLState& gl, const std::string& vertexGlsl, const std::string& pixelGlsl, bool pixelReadsFog);

} // namespace qmd3d9
