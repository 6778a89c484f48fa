// printf-style formatting, and names from content made safe for file names.
#pragma once

#include <cstdarg>
#include <string>

// Texts of any length; a failed formatting gives an empty string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A name taken from content reduced to a safe file name: no separators, no "..".
std::string MakeSafeFileName(const std::string& name);
