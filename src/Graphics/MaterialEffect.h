// The effect part of a material: chooses an effect by the set of present
// maps and the effect-name pattern, keeps the material's own copy, binds the
// first technique's variables to the maps and to engine values, and applies
// the passes. "OmniPass" techniques draw once per enabled light.
#pragma once

#include "Engine/Effect.h"
#include "Graphics/EngineVariables.h"
#include "Graphics/TexMap.h"
#include "Utils/LocalTimer.h"

#include <map>
#include <string>
#include <vector>

class Material;

class MaterialEffect {
public:
    enum Slot {
        SlotDiffuse,
        SlotDiffuse2,
        SlotDiffuse3,
        SlotBump,
        SlotEnvironment,
        SlotAlpha,
        SlotLight,
        SlotDiffuseAlpha,
        SlotEnvironmentAlpha,
        SlotProjection,
        SlotSpecular,
        SlotCount
    };
    struct MapSlot {
        std::string name;
        Map* map;
        bool present;
    };
    // The technique's variables for one map, null where the technique has none.
    struct MapBinding {
        EffectVariablePtr texture, texCoordIndex, transformMatrix, transformFlags, addressU, addressV;
    };

    explicit MaterialEffect(Material* owner);
    MaterialEffect(const MaterialEffect& other);
    MaterialEffect& operator=(const MaterialEffect& other);

    // Points the slot table at this block's maps and the owner at material.
    void Attach(Material* owner);
    void SelectEffect();
    void SelectTechnique();
    int GetPassCount();
    // S_FALSE for a light pass that finds no enabled light: nothing of it is drawn.
    HRESULT ApplyPass(int pass);

    // Whether the pass ApplyPass last set up brought a vertex shader of its own.
    bool AppliedVertexShader() const { return m_bAppliedVertexShader; }
    bool IsReady() const { return m_bReady; }
    Technique* GetTechnique() { return m_bReady ? m_pTechnique : nullptr; }
    std::vector<std::string> PresentMapNames() const;

    // Bound by the application to the tunable "MultipassDepthBias".
    static float MultipassDepthBias;

    Effect m_Effect;
    bool m_bEffectFound = false;
    bool m_bNewEffect = false;
    std::string m_sEffectPattern = "Basic.*";
    Technique* m_pTechnique = nullptr;
    Material* m_pOwner;
    CLocalTimer m_Timer;
    std::vector<MapSlot> m_Slots;

    DiffuseMap m_Diffuse, m_Diffuse2, m_Diffuse3, m_Bump;
    EnvironmentMap m_Environment;
    AlphaMap m_Alpha;
    LightMap m_Light;
    DiffuseAlphaMap m_DiffuseAlpha;
    AlphaMap m_EnvironmentAlpha;
    ProjectionMap m_Projection;
    EnvironmentMap m_Specular;

    std::vector<MapBinding> m_MapBindings;
    bool m_bOmniPass = false;
    int m_iPassCount = 0;
    bool m_bReady = false;
    bool m_bTexCoordChanged = false;
    // Channel of each slot whose "<slot>TexCoordIndex" a meta effect read.
    std::map<int, int32_t> m_TexCoordChannels;
    // The ambient passes that come before the per-light ones of "OmniPass".
    std::string m_sAmbientPattern = "Basic.*";
    bool m_bHasAmbient = false;
    std::string m_sAmbientEffectName;
    Technique m_AmbientTechnique;
    MapBinding m_AmbientDiffuse, m_AmbientLight, m_AmbientEnvironment, m_AmbientBump, m_AmbientEnvironmentAlpha;
    EffectVariablePtr m_AmbientTextureFactor;
    // Storage that array variables point at (they keep the pointer, not a copy).
    std::vector<EffectVector4> m_LightArrays[8];

private:
    void RefreshMap(MapBinding& binding, Map& map, bool force);
    // Sets the engine-fed variables the technique has; values none of them takes are not worked out.
    void RefreshEngineVariables(int lightSlot, Technique& technique);
    void RefreshTransforms(const EngineVariables& variables);
    void RefreshSceneValues(const EngineVariables& variables);
    void RefreshLightArrays(const EngineVariables& variables);
    void RefreshLightValues(const EngineVariables& variables, int lightSlot);
    void SetUpAmbientEffect();
    void ApplyAmbientPass(int pass);
    int AmbientPassCount() const;
    BYTE TextureFactorAlpha();

    bool m_bAppliedVertexShader = false;
    // Handles of the engine-fed variables of the technique and of the ambient one.
    EngineVariables m_EngineVariables, m_AmbientEngineVariables;
};
