// Compiles and links GLSL 330 with glslang's GLSL front end, so tests can
// check generated shaders without a GL context.
#pragma once

#include <string>

// Returns an empty string when the pair links, else glslang's messages.
std::string LinkGlsl(const std::string& vertex, const std::string& pixel);
