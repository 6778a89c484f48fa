#include "Graphics/EngineVariables.h"

#include "Graphics/Technique.h"

namespace {

const char* const kNames[EngineVariables::Count] = {"WorldViewProjectionMatrix",
                                                    "ViewProjectionMatrix",
                                                    "WorldViewMatrix",
                                                    "WorldMatrix",
                                                    "ProjectionMatrix",
                                                    "ViewMatrix",
                                                    "InverseWorldMatrix",
                                                    "InverseTransposeWorldMatrix",
                                                    "InverseTransposeWorldViewMatrix",
                                                    "InverseTransposeViewMatrix",
                                                    "EyePosition",
                                                    "NormalizationCubeMap",
                                                    "ClipPlane",
                                                    "TextureFactor",
                                                    "MaterialDiffuse",
                                                    "EnvironmentType",
                                                    "SpecularType",
                                                    "FogColor",
                                                    "FogDensity",
                                                    "FogLinearParameters",
                                                    "FogParams",
                                                    "Ambient",
                                                    "AmbientColor",
                                                    "Time",
                                                    "DepthBias",
                                                    "LightPosition",
                                                    "LightDirection",
                                                    "LightRangeValues",
                                                    "LightAttenuations",
                                                    "LightRange",
                                                    "ShaderLightParameters",
                                                    "LightMaterialDiffuse",
                                                    "LightMaterialSpecular",
                                                    "LightMaterialAmbient"};

} // namespace

void EngineVariables::Bind(Technique& technique)
{
    if (m_pTechnique == &technique && m_uTechniqueId == technique.GetId() &&
        m_uVariableCount == technique.GetVariables().size())
        return;
    m_uPresent = 0;
    for (int i = 0; i < Count; ++i) {
        m_Handles[i] = technique.HasVariable(kNames[i]) ? technique.GetVariable(kNames[i]).get() : nullptr;
        if (m_Handles[i])
            m_uPresent |= Bit(Name(i));
    }
    m_pTechnique = &technique;
    m_uTechniqueId = technique.GetId();
    m_uVariableCount = technique.GetVariables().size();
}
