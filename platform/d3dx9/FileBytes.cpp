#include "FileBytes.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace QmDx {

std::string NativePath(const char* path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes)
{
    std::ifstream file(NativePath(path), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > std::numeric_limits<UINT>::max())
        return false;
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace QmDx
