// Shader constant elements of a pass and the HLSL declarations made from them.
#include "Graphics/EffectXmlLoader.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

struct ConstantTypeInfo {
    const char* name;
    ShaderConstantType type;
    uint32_t registersPerElement;
    const char* hlslType;
};

const ConstantTypeInfo ConstantTypes[] = {
    {"Float4", SCTFloat4, 1, "float4"},
    {"Matrix", SCTMatrix, 4, "float4x4"},
    {"MatrixArray", SCTMatrixArray, 4, "float4x4"},
    {"MatrixArray4x3", SCTMatrixArray4x3, 1, "float4x3"},
    {"Float4Array", SCTFloat4Array, 1, "float4"},
};

const ConstantTypeInfo* FindConstantType(const std::string& text)
{
    for (const ConstantTypeInfo& info : ConstantTypes)
        if (strcasecmp(info.name, text.c_str()) == 0)
            return &info;
    return nullptr;
}

std::string DeclarationLine(const ConstantDeclaration& declaration)
{
    const ConstantTypeInfo* info = FindConstantType(declaration.type);
    if (!info)
        return std::string();
    uint32_t length = declaration.registerCount;
    if (info->type == SCTFloat4 || info->type == SCTMatrix)
        length = 1;
    else if (info->type == SCTMatrixArray4x3)
        length /= 3;
    std::string line = std::string(info->hlslType) + " " + declaration.name;
    if (length > 1)
        line += "[" + std::to_string(length) + "]";
    return line + " : register(c" + std::to_string(uint32_t(declaration.startRegister)) + ");\n";
}

} // namespace

ShaderConstantType ParseConstantType(const std::string& text, std::string& expected)
{
    if (const ConstantTypeInfo* info = FindConstantType(text)) {
        expected.clear();
        return info->type;
    }
    expected = "\"Matrix\", \"Float4\", \"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"";
    return SCTFloat4;
}

bool ParseVector(const std::string& text, EffectVariable& variable)
{
    EffectVector4 vector;
    if (std::sscanf(text.c_str(), "(%f, %f, %f, %f)", &vector.x, &vector.y, &vector.z, &vector.w) != 4)
        return false;
    variable.SetVector(vector);
    return true;
}

void EffectXmlLoader::ReadShaderConstant(TiXmlElement* element, bool vertex)
{
    const char* kind = vertex ? "VertexShaderConstant" : "PixelShaderConstant";
    int32_t& counter = vertex ? m_iNextVertexRegister : m_iNextPixelRegister;

    std::string typeText = AttributeText(element, "Type");
    std::string expected;
    ShaderConstantType type = ParseConstantType(typeText, expected);
    if (!expected.empty()) {
        AddMessage("Error in %s->Type: Find %s; Expected %s\n", kind, typeText.c_str(), expected.c_str());
        return;
    }

    int32_t start = counter;
    const char* registerText = element->Attribute("Register");
    if (registerText) {
        start = -1;
        std::sscanf(registerText, "%i", &start);
        counter = start;
    }
    uint32_t count = 1;
    if (const char* arraySize = element->Attribute("ArraySize"))
        count = uint32_t(std::strtoul(arraySize, nullptr, 10));
    if (type == SCTMatrixArray4x3)
        count *= 3;
    uint32_t perElement = (type == SCTMatrix || type == SCTMatrixArray) ? 4 : 1;
    counter = int32_t(uint32_t(start) + perElement * count);
    if (start == -1) {
        AddMessage("Error in %s->Register: Find %s; Expected Integer\n", kind, registerText ? registerText : "");
        return;
    }

    std::string valueText = AttributeText(element, "Value");
    std::string name;
    if (ParseVariableReference(valueText, name)) {
        std::string tuning[4];
        if (const char* all = element->Attribute("Params"))
            for (std::string& component : tuning)
                component = all;
        const char* componentNames[] = {"ParamX", "ParamY", "ParamZ", "ParamW"};
        for (int i = 0; i < 4; ++i)
            if (const char* component = element->Attribute(componentNames[i]))
                tuning[i] = component;
        EffectVariablePtr variable = BindVariable(name, tuning);
        variable->SetCapacity(count);
        if (type == SCTMatrixArray)
            variable->SetMatrixArray(nullptr, 0);
        else if (type == SCTMatrixArray4x3 || type == SCTFloat4Array)
            variable->SetVectorArray(nullptr, 0);
        (vertex ? m_Pass.m_VertexShaderConstants : m_Pass.m_PixelShaderConstants)
            .push_back({start, type, variable, count});
        (vertex ? m_VertexConstants : m_PixelConstants).push_back({start, typeText, name, count});
        return;
    }

    auto literal = std::make_shared<EffectVariable>(vertex ? "LocalVertexShaderConstant" : "LocalPixelShaderConstant",
                                                    std::string());
    if (!ParseVector(valueText, *literal)) {
        AddMessage("Error in %s->Value: Find %s; Expected variable or vector\n", kind, valueText.c_str());
        return;
    }
    (vertex ? m_Pass.m_VertexShaderConstants : m_Pass.m_PixelShaderConstants).push_back({start, type, literal, 0});
}

std::string EffectXmlLoader::BuildVertexShaderHeader(const std::string& source) const
{
    std::string text;
    for (const ConstantDeclaration& declaration : m_VertexConstants)
        text += DeclarationLine(declaration);
    return text + source;
}

std::string EffectXmlLoader::BuildPixelShaderHeader(const std::string& source) const
{
    std::string text;
    for (const SamplerDeclaration& sampler : m_Samplers)
        text += "sampler " + sampler.name + " : register(s" + std::to_string(uint32_t(sampler.stage)) + ");\n";
    text += "\n";
    for (const ConstantDeclaration& declaration : m_PixelConstants)
        text += DeclarationLine(declaration);
    return text + "\n" + source;
}
