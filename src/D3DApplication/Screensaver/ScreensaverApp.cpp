// Construction and destruction of the screensaver application, and the small
// helpers its pieces share.
#include "ScreensaverAppInclude.h"

#include "CommandLineSwitches.h"

#include "Graphics/DebugInfo.h"
#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <libloaderapi.h>

namespace {

const char MakerKey[] = "Software\\Tarnwick";
// Testing mode draws at this size, headless or not, so its pictures compare.
constexpr DWORD kTestWidth = 1280, kTestHeight = 720;
// How long a tuning change stays in the debug console.
constexpr float kChangeNoteSeconds = 3.0f;

} // namespace

CScreensaverApp::CScreensaverApp(std::string commandLine)
    : CD3DApplication(commandLine)
    , m_strCommandLine(std::move(commandLine))
{
    m_Text.m_pFont = &m_Font;
    m_Settings.m_bUse64BitView = DXUtil::IsWow64();

    m_bWallpaperMode = HasSwitch(m_strCommandLine, "/w");
    m_bAutostartSwitch = HasSwitch(m_strCommandLine, "/a");

    m_strProductName = "Simple";
    m_strAppName = m_strProductName + " 3D Screensaver";
    m_strShortName = "simple";
    if (m_bTestingMode) {
        m_dwWindowWidth = kTestWidth;
        m_dwWindowHeight = kTestHeight;
    }
    if (m_bWallpaperMode)
        m_fMaxFrameRate = 25.0f;

    // The F key shows the frame rate only where the maker's switch allows it.
    m_bFPSKeyDisabled = 1;
    std::string value;
    if (!m_bWallpaperMode &&
        SUCCEEDED(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableShowFPS", value, true)) &&
        value == "1")
        m_bFPSKeyDisabled = 0;
    value.clear();
    if (SUCCEEDED(DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "EnableVSync", value, true)))
        m_bVSync = value == "1";

    // There is no version resource here; the build's version stands in (the scene class sets its own).
    m_strVersion = QUELLMOOR_VERSION;

    // "/w /a" turns the autostart entry on.
    if (m_bWallpaperMode && m_bAutostartSwitch) {
        m_bAutostart = m_bAutostartChanged = true;
        WriteAutostart();
        m_bAutostart = m_bAutostartChanged = false;
    }
}

CScreensaverApp::~CScreensaverApp() = default;

// The scene class adds its own reactions to the tunable parameters. With the
// tuning panel up, each change is noted for a few seconds in the debug console
// that the panel draws over the scene.
void CScreensaverApp::OnChange(const std::string& name, const float& value)
{
    if (m_Overlay.panel && m_bTuningPanelShown)
        CDebugInfo::GetInstance()->AddTimedMessage(kChangeNoteSeconds, "%s = %g", name.c_str(), double(value));
}

void CScreensaverApp::OnLoadingProgress(int, int)
{
    DrawLoadingScreen(1);
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A close while loading is kept for the main loop, which then ends
        // through the normal clean-up (settings saved, log closed) instead of
        // the process ending on the spot.
        if (msg.message == WM_CLOSE) {
            m_bCloseWhileLoading = 1;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Another instance that asks this one to quit is answered the same way.
    if (m_InstanceLock.TakeNotice(CInstanceLock::Quit)) {
        LogPrintf(&MainLog, "Another instance asked this one to quit\n");
        m_bCloseWhileLoading = 1;
    }
}

const char* CScreensaverApp::GetBuildHash()
{
    if (m_strBuildHash.empty()) {
        if (HRSRC info = FindResourceA(nullptr, "BUILDHASH", RT_RCDATA)) {
            const DWORD size = SizeofResource(nullptr, info);
            HGLOBAL resource = LoadResource(nullptr, info);
            if (const char* data = resource ? static_cast<const char*>(LockResource(resource)) : nullptr) {
                DWORD length = 0;
                while (length < size && data[length])
                    ++length;
                m_strBuildHash.assign(data, length);
            }
        }
    }
    return m_strBuildHash.c_str();
}

std::string CScreensaverApp::SettingsKey() const { return "Software\\Tarnwick\\" + m_strAppName; }

int CScreensaverApp::GetIntSetting(const std::string& name)
{
    const auto found = m_Settings.m_Entries.find(name);
    return found == m_Settings.m_Entries.end() ? 0 : found->second.GetInt();
}

float CScreensaverApp::LineSpacing() const
{
    const UINT width = m_PresentParams.BackBufferWidth;
    if (width <= 640)
        return m_LineSpacing[0];
    if (width <= 800)
        return m_LineSpacing[1];
    if (width <= 1024)
        return m_LineSpacing[2];
    if (width <= 1280)
        return m_LineSpacing[3];
    return 1.0f;
}

void CScreensaverApp::CloseRun()
{
    m_bActive = 0;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}
