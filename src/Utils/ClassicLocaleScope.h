// Numbers in stored files (settings, tuning values) are written and read with a
// decimal point whatever the user's locale: while a scope lives, its thread formats
// and parses in the classic "C" locale; the thread's own locale comes back after.
#pragma once

#include <locale.h>

class CClassicLocaleScope {
public:
    CClassicLocaleScope();
    ~CClassicLocaleScope();
    CClassicLocaleScope(const CClassicLocaleScope&) = delete;
    CClassicLocaleScope& operator=(const CClassicLocaleScope&) = delete;

private:
    locale_t m_previous;
};
