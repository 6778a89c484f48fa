// printf-style formatting into a fresh string (a std::string format is passed with c_str()).
#pragma once

#include <string>

// At most 4090 characters: a longer result, or a failed formatting, gives an empty string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
