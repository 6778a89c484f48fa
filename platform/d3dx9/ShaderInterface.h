// The inputs and outputs of a cross-compiled shader, renamed after their
// Direct3D usage: vertex inputs qm_in_<USAGE><n> at the device's attribute
// locations, varyings qm_v_<USAGE><n>, pixel outputs qm_out_COLOR<n>, all vec4
// so that both stages agree whatever width the HLSL declared.
#pragma once

#include <spirv_cross/spirv_glsl.hpp>

#include <map>
#include <string>

namespace QmDx {

// Splits "TEXCOORD3" into ("TEXCOORD", 3); "COLOR" is ("COLOR", 0).
std::pair<std::string, unsigned> SplitSemantic(const std::string& semantic);

// The device's attribute location of a vertex input usage; -1 when it has none.
int VertexInputLocation(const std::string& usage, unsigned index);

class ShaderInterface {
public:
    ShaderInterface(spirv_cross::CompilerGLSL& compiler, bool vertex)
        : m_compiler(compiler)
        , m_vertex(vertex)
    {
    }

    // Gives every input and output a temporary name before the text is made.
    bool Rename(const spirv_cross::ShaderResources& resources, std::string& error);

    // Replaces the temporary declarations with the device's names.
    bool Rewrite(const std::string& glsl, std::string& out, std::string& error) const;

private:
    struct Binding {
        bool input = true;
        std::string usage;
        unsigned index = 0;
    };

    bool Declare(const std::string& temp, const Binding& binding, const std::string& declaredType,
                 std::string& declaration, std::string& init, std::string& error) const;

    spirv_cross::CompilerGLSL& m_compiler;
    bool m_vertex;
    std::map<std::string, Binding> m_bindings; // by temporary name
};

} // namespace QmDx
