// Small tests the framework's neighbours share.
#include "DisplayUtils.h"

bool IsPowerOfTwo(DWORD value) { return value != 0 && (value & (value - 1)) == 0; }

bool IsAllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
