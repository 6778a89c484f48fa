// Conversions between UTF-8 and the Windows code pages of the interface texts
// (1251 for Russian, 1252 otherwise), through UTF-16. Any length.
#pragma once

#include <windows.h>

#include <string>

// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(const std::string& text);
// Text in the given code page (0: the system's ANSI code page) to UTF-8.
std::string CodePageToUtf8(const std::string& text, UINT codePage);
// UTF-8 text to the given code page (0: the system's ANSI code page).
std::string Utf8ToCodePage(const std::string& text, UINT codePage);
