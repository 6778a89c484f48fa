// Runs a test under a German locale, where "0,5" is a half and printf writes a
// decimal comma, as the settings program does for a German user. The locale is
// generated into the build tree (quellmoor_use_german_locale in CMake).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

class GermanLocale {
public:
    GermanLocale()
    {
        setenv("LOCPATH", QUELLMOOR_LOCALE_DIR, 1);
        m_bActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        EXPECT_TRUE(m_bActive) << "no de_DE.UTF-8 locale under " << QUELLMOOR_LOCALE_DIR;
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool IsActive() const { return m_bActive; }

private:
    bool m_bActive = false;
};
