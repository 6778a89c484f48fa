#include "ShaderInterface.h"

#include "TextCase.h"

#include <VertexDeclaration.h>

#include <cctype>
#include <regex>
#include <sstream>

namespace QmDx {
namespace {

struct GlslType {
    std::string scalar; // "float", "int", "uint", "bool"
    unsigned components = 0;
};

bool ParseType(const std::string& name, GlslType& type)
{
    static const std::regex vec(R"(^(|i|u|b)vec([234])$)");
    std::smatch m;
    if (name == "float" || name == "int" || name == "uint" || name == "bool") {
        type = {name, 1};
        return true;
    }
    if (!std::regex_match(name, m, vec))
        return false;
    static const std::map<std::string, std::string> scalars = {
        {"", "float"}, {"i", "int"}, {"u", "uint"}, {"b", "bool"}};
    type = {scalars.at(m[1].str()), static_cast<unsigned>(std::stoul(m[2].str()))};
    return true;
}

std::string Swizzle(unsigned components)
{
    return components == 4 ? std::string() : "." + std::string("xyzw").substr(0, components);
}

// Reads a vec4 register as the declared type.
std::string ReadAs(const std::string& declared, const GlslType& type, const std::string& reg)
{
    if (type.scalar == "float")
        return reg + Swizzle(type.components);
    return declared + "(" + reg + Swizzle(type.components) + ")";
}

} // namespace

std::pair<std::string, unsigned> SplitSemantic(const std::string& semantic)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    std::string usage = ToUpper(semantic.substr(0, digits));
    const unsigned index = digits < semantic.size() ? static_cast<unsigned>(std::stoul(semantic.substr(digits))) : 0;
    if (usage == "SV_POSITION" || usage == "POSITIONT")
        usage = "POSITION";
    else if (usage == "SV_TARGET")
        usage = "COLOR";
    else if (usage == "SV_DEPTH")
        usage = "DEPTH";
    return {usage, index};
}

int VertexInputLocation(const std::string& usage, unsigned index)
{
    static const std::map<std::string, BYTE> usages = {{"POSITION", D3DDECLUSAGE_POSITION},
                                                       {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
                                                       {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
                                                       {"NORMAL", D3DDECLUSAGE_NORMAL},
                                                       {"PSIZE", D3DDECLUSAGE_PSIZE},
                                                       {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
                                                       {"TANGENT", D3DDECLUSAGE_TANGENT},
                                                       {"BINORMAL", D3DDECLUSAGE_BINORMAL},
                                                       {"COLOR", D3DDECLUSAGE_COLOR}};
    const auto found = usages.find(usage);
    if (found == usages.end() || index > 0xFF)
        return -1;
    return qmd3d9::AttributeLocation(found->second, static_cast<BYTE>(index));
}

bool ShaderInterface::Rename(const spirv_cross::ShaderResources& resources, std::string& error)
{
    auto bind = [&](const spirv_cross::Resource& variable, bool input) {
        const std::string& semantic = m_compiler.get_decoration_string(variable.id, spv::DecorationUserSemantic);
        if (semantic.empty()) {
            error = "'" + variable.name + "' has no semantic";
            return false;
        }
        Binding binding;
        binding.input = input;
        std::tie(binding.usage, binding.index) = SplitSemantic(semantic);
        const std::string temp =
            std::string(input ? "qm_t_in_" : "qm_t_out_") + binding.usage + std::to_string(binding.index);
        if (m_bindings.count(temp)) {
            error = "semantic " + semantic + " is used twice";
            return false;
        }
        m_bindings[temp] = binding;
        m_compiler.set_name(variable.id, temp);
        m_compiler.unset_decoration(variable.id, spv::DecorationLocation);
        return true;
    };
    for (const auto& input : resources.stage_inputs)
        if (!bind(input, true))
            return false;
    for (const auto& output : resources.stage_outputs)
        if (!bind(output, false))
            return false;
    return true;
}

bool ShaderInterface::Declare(const std::string& temp, const Binding& binding, const std::string& declaredType,
                              std::string& declaration, std::string& init, std::string& error) const
{
    GlslType type;
    const std::string semantic = binding.usage + std::to_string(binding.index);
    if (!ParseType(declaredType, type)) {
        error = "semantic " + semantic + " has the unsupported type " + declaredType;
        return false;
    }
    const std::string define = "#define " + temp + " ";
    if (m_vertex && binding.input) {
        const int location = VertexInputLocation(binding.usage, binding.index);
        if (location < 0) {
            error = "vertex input semantic " + semantic + " is not supported";
            return false;
        }
        const std::string reg = "qm_in_" + semantic;
        declaration = "layout(location = " + std::to_string(location) + ") in vec4 " + reg + ";\n" + define +
                      ReadAs(declaredType, type, reg);
        return true;
    }
    if (m_vertex && binding.usage == "POSITION" && type.scalar == "float" && type.components == 4) {
        declaration = define + "gl_Position";
        return true;
    }
    if (m_vertex && binding.usage == "PSIZE" && declaredType == "float") {
        declaration = define + "gl_PointSize";
        return true;
    }
    if (!m_vertex && binding.input && binding.usage == "VPOS" && type.scalar == "float") {
        declaration = define + "gl_FragCoord" + Swizzle(type.components);
        return true;
    }
    if (!m_vertex && binding.input && binding.usage == "VFACE" && declaredType == "float") {
        declaration = define + "(gl_FrontFacing ? 1.0 : -1.0)";
        return true;
    }
    if (!m_vertex && !binding.input) {
        if (binding.usage == "DEPTH" && declaredType == "float") {
            declaration = define + "gl_FragDepth";
            return true;
        }
        if (binding.usage != "COLOR" || binding.index > 3 || type.scalar != "float") {
            error = "pixel output semantic " + semantic + " is not supported";
            return false;
        }
        const std::string reg = "qm_out_" + semantic;
        declaration = "layout(location = " + std::to_string(binding.index) + ") out vec4 " + reg + ";\n" + define +
                      reg + Swizzle(type.components);
        if (type.components < 4)
            init = reg + " = vec4(0.0, 0.0, 0.0, 1.0);";
        return true;
    }
    // A varying between the stages.
    if (type.scalar != "float" || binding.usage == "POSITION") {
        error = "varying semantic " + semantic + " of type " + declaredType + " is not supported";
        return false;
    }
    const std::string reg = "qm_v_" + semantic;
    declaration =
        std::string(binding.input ? "in" : "out") + " vec4 " + reg + ";\n" + define + reg + Swizzle(type.components);
    if (!binding.input && type.components < 4)
        init = reg + " = vec4(0.0, 0.0, 0.0, 1.0);";
    return true;
}

bool ShaderInterface::Rewrite(const std::string& glsl, std::string& out, std::string& error) const
{
    static const std::regex declared(
        R"(^\s*(?:(?:flat|centroid|noperspective|smooth)\s+)*(?:in|out)\s+(\w+)\s+(qm_t_\w+);\s*$)");
    std::istringstream in(glsl);
    std::string inits;
    std::string text;
    size_t replaced = 0;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, declared)) {
            const auto binding = m_bindings.find(m[2].str());
            if (binding == m_bindings.end()) {
                error = "unexpected declaration '" + line + "'";
                return false;
            }
            std::string declaration, init;
            if (!Declare(binding->first, binding->second, m[1].str(), declaration, init, error))
                return false;
            text += declaration + "\n";
            if (!init.empty())
                inits += "    " + init + "\n";
            ++replaced;
            continue;
        }
        text += line + "\n";
        if (line == "void main()") {
            std::getline(in, line); // the opening brace
            text += line + "\n" + inits;
        }
    }
    if (replaced != m_bindings.size()) {
        error = "inputs or outputs of a form the device does not take";
        return false;
    }
    out = std::move(text);
    return true;
}

} // namespace QmDx
