// The display mode and window of the run, the texture filtering after every
// device creation or reset, and the application font.
#include "ScreensaverAppInclude.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/FormatName.h"
#include "Utils/Log.h"

#include <cstdio>

namespace {

// Chips without usable linear mip filtering (adapter 0's device id).
constexpr DWORD kNoLinearMipChips[] = {0x0020, 0x0028, 0x0029, 0x002C, 0x002D, 0x00A0};

// A hit makes SetTextureFiltering pass over linear mip filtering even when the device caps report
// it, and try point filtering instead.
bool HasLinearMipProblem(DWORD deviceId)
{
    for (DWORD chip : kNoLinearMipChips)
        if (chip == deviceId)
            return true;
    return false;
}

} // namespace

// The settings are read first because the mode and window choices below depend on them. The window
// is placed after the mode is selected, and its rectangles are read last.
HRESULT CScreensaverApp::InitSettings()
{
    ReadSettings();
    if (m_Settings.Exists("GraphicsQuality", CSettingsValue::TypeInt))
        LogPrintf(&MainLog, "Setting graphics quality: %i\n", GetIntSetting("GraphicsQuality"));
    // The tuning value is only the starting point: the wallpaper, testing and foreign-window cases
    // below can force windowed mode on, but none of them turns it off.
    m_bWindowed = static_cast<int>(*m_Tuning.GetValuePtr("Windowed"));
    if (m_bWallpaperMode) {
        LogPrintf(&MainLog, "Switching to windowed mode\n");
        m_bWindowed = 1;
    }
    // Testing mode draws at its own fixed size; a daemon's window keeps its size.
    if (m_bTestingMode || m_bForeignWindow)
        m_bWindowed = 1;
    SelectDisplayMode(m_dwCurrentMonitor);

    // Full screen is a window over the whole monitor.
    if (!m_bWindowed) {
        // Only the first monitor that belongs to the current adapter is used. Without a match the
        // window keeps its place and size.
        for (DWORD m = 0; m < m_dwNumMonitors; ++m) {
            if (m_Monitors[m].iAdapter != static_cast<int>(m_dwCurrentMonitor))
                continue;
            const RECT& r = m_Monitors[m].rcScreen;
            // The right and bottom edges of a RECT lie just outside it, so the differences are the
            // full size: a monitor from 1920 to 3840 gives x 1920 and width 1920. SWP_NOZORDER
            // makes the null insert-after handle irrelevant.
            SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
            break;
        }
    }
    // Read after the move above, so that both rectangles describe the window as the run will use
    // it.
    GetWindowRect(m_hWnd, &m_rcBounds);
    GetClientRect(m_hWnd, &m_rcClient);
    return S_OK;
}

// Looks for the configured mode in the adapter's list, falls back to the desktop's mode when that
// one may not or cannot be used, and stores the resulting index in the adapter's first device.
// That device must have at least one mode, because the index found is used at once.
void CScreensaverApp::SelectDisplayMode(DWORD monitor)
{
    D3DAdapterInfo& adapter = m_Adapters[monitor];
    adapter.dwCurrentDevice = 0;
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%u", static_cast<unsigned>(monitor));
    // A setting can be given per monitor: for monitor 1 the name "ModeWidth1" is asked for first,
    // with plain "ModeWidth" as the fallback.
    auto setting = [&](const std::string& name) { return m_Settings.GetWithFallback(name + suffix, name).GetInt(); };
    const int useDesktop = setting("UseDesktopRes");
    D3DDISPLAYMODE wanted = {static_cast<UINT>(setting("ModeWidth")), static_cast<UINT>(setting("ModeHeight")), 0,
                             static_cast<D3DFORMAT>(setting("ModeFormat"))};
    // The X server's mode is not changed here: without a mode of the list
    // (no settings yet) the run takes the desktop's.
    DWORD index = FindDisplayModeIndex(monitor, wanted.Width, wanted.Height, 0, wanted.Format);
    // The search returns an index whether or not the mode is in the list, so width, height and
    // format are compared to tell an exact match from a substitute.
    const D3DModeInfo& found = adapter.devices[0].modes[index];
    const bool listed = found.Width == wanted.Width && found.Height == wanted.Height && found.Format == wanted.Format;
    if (useDesktop || m_bWallpaperMode || !listed) {
        // With a Direct3D object the current desktop mode is queried; without one, the mode
        // already stored in the adapter's data serves.
        if (m_pD3D)
            m_pD3D->GetAdapterDisplayMode(monitor, &wanted);
        else
            wanted = adapter.d3ddmDesktop;
        // The first index belongs to the configured mode, so the search must be repeated for the
        // desktop's.
        index = FindDisplayModeIndex(monitor, wanted.Width, wanted.Height, 0, wanted.Format);
    }
    adapter.devices[0].dwCurrentMode = index;

    const char* monitorText = "";
    for (DWORD m = 0; m < m_dwNumMonitors; ++m)
        if (m_Monitors[m].iAdapter == static_cast<int>(monitor)) {
            monitorText = m_Monitors[m].strMonitor;
            break;
        }
    LogPrintf(&MainLog, "Monitor %s:\n", monitorText);
    LogPrintf(&MainLog, useDesktop ? "Setting desktop resolution: %ux%ux%s\n" : "Setting video mode: %ux%ux%s\n",
              wanted.Width, wanted.Height, GetD3DFormatName(wanted.Format));
    // The mode is already stored here. What follows only logs format support and needs the
    // Direct3D object.
    if (!m_pD3D)
        return;
    LogPrintf(&MainLog, "Supported texture formats for %s:\n", GetD3DFormatName(wanted.Format));
    LogTextureFormats(0, wanted.Format);
    LogPrintf(&MainLog, "Supported depth/stencil buffer formats for %s:\n", GetD3DFormatName(wanted.Format));
    LogDepthFormats(wanted.Format);
    LogPrintf(&MainLog, "Supported render target texture formats for %s:\n", GetD3DFormatName(wanted.Format));
    LogTextureFormats(D3DUSAGE_RENDERTARGET, wanted.Format);
    LogPrintf(&MainLog, "\n");
}

// A device reset puts sampler and render states back to their defaults, so RestoreDeviceObjects
// calls this again after InitDeviceObjects has done so. The state manager must be set before the
// first call.
void CScreensaverApp::SetTextureFiltering()
{
    const DWORD filterCaps = m_DeviceCaps.TextureFilterCaps;
    const bool anisotropic = GetIntSetting("DisableAnisotropicFiltering") == 0;
    // Takes the best filter the device reports, in the order anisotropic, linear, point. With
    // anisotropic filtering disabled in the settings, a device that reports all three gets linear.
    auto choose = [&](DWORD anisotropicCap, DWORD linearCap, DWORD pointCap) -> DWORD {
        if (anisotropic && (filterCaps & anisotropicCap))
            return D3DTEXF_ANISOTROPIC;
        if (filterCaps & linearCap)
            return D3DTEXF_LINEAR;
        if (filterCaps & pointCap)
            return D3DTEXF_POINT;
        return D3DTEXF_NONE; // unchanged
    };
    const DWORD mag = choose(D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MAGFPOINT);
    const DWORD min = choose(D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR, D3DPTFILTERCAPS_MINFPOINT);
    DWORD mip = D3DTEXF_NONE;
    // Mip filtering has no anisotropic choice, so it is picked apart from the other two. Without
    // mipmap support it stays at NONE and the sampler loop leaves the state alone.
    if (m_DeviceCaps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) {
        if ((filterCaps & D3DPTFILTERCAPS_MIPFLINEAR) &&
            !HasLinearMipProblem(m_Adapters[0].d3dAdapterIdentifier.DeviceId))
            mip = D3DTEXF_LINEAR;
        else if (filterCaps & D3DPTFILTERCAPS_MIPFPOINT)
            mip = D3DTEXF_POINT;
    }
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        if (mag != D3DTEXF_NONE)
            m_pStateManager->SetSamplerState(sampler, D3DSAMP_MAGFILTER, mag);
        if (min != D3DTEXF_NONE)
            m_pStateManager->SetSamplerState(sampler, D3DSAMP_MINFILTER, min);
        if (mip != D3DTEXF_NONE)
            m_pStateManager->SetSamplerState(sampler, D3DSAMP_MIPFILTER, mip);
    }
    // Blending is on by default with the usual source-alpha weights. The alpha test with GREATER
    // and 0 drops fully transparent pixels, so they don't write depth and hide what is drawn
    // behind them later.
    static const std::pair<D3DRENDERSTATETYPE, DWORD> kStates[] = {
        {D3DRS_NORMALIZENORMALS, TRUE},
        {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0},
    };
    for (const auto& [state, value] : kStates)
        m_pStateManager->SetRenderState(state, value);

    // The tuning value is cut to a whole number, so 2.9 gives 2. InitDeviceObjects gets here
    // before LoadScene, so the counts are in place when the scene loads.
    const UINT mipLevels = static_cast<UINT>(static_cast<int>(*m_Tuning.GetValuePtr("MipMapNumber")));
    Map::DiffuseMipLevels = Map::DiffuseAlphaMipLevels = Map::LightMipLevels = Map::AlphaMipLevels = mipLevels;
}

void CScreensaverApp::InitFonts()
{
    // Russian takes its font straight from the resources. Other languages try a font file first
    // and use the built-in font only if that fails.
    if (std::string(GetLanguage()) == "ru") {
        m_Font.LoadFromResource("rusfont.fnt");
    } else if (!m_Font.LoadFromFile("newfont.fnt")) {
        m_Font.LoadFromResource("newfont.fnt");
    }
    // The fallback of 15 keeps the division below from meeting a zero height. A font 30 high with
    // m_fScaleY 2 and a line spacing of 1 gives a text scale of 2 * 15 / 30 = 1.
    const float fontHeight = m_Font.GetLineHeight() > 0 ? static_cast<float>(m_Font.GetLineHeight()) : 15.0f;
    m_fTextScale = m_fScaleY * 15.0f / fontHeight * LineSpacing();
    m_Text.m_pFont = &m_Font;
}
