// The application window's messages: what ends a screensaver run, the hot
// keys, the cursor, the system commands, and the notices of other instances.
#include "ScreensaverAppInclude.h"

#include "Screenshot.h"

#include "MusicPlayer.h"
#include "Scene/Camera.h"
#include "Scene/ControlledCamera.h"
#include "Scene/StepTimer.h"
#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/TuningControl/Branch.h"

#include <InputState.h>
#include <mmsystem.h>

namespace {

// The input state reports both Control keys as VK_CONTROL.
bool ControlDown()
{
    // GetKeyState sets the high bit of its result while a key is down. The low bit is only the
    // toggle state, and the mask leaves it out.
    for (int key : {VK_LCONTROL, VK_RCONTROL, VK_CONTROL})
        if (GetKeyState(key) & 0xF000)
            return true;
    return false;
}

} // namespace

// Until the device exists, messages get default handling only. After that most cases do their part
// and still pass the message to the base class; those that return early keep it from there.
LRESULT CScreensaverApp::HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_pd3dDevice)
        return DefWindowProcA(hWnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        CloseRun();
        break;
    case WM_ACTIVATEAPP:
        // The new foreground window's title is another program's business: it is not logged.
        // The wallpaper's window is a top-level window in the desktop layer: it loses the focus as a rule.
        if (!wParam && !m_bForeignWindow && !m_bTestingMode && !m_bWallpaperMode) {
            LogPrintf(&MainLog, "WM_ACTIVATE received: another window took the foreground\n");
            CloseRun();
        }
        break;
    case WM_SETCURSOR:
        if (!m_bWallpaperMode && !m_bShowCursor && !m_bWindowed)
            SetCursor(nullptr);
        // TRUE tells Windows that the cursor is dealt with, so the window class's cursor is not
        // put back.
        return TRUE;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The result of OnKeyDown is not used: the base class gets the message whether or not a
        // hot key took it.
        if (!m_bWallpaperMode)
            OnKeyDown(hWnd, message, wParam, lParam);
        break;
    case WM_COMMAND:
        // A high word of 0 marks a command from a menu, as opposed to an accelerator or a
        // control's notification.
        if (m_bWallpaperMode && HIWORD(wParam) == 0 && HandleWallpaperCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // comparing. Returning 0 swallows the close command and keeps another screensaver from
        // starting over this one.
        if ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_SCREENSAVE)
            return 0;
        break;
    case WM_MOUSEMOVE:
        if (!m_bWallpaperMode)
            OnMouseMove(hWnd, message, wParam, lParam);
        break;
    case WM_MOVE:
    case WM_SIZE:
        ReportWindowRect();
        break;
    case WM_USER:
        OnMonitorPower(hWnd, message, wParam, lParam);
        break;
    default:
        break;
    }
    return CD3DApplication::HandleMessage(hWnd, message, wParam, lParam);
}

// Hot keys come first, then the free camera's keys; what neither takes can end the run. True means
// that the input was used or is ignored, so the run goes on.
bool CScreensaverApp::OnKeyDown(HWND, UINT message, WPARAM wParam, LPARAM)
{
    // With Control held the hot keys are skipped, so Control+M ends a normal run instead of
    // muting. An action that returns false also falls through: this is how S reaches CloseRun
    // below.
    if (!ControlDown())
        for (const HelpLine& line : m_HelpLines)
            if (line.m_iKey == static_cast<int>(wParam) && line.m_uMessage == message && line.m_Action &&
                line.m_Action(line.m_Argument))
                return true;
    const Camera* camera = m_pMainScene ? m_pMainScene->m_pCurrentCamera : nullptr;
    // The name is what justifies the static_cast, so it must be compared before IsControlKey is
    // called.
    if (camera && camera->m_sName == "ControlledCamera" &&
        static_cast<const CControlledCamera*>(camera)->IsControlKey(static_cast<int>(wParam)))
        return true;
    // Keys and clicks that arrive before the first frame must not end the run from here.
    if (!m_bFirstFrameDrawn)
        return true;
    if (wParam == VK_SNAPSHOT && message == WM_KEYDOWN) {
        // Print Screen takes the picture as P does; the run goes on.
        TakeScreenshot();
        return false;
    }
    if (!(m_bWallpaperMode && m_bRenderToTexture) && !m_bForeignWindow && !m_bTestingMode)
        CloseRun();
    return false;
}

// Windows can send this message without any real movement, so the first position is remembered and
// only a different one ends the run. After a first message at (400, 300), another at the same
// point does nothing, while (401, 300) closes.
bool CScreensaverApp::OnMouseMove(HWND, UINT, WPARAM, LPARAM lParam)
{
    if (!m_bFirstFrameDrawn)
        return true;
    if (GetIntSetting("DisableOnMouseActivate") || (m_bWallpaperMode && m_bRenderToTexture) || m_bForeignWindow ||
        m_bTestingMode)
        return false;
    // The casts to short keep the sign: coordinates can be negative, and 65535 in the low word
    // means -1.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    // -1 marks a coordinate that has not been recorded yet.
    if (m_iFirstMouseX == -1)
        m_iFirstMouseX = x;
    if (m_iFirstMouseY == -1)
        m_iFirstMouseY = y;
    if (x == m_iFirstMouseX && y == m_iFirstMouseY) {
        m_iFirstMouseX = x;
        m_iFirstMouseY = y;
    } else {
        CloseRun();
    }
    return false;
}

// The result decides what OnKeyDown does next: true keeps the run going, false lets it continue to
// its closing step.
bool CScreensaverApp::OnHotKey(int key)
{
    switch (key) {
    case 'F':
        if (m_bFPSKeyDisabled)
            return false;
        // This flag makes DestroyDeviceObjects write the choice back. Without a press of F, the
        // stored setting stays untouched.
        m_bShowFPSChanged = 1;
        m_bShowFPS = !m_bShowFPS;
        return true;
    case 'M':
        if (m_bMuteKeyDisabled)
            return false;
        SoundObject::ToggleMuteAll();
        if (m_pMusicPlayer)
            m_pMusicPlayer->ToggleMute();
        return true;
    case 'P':
        TakeScreenshot();
        return true;
    case 'S':
        // Only the wishes are noted here. Returning false then lets OnKeyDown close the run.
        m_bResetDeviceOnCleanup = 1;
        m_bOpenSettingsOnExit = 1;
        return false;
    case VK_F1:
        ShowHelp();
        return true;
    // Counts as handled, so that F9 does not end the run when it is registered.
    case VK_F9:
        return true;
    default:
        return false;
    }
}

// The clock stands still while the picture is taken.
void CScreensaverApp::TakeScreenshot()
{
    // Pause and Resume must stay paired: both the failure and the success branch lead to the
    // Resume at the end.
    m_pGlobalTimer->Pause();
    const std::string fileName = MakeScreenshotName(m_strProductName.c_str());
    std::string error;
    if (FAILED(SaveScreenshot(m_dwCurrentMonitor, m_bMultihead, m_pd3dDevice, m_strProductName.c_str(),
                              fileName.c_str(), error)))
        LogPrintf(&MainLog, "Failed to save screenshot: %s\n", error.c_str());
    else
        LogPrintf(&MainLog, "Screenshot saved: %s\n", NativePath(fileName).c_str());
    m_pGlobalTimer->Resume();
}

void CScreensaverApp::AddHelpLine(int key, int, UINT message, const std::string& keyText,
                                  const std::string& description, HelpLine::Action action, intptr_t argument)
{
    // The order of the calls is the order of the rows in the help, and also the order in which
    // OnKeyDown tries the keys.
    m_HelpLines.push_back(HelpLine{key, message, std::move(action), keyText, description, argument});
}

// Debugging keys; no message path of the renderer reaches them.
bool CScreensaverApp::EnableTuningControl(HWND hWnd, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_KEYDOWN || !m_pMainScene)
        return false;
    if (wParam == VK_F1) {
        // The current camera stays if the scene has no camera of this name; the key counts as
        // handled either way.
        if (Camera* camera = m_pMainScene->FindCamera("Camera01"))
            m_pMainScene->m_pCurrentCamera = camera;
        return true;
    }
    if (wParam == VK_F2) {
        CControlledCamera* free = CControlledCamera::GetInstance(m_pMainScene->m_pCurrentCamera);
        // The camera gets its window before it becomes the scene's current one.
        free->SetWindow(hWnd);
        m_pMainScene->m_pCurrentCamera = free;
        return true;
    }
    return false;
}

bool CScreensaverApp::SaveTuningValues(HWND, UINT message, WPARAM wParam, LPARAM)
{
    // While tuning control is on, every message counts as taken, though only key presses have an
    // effect.
    if (*m_Tuning.GetValuePtr("EnableControl") <= 0)
        return false;
    if (message != WM_KEYDOWN)
        return true;
    if (wParam == VK_ESCAPE) {
        // The file is written only if a value has changed, and before the run is closed.
        if (m_Tuning.GetRoot().HasChangedValues())
            m_Tuning.Save("values.txt");
        CloseRun();
    }
    m_Tuning.OnKeyDown(static_cast<int>(wParam));
    return true;
}

// Every pass of the main loop without a message.
void CScreensaverApp::OnIdle()
{
    // Timed steps are served here, between messages, so a long message handler delays them.
    CStepTimer::RunDue(timeGetTime());
    if (m_InstanceLock.TakeNotice(CInstanceLock::Quit)) {
        LogPrintf(&MainLog, "Another instance asked this one to quit\n");
        CloseRun();
    }
    if (m_bWallpaperMode) {
        CheckWallpaperPause();
        ServeTrayMenu();
    }
}

// The input state needs the window's place on the screen for the free camera.
void CScreensaverApp::ReportWindowRect()
{
    RECT rect{};
    // If the rectangle can't be read, the input state keeps the one it had. InitDeviceObjects
    // calls this once, and each move or resize does so again.
    if (m_hWnd && GetWindowRect(m_hWnd, &rect))
        DInput::SetWindowRect(m_hWnd, rect);
}
