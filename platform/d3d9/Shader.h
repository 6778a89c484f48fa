// Vertex and pixel shader objects: the GLSL text of a shader blob, and which
// varyings it reads or writes (so the fixed-function half can match it).
#pragma once

#include "GLState.h"
#include "ShaderCode.h"
#include "Unknown.h"

#include <array>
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

// The device fix-ups a program's wrappers carry besides the clip-space one,
// as the draw's states ask for them. A program is built for one of these, so
// no draw pays for a clip plane, an alpha test or a fog formula it does not
// use; the values (plane, reference, fog range, colour) stay in the QmDevice block.
struct WrapperKey {
    bool clipPlane = false;
    uint8_t alphaFunc = 0; // the compare function of an alpha test that can fail, else 0
    uint8_t fogMode = 0; // as QmDevice's fogMode.x
    unsigned Bits() const { return unsigned(clipPlane) | unsigned(alphaFunc) << 1 | unsigned(fogMode) << 5; }
};

// Register blocks: vertex floats, pixel floats, vertex ints and bools, pixel ints and bools.
constexpr int kRegisterBlocks = 4;

struct LinkedProgram {
    GLuint name = 0;
    // The bytes of each register block the program reads (0: none), from its start.
    std::array<size_t, kRegisterBlocks> blockBytes{};
};

// Compiles and links a vertex and a pixel text, each wrapped with the
// device's fix-ups (clip space, and what the key asks for). Returns a name of 0
// and logs the compiler's message on failure. Block and sampler bindings are set.
LinkedProgram LinkProgram(GLState& gl, const std::string& vertexGlsl, const std::string& pixelGlsl, bool pixelReadsFog,
                          const WrapperKey& wrapper);

} // namespace qmd3d9
