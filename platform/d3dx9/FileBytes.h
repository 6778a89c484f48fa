// Whole-file reads and writes for the D3DX file functions. Paths written with
// "\" are taken with "/".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace QmDx {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);

std::string NativePath(const char* path);

// False when the file cannot be read or exceeds what a UINT size can hold.
bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes);

} // namespace QmDx
