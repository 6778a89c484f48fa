// What the application sets up once the device exists: debug parameters,
// text, gamma, texture quality, the hot keys, the frame-rate cap, the splash,
// then the scene and the sounds behind the loading screen. Also the device
// reset, the texture-size modifier and the monitor's aspect ratio.
#include "ScreensaverAppInclude.h"

#include "DebugParameters.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/RenderToTexture.h"
#include "MusicPlayer.h"
#include "Scene/Camera.h"
#include "Scene/DirectInputMouse.h"
#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <InputState.h>
#include <winuser.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

const char MakerKey[] = "Software\\Tarnwick";

// The leading decimal number of a text, 0 without one or out of range.
int LeadingNumber(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

} // namespace

HRESULT CScreensaverApp::InitDeviceObjects()
{
    BindDebugParameters(m_Tuning);

    g_pSoundLoadingProgressHandler = this;
    Camera::ReferenceAspect = 32.0f / 9.0f;

    m_pd3dDevice->GetViewport(&m_Viewport);
    m_fAspectRatio = GetMonitorAspectRatio();
    m_pStateManager = CDeviceStateManager::Instance();
    InitFonts();

    m_fGamma = static_cast<float>(GetIntSetting("GammaControl")) * 0.01f + 0.5f;
    if (GetIntSetting("GammaControl") != 50)
        DXUtil::SetGammaRamp(m_pd3dDevice, m_fGamma <= 1.0f ? DXUtil::GammaScale : DXUtil::GammaPower, m_fGamma);

    if (m_Settings.Exists("GraphicsQuality", CSettingsValue::TypeInt))
        m_bHighQualityTextures = GetIntSetting("GraphicsQuality") >= 2;
    else
        m_bHighQualityTextures = GetIntSetting("HighQualityTextures");
    Map::SizeModifier = this;

    if (!m_bWallpaperMode && !m_bShowCursor && !m_bWindowed)
        SetCursor(nullptr);
    SetTextureFiltering();

    // The free camera's input: the mouse device and the window's place on the screen.
    CreateDirectInput();
    ReportWindowRect();

    RegisterHotKeys();

    std::string limit;
    if (!m_bWallpaperMode && SUCCEEDED(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "CustomFPSLimit", limit,
                                                                  m_Settings.m_bUse64BitView))) {
        const int n = LeadingNumber(limit);
        m_fMaxFrameRate = n >= 1 ? static_cast<float>(n) : m_fRefreshRate;
    }

    if (m_bSplashWanted) {
        m_pSplash = new CRenderToTexture();
        if (FAILED(m_pSplash->Create(m_pd3dDevice, false, m_PresentParams.BackBufferWidth,
                                     m_PresentParams.BackBufferHeight, D3DFMT_UNKNOWN, nullptr))) {
            delete m_pSplash;
            m_pSplash = nullptr;
        }
    }

    LoadScene();
    if (m_bSoundSetupPending || m_bMusicSetupPending) {
        LogPrintf(&MainLog, "Sound initialization...\n");
        InitSounds();
        LogPrintf(&MainLog, "Sound initialization completed\n");
    }
    if (m_bWallpaperMode && m_bRenderToTexture) {
        ReadAutostart();
        AddTrayIcon();
        m_DesktopMonitors = qmwindow::DesktopMonitors();
    }
    if (m_bWallpaperMode) {
        if (m_bSoundReady && !IsSoundsInWallpaperOn())
            SoundObject::ToggleMuteAll();
        if (m_bMusicReady && !IsMusicInWallpaperOn() && m_pMusicPlayer)
            m_pMusicPlayer->ToggleMute();
    }
    m_bShowFPS = !m_bFPSKeyDisabled && GetIntSetting("ShowFPS") != 0;
    if (m_uLoadingDone != m_uLoadingTotal)
        LogPrintf(&MainLog, "Loading index: %u of %u (diff. %i)\n", m_uLoadingDone, m_uLoadingTotal,
                  static_cast<int>(m_uLoadingDone - m_uLoadingTotal));
    DrawLoadingScreen(100000);

    // A close asked for while loading ends the run now, through the normal clean-up.
    if (m_bCloseWhileLoading)
        CloseRun();
    return S_OK;
}

// The hot keys with their help texts, in the order the help lists them.
void CScreensaverApp::RegisterHotKeys()
{
    auto hotKey = [this](intptr_t key) { return OnHotKey(static_cast<int>(key)); };
    AddHelpLine(VK_F1, 0, WM_KEYDOWN, "F1", GetLocalizedString("- Help"), hotKey, VK_F1);
    if (!m_bFPSKeyDisabled)
        AddHelpLine('F', 0, WM_KEYDOWN, "F", GetLocalizedString("- Show FPS"), hotKey, 'F');
    AddHelpLine('M', 0, WM_KEYDOWN, "M", GetLocalizedString("- Mute"), hotKey, 'M');
    AddHelpLine('P', 0, WM_KEYDOWN, "P", GetLocalizedString("- Take a screenshot to My Pictures"), hotKey, 'P');
    if (!m_bWallpaperMode)
        AddHelpLine('S', 0, WM_KEYDOWN, "S", GetLocalizedString("- Open settings"), hotKey, 'S');
    std::string recording;
    if (SUCCEEDED(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableVideoRecording", recording,
                                             m_Settings.m_bUse64BitView)) &&
        recording == "1")
        AddHelpLine(VK_F9, 0, WM_KEYDOWN, "F9", GetLocalizedString("- Start/stop video recording"), hotKey, VK_F9);
}

HRESULT CScreensaverApp::RestoreDeviceObjects()
{
    if (CDeviceStateManager::Instance()->ResetDevice(&m_PresentParams))
        m_pGlobalTimer->Resume();
    SetTextureFiltering();
    return S_OK;
}

// Low-quality textures are half the size, never smaller than one pixel.
void CScreensaverApp::ModifyTextureSize(const std::string&, UINT& width, UINT& height)
{
    if (m_bHighQualityTextures)
        return;
    width = width > 1 ? width >> 1 : width;
    height = height > 1 ? height >> 1 : height;
}

float CScreensaverApp::GetMonitorAspectRatio()
{
    switch (GetIntSetting("MonitorAspectRatio")) {
    case 0:
        return 1.25f;
    case 1:
        return 4.0f / 3.0f;
    case 2:
        return 16.0f / 9.0f;
    case 3:
        return 1.6f;
    case 4: {
        const D3DDISPLAYMODE& desktop = m_Adapters[m_dwCurrentMonitor].d3ddmDesktop;
        return desktop.Height ? static_cast<float>(desktop.Width) / static_cast<float>(desktop.Height) : m_fAspectRatio;
    }
    case 5:
        return 7.0f / 3.0f;
    default:
        return m_fAspectRatio;
    }
}
