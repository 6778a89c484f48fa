// The framework's start-up: from a constructed object to a running device.
#include "d3dapp.h"

#include "Utils/AppTimer.h"
#include "Utils/Log.h"

#include <GraphicsCheck.h>

#include <mmsystem.h>
#include <powerapi.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// Set by Create before anything else; CreateWindows needs it to register the window class, load
// the icon and create the window.
HINSTANCE g_hInstance = nullptr;

// Turns the outcome of the graphics check into an HRESULT that Create can test with FAILED and
// pass straight to ShowErrorMessage. There is no default case, so a value not listed counts as
// ready and gives S_OK.
HRESULT MissingGraphics()
{
    switch (QmCheckGraphics()) {
    case QmGraphics::NoDisplay:
        return D3DAPPERR_NODISPLAY;
    case QmGraphics::NoMonitor:
        return D3DAPPERR_NOMONITOR;
    case QmGraphics::NoOpenGL:
        return D3DAPPERR_NOOPENGL;
    case QmGraphics::OpenGLTooOld:
        return D3DAPPERR_OPENGLTOOOLD;
    case QmGraphics::Ready:
        break;
    }
    return S_OK;
}
} // namespace

// A refresh rate that is a multiple of 25 gets a cap of 25 frames a second, any other gets 30: 50,
// 75 and 100 Hz give 25, while 60, 85 and 144 Hz give 30. A rate of 0 also divides evenly and
// gives 25.
float FrameRateCapForRefreshRate(DWORD refreshRate) { return refreshRate % 25 == 0 ? 25.0f : 30.0f; }

// Runs start-up in a fixed order: system checks, adapters, monitor choice, window, settings,
// device, power management. A caller sees S_OK or a failure code, but several failures end the
// process through std::exit(1) instead of returning, so code placed after the call can't count on
// handling every error.
HRESULT CD3DApplication::Create(HINSTANCE instance)
{
    g_hInstance = instance;
    // The constructor can't return an error, so it only records a bad testing switch; it surfaces
    // here, before any window or Direct3D object exists to be undone.
    if (m_bTestingModeInvalid) {
        LogPrintf(&MainLog, "Error: %s\n", m_strTestingModeError.c_str());
        MessageBoxA(nullptr, m_strTestingModeError.c_str(), m_szWindowTitle, MB_ICONERROR);
        return E_INVALIDARG;
    }

    // Taken first, so that the time start-up itself needs isn't counted as idle. The subtraction
    // is unsigned and survives the wrap of the tick count: a last input at 0xFFFFFFFB and a tick
    // of 5 give 10 ms, or 0.01 s. If the call fails the value stays 0, as if the user had just
    // been active.
    float idleSeconds = 0;
    LASTINPUTINFO lastInput = {sizeof(LASTINPUTINFO), 0};
    if (GetLastInputInfo(&lastInput))
        idleSeconds = static_cast<float>(GetTickCount() - lastInput.dwTime) * 0.001f;
    else
        LogPrintf(&MainLog, "PM: GetLastInputInfo call failed! Error code: %u\n", GetLastError());

    // The smallest period the timer supports is what PreciseSleep later requests around each
    // Sleep. On failure the member keeps the value it had.
    TIMECAPS timeCaps{};
    if (timeGetDevCaps(&timeCaps, sizeof(timeCaps)) == TIMERR_NOERROR) {
        m_dwTimerResolution = timeCaps.wPeriodMin;
        LogPrintf(&MainLog, "Multimedia timer resolution: %u\n", m_dwTimerResolution);
    }

    LogSystemInfo();

    // Headless testing mode draws without a window system; everything else needs one
    // that can give the device its OpenGL, and the user is told which part is missing.
    if (!m_bTestingMode) {
        const HRESULT missing = MissingGraphics();
        if (FAILED(missing)) {
            ShowErrorMessage(missing);
            std::exit(1);
        }
    }

    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D) {
        ShowErrorMessage(D3DAPPERR_NODIRECT3D);
        return E_FAIL;
    }
    if (EnumerateAdapters() == D3DAPPERR_NOCOMPATIBLEDEVICES) {
        LogPrintf(&MainLog, "\nNo hardware-accelerated Direct3D devices");
        for (UINT a = 0; a < m_pD3D->GetAdapterCount(); ++a) {
            D3DADAPTER_IDENTIFIER9 identifier{};
            m_pD3D->GetAdapterIdentifier(a, 0, &identifier);
            LogPrintf(&MainLog, "\n");
            LogPrintf(&MainLog, "\nDevice %u:", a);
            LogPrintf(&MainLog, "\n");
            LogAdapterInfo(identifier);
        }
        // Every monitor there is offers only modes below 640x480.
        const HRESULT cause = m_pD3D->GetAdapterCount() == 0 ? D3DAPPERR_NOMONITOR : D3DAPPERR_SCREENTOOSMALL;
        // The adapter count has to be read before this release, since it decides which message the
        // user gets.
        m_pD3D->Release();
        m_pD3D = nullptr;
        ShowErrorMessage(cause);
        std::exit(1);
    }
    EnumerateMonitors();
    // Provisional capabilities, needed below for the size of the adapter group; InitializeDevice
    // overwrites them with those of the device it creates.
    m_DeviceCaps = m_Adapters[0].devices[0].d3dCaps;

    // The multihead setting must be copied before it is cleared. From here on the wallpaper runs
    // as a single-head program on monitor 0, and only m_bWallpaperEveryMonitor remembers the
    // choice.
    if (m_bWallpaperMode) {
        // The multi-monitor setting puts the wallpaper on every monitor.
        m_bWallpaperEveryMonitor = m_bMultihead != 0;
        m_dwCurrentMonitor = 0;
        m_bMultihead = 0;
        m_bMultiMonitor = 0;
    }
    // A daemon's window is one monitor's; the daemon covers the others itself.
    if (m_bForeignWindow) {
        m_bMultihead = 0;
        m_bMultiMonitor = 0;
    }
    if (m_DeviceCaps.NumberOfAdaptersInGroup <= 1)
        m_bMultihead = 0;
    // A stored monitor number may no longer exist: number 2 with two monitors attached falls back
    // to 0. The number also indexes m_Adapters, so it has to be settled before the window and
    // device code uses it.
    if (m_dwCurrentMonitor >= m_dwNumMonitors)
        m_dwCurrentMonitor = 0;

    // A window that was supplied beforehand is used as it is.
    if (!m_hWnd) {
        const HRESULT hr = CreateWindows();
        if (FAILED(hr))
            return hr;
    }
    if (m_pD3D)
        LogDeviceCaps();
    if (m_bWallpaperMode && m_hWnd)
        FindWallpaperParent();
    // Only a default; for a multihead device InitializeDevice puts the window of adapter 0 here
    // instead.
    if (!m_hWndFocus)
        m_hWndFocus = m_hWnd;
    // CreateWindows returns S_OK even if no window came out of it, so this test is the one that
    // catches that case.
    if (!m_hWnd) {
        LogPrintf(&MainLog, "Failed to create window.\n");
        std::exit(1);
    }
    // Read back from the window itself, since it may not have been made here. The client rectangle
    // becomes the back buffer size in windowed mode, and the style is reused for the windows on
    // other monitors.
    m_dwWindowStyle = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
    GetWindowRect(m_hWnd, &m_rcBounds);
    GetClientRect(m_hWnd, &m_rcClient);

    // Without settings there is nothing sensible to create a device for:
    // start-up stops here with the message instead of going on without Direct3D.
    if (FAILED(InitSettings())) {
        m_pD3D->Release();
        m_pD3D = nullptr;
        ReportInternalError(__FILE__, __LINE__);
        ShowErrorMessage(E_FAIL);
        return E_FAIL;
    }

    const HRESULT hr = InitializeDevice();
    if (FAILED(hr)) {
        // If a device is still there, a reset to windowed mode gives the desktop its display mode
        // back before the message appears. InitializeDevice leaves the pointer null when its
        // object set-up fails, so that case skips the reset.
        m_PresentParams.Windowed = TRUE;
        if (m_pd3dDevice)
            m_pd3dDevice->Reset(&m_PresentParams);
        // CloseWindow minimises the window and doesn't destroy it, which keeps it from covering
        // the message box.
        CloseWindow(m_hWnd);
        // Running out of memory gets a message for the user, a lost device ends quietly, and
        // anything else is reported as an internal error.
        if (hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY)
            ShowErrorMessage(hr);
        else if (hr != D3DERR_DEVICELOST)
            ReportInternalError(__FILE__, __LINE__);
        std::exit(1);
    }

    // Testing mode runs neither the usage statistics nor power management.
    if (!m_bTestingMode) {
        StartAnalyticsSession();
        SetUpPowerManagement(idleSeconds);
    }
    DXUtil::AppTimer(DXUtil::TIMER_START);
    // Set last, when window, settings and device all exist; CleanupDevice clears it again.
    m_bReady = 1;
    return S_OK;
}

// Makes the window of the current monitor only and stores it both in that monitor's entry and in
// m_hWnd. Windows for further monitors follow in InitializeDevice, under the class registered
// here.
HRESULT CD3DApplication::CreateWindows()
{
    WNDCLASSA wndClass = {0,
                          WindowProc,
                          0,
                          0,
                          g_hInstance,
                          LoadIconA(g_hInstance, MAKEINTRESOURCEA(100)),
                          LoadCursorA(nullptr, IDC_ARROW),
                          reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                          nullptr,
                          "Direct3D Window"};
    RegisterClassA(&wndClass);
    // The wallpaper window starts hidden; the others are visible as soon as they are created.
    m_dwWindowStyle = m_bWallpaperMode ? WS_POPUP : WS_POPUP | WS_VISIBLE;
    RECT windowed = {0, 0, static_cast<LONG>(m_dwWindowWidth), static_cast<LONG>(m_dwWindowHeight)};
    // Grows the client size to the outer window size for this style. A bare popup has no border or
    // caption, so 800x600 stays 800x600.
    AdjustWindowRect(&windowed, m_dwWindowStyle, FALSE);

    for (DWORD i = 0; i < m_dwNumMonitors; ++i) {
        D3DMonitorInfo& monitor = m_Monitors[i];
        if (!monitor.hMonitor)
            continue;
        RECT rect = monitor.rcScreen;
        // The configured window size applies only in windowed mode on adapter 0. In the other
        // cases, wallpaper included, the window covers the whole monitor.
        if (monitor.iAdapter == static_cast<int>(m_dwCurrentMonitor) && monitor.iAdapter == 0 && m_bWindowed &&
            !m_bWallpaperMode)
            rect = {rect.left, rect.top, rect.left + (windowed.right - windowed.left),
                    rect.top + (windowed.bottom - windowed.top)};
        if (monitor.iAdapter != static_cast<int>(m_dwCurrentMonitor))
            continue;
        // The frame rate cap follows the monitor the program runs on, so it is set here, after the
        // other monitors have been skipped.
        m_fMaxFrameRate = FrameRateCapForRefreshRate(monitor.dwRefreshRate);
        m_fRefreshRate = static_cast<float>(monitor.dwRefreshRate);
        const DWORD exStyle = m_bWindowed ? 0 : WS_EX_TOPMOST;
        // Windows sends the first messages to WindowProc before this call returns, so
        // HandleMessage can run while m_hWnd is still null.
        monitor.hWnd =
            CreateWindowExA(exStyle, "Direct3D Window", m_szWindowTitle, m_dwWindowStyle, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, g_hInstance, nullptr);
        m_hWnd = monitor.hWnd;
        m_rcWindowCreated = rect;
        if (m_hWnd) {
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(wndClass.hIcon));
            m_dwVideoMemory = 0;
        }
    }
    return S_OK;
}

// Works out the monitor and sleep timeouts in seconds and the countdowns that start from them. The
// plain system setting is read first, the power policy replaces it if available, and the option to
// disable monitor sleep has the last word. A timeout of 0 means none, and its countdown is then 0
// too.
void CD3DApplication::SetUpPowerManagement(float idleSeconds)
{
    if (m_bWallpaperMode)
        return; // the wallpaper polls the monitors' power state (CheckMonitorPower)
    if (m_bForeignWindow) {
        m_dwMonitorOffTimeout = 0;
        m_dwSleepTimeout = 0;
        LogPrintf(&MainLog, "PM: the screensaver daemon blanks and powers the monitors and the machine\n");
        return;
    }
    // Holds off the system's own screen saver for as long as this run shows.
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0);
    UINT powerOff = 0;
    if (SystemParametersInfoA(SPI_GETPOWEROFFTIMEOUT, 0, &powerOff, 0))
        m_dwMonitorOffTimeout = powerOff;
    // Idle time already spent is taken off: a timeout of 900 s after 300 s of idling leaves 600.
    // Idling beyond the timeout makes the result negative.
    m_fMonitorOffCountdown = m_dwMonitorOffTimeout ? static_cast<float>(m_dwMonitorOffTimeout) - idleSeconds : 0;
    LogPrintf(&MainLog, "PM: current idle timeout: %f\n", idleSeconds);
    LogPrintf(&MainLog, "PM: MonitorPowerOffTimeOut: %i\n", static_cast<int>(m_dwMonitorOffTimeout));
    // The names serve the log only. A handle is null if the constructor found no such event to
    // open.
    const std::pair<HANDLE, const char*> managerEvents[] = {
        {m_hMonitorPowerTimerStopEvent, "m_hMonitorPowerTimerStopEvent"},
        {m_hMonitorPowerTimerStartEvent, "m_hMonitorPowerTimerStartEvent"},
        {m_hMonitorPowerTimerRestartEvent, "m_hMonitorPowerTimerRestartEvent"},
        {m_hMonitorPowerOffEvent, "m_hMonitorPowerOffEvent"}};
    for (const auto& [event, name] : managerEvents)
        if (event)
            LogPrintf(&MainLog, "PM: Found %s\n", name);

    GLOBAL_POWER_POLICY global{};
    POWER_POLICY policy{};
    if (GetCurrentPowerPolicies(&global, &policy)) {
        const USER_POWER_POLICY& user = policy.user;
        LogPrintf(&MainLog, "PM: IdleAc.Action: %u\n", user.IdleAc.Action);
        LogPrintf(&MainLog, "PM: IdleDc.Action: %u\n", user.IdleDc.Action);
        LogPrintf(&MainLog, "PM: IdleAc.Flags: %u\n", user.IdleAc.Flags);
        LogPrintf(&MainLog, "PM: IdleDc.Flags: %u\n", user.IdleDc.Flags);
        LogPrintf(&MainLog, "PM: IdleAc.EventCode: %u\n", user.IdleAc.EventCode);
        LogPrintf(&MainLog, "PM: IdleDc.EventCode: %u\n", user.IdleDc.EventCode);
        LogPrintf(&MainLog, "PM: IdleTimeoutAc: %u\n", user.IdleTimeoutAc);
        LogPrintf(&MainLog, "PM: IdleTimeoutDc: %u\n", user.IdleTimeoutDc);
        LogPrintf(&MainLog, "PM: VideoTimeoutAc: %u\n", user.VideoTimeoutAc);
        LogPrintf(&MainLog, "PM: VideoTimeoutDc: %u\n", user.VideoTimeoutDc);
        // The mains values are the starting point, and the battery values replace them only if the
        // line status is 0. An unknown status (255) or a failed status call therefore keeps the
        // mains values.
        m_dwMonitorOffTimeout = user.VideoTimeoutAc;
        m_dwSleepTimeout = user.IdleTimeoutAc;
        SYSTEM_POWER_STATUS status{};
        if (GetSystemPowerStatus(&status)) {
            LogPrintf(&MainLog, "PM: ACLineStatus: %u\n", status.ACLineStatus);
            if (status.ACLineStatus == 0) {
                m_dwMonitorOffTimeout = user.VideoTimeoutDc;
                m_dwSleepTimeout = user.IdleTimeoutDc;
            }
        } else {
            LogPrintf(&MainLog, "PM: GetSystemPowerStatus call failed! Error code: %u\n", GetLastError());
        }
        // Both timeouts may have changed, so the countdown worked out above no longer fits and is
        // redone.
        m_fMonitorOffCountdown = m_dwMonitorOffTimeout ? static_cast<float>(m_dwMonitorOffTimeout) - idleSeconds : 0;
        m_fSleepCountdown = m_dwSleepTimeout ? static_cast<float>(m_dwSleepTimeout) - idleSeconds : 0;
    } else {
        LogPrintf(&MainLog, "PM: GetCurrentPowerPolicies call failed! Error code: %u\n", GetLastError());
    }
    // Has to come after both sources, or the policy would switch the timeout back on. The sleep
    // timeout of the machine is left alone.
    if (m_bDisableMonitorSleep) {
        m_fMonitorOffCountdown = 0;
        m_dwMonitorOffTimeout = 0;
        LogPrintf(&MainLog, "PM: Disabling monitor sleep mode\n");
    }
}
