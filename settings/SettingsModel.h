// The user settings the settings dialog edits: built-in defaults, then the values
// stored under the product key; written back whole at OK. The renderer reads the
// same values at its next start.
#pragma once

#include "Utils/SettingsTree.h"

#include <d3d9.h>

#include <cstdint>
#include <string>

class CSettingsModel {
public:
    // Fills the adapter's capabilities (d3d may be null: they stay zero), the
    // defaults for the given video memory, then the product key. 1 when the key could
    // not be read (the defaults stand), else 0.
    int LoadSettings(IDirect3D9* d3d, std::uint64_t videoMemoryBytes);
    void SetDefaults(std::uint64_t videoMemoryBytes);
    // Writes the whole tree under the product key; false when a write failed, and then
    // the values it wrote are put back as they were.
    bool SaveSettings() const;

    // An integer setting: 0 for an absent, unset or non-integer node.
    int GetInt(const std::string& name) { return m_Settings.Get(name).GetInt(); }
    void SetInt(const std::string& name, int value) { m_Settings.Get(name) = CSettingsValue(value); }
    // A display-mode value of monitor n: "ModeWidth" for monitor 0, "ModeWidth2" for 2.
    static std::string MonitorValueName(const std::string& name, int monitor);
    // Reads "<name><n>", falling back to the plain name when that is unset.
    int GetMonitorInt(const std::string& name, int monitor);

    // The quality the hardware supports: 4 (high) with pixel shader 3.0 and more than
    // 256 MiB of video memory, else 0.
    static int DefaultGraphicsQuality(DWORD pixelShaderVersion, std::uint64_t videoMemoryBytes);

    CSettingsTree m_Settings;
    D3DCAPS9 m_Caps = {};
    // The antialiasing level kept while high quality is off.
    int m_iRememberedAntialiasing = 0;
};

// The interface language of the programs: "de", "fr" or "ru" when the stored
// Language value is exactly "3: de" and so on, else "en".
std::string ReadLanguage();

// The video memory of the graphics card, in bytes; 0 when it cannot be told.
std::uint64_t GetCurrentMonitorVideoMemory();
