#include "ClassicLocaleScope.h"

namespace {

locale_t ClassicLocale()
{
    // Made once and kept for the life of the process, as every thread may use it.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

CClassicLocaleScope::CClassicLocaleScope()
    : m_previous(ClassicLocale() ? uselocale(ClassicLocale()) : static_cast<locale_t>(nullptr))
{
}

CClassicLocaleScope::~CClassicLocaleScope()
{
    if (m_previous)
        uselocale(m_previous);
}
