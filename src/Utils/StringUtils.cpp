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

std::string MakeSafeFileName(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        bool allowed = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '.' ||
                       c == '_' || c == '-' || c == ' ';
        safe += allowed ? c : '_';
    }
    // No "..", and no name made only of dots or empty.
    for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe[at] = '_';
    if (safe.empty() || safe == ".")
        return "_";
    return safe;
}
