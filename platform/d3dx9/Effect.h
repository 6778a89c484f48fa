// ID3DXEffect over a parsed effect file whose passes were compiled into
// device shaders.
#pragma once

#include "ComObject.h"
#include "ConstantTable.h"
#include "EffectParser.h"
#include "HlslCompiler.h"
#include "d3dx9effect.h"

#include <map>
#include <memory>

namespace QmDx {

class Effect final : public ComObject<ID3DXEffect> {
public:
    // Compiles every pass; false with the compiler's messages.
    static bool Create(LPDIRECT3DDEVICE9 device, EffectDescription description, const HlslSource& source,
                       Effect*& effect, std::string& messages);

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override { return Answer(riid, ppvObj, {&IID_ID3DXEffect}); }

    D3DXHANDLE GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName) override;
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE hParameter, LPCSTR pSemantic) override;
    D3DXHANDLE GetTechniqueByName(LPCSTR pName) override;
    D3DXHANDLE GetCurrentTechnique() override;
    HRESULT SetTechnique(D3DXHANDLE hTechnique) override;
    HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) override;
    HRESULT SetFloatArray(D3DXHANDLE hParameter, const FLOAT* pf, UINT Count) override;
    HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) override;
    HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) override;
    HRESULT SetTexture(D3DXHANDLE hParameter, LPDIRECT3DBASETEXTURE9 pTexture) override;
    HRESULT Begin(UINT* pPasses, DWORD Flags) override;
    HRESULT BeginPass(UINT Pass) override;
    HRESULT CommitChanges() override;
    HRESULT EndPass() override;
    HRESULT End() override;
    HRESULT GetDevice(LPDIRECT3DDEVICE9* ppDevice) override;
    HRESULT OnLostDevice() override { return S_OK; }
    HRESULT OnResetDevice() override { return S_OK; }

private:
    struct Shader {
        IUnknown* object = nullptr; // IDirect3DVertexShader9 or IDirect3DPixelShader9
        std::unique_ptr<ConstantTable, void (*)(ConstantTable*)> table{nullptr, [](ConstantTable* t) { t->Release(); }};
    };
    struct Pass {
        Shader* vertex = nullptr;
        Shader* pixel = nullptr;
        const EffectPass* states = nullptr;
    };
    struct Value {
        std::vector<float> floats;
        LPDIRECT3DBASETEXTURE9 texture = nullptr;
    };

    explicit Effect(LPDIRECT3DDEVICE9 device)
        : m_device(device)
    {
    }
    ~Effect() override;

    bool Compile(const EffectShader& entry, bool vertex, const HlslSource& source, Shader*& shader,
                 std::string& messages);
    const EffectParameter* Find(D3DXHANDLE handle) const;
    HRESULT Store(D3DXHANDLE handle, const float* values, UINT count);
    void Upload(const Shader& shader, bool vertex);
    void SaveRenderState(D3DRENDERSTATETYPE state);
    void SaveSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state);
    void SaveTexture(DWORD stage);
    void Restore();

    LPDIRECT3DDEVICE9 m_device;
    EffectDescription m_description;
    std::map<std::string, std::unique_ptr<Shader>> m_shaders; // by profile and entry
    std::vector<std::vector<Pass>> m_passes; // by technique
    std::map<std::string, Value> m_values; // by parameter name
    size_t m_technique = 0;
    int m_activePass = -1;
    bool m_begun = false;
    DWORD m_flags = 0;
    std::map<D3DRENDERSTATETYPE, DWORD> m_savedRenderStates;
    std::map<std::pair<DWORD, D3DSAMPLERSTATETYPE>, DWORD> m_savedSamplerStates;
    std::map<DWORD, LPDIRECT3DBASETEXTURE9> m_savedTextures;
    bool m_shadersSaved = false;
    LPDIRECT3DVERTEXSHADER9 m_savedVertexShader = nullptr;
    LPDIRECT3DPIXELSHADER9 m_savedPixelShader = nullptr;
};

} // namespace QmDx
