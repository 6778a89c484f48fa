// Turns glslang's info log into Direct3D-style compiler messages:
// "file(line,col): error: text", one per line.
#pragma once

#include <string>

namespace QmDx {

std::string FormatCompilerLog(const std::string& log, const std::string& mainName, const std::string& mainText);

} // namespace QmDx
