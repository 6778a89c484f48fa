// Turns an assembled instruction list into GLSL 330 in the device's shader
// conventions (constant register blocks, qm_s<N> samplers, qm_in_/qm_v_/
// qm_out_ names).
#pragma once

#include "ShaderAssembler.h"

#include <string>

namespace QmDx {

// Returns false with a "file(line,1): error: text" message.
bool TranslateAssembly(const AsmProgram& program, const std::string& name, std::string& glsl, std::string& messages);

} // namespace QmDx
