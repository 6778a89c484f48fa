#include "StringUtils.h"

#include <cstdarg>
#include <cstdio>

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::string FormatStringV(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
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
