// Whether a text is a plain number: the analytics client sends such values
// under a numeric key.
#pragma once

#include <string>

// False for an empty text.
inline bool IsAllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
