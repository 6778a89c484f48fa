// HLSL (Direct3D 9 shader models 1-3) to GLSL 330 through glslang's HLSL front
// end and SPIRV-Cross, in the conventions the device expects of shader code:
// constant registers as the raw std140 image, samplers qm_s<N>, inputs and
// varyings named after their Direct3D usage.
#pragma once

#include "ShaderReflection.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace QmDx {

struct HlslSource {
    std::string text;
    std::string name = "memory"; // used in messages
    std::vector<std::pair<std::string, std::string>> macros; // name, value
    std::function<bool(const std::string& file, std::string& text)> include; // may be empty
    std::string entry = "main";
    std::string profile; // vs_2_0, ps_3_0, ...
    std::string messageText; // the text as written, when `text` is a preprocessed copy with the same lines
};

struct CompiledShader {
    bool vertex = true;
    DWORD versionToken = 0; // the Direct3D version token of the profile
    std::string glsl;
    std::vector<ShaderConstant> constants;
};

// Runs only the preprocessor (macros, includes, #if); comments are dropped
// and line numbers kept.
bool PreprocessHlsl(const HlslSource& source, std::string& out, std::string& messages);

// Returns false with the compiler's messages in "file(line,col): error: text" lines.
bool CompileHlsl(const HlslSource& source, CompiledShader& out, std::string& messages);

// The Direct3D version token of "vs_2_0", "ps_3_0", "vs_1_1"...; 0 when unknown.
DWORD ProfileVersionToken(const std::string& profile);

} // namespace QmDx
