// The variables of a technique that the engine fills before every draw
// (transforms, fog, ambient, light values), found by name once rather than
// at every draw. A technique's variable set only changes when it is copied,
// cleared (both give it a new id) or gains a variable, so the handles are
// found again exactly then.
#pragma once

#include "Graphics/EffectVariable.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Technique;

class EngineVariables {
public:
    enum Name {
        WorldViewProjectionMatrix,
        ViewProjectionMatrix,
        WorldViewMatrix,
        WorldMatrix,
        ProjectionMatrix,
        ViewMatrix,
        InverseWorldMatrix,
        InverseTransposeWorldMatrix,
        InverseTransposeWorldViewMatrix,
        InverseTransposeViewMatrix,
        EyePosition,
        NormalizationCubeMap,
        ClipPlane,
        TextureFactor,
        MaterialDiffuse,
        EnvironmentType,
        SpecularType,
        FogColor,
        FogDensity,
        FogLinearParameters,
        FogParams,
        Ambient,
        AmbientColor,
        Time,
        DepthBias,
        LightPosition,
        LightDirection,
        LightRangeValues,
        LightAttenuations,
        LightRange,
        ShaderLightParameters,
        LightMaterialDiffuse,
        LightMaterialSpecular,
        LightMaterialAmbient,
        Count
    };

    static constexpr uint64_t Bit(Name name) { return uint64_t(1) << name; }

    // Finds the handles in technique unless they are still its own.
    void Bind(Technique& technique);
    // The technique's variable of that name; null when it has none.
    EffectVariable* operator[](Name name) const { return m_Handles[name]; }
    // Whether the technique has any of the variables in names (a mask of Bits),
    // so that values no variable takes are not worked out.
    bool HasAny(uint64_t names) const { return (m_uPresent & names) != 0; }

private:
    uint32_t m_uTechniqueId = 0;
    size_t m_uVariableCount = 0;
    const Technique* m_pTechnique = nullptr;
    std::array<EffectVariable*, Count> m_Handles{};
    uint64_t m_uPresent = 0;
};
