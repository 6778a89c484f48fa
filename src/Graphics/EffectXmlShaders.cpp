// Vertex and pixel shader elements of a pass: code compiled with D3DX or
// linked by name, vertex declarations, match guards and compile errors.
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectKeywords.h"
#include "Graphics/EffectXmlLoader.h"

#include <d3dx9.h>
#include <dxerr.h>
#include <tinyxml.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

std::vector<std::string> SplitLines(const std::string& text, const char* separators)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(separators, start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// The last "(line,column):" of an error line, as the expression
// .*\((\d+),(\d+)\):.* would take it.
bool FindErrorPosition(const std::string& line, unsigned long& number, unsigned long& column)
{
    bool found = false;
    for (size_t open = line.find('('); open != std::string::npos; open = line.find('(', open + 1)) {
        size_t at = open + 1;
        size_t digits = line.find_first_not_of("0123456789", at);
        if (digits == std::string::npos || digits == at || line[digits] != ',')
            continue;
        size_t second = digits + 1;
        size_t end = line.find_first_not_of("0123456789", second);
        if (end == std::string::npos || end == second || line.compare(end, 2, "):") != 0)
            continue;
        number = std::strtoul(line.substr(at, digits - at).c_str(), nullptr, 10);
        column = std::strtoul(line.substr(second, end - second).c_str(), nullptr, 10);
        found = true;
    }
    return found;
}

} // namespace

std::string EffectXmlLoader::FormatCompileErrors(const std::string& compiled, const std::string& errors)
{
    std::vector<std::string> source = SplitLines(compiled, "\n");
    std::string body;
    for (const std::string& line : SplitLines(errors, "\n\r")) {
        unsigned long number = 0;
        unsigned long column = 0;
        if (!FindErrorPosition(line, number, column))
            continue;
        body += line + "\n";
        // A line outside the text has nothing to quote.
        if (number == 0 || number > source.size())
            continue;
        std::string quoted = source[number - 1];
        while (!quoted.empty() && quoted.back() == '\r')
            quoted.pop_back();
        body += quoted + "\n";
        body += std::string(std::min(column, 4096ul), ' ') + "^\n";
    }
    return body;
}

void EffectXmlLoader::ReadMatch(TiXmlElement* element)
{
    std::string name;
    if (!ParseVariableReference(AttributeText(element, "Value"), name)) {
        AddMessage("Expected variable in 'Value' attribute\n");
        return;
    }
    m_sMatchVariable = name;
    unsigned value = 0;
    const char* equal = element->Attribute("Equal");
    if (!equal || std::sscanf(equal, "%u", &value) != 1) {
        AddMessage("Expected integer in 'Equal' attribute\n");
        return;
    }
    m_uMatchValue = value;
    int fallback = -1;
    const char* defaultText = element->Attribute("Default");
    if (!defaultText || std::sscanf(defaultText, "%i", &fallback) != 1)
        fallback = -1;
    m_iMatchDefault = fallback;
}

EffectVariablePtr EffectXmlLoader::BindMatch(uint32_t& key)
{
    key = 0;
    if (m_sMatchVariable.empty())
        return nullptr;
    static const std::string noTuning[4];
    EffectVariablePtr variable = BindVariable(m_sMatchVariable, noTuning);
    if (m_iMatchDefault >= 0 && (variable->GetType() == TVUndefined || variable->GetType() == TVDWORD))
        variable->SetDWORD(uint32_t(m_iMatchDefault));
    key = m_uMatchValue;
    return variable;
}

void EffectXmlLoader::ReadDeclaration(TiXmlElement* element)
{
    m_uStreamNumber = 0;
    m_VertexElements.clear();
    m_Semantics.clear();
    m_UsageCounters.clear();
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (IsElement(child, "Stream"))
            ReadStream(child);
    m_VertexElements.push_back({0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0});
}

void EffectXmlLoader::ReadStream(TiXmlElement* element)
{
    m_uStreamOffset = 0;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (IsElement(child, "Register"))
            ReadRegister(child);
    ++m_uStreamNumber;
}

void EffectXmlLoader::ReadRegister(TiXmlElement* element)
{
    const char* semantics = element->Attribute("Semantics");
    if (!semantics) {
        AddMessage("Error in Declaration->Stream->Register->Semantics: empty value\n");
        return;
    }
    int number = -1;
    const char* numberText = element->Attribute("Number");
    if (numberText)
        std::sscanf(numberText, "%i", &number);
    if (number == -1) {
        AddMessage("Error in Declaration->Stream->Register->Number: Find %s; Expected Integer\n",
                   numberText ? numberText : "");
        return;
    }
    std::string typeText = AttributeText(element, "Type");
    std::string typeExpected;
    std::string usageExpected;
    uint32_t type = ParseDeclType(typeText, typeExpected);
    uint32_t usage = ParseDeclUsage(semantics, usageExpected);
    uint32_t usageIndex = m_UsageCounters[usage]++;
    if (!typeExpected.empty())
        AddMessage("Error in Declaration->Stream->Register->Type: Find %s; Expected one of: %s\n", typeText.c_str(),
                   typeExpected.c_str());
    if (!usageExpected.empty())
        AddMessage("Error in Declaration->Stream->Register->Semantic: Find %s; Expected one of: %s\n", semantics,
                   usageExpected.c_str());
    if (typeExpected.empty() && usageExpected.empty()) {
        m_VertexElements.push_back({WORD(m_uStreamNumber), WORD(m_uStreamOffset), BYTE(type), D3DDECLMETHOD_DEFAULT,
                                    BYTE(usage), BYTE(usageIndex)});
        m_uStreamOffset = uint16_t(m_uStreamOffset + DeclTypeSize(type));
    }
    m_Semantics.push_back(semantics);
}

bool EffectXmlLoader::CompileCode(TiXmlElement* code, bool vertex, std::vector<DWORD>& bytes)
{
    std::string source = GetElementText(code);
    bool hlsl = strcasecmp(AttributeText(code, "Type").c_str(), "hlsl") == 0;
    std::string text = source;
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT result;
    if (hlsl) {
        const char* profileText = code->Attribute("Profile");
        const char* entryText = code->Attribute("Entry");
        std::string profile = profileText ? profileText : (vertex ? "vs_2_0" : "ps_2_0");
        std::string entry = entryText ? entryText : "main";
        text = vertex ? BuildVertexShaderHeader(source) : BuildPixelShaderHeader(source);
        result = D3DXCompileShader(text.c_str(), UINT(text.size()), nullptr, nullptr, entry.c_str(), profile.c_str(), 0,
                                   &shader, &errors, nullptr);
    } else {
        result = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &shader, &errors);
    }
    std::string errorText;
    if (errors) {
        errorText.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errorText = errorText.c_str();
        errors->Release();
    }
    if (FAILED(result) || !shader) {
        std::string body = FormatCompileErrors(text, errorText);
        if (vertex)
            AddMessage("Error in vertex shader: %s\n", body.c_str());
        else
            AddMessage("Error in pixel shader: \n%s\n", body.c_str());
        if (shader)
            shader->Release();
        return false;
    }
    const DWORD* words = static_cast<const DWORD*>(shader->GetBufferPointer());
    bytes.assign(words, words + shader->GetBufferSize() / sizeof(DWORD));
    shader->Release();
    return true;
}

void EffectXmlLoader::CompileVertexShader(TiXmlElement* code)
{
    if (GetElementText(code).empty())
        return;
    std::vector<DWORD> bytes;
    if (!CompileCode(code, true, bytes))
        return;
    IDirect3DDevice9* device = CDeviceStateManager::Instance()->m_pDevice;
    std::string effectName = m_pEffect->GetName();

    // Without a "Declaration" read so far there is no element list at all, not
    // even its end marker: refuse it here rather than let the device read past it.
    IDirect3DVertexDeclaration9* declaration = nullptr;
    HRESULT result = D3DERR_INVALIDCALL;
    if (!m_VertexElements.empty())
        result = device->CreateVertexDeclaration(m_VertexElements.data(), &declaration);
    if (FAILED(result) || !declaration) {
        AddMessage("Effect %s: Failed to create vertex declaration: %s\n", effectName.c_str(),
                   DXGetErrorString(FAILED(result) ? result : D3DERR_INVALIDCALL));
        throw ErrorVertexShaderLoading("vertex declaration");
    }
    IDirect3DVertexShader9* shader = nullptr;
    result = device->CreateVertexShader(bytes.data(), &shader);
    if (FAILED(result) || !shader) {
        declaration->Release();
        AddMessage("Effect %s: Failed to create vertex shader: %s\n", effectName.c_str(),
                   DXGetErrorString(FAILED(result) ? result : D3DERR_INVALIDCALL));
        throw ErrorVertexShaderLoading("vertex shader");
    }

    uint32_t key = 0;
    EffectVariablePtr match = BindMatch(key);
    m_Pass.AddVertexShader(shader, declaration, key, match);
    m_Pass.SetVertexSemantics(m_Semantics);
    if (!m_sShaderName.empty()) {
        NamedVertexShader& named = m_NamedVertexShaders[m_sShaderName];
        if (named.shader)
            named.shader->Release();
        if (named.declaration)
            named.declaration->Release();
        shader->AddRef();
        declaration->AddRef();
        named = {shader, m_Semantics, declaration};
    }
    shader->Release();
    declaration->Release();
}

void EffectXmlLoader::CompilePixelShader(TiXmlElement* code)
{
    if (GetElementText(code).empty())
        return;
    std::vector<DWORD> bytes;
    if (!CompileCode(code, false, bytes))
        return;
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT result = CDeviceStateManager::Instance()->m_pDevice->CreatePixelShader(bytes.data(), &shader);
    if (FAILED(result) || !shader) {
        AddMessage("Effect %s: Failed to create pixel shader: %s\n", m_pEffect->GetName().c_str(),
                   DXGetErrorString(FAILED(result) ? result : D3DERR_INVALIDCALL));
        throw ErrorPixelShaderLoading("pixel shader");
    }
    uint32_t key = 0;
    EffectVariablePtr match = BindMatch(key);
    m_Pass.AddPixelShader(shader, key, match);
    if (!m_sShaderName.empty()) {
        IDirect3DPixelShader9*& named = m_NamedPixelShaders[m_sShaderName];
        if (named)
            named->Release();
        shader->AddRef();
        named = shader;
    }
    shader->Release();
}

void EffectXmlLoader::StartShaderElement(TiXmlElement* element)
{
    m_sMatchVariable.clear();
    m_uMatchValue = 0;
    m_iMatchDefault = -1;
    m_sShaderName = AttributeText(element, "Name");
}

void EffectXmlLoader::ReadVertexShader(TiXmlElement* element)
{
    StartShaderElement(element);
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsElement(child, "Declaration"))
            ReadDeclaration(child);
        else if (IsElement(child, "Code"))
            CompileVertexShader(child);
        else if (IsElement(child, "Match"))
            ReadMatch(child);
    }
    const char* link = element->Attribute("Link");
    if (!link)
        return;
    auto it = m_NamedVertexShaders.find(link);
    if (it == m_NamedVertexShaders.end()) {
        AddMessage("Can't find link to vertex shader %s\n", link);
        return;
    }
    uint32_t key = 0;
    EffectVariablePtr match = BindMatch(key);
    m_Pass.AddVertexShader(it->second.shader, it->second.declaration, key, match);
    m_Pass.SetVertexSemantics(it->second.semantics);
}

void EffectXmlLoader::ReadPixelShader(TiXmlElement* element)
{
    StartShaderElement(element);
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (IsElement(child, "Code"))
            CompilePixelShader(child);
        else if (IsElement(child, "Match"))
            ReadMatch(child);
    }
    const char* link = element->Attribute("Link");
    if (!link)
        return;
    auto it = m_NamedPixelShaders.find(link);
    if (it == m_NamedPixelShaders.end()) {
        AddMessage("Can't find link to pixel shader %s\n", link);
        return;
    }
    uint32_t key = 0;
    EffectVariablePtr match = BindMatch(key);
    m_Pass.AddPixelShader(it->second, key, match);
}
