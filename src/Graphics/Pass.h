// One draw's recipe in an effect technique: render, texture-stage and sampler
// states, textures, transforms, shader variants chosen by a match variable,
// and shader constants. Every value comes from an EffectVariable, and Apply
// sends it through the render-device state's caches.
#pragma once

#include "Graphics/EffectVariable.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ShaderConstantType : int32_t {
    SCTFloat4 = 0,
    SCTMatrix = 1,
    SCTMatrixArray = 2,
    SCTMatrixArray4x3 = 3,
    SCTFloat4Array = 4,
};

struct ShaderConstantBinding {
    int32_t startRegister;
    ShaderConstantType type;
    EffectVariablePtr variable;
    uint32_t registerCount;
};

enum PassStreamFlag : uint32_t {
    PSPosition = 1u << 0,
    PSNormal = 1u << 1,
    PSTexCoord = 1u << 2,
    PSTangent = 1u << 3,
    PSBinormal = 1u << 4,
};

class Pass {
public:
    struct StageState {
        int32_t stage;
        uint32_t type;
        EffectVariablePtr variable;
    };
    struct RenderStateEntry {
        D3DRENDERSTATETYPE state;
        EffectVariablePtr variable;
    };
    struct TextureEntry {
        int32_t stage;
        EffectVariablePtr variable;
    };
    struct TransformEntry {
        D3DTRANSFORMSTATETYPE transform;
        EffectVariablePtr variable;
    };
    struct PixelShaderVariant {
        uint32_t key;
        EffectVariablePtr matchVariable;
        IDirect3DPixelShader9* shader;
    };
    struct VertexShaderVariant {
        uint32_t key;
        EffectVariablePtr matchVariable;
        IDirect3DVertexShader9* shader;
        IDirect3DVertexDeclaration9* declaration;
    };

    Pass() = default;
    Pass(const Pass& other);
    Pass& operator=(const Pass& other);
    ~Pass();

    void AddTextureStageState(int32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t literal,
                              const EffectVariablePtr& variable = nullptr);
    void AddSamplerState(int32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t literal,
                         const EffectVariablePtr& variable = nullptr);
    void AddRenderState(D3DRENDERSTATETYPE state, uint32_t literal, const EffectVariablePtr& variable = nullptr);
    void AddTexture(int32_t stage, const EffectVariablePtr& variable = nullptr);
    void AddTransform(D3DTRANSFORMSTATETYPE transform, const EffectVariablePtr& variable = nullptr);
    void AddPixelShader(IDirect3DPixelShader9* shader, uint32_t key, const EffectVariablePtr& matchVariable);
    void AddVertexShader(IDirect3DVertexShader9* shader, IDirect3DVertexDeclaration9* declaration, uint32_t key,
                         const EffectVariablePtr& matchVariable);
    void SetVertexSemantics(const std::vector<std::string>& names);
    void Clear();

    void BindVariables(const EffectVariableMap& variables);
    // True when the pass set a vertex shader (and its declaration) of its own.
    bool Apply() const;

    uint32_t GetStreamFlags() const { return m_uStreamFlags; }
    bool NeedsTangents() const { return (m_uStreamFlags & PSTangent) != 0; }

    std::vector<StageState> m_TextureStageStates;
    std::vector<StageState> m_SamplerStates;
    std::vector<RenderStateEntry> m_RenderStates;
    std::vector<TextureEntry> m_Textures;
    std::vector<TransformEntry> m_Transforms;
    std::vector<PixelShaderVariant> m_PixelShaders;
    std::vector<VertexShaderVariant> m_VertexShaders;
    std::vector<ShaderConstantBinding> m_PixelShaderConstants;
    std::vector<ShaderConstantBinding> m_VertexShaderConstants;

private:
    void AddReferences();
    void ReleaseReferences();

    uint32_t m_uStreamFlags = 0;
};
