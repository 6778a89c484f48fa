#include "StringUtils.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr int MaxLength = 4090;
}

std::string FormatString(const char* format, ...)
{
    char buffer[4096] = {};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, MaxLength + 1, format, args);
    va_end(args);
    if (length < 1 || length > MaxLength)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}
