// printf-style formatting, and names from content made safe for file names.
#pragma once

#include <string>

// At most 4090 characters: a longer result, or a failed formatting, gives an empty string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name taken from content reduced to a safe file name: no separators, no "..".
std::string MakeSafeFileName(const std::string& name);
