#include "Graphics/EffectXmlLoader.h"

#include "Utils/StringUtils.h"

#include <tinyxml.h>

#include <cstdarg>
#include <cstdio>
#include <strings.h>

bool EffectXmlLoader::IsElement(const TiXmlElement* element, const char* name)
{
    return strcasecmp(element->Value(), name) == 0;
}

bool ParseVariableReference(const std::string& value, std::string& name)
{
    if (value.size() < 9 || strncasecmp(value.c_str(), "Variable:", 9) != 0)
        return false;
    name = value.substr(9);
    return true;
}

EffectXmlLoader::~EffectXmlLoader()
{
    for (auto& [name, named] : m_NamedVertexShaders) {
        if (named.shader)
            named.shader->Release();
        if (named.declaration)
            named.declaration->Release();
    }
    for (auto& [name, shader] : m_NamedPixelShaders)
        if (shader)
            shader->Release();
}

void EffectXmlLoader::AddMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_Messages.push_back(FormatStringV(format, args));
    va_end(args);
}

std::string EffectXmlLoader::GetElementText(const TiXmlElement* element)
{
    const TiXmlNode* child = element->FirstChild();
    if (child && child->ToText())
        return child->Value();
    return std::string();
}

std::string EffectXmlLoader::AttributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

bool EffectXmlLoader::LoadEffectXml(const char* text, size_t length, Effect* effect)
{
    m_pEffect = effect;
    std::string copy(text, length);
    TiXmlDocument document;
    document.Parse(copy.c_str());
    return ReadDocument(document);
}

bool EffectXmlLoader::ReadDocument(TiXmlDocument& document)
{
    m_Messages.clear();
    bool found = false;
    for (TiXmlElement* element = document.FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (IsElement(element, "Effect")) {
            found = true;
            ReadEffect(element);
        }
    }
    return found;
}

void EffectXmlLoader::ReadEffect(TiXmlElement* effect)
{
    for (TiXmlElement* child = effect->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsElement(child, "Name"))
            m_pEffect->SetName(GetElementText(child));
        else if (IsElement(child, "Condition"))
            ReadCondition(child);
        else if (IsElement(child, "Technique"))
            ReadTechnique(child);
    }
}

void EffectXmlLoader::ReadCondition(TiXmlElement* condition)
{
    for (TiXmlElement* child = condition->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!IsElement(child, "Texture"))
            continue;
        const TiXmlNode* text = child->FirstChild();
        if (!text || !text->ToText())
            continue;
        const char* type = child->Attribute("Type");
        m_pEffect->AddConditionTexture(text->Value(), type ? type : "");
    }
}

void EffectXmlLoader::ReadTechnique(TiXmlElement* technique)
{
    try {
        m_Technique.Clear();
        m_Technique.SetEffectName(m_pEffect->GetName());
        m_iPassIndex = 0;
        for (TiXmlElement* child = technique->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (IsElement(child, "Name"))
                m_Technique.SetName(GetElementText(child));
            else if (IsElement(child, "Pass"))
                ReadPass(child);
            else if (IsElement(child, "Disabled"))
                return;
        }
        m_pEffect->AddTechnique(m_Technique);
    } catch (const ErrorShaderLoading&) {
        // The technique is dropped; its message is already in the list.
    }
}

void EffectXmlLoader::ReadPass(TiXmlElement* pass)
{
    m_Pass.Clear();
    m_VertexConstants.clear();
    m_PixelConstants.clear();
    m_Samplers.clear();
    m_iNextVertexRegister = 0;
    m_iNextPixelRegister = 0;
    int32_t stageNumber = 0;
    for (TiXmlElement* child = pass->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsElement(child, "Stage"))
            ReadStage(child, stageNumber++);
        else if (IsElement(child, "RenderState"))
            ReadRenderState(child);
        else if (IsElement(child, "Transform"))
            ReadTransform(child);
        else if (IsElement(child, "VertexShaderConstant"))
            ReadShaderConstant(child, true);
        else if (IsElement(child, "PixelShaderConstant"))
            ReadShaderConstant(child, false);
        else if (IsElement(child, "VertexShader"))
            ReadVertexShader(child);
        else if (IsElement(child, "PixelShader"))
            ReadPixelShader(child);
        else if (IsElement(child, "Disabled"))
            return;
    }
    m_Technique.GetPasses().push_back(m_Pass);
    ++m_iPassIndex;
}

void EffectXmlLoader::ReadStage(TiXmlElement* stage, int32_t stageNumber)
{
    for (TiXmlElement* child = stage->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsElement(child, "TextureStageState"))
            ReadTextureStageState(child, stageNumber);
        else if (IsElement(child, "Texture"))
            ReadTexture(child, stageNumber);
        else if (IsElement(child, "SamplerState"))
            ReadSamplerState(child, stageNumber);
        else if (IsElement(child, "Disabled"))
            return;
    }
}

EffectVariablePtr EffectXmlLoader::BindVariable(const std::string& name, const std::string tuning[4])
{
    m_Technique.ReferenceVariable(name, m_iPassIndex, tuning[0], tuning[1], tuning[2], tuning[3]);
    return m_Technique.GetVariable(name);
}
