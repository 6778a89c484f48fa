// The pass elements that set fixed-function state: stage states, sampler
// states, textures, render states and transforms.
#include "Graphics/EffectKeywords.h"
#include "Graphics/EffectXmlLoader.h"

#include <tinyxml.h>

namespace {

const std::string NoTuning[4];

} // namespace

void EffectXmlLoader::ReadTextureStageState(TiXmlElement* element, int32_t stage)
{
    std::string stateText = AttributeText(element, "State");
    std::string valueText = AttributeText(element, "Value");
    std::string expected;
    uint32_t state = ParseTextureStageStateType(stateText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", stateText.c_str(), expected.c_str());
        return;
    }
    std::string name;
    if (ParseVariableReference(valueText, name)) {
        m_Pass.AddTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(state), 0, BindVariable(name, NoTuning));
        return;
    }
    uint32_t value = ParseTextureStageStateValue(state, valueText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", valueText.c_str(), expected.c_str());
        return;
    }
    m_Pass.AddTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(state), value);
}

void EffectXmlLoader::ReadSamplerState(TiXmlElement* element, int32_t stage)
{
    std::string stateText = AttributeText(element, "State");
    std::string valueText = AttributeText(element, "Value");
    std::string expected;
    uint32_t state = ParseSamplerStateType(stateText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", stateText.c_str(), expected.c_str());
        return;
    }
    std::string name;
    if (ParseVariableReference(valueText, name)) {
        m_Pass.AddSamplerState(stage, D3DSAMPLERSTATETYPE(state), 0, BindVariable(name, NoTuning));
        return;
    }
    uint32_t value = ParseSamplerStateValue(state, valueText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", valueText.c_str(), expected.c_str());
        return;
    }
    m_Pass.AddSamplerState(stage, D3DSAMPLERSTATETYPE(state), value);
}

void EffectXmlLoader::ReadRenderState(TiXmlElement* element)
{
    std::string stateText = AttributeText(element, "State");
    std::string valueText = AttributeText(element, "Value");
    std::string expected;
    uint32_t state = ParseRenderStateType(stateText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", stateText.c_str(), expected.c_str());
        return;
    }
    std::string name;
    if (ParseVariableReference(valueText, name)) {
        m_Pass.AddRenderState(D3DRENDERSTATETYPE(state), 0, BindVariable(name, NoTuning));
        return;
    }
    uint32_t value = ParseRenderStateValue(state, valueText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find: %s; expected: %s.", valueText.c_str(), expected.c_str());
        return;
    }
    m_Pass.AddRenderState(D3DRENDERSTATETYPE(state), value);
}

void EffectXmlLoader::ReadTexture(TiXmlElement* element, int32_t stage)
{
    std::string valueText = AttributeText(element, "Value");
    std::string name;
    if (!ParseVariableReference(valueText, name)) {
        AddMessage("Warning: Texture value is not a variable(\"%s\").", valueText.c_str());
        return;
    }
    m_Pass.AddTexture(stage, BindVariable(name, NoTuning));
    m_Samplers.push_back({stage, name});
}

void EffectXmlLoader::ReadTransform(TiXmlElement* element)
{
    std::string stateText = AttributeText(element, "State");
    std::string expected;
    uint32_t transform = ParseTransformType(stateText, expected);
    if (!expected.empty()) {
        AddMessage("Error: Find %s; Expected: %s\n", stateText.c_str(), expected.c_str());
        return;
    }
    std::string name;
    if (!ParseVariableReference(AttributeText(element, "Value"), name)) {
        AddMessage("Transformation value must be variable\n");
        return;
    }
    m_Pass.AddTransform(D3DTRANSFORMSTATETYPE(transform), BindVariable(name, NoTuning));
}
