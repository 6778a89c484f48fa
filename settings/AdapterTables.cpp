/*
 * Builds, for each Direct3D adapter with a hardware device, a list of usable full-screen modes and
 * a matching monitor record. Build walks the adapters and calls BuildAdapter, which gathers
 * candidate sizes, tests which formats the device accepts, joins the two and appends the result to
 * m_Adapters. Build then appends the monitor at the same position of m_Monitors, so one index
 * serves both tables; it can differ from the Direct3D adapter number once an adapter has been
 * skipped. The lookup functions search these tables, so Build has to run first.
 */
#include "AdapterTables.h"

#include "MonitorNames.h"

#include <winuser.h>

#include <algorithm>
#include <cstring>

namespace {
struct Candidate {
    DWORD width, height;
    D3DFORMAT format;
};

// A display format that passed the device checks, with the settings that every mode of that format
// shares.
struct UsableFormat {
    D3DFORMAT format;
    DWORD behavior;
    D3DFORMAT depthStencil;
};

// Collects the modes of one format of at least 640 x 480, merging refresh rates.
void CollectModes(IDirect3D9* d3d, UINT adapter, D3DFORMAT format, std::vector<Candidate>& candidates,
                  std::vector<D3DFORMAT>& formats)
{
    const UINT count = d3d->GetAdapterModeCount(adapter, format);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(adapter, format, i, &mode)) || mode.Width < 640 || mode.Height < 480)
            continue;
        // Direct3D lists a size once per refresh rate, so 1280 x 1024 at 60 and at 75 Hz becomes
        // one candidate.
        const bool seen = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
            return c.width == mode.Width && c.height == mode.Height && c.format == mode.Format;
        });
        if (seen || candidates.size() >= CAdapterTables::MaxCandidateModes)
            continue;
        candidates.push_back({mode.Width, mode.Height, mode.Format});
        // Each format is listed once, so BuildAdapter tests it once and a candidate can match no
        // more than one usable format.
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end() && formats.size() < 20)
            formats.push_back(mode.Format);
    }
}
} // namespace

CAdapterTables::CAdapterTables()
    : m_MonitorName(QmFindMonitorName)
{
}

// Tries the formats in order and stops at the first that passes, so 32-bit depth wins over 24-bit
// and 16-bit is the last resort. When none passes, *depthStencilFormat is left unwritten and must
// not be read.
bool ChooseDepthStencilFormat(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              D3DFORMAT* depthStencilFormat)
{
    for (D3DFORMAT candidate : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16}) {
        // The first check asks whether the format exists as a depth-stencil surface in this
        // display format, the second whether it can be paired with a render target of that format.
        // A format can pass one and fail the other.
        if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, deviceType, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, candidate)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, deviceType, adapterFormat, adapterFormat, candidate))) {
            *depthStencilFormat = candidate;
            return true;
        }
    }
    return false;
}

// Fills info and appends a copy to m_Adapters only when at least one mode is usable. On false the
// table is unchanged, and Build relies on that to keep the monitors in step.
bool CAdapterTables::BuildAdapter(IDirect3D9* d3d, UINT adapter, CSettingsTree& settings, AdapterInfo& info)
{
    d3d->GetAdapterIdentifier(adapter, 0, &info.Identifier);
    d3d->GetAdapterDisplayMode(adapter, &info.Desktop);

    std::vector<Candidate> candidates;
    // The desktop format goes in first, even if no mode is found in it; the windowed test below
    // depends on this position.
    std::vector<D3DFORMAT> formats = {info.Desktop.Format};
    CollectModes(d3d, adapter, D3DFMT_X8R8G8B8, candidates, formats);
    // 16-bit modes are collected only when the adapter has no 32-bit mode of sufficient size.
    if (candidates.empty())
        CollectModes(d3d, adapter, D3DFMT_R5G6B5, candidates, formats);
    // Width decides first, then height, then format: 1920 x 1080 comes before 1280 x 1024, which
    // comes before 1280 x 720. Index 0, the fallback of FindDisplayModeIndex, is therefore the
    // largest mode.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.width != b.width)
            return a.width > b.width;
        if (a.height != b.height)
            return a.height > b.height;
        return a.format < b.format;
    });

    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &info.Caps);
    std::vector<UsableFormat> usable;
    for (D3DFORMAT format : formats) {
        if (FAILED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, format, format, FALSE)))
            continue;
        // The dialog takes every device the adapter offers.
        const DWORD behavior = info.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                                  : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        D3DFORMAT depthStencil;
        if (ChooseDepthStencilFormat(d3d, adapter, D3DDEVTYPE_HAL, format, &depthStencil))
            usable.push_back({format, behavior, depthStencil});
    }
    // Candidates form the outer loop so that info.Modes keeps the sorted order. Candidates whose
    // format failed the device checks find no partner and drop out.
    for (const Candidate& candidate : candidates)
        for (const UsableFormat& format : usable)
            if (format.format == candidate.format && info.Modes.size() < MaxModes)
                info.Modes.push_back(
                    {candidate.width, candidate.height, candidate.format, format.behavior, format.depthStencil});
    // usable keeps the order of formats, so its first entry is the desktop format exactly when
    // that format passed both checks.
    info.CanRunWindowed = !usable.empty() && usable.front().format == formats.front();
    if (info.Modes.empty())
        return false;

    const DWORD chosen = static_cast<DWORD>(settings.Get("CurMonitor").GetInt());
    // The adapter is appended before the mode search because FindDisplayModeIndex looks in
    // m_Adapters, not in info.
    m_Adapters.push_back(info);
    m_Adapters.back().SelectedMode =
        chosen < m_Adapters.size()
            ? FindDisplayModeIndex(chosen, settings.Get("ModeWidth").GetInt(), settings.Get("ModeHeight").GetInt(),
                                   static_cast<D3DFORMAT>(settings.Get("ModeFormat").GetInt()))
            : 0;
    return true;
}

HRESULT CAdapterTables::Build(IDirect3D9* d3d, CSettingsTree& settings)
{
    m_Adapters.clear();
    m_Monitors.clear();
    if (!d3d)
        return E_FAIL;
    // Read before the loop, so it describes adapter 0 even if that adapter is then skipped.
    // FillMonitorCombo uses it to decide on multi-monitor items.
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_Adapter0Caps);
    for (UINT adapter = 0; adapter < d3d->GetAdapterCount() && m_Adapters.size() < MaxAdapters; ++adapter) {
        AdapterInfo info;
        if (!BuildAdapter(d3d, adapter, settings, info))
            continue;
        MonitorRecord monitor;
        monitor.AdapterDescription =
            std::string(info.Identifier.Description, strnlen(info.Identifier.Description, 127));
        monitor.DisplayName = info.Identifier.DeviceName;
        monitor.Monitor = d3d->GetAdapterMonitor(adapter);
        DEVMODEA mode = {};
        // The rectangle is in desktop coordinates: a 1024 x 768 monitor at (1280, 0) gets right
        // edge 2304 and bottom edge 768. It stays all zero when the query fails.
        if (EnumDisplaySettingsA(info.Identifier.DeviceName, ENUM_CURRENT_SETTINGS, &mode))
            monitor.Rect = {mode.dmPosition.x, mode.dmPosition.y,
                            mode.dmPosition.x + static_cast<LONG>(mode.dmPelsWidth),
                            mode.dmPosition.y + static_cast<LONG>(mode.dmPelsHeight)};
        DISPLAY_DEVICEA device = {};
        // Windows requires the structure's size to be set before the call.
        device.cb = sizeof(device);
        if (EnumDisplayDevicesA(info.Identifier.DeviceName, 0, &device, 0)) {
            // The name lookup needs the rectangle filled above. The name falls back from the
            // readable one to the device string, and to the device name if the device query fails.
            const std::string friendly = m_MonitorName ? m_MonitorName(monitor.Rect) : std::string();
            monitor.DisplayName = friendly.empty() ? device.DeviceString : friendly;
        }
        m_Monitors.push_back(monitor);
    }
    if (m_Adapters.empty())
        return E_FAIL;
    // The unsigned cast catches negative values too: -1 becomes 4294967295 and is reset like any
    // index that is too large.
    if (static_cast<unsigned>(settings.Get("CurMonitor").GetInt()) >= m_Monitors.size())
        settings.Get("CurMonitor") = CSettingsValue(0);
    return S_OK;
}

// A result of 0 can mean the first mode, no match or an unknown adapter; callers can't tell these
// apart.
DWORD CAdapterTables::FindDisplayModeIndex(DWORD adapter, DWORD width, DWORD height, D3DFORMAT format) const
{
    if (adapter >= m_Adapters.size())
        return 0;
    const std::vector<ModeInfo>& modes = m_Adapters[adapter].Modes;
    for (DWORD m = 0; m < modes.size(); ++m)
        if (modes[m].Width == width && modes[m].Height == height && modes[m].Format == format)
            return m;
    return 0;
}

int CAdapterTables::FindAdapterByDeviceName(const std::string& deviceName) const
{
    for (size_t i = 0; i < m_Adapters.size(); ++i)
        if (deviceName == m_Adapters[i].Identifier.DeviceName)
            return static_cast<int>(i);
    return -1;
}

// In MONITOR\ABC1234\x the separators are at 7 and 15, so 15 - 7 - 1 = 7 characters are taken from
// position 8. Without a second separator the rest of the text is returned; without any, an empty
// string.
std::string GetHardwareIdOfDevicePath(const std::string& devicePath)
{
    const size_t first = devicePath.find('\\');
    if (first == std::string::npos)
        return std::string();
    const size_t second = devicePath.find('\\', first + 1);
    return devicePath.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The count is of stored bits, so the unused bits of the X formats are included.
int GetFormatBitsPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        return 16;
    default:
        return 0;
    }
}
