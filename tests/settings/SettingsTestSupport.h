// A fresh registry and configuration folder for each test of the settings program.
#pragma once

#include "TempFolder.h"

#include "Utils/RegistryHelpers.h"
#include "Utils/SettingsTree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace settingstest {

inline constexpr char ProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFolder = std::make_unique<TempFolder>("settings");
        setenv("QUELLMOOR_REGISTRY_DIR", (*m_pFolder / "registry").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*m_pFolder / "config").c_str(), 1);
        // The programs' logs stay in the test's folder too.
        setenv("XDG_STATE_HOME", (*m_pFolder / "state").c_str(), 1);
    }
    void TearDown() override { m_pFolder.reset(); }

    // The raw REG_SZ text of a value of the product key; "<missing>" when absent.
    static std::string Stored(const std::string& name, const char* key = ProductKey, HKEY root = HKEY_LOCAL_MACHINE)
    {
        std::string value;
        if (FAILED(DXUtil::ReadRegistryString(root, key, name, value, true)))
            return "<missing>";
        return value;
    }
    static void Store(const std::string& name, const std::string& text, HKEY root = HKEY_LOCAL_MACHINE,
                      const char* key = ProductKey)
    {
        ASSERT_TRUE(SUCCEEDED(DXUtil::WriteRegistryString(root, key, name, text, true)));
    }
    // The number of values under the product key.
    static DWORD ValueCount()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 0;
        DWORD count = 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        return count;
    }

    std::unique_ptr<TempFolder> m_pFolder;
};

} // namespace settingstest
