#include "PathNames.h"

#include <algorithm>
#include <cstring>

namespace win32 {

std::string ToPosixPath(LPCSTR name)
{
    std::string path = name != nullptr ? name : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

DWORD ReturnText(const std::string& text, DWORD bufferSize, LPSTR buffer)
{
    if (buffer == nullptr || text.size() >= bufferSize)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

} // namespace win32
