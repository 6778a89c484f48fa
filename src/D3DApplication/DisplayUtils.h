// Display utilities: a power-of-two test for render-target sizes and a
// digits-only test for the analytics client.
#pragma once

#include <windows.h>

#include <string>

// Exact: 0 is not a power of two, 1 is.
bool IsPowerOfTwo(DWORD value);
// False for an empty text.
bool IsAllDigits(const std::string& text);
