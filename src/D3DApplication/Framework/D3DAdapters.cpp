// The tables of adapters with their display modes, and of monitors.
#include "d3dapp.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Capacities of one adapter's collection step.
constexpr size_t kMaxCollectedModes = 100;
constexpr size_t kMaxFormats = 20;

} // namespace

bool CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    if (a.Width != b.Width)
        return a.Width < b.Width;
    if (a.Height != b.Height)
        return a.Height < b.Height;
    return a.Format > b.Format;
}

HRESULT CD3DApplication::EnumerateAdapters()
{
    const D3DFORMAT displayFormats[] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    const UINT adapterCount = m_pD3D->GetAdapterCount();
    for (UINT a = 0; a < adapterCount && m_dwNumAdapters < kMaxAdapters; ++a) {
        D3DAdapterInfo& adapter = m_Adapters[m_dwNumAdapters];
        std::memset(&adapter, 0, sizeof(adapter));
        m_pD3D->GetAdapterIdentifier(a, 0, &adapter.d3dAdapterIdentifier);
        m_pD3D->GetAdapterDisplayMode(a, &adapter.d3ddmDesktop);

        std::vector<D3DDISPLAYMODE> modes;
        std::vector<D3DFORMAT> formats{adapter.d3ddmDesktop.Format};
        for (D3DFORMAT displayFormat : displayFormats) {
            const UINT count = m_pD3D->GetAdapterModeCount(a, displayFormat);
            for (UINT m = 0; m < count; ++m) {
                D3DDISPLAYMODE mode{};
                if (FAILED(m_pD3D->EnumAdapterModes(a, displayFormat, m, &mode)))
                    continue;
                if (mode.Width < 640 || mode.Height < 480)
                    continue;
                const bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& d) {
                    return d.Width == mode.Width && d.Height == mode.Height && d.Format == mode.Format;
                });
                if (seen || modes.size() >= kMaxCollectedModes)
                    continue;
                mode.RefreshRate = 0;
                modes.push_back(mode);
                if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end() &&
                    formats.size() < kMaxFormats)
                    formats.push_back(mode.Format);
            }
        }
        std::sort(modes.begin(), modes.end(), CompareDisplayModes);

        D3DDeviceInfo& device = adapter.devices[0];
        device.DeviceType = D3DDEVTYPE_HAL;
        m_pD3D->GetDeviceCaps(a, D3DDEVTYPE_HAL, &device.d3dCaps);
        device.strDesc = "HAL";
        const D3DCAPS9& caps = device.d3dCaps;
        const DWORD psVersion =
            D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion) * 10 + D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion);
        if (psVersion >= m_dwMinPixelShaderVersion) {
            std::vector<bool> usable(formats.size(), false);
            std::vector<DWORD> behavior(formats.size(), 0);
            std::vector<D3DFORMAT> depth(formats.size(), D3DFMT_UNKNOWN);
            for (size_t f = 0; f < formats.size(); ++f) {
                if (FAILED(m_pD3D->CheckDeviceType(a, D3DDEVTYPE_HAL, formats[f], formats[f], FALSE)))
                    continue;
                D3DCAPS9 checkCaps = caps;
                DWORD flags = 0;
                if ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
                    (!m_bRequireVertexShaders || D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) > 0) &&
                    SUCCEEDED(CheckDevice(&checkCaps, D3DCREATE_HARDWARE_VERTEXPROCESSING, formats[f])))
                    flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
                else if (SUCCEEDED(CheckDevice(&checkCaps, D3DCREATE_SOFTWARE_VERTEXPROCESSING, formats[f])))
                    flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                else
                    continue;
                if (m_bDepthBuffer && !FindDepthStencilFormat(a, D3DDEVTYPE_HAL, formats[f], &depth[f]))
                    continue;
                usable[f] = true;
                behavior[f] = flags;
            }
            const DWORD capacity = sizeof(device.modes) / sizeof(device.modes[0]);
            for (const D3DDISPLAYMODE& mode : modes)
                for (size_t f = 0; f < formats.size(); ++f)
                    if (usable[f] && formats[f] == mode.Format && device.dwNumModes < capacity)
                        device.modes[device.dwNumModes++] = {mode.Width, mode.Height, mode.Format, behavior[f],
                                                             m_bDepthBuffer ? depth[f] : D3DFMT_UNKNOWN};
            if (usable[0])
                device.bCanDoWindowed = device.bWindowed = TRUE;
        }
        if (device.dwNumModes > 0)
            adapter.dwNumDevices = 1;
        if (adapter.dwNumDevices > 0)
            ++m_dwNumAdapters;
    }
    if (m_dwNumAdapters == 0)
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    D3DAdapterInfo& first = m_Adapters[0];
    first.dwCurrentDevice = 0;
    D3DDeviceInfo& device = first.devices[0];
    device.dwCurrentMode =
        FindDisplayModeIndex(0, first.d3ddmDesktop.Width, first.d3ddmDesktop.Height, 0, first.d3ddmDesktop.Format);
    if (device.dwCurrentMode >= device.dwNumModes)
        device.dwCurrentMode = 0;
    m_bWindowed = 1;
    return S_OK;
}

bool CD3DApplication::FindDepthStencilFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT displayFormat,
                                             D3DFORMAT* depthStencilFormat)
{
    struct Candidate {
        D3DFORMAT format;
        bool allowed;
    };
    const Candidate candidates[] = {
        {D3DFMT_D32, m_dwDepthBits <= 32 && m_dwStencilBits == 0},
        {D3DFMT_D24X8, m_dwDepthBits <= 24 && m_dwStencilBits == 0},
        {D3DFMT_D24S8, m_dwDepthBits <= 24 && m_dwStencilBits <= 8},
        {D3DFMT_D24X4S4, m_dwDepthBits <= 24 && m_dwStencilBits <= 4},
        {D3DFMT_D16, m_dwDepthBits <= 16 && m_dwStencilBits == 0},
        {D3DFMT_D15S1, m_dwDepthBits <= 15 && m_dwStencilBits < 2},
    };
    for (const Candidate& candidate : candidates) {
        if (!candidate.allowed)
            continue;
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(adapter, deviceType, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                                D3DRTYPE_SURFACE, candidate.format)) &&
            SUCCEEDED(
                m_pD3D->CheckDepthStencilMatch(adapter, deviceType, displayFormat, displayFormat, candidate.format))) {
            *depthStencilFormat = candidate.format;
            return true;
        }
    }
    return false;
}

DWORD CD3DApplication::FindDisplayModeIndex(DWORD adapter, DWORD width, DWORD height, DWORD, D3DFORMAT format)
{
    const D3DAdapterInfo& info = m_Adapters[adapter];
    for (DWORD d = 0; d < info.dwNumDevices; ++d) {
        const D3DDeviceInfo& device = info.devices[d];
        for (DWORD m = 0; m < device.dwNumModes; ++m) {
            const D3DModeInfo& mode = device.modes[m];
            if (mode.Width == width && mode.Height == height && mode.Format == format)
                return m;
        }
    }
    return 0;
}

void CD3DApplication::EnumerateMonitors()
{
    m_dwNumMonitors = 0;
    DISPLAY_DEVICEA display{};
    display.cb = sizeof(display);
    for (DWORD i = 0; m_dwNumMonitors < kMaxMonitors && EnumDisplayDevicesA(nullptr, i, &display, 0); ++i) {
        if (display.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
            continue;
        DISPLAY_DEVICEA monitor{};
        monitor.cb = sizeof(monitor);
        EnumDisplayDevicesA(display.DeviceName, 0, &monitor, 0);
        D3DMonitorInfo& record = m_Monitors[m_dwNumMonitors];
        std::memset(&record, 0, sizeof(record));
        std::snprintf(record.strAdapter, sizeof(record.strAdapter), "%s", display.DeviceString);
        std::snprintf(record.strMonitor, sizeof(record.strMonitor), "%s", monitor.DeviceString);
        record.iAdapter = -1;
        for (DWORD a = 0; a < m_dwNumAdapters; ++a)
            if (std::strcmp(display.DeviceName, m_Adapters[a].d3dAdapterIdentifier.DeviceName) == 0) {
                record.iAdapter = static_cast<int>(a);
                break;
            }
        if (!(display.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        if (!EnumDisplaySettingsA(display.DeviceName, ENUM_CURRENT_SETTINGS, &mode))
            continue;
        const bool primary = (display.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
        record.rcScreen.left = primary ? 0 : mode.dmPosition.x;
        record.rcScreen.top = primary ? 0 : mode.dmPosition.y;
        record.rcScreen.right = record.rcScreen.left + static_cast<LONG>(mode.dmPelsWidth);
        record.rcScreen.bottom = record.rcScreen.top + static_cast<LONG>(mode.dmPelsHeight);
        record.hMonitor = MonitorFromRect(&record.rcScreen, MONITOR_DEFAULTTONULL);
        record.dwRefreshRate = mode.dmDisplayFrequency;
        LogPrintf(&MainLog, "Monitor %u found. l: %i r: %i t: %i b: %i %u Hz\n", m_dwNumMonitors, record.rcScreen.left,
                  record.rcScreen.right, record.rcScreen.top, record.rcScreen.bottom, record.dwRefreshRate);
        ++m_dwNumMonitors;
    }
}

DWORD CD3DApplication::LogTextureFormats(DWORD usage, D3DFORMAT displayFormat)
{
    const D3DFORMAT formats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,       D3DFMT_A8R3G3B2,
                                 D3DFMT_X4R4G4B4, D3DFMT_A8P8,     D3DFMT_P8,       D3DFMT_L8,       D3DFMT_A8L8,
                                 D3DFMT_A4L4,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8,
                                 D3DFMT_V16U16,   D3DFMT_UYVY,     D3DFMT_YUY2,     D3DFMT_DXT1,     D3DFMT_DXT2,
                                 D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    DWORD count = 0;
    for (D3DFORMAT format : formats)
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, displayFormat, usage, D3DRTYPE_TEXTURE, format))) {
            LogPrintf(&MainLog, "%s\n", GetD3DFormatName(format));
            ++count;
        }
    return count;
}

DWORD CD3DApplication::LogDepthFormats(D3DFORMAT displayFormat)
{
    const D3DFORMAT formats[] = {D3DFMT_D16_LOCKABLE, D3DFMT_D32,     D3DFMT_D15S1,         D3DFMT_D24S8, D3DFMT_D16,
                                 D3DFMT_D24X8,        D3DFMT_D24X4S4, D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8};
    DWORD count = 0;
    for (D3DFORMAT format : formats)
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                                D3DRTYPE_SURFACE, format))) {
            LogPrintf(&MainLog, "%s\n", GetD3DFormatName(format));
            ++count;
        }
    return count;
}
