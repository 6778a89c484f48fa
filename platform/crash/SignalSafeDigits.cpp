#include "SignalSafeDigits.h"

namespace {

// Moves the digits, gathered lowest first, to out highest first.
size_t Reversed(const char* digits, size_t count, char* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

} // namespace

size_t SignalSafeDecimal(int64_t value, char* out, size_t minDigits)
{
    char digits[20];
    size_t count = 0;
    // Work in the negative range so the smallest value has no overflow.
    int64_t rest = value < 0 ? value : -value;
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count < minDigits && count < sizeof(digits))
        digits[count++] = '0';
    size_t sign = 0;
    if (value < 0)
        out[sign++] = '-';
    return sign + Reversed(digits, count, out + sign);
}

size_t SignalSafeHex(uint64_t value, char* out, size_t minDigits)
{
    char digits[16];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < sizeof(digits))
        digits[count++] = '0';
    return Reversed(digits, count, out);
}
