// Whole-file reads and writes for the D3DX file functions. Paths written with
// "\" are taken with "/".
#pragma once

#include <windows.h>

#include "OutsideFile.h"

#include <string>
#include <vector>

namespace QmDx {

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);

std::string NativePath(const char* path);

// False when the file is missing, or is refused (logged): not a regular file, or
// larger than a file of its kind may be.
bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes, QmOutsideFile::Kind kind);

} // namespace QmDx
