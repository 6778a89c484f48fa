// The surface description of a mesh: fixed-function colours, alpha
// reference, two-sidedness, eleven texture-map slots, JSON metadata and the
// effect binding that picks an effect by the maps present. Shared through
// shared pointers; a material never draws by itself.
#pragma once

#include "Graphics/EffectManager.h"
#include "Graphics/MaterialEffect.h"

#include <d3d9.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace ScenePack {
class Material;
}

class Material : public EffectUpdateObserver {
public:
    struct StaticValue {
        EffectVariablePtr variable;
        bool isStatic = false;
        int32_t value = 0;
    };

    Material();
    Material(const ScenePack::Material& packMaterial, const TextureImages& textureImages, ITextureScene& scene);
    Material(const Material& source, const std::string& newName);
    Material& operator=(const Material& other);

    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;

    void Update();
    // Runs a meta effect's Lua blocks with this material's values and
    // compiles the result, sharing compiled effects through the manager.
    void CompileMetaEffect();
    HRESULT Apply(IDirect3DDevice9* device, int pass);
    bool NeedsTangents();
    bool IsTransparent() const;
    void SetStaticValue(const std::string& name, int32_t value);

    D3DMATERIAL9 m_D3DMaterial;
    std::string m_sName;
    BOOL m_bTwoSided = TRUE;
    MaterialEffect m_Effect;
    int32_t m_iAlphaRef = 0;
    std::map<std::string, StaticValue> m_StaticValues;
    std::map<std::string, int32_t*> m_LuaValues;
    bool m_bPassCountOverride = false;
    int32_t m_iPassCountOverride = 0;
    bool m_bChanged = true;
    nlohmann::json m_Metadata;

    // Debug switch: write each generated meta effect to "CompiledMetaEffects".
    static bool DumpCompiledMetaEffects;

private:
    void LoadMaps(const ScenePack::Material& packMaterial, const TextureImages& textureImages, ITextureScene& scene);
    void ApplyDiffuseMixSettings();
};
