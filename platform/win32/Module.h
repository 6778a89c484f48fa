// The executable as a module (not part of the interface).
#pragma once

#include "windef.h"

#include <string>

namespace win32 {

HMODULE ExecutableModule();
// NULL and the executable's own handle both name the executable.
bool IsExecutableModule(HMODULE module);
// The absolute path of the running executable; empty when the system cannot say.
std::string ExecutablePath();

} // namespace win32
