// Shared by the file and folder functions of this layer (not part of the interface).
#pragma once

#include "windef.h"

#include <string>

namespace win32 {

// The name as Linux takes it: every "\" becomes "/".
std::string ToPosixPath(LPCSTR name);

// Copies text into a caller's buffer the Win32 way: returns the length without the
// NUL when it fits, else the size needed with the NUL (and leaves the buffer alone).
DWORD ReturnText(const std::string& text, DWORD bufferSize, LPSTR buffer);

} // namespace win32
