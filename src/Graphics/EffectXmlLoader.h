// Reads one effect description (XML) into an Effect: its name, condition
// textures and techniques with their passes. Problems become entries of the
// message list, which the caller prints; reading goes on after each one. Only
// a failure to create a shader object drops the technique being read.
#pragma once

#include "Engine/Effect.h"

#include <d3d9.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class ErrorShaderLoading : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ErrorVertexShaderLoading : public ErrorShaderLoading {
public:
    using ErrorShaderLoading::ErrorShaderLoading;
};

class ErrorPixelShaderLoading : public ErrorShaderLoading {
public:
    using ErrorShaderLoading::ErrorShaderLoading;
};

struct NamedVertexShader {
    IDirect3DVertexShader9* shader = nullptr;
    std::vector<std::string> semantics;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

struct ConstantDeclaration {
    int32_t startRegister;
    std::string type;
    std::string name;
    uint32_t registerCount;
};

struct SamplerDeclaration {
    int32_t stage;
    std::string name;
};

class EffectXmlLoader {
public:
    EffectXmlLoader() = default;
    ~EffectXmlLoader();
    EffectXmlLoader(const EffectXmlLoader&) = delete;
    EffectXmlLoader& operator=(const EffectXmlLoader&) = delete;

    bool LoadEffectXml(const char* text, size_t length, Effect* effect);
    bool ReadDocument(TiXmlDocument& document);
    void ReadCondition(TiXmlElement* condition);
    static std::string GetElementText(const TiXmlElement* element);
    // Element names are compared without regard to letter case.
    static bool IsElement(const TiXmlElement* element, const char* name);
    // An attribute's text, empty when absent.
    static std::string AttributeText(const TiXmlElement* element, const char* name);

    void SetTarget(Effect* effect) { m_pEffect = effect; }
    const std::vector<std::string>& GetMessages() const { return m_Messages; }

    // Header lines of the generated HLSL declarations put before a shader's code.
    std::string BuildVertexShaderHeader(const std::string& source) const;
    std::string BuildPixelShaderHeader(const std::string& source) const;
    static std::string FormatCompileErrors(const std::string& compiled, const std::string& errors);

private:
    void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    EffectVariablePtr BindVariable(const std::string& name, const std::string tuning[4]);

    void ReadEffect(TiXmlElement* effect);
    void ReadTechnique(TiXmlElement* technique);
    void ReadPass(TiXmlElement* pass);
    void ReadStage(TiXmlElement* stage, int32_t stageNumber);
    void ReadTextureStageState(TiXmlElement* element, int32_t stage);
    void ReadSamplerState(TiXmlElement* element, int32_t stage);
    void ReadRenderState(TiXmlElement* element);
    void ReadTexture(TiXmlElement* element, int32_t stage);
    void ReadTransform(TiXmlElement* element);
    void ReadShaderConstant(TiXmlElement* element, bool vertex);
    // A shader element starts with no match and takes its name.
    void StartShaderElement(TiXmlElement* element);
    void ReadVertexShader(TiXmlElement* element);
    void ReadPixelShader(TiXmlElement* element);
    void ReadMatch(TiXmlElement* element);
    void ReadDeclaration(TiXmlElement* element);
    void ReadStream(TiXmlElement* element);
    void ReadRegister(TiXmlElement* element);
    void CompileVertexShader(TiXmlElement* code);
    void CompilePixelShader(TiXmlElement* code);
    // Compiles HLSL or assembles the code; false with a message on failure.
    bool CompileCode(TiXmlElement* code, bool vertex, std::vector<DWORD>& bytes);
    EffectVariablePtr BindMatch(uint32_t& key);

    std::vector<std::string> m_Messages;
    Effect* m_pEffect = nullptr;
    Technique m_Technique;
    Pass m_Pass;
    int32_t m_iPassIndex = 0;
    uint16_t m_uStreamNumber = 0;
    std::vector<D3DVERTEXELEMENT9> m_VertexElements;
    std::vector<std::string> m_Semantics;
    std::map<uint32_t, uint32_t> m_UsageCounters;
    uint16_t m_uStreamOffset = 0;
    std::string m_sShaderName;
    int32_t m_iNextVertexRegister = 0;
    int32_t m_iNextPixelRegister = 0;
    std::map<std::string, NamedVertexShader> m_NamedVertexShaders;
    std::map<std::string, IDirect3DPixelShader9*> m_NamedPixelShaders;
    std::string m_sMatchVariable;
    uint32_t m_uMatchValue = 0;
    int32_t m_iMatchDefault = -1;
    std::vector<ConstantDeclaration> m_VertexConstants;
    std::vector<ConstantDeclaration> m_PixelConstants;
    std::vector<SamplerDeclaration> m_Samplers;
};

ShaderConstantType ParseConstantType(const std::string& text, std::string& expected);
// A literal "(x, y, z, w)" into the variable; false unless all four numbers read.
bool ParseVector(const std::string& text, EffectVariable& variable);

// "Variable:" followed by a name (the prefix in any letter case); the name may be empty.
bool ParseVariableReference(const std::string& value, std::string& name);
