// The dialogs' texts: the localisation gives 8-bit text in the current language's
// code page, the toolkit wants UTF-8.
#pragma once

#include <string>

// The current language's text for the tag, as UTF-8; the tag itself when there is none.
std::string TranslateUtf8(const std::string& text);
// Text in the current language's code page as UTF-8.
std::string CodePageTextToUtf8(const std::string& text);
