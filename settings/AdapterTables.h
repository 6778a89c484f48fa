// The monitors the settings dialog offers and the full-screen display modes a
// hardware device can use on each, built once when the dialog opens.
#pragma once

#include "Utils/SettingsTree.h"

#include <d3d9.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ModeInfo {
    DWORD Width = 0;
    DWORD Height = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    DWORD Behavior = 0; // hardware or software vertex processing
    D3DFORMAT DepthStencilFormat = D3DFMT_UNKNOWN;
};

// One usable adapter and its hardware device.
struct AdapterInfo {
    D3DADAPTER_IDENTIFIER9 Identifier = {};
    D3DDISPLAYMODE Desktop = {};
    D3DCAPS9 Caps = {};
    bool CanRunWindowed = false;
    std::vector<ModeInfo> Modes; // largest resolution first
    DWORD SelectedMode = 0;
};

struct MonitorRecord {
    std::string AdapterDescription;
    std::string DisplayName;
    HMONITOR Monitor = nullptr;
    RECT Rect = {};
    int Adapter = -1;
};

class CAdapterTables {
public:
    static constexpr size_t MaxAdapters = 9;
    static constexpr size_t MaxCandidateModes = 110;
    static constexpr size_t MaxModes = 150;

    // The monitor's readable name from its EDID, found by its desktop rectangle; empty
    // when there is none. Defaults to the X server's RandR outputs.
    std::function<std::string(const RECT&)> m_MonitorName;

    CAdapterTables();
    // Fills the tables and adapter 0's capabilities; puts CurMonitor back to 0 when it
    // names no monitor. E_FAIL without Direct3D or without any usable adapter.
    HRESULT Build(IDirect3D9* d3d, CSettingsTree& settings);
    // The position of the mode of that size and format in the adapter's list (refresh
    // rate ignored); 0 when the list has none.
    DWORD FindDisplayModeIndex(DWORD adapter, DWORD width, DWORD height, D3DFORMAT format) const;
    // The adapter whose device name is exactly the text, or -1.
    int FindAdapterByDeviceName(const std::string& deviceName) const;

    std::vector<AdapterInfo> m_Adapters;
    std::vector<MonitorRecord> m_Monitors;
    D3DCAPS9 m_Adapter0Caps = {};

private:
    bool BuildAdapter(IDirect3D9* d3d, UINT adapter, CSettingsTree& settings, AdapterInfo& info);
};

// The first depth-stencil format the device takes with that display format.
bool ChooseDepthStencilFormat(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              D3DFORMAT* depthStencilFormat);
// The second part of a backslash-separated device path: MONITOR\ABC1234\... gives ABC1234.
std::string GetHardwareIdOfDevicePath(const std::string& devicePath);
// Bits per pixel of a display format: 32, 16, or 0 for any other.
int GetFormatBitsPerPixel(D3DFORMAT format);
