#include "GlslCheck.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <memory>

std::string LinkGlsl(const std::string& vertex, const std::string& pixel)
{
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
    glslang::TShader vs(EShLangVertex);
    glslang::TShader ps(EShLangFragment);
    const char* vsText = vertex.c_str();
    const char* psText = pixel.c_str();
    vs.setStrings(&vsText, 1);
    ps.setStrings(&psText, 1);
    if (!vs.parse(GetDefaultResources(), 330, false, EShMsgDefault))
        return std::string("vertex: ") + vs.getInfoLog();
    if (!ps.parse(GetDefaultResources(), 330, false, EShMsgDefault))
        return std::string("pixel: ") + ps.getInfoLog();
    glslang::TProgram program;
    program.addShader(&vs);
    program.addShader(&ps);
    if (!program.link(EShMsgDefault))
        return std::string("link: ") + program.getInfoLog();
    return std::string();
}
