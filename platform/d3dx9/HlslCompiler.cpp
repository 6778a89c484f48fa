#include "HlslCompiler.h"

#include "CompilerMessages.h"
#include "ShaderInterface.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <regex>

namespace QmDx {
namespace {

// Direct3D 9 register files the device keeps.
constexpr UINT kVertexFloatRegisters = 256;
constexpr UINT kPixelFloatRegisters = 224;
constexpr UINT kSamplerRegisters = 16;

void InitialiseGlslang()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Hands #include requests to the caller's include handler.
class Includer : public glslang::TShader::Includer {
public:
    explicit Includer(const HlslSource& source)
        : m_source(source)
    {
    }

    IncludeResult* includeLocal(const char* name, const char*, size_t) override { return Include(name); }
    IncludeResult* includeSystem(const char* name, const char*, size_t) override { return Include(name); }
    void releaseInclude(IncludeResult* result) override
    {
        if (result) {
            delete static_cast<std::string*>(result->userData);
            delete result;
        }
    }

private:
    IncludeResult* Include(const char* name)
    {
        auto text = std::make_unique<std::string>();
        if (!m_source.include || !m_source.include(name, *text))
            return nullptr;
        const char* data = text->data();
        size_t length = text->size();
        return new IncludeResult(name, data, length, text.release());
    }

    const HlslSource& m_source;
};

const std::string& MessageText(const HlslSource& source)
{
    return source.messageText.empty() ? source.text : source.messageText;
}

// What glslang reads from while it works: it keeps these pointers.
struct ShaderInputs {
    const char* text;
    int length;
    const char* name;
    std::string preamble;
};

// A glslang shader over the source's text and macros, under the rules of
// HLSL to SPIR-V. The inputs must outlive the shader.
void SetUp(glslang::TShader& shader, const HlslSource& source, EShLanguage stage, ShaderInputs& inputs)
{
    InitialiseGlslang();
    inputs.text = source.text.c_str();
    inputs.length = static_cast<int>(source.text.size());
    inputs.name = source.name.c_str();
    shader.setStringsWithLengthsAndNames(&inputs.text, &inputs.length, &inputs.name, 1);
    inputs.preamble.clear();
    for (const auto& [macro, value] : source.macros)
        inputs.preamble += "#define " + macro + " " + value + "\n";
    shader.setPreamble(inputs.preamble.c_str());
    // HLSL reaches SPIR-V only under Vulkan rules; the result is cross-compiled anyway.
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
}

// A Direct3D 9 "sampler" takes its kind from the texture bound to it; the
// compiler must know it, so samplers read with texCUBE or tex3D are declared
// as such.
std::string TypeSamplersByUse(std::string text)
{
    static const std::regex use(R"(\btex(CUBE|3D)\w*\s*\(\s*(\w+))");
    std::map<std::string, std::string> kinds;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it)
        kinds[(*it)[2].str()] = (*it)[1].str();
    for (const auto& [name, kind] : kinds)
        text = std::regex_replace(text, std::regex("\\bsampler(\\s+" + name + "\\b)"), "sampler" + kind + "$1");
    return text;
}

bool ToSpirv(const HlslSource& source, bool vertex, std::vector<unsigned>& spirv, std::string& messages)
{
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    ShaderInputs inputs;
    SetUp(shader, source, stage, inputs);
    shader.setEntryPoint(source.entry.c_str());
    shader.setEnvTargetHlslFunctionality1(); // keeps the semantics on inputs and outputs
    shader.setHlslIoMapping(true); // register(sN) becomes binding N
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const auto rules = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                EShMsgHlslOffsets | EShMsgHlslDX9Compatible);
    Includer includer(source);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, rules, includer);
    if (!parsed) {
        messages = FormatCompilerLog(shader.getInfoLog(), source.name, MessageText(source));
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(rules) || !program.mapIO()) {
        messages = FormatCompilerLog(std::string(shader.getInfoLog()) + program.getInfoLog(), source.name,
                                     MessageText(source));
        return false;
    }
    glslang::SpvOptions options;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    if (spirv.empty()) {
        messages = source.name + "(1,1): error: " + logger.getAllMessages() + "\n";
        return false;
    }
    return true;
}

ConstantType SamplerType(const spirv_cross::SPIRType& type)
{
    switch (type.image.dim) {
    case spv::DimCube:
        return ConstantType::SamplerCube;
    case spv::Dim3D:
        return ConstantType::Sampler3D;
    default:
        return ConstantType::Sampler2D;
    }
}

ConstantType ScalarType(const spirv_cross::SPIRType& type)
{
    switch (type.basetype) {
    case spirv_cross::SPIRType::Int:
    case spirv_cross::SPIRType::UInt:
        return ConstantType::Int;
    case spirv_cross::SPIRType::Boolean:
        return ConstantType::Bool;
    default:
        return ConstantType::Float;
    }
}

// The float register file: the HLSL globals, placed by register(cN) or the
// HLSL packing rules, become the raw register image the device uploads.
bool ReflectRegisterBlock(spirv_cross::CompilerGLSL& compiler, const spirv_cross::Resource& block, bool vertex,
                          std::vector<ShaderConstant>& constants, std::string& error)
{
    const auto& type = compiler.get_type(block.base_type_id);
    const UINT limit = vertex ? kVertexFloatRegisters : kPixelFloatRegisters;
    std::vector<ShaderConstant> floats;
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        const auto& member = compiler.get_type(type.member_types[i]);
        ShaderConstant constant;
        constant.name = compiler.get_member_name(block.base_type_id, i);
        const UINT offset = compiler.type_struct_member_offset(type, i);
        const size_t size = compiler.get_declared_struct_member_size(type, i);
        if (offset % 16 != 0 && size > 16 - offset % 16) {
            error = "'" + constant.name + "' straddles a constant register";
            return false;
        }
        constant.registerIndex = offset / 16;
        constant.registerCount = static_cast<UINT>((offset % 16 + size + 15) / 16);
        constant.type = ScalarType(member);
        constant.elements = member.array.empty() ? 1 : member.array[0];
        if (member.basetype == spirv_cross::SPIRType::Struct) {
            error = "'" + constant.name + "': structures in constant registers are not supported";
            return false;
        }
        if (member.columns > 1) {
            // HLSL column_major arrives as SPIR-V RowMajor: each register holds a column.
            const bool columnMajor = compiler.has_member_decoration(block.base_type_id, i, spv::DecorationRowMajor);
            constant.cls = columnMajor ? ConstantClass::MatrixColumns : ConstantClass::MatrixRows;
            constant.rows = member.columns;
            constant.columns = member.vecsize;
        } else {
            constant.cls = member.vecsize == 1 ? ConstantClass::Scalar : ConstantClass::Vector;
            constant.rows = 1;
            constant.columns = member.vecsize;
        }
        if (constant.registerIndex + constant.registerCount > limit) {
            error = "'" + constant.name + "' lies beyond register c" + std::to_string(limit - 1);
            return false;
        }
        floats.push_back(constant);
    }
    std::sort(floats.begin(), floats.end(),
              [](const auto& a, const auto& b) { return a.registerIndex < b.registerIndex; });
    for (size_t i = 1; i < floats.size(); ++i) {
        if (floats[i].registerIndex < floats[i - 1].registerIndex + floats[i - 1].registerCount) {
            error = "'" + floats[i].name + "' overlaps the registers of '" + floats[i - 1].name + "'";
            return false;
        }
    }
    compiler.set_name(block.base_type_id, vertex ? "QmVSConstants" : "QmPSConstants");
    compiler.set_name(block.id, "qm_c");
    constants.insert(constants.end(), floats.begin(), floats.end());
    return true;
}

bool ReflectSamplers(spirv_cross::CompilerGLSL& compiler, const spirv_cross::ShaderResources& resources,
                     std::vector<ShaderConstant>& constants, std::string& error)
{
    if (!resources.separate_images.empty() || !resources.separate_samplers.empty()) {
        error = "texture objects apart from samplers are not supported";
        return false;
    }
    for (const auto& sampler : resources.sampled_images) {
        const UINT reg = compiler.get_decoration(sampler.id, spv::DecorationBinding);
        if (reg >= kSamplerRegisters) {
            error = "'" + sampler.name + "' lies beyond register s15";
            return false;
        }
        ShaderConstant constant;
        constant.name = sampler.name;
        constant.set = ConstantSet::Sampler;
        constant.cls = ConstantClass::Object;
        constant.type = SamplerType(compiler.get_type(sampler.type_id));
        constant.registerIndex = reg;
        constant.registerCount = 1;
        constant.rows = constant.columns = 1;
        constants.push_back(constant);
        compiler.set_name(sampler.id, "qm_s" + std::to_string(reg));
    }
    return true;
}

bool ToGlsl(std::vector<unsigned> spirv, CompiledShader& out, std::string& error)
{
    try {
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        auto options = compiler.get_common_options();
        options.version = 330;
        options.es = false;
        options.enable_420pack_extension = false; // the device binds blocks and samplers by name
        compiler.set_common_options(options);

        const auto resources = compiler.get_shader_resources();
        for (const auto& block : resources.uniform_buffers) {
            if (compiler.get_name(block.base_type_id) != "$Global") {
                error = "constant buffer '" + block.name + "' is not supported";
                return false;
            }
            if (!ReflectRegisterBlock(compiler, block, out.vertex, out.constants, error))
                return false;
        }
        if (!ReflectSamplers(compiler, resources, out.constants, error))
            return false;
        ShaderInterface io(compiler, out.vertex);
        if (!io.Rename(resources, error))
            return false;
        return io.Rewrite(compiler.compile(), out.glsl, error);
    } catch (const spirv_cross::CompilerError& e) {
        error = e.what();
        return false;
    }
}

} // namespace

bool PreprocessHlsl(const HlslSource& source, std::string& out, std::string& messages)
{
    glslang::TShader shader(EShLangFragment);
    ShaderInputs inputs;
    SetUp(shader, source, EShLangFragment, inputs);
    Includer includer(source);
    const auto rules = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, rules, &out, includer)) {
        messages = FormatCompilerLog(shader.getInfoLog(), source.name, MessageText(source));
        return false;
    }
    return true;
}

DWORD ProfileVersionToken(const std::string& profile)
{
    if (profile.size() != 6 || profile[1] != 's' || profile[2] != '_' || profile[4] != '_')
        return 0;
    const char kind = profile[0];
    const int major = profile[3] - '0';
    const int minor = profile[5] - '0';
    if ((kind != 'v' && kind != 'p') || major < 1 || major > 3 || minor < 0 || minor > 4)
        return 0;
    return (kind == 'v' ? 0xFFFE0000u : 0xFFFF0000u) | (major << 8) | minor;
}

bool CompileHlsl(const HlslSource& source, CompiledShader& out, std::string& messages)
{
    out = CompiledShader();
    messages.clear();
    out.versionToken = ProfileVersionToken(source.profile);
    if (out.versionToken == 0) {
        messages = source.name + "(1,1): error: unknown profile '" + source.profile + "'\n";
        return false;
    }
    out.vertex = (out.versionToken & 0xFFFF0000u) == 0xFFFE0000u;
    HlslSource typed = source;
    typed.text = TypeSamplersByUse(source.text);
    if (typed.messageText.empty())
        typed.messageText = source.text;
    std::vector<unsigned> spirv;
    if (!ToSpirv(typed, out.vertex, spirv, messages))
        return false;
    std::string error;
    if (!ToGlsl(std::move(spirv), out, error)) {
        messages = source.name + "(1,1): error: " + error + "\n";
        return false;
    }
    return true;
}

} // namespace QmDx
