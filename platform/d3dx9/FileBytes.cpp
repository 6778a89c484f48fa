#include "FileBytes.h"

#include <algorithm>

namespace QmDx {

std::string NativePath(const char* path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes, QmOutsideFile::Kind kind)
{
    std::string read;
    if (QmOutsideFile::Read(NativePath(path), kind, &read) != QmOutsideFile::Status::Read)
        return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

} // namespace QmDx
