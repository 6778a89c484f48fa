#include "NativePath.h"

#include <algorithm>

std::string NativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
