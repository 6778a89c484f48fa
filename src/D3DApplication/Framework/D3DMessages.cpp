// The framework's share of the window messages: closing, the cursor and the
// system commands in full screen, user input against the power countdowns,
// and the monitor power notifications.
#include "d3dapp.h"

#include "Utils/AppTimer.h"
#include "Utils/Log.h"

#include <powerapi.h>

#include <cstring>

// Restarts both countdowns. With the monitor still on, that and the restart event are all;
// otherwise it undoes PowerOffMonitor, restoring the flags and restarting the clocks.
void CD3DApplication::OnUserInput()
{
    m_fSleepCountdown = static_cast<float>(m_dwSleepTimeout);
    m_fMonitorOffCountdown = static_cast<float>(m_dwMonitorOffTimeout);
    if (!m_bMonitorOff) {
        if (m_hMonitorPowerTimerRestartEvent)
            SetEvent(m_hMonitorPowerTimerRestartEvent);
        return;
    }
    LogPrintf(&MainLog, "PM: monitor power on\n");
    m_bActive = 1;
    m_bMonitorOff = 0;
    // Zero in wParam reports the monitor as on; PowerOffMonitor sends the same message with 1.
    SendMessageA(m_hWnd, WM_USER, 0, 0);
    DXUtil::AppTimer(DXUtil::TIMER_START);
    m_pGlobalTimer->Resume();
    // Wakes the monitors the renderer powered off.
    SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, static_cast<LPARAM>(-1));
    if (m_hMonitorPowerTimerStartEvent)
        SetEvent(m_hMonitorPowerTimerStartEvent);
}

// A case that returns has fully answered the message; one that breaks only observes it and still
// gets the default handling.
LRESULT CD3DApplication::HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool fullScreen = !m_bWindowed;
    switch (message) {
    case WM_CLOSE:
        // The device goes first, while its window still exists. The posted quit message then ends
        // the loop in Run.
        CleanupDevice();
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        if (m_bActive && m_bReady && fullScreen) {
            if (!m_bWallpaperMode && !m_bShowCursor)
                SetCursor(nullptr);
            // TRUE stops the default handling from putting the class cursor back.
            return TRUE;
        }
        break;
    case WM_NCHITTEST:
        // The whole window counts as client area, so no border or caption can be grabbed.
        if (fullScreen)
            return HTCLIENT;
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        OnUserInput();
        break;
    case WM_MOUSEMOVE:
        // Windows repeats the last position when a window appears; only a real move counts.
        if (!m_bHaveLastMousePosition || lParam != m_LastMousePosition) {
            // The first position is only a reference. After (100,100) arrives, a repeat is ignored
            // and (101,100) counts as input.
            const bool first = !m_bHaveLastMousePosition;
            m_bHaveLastMousePosition = true;
            m_LastMousePosition = lParam;
            if (!first)
                OnUserInput();
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off before
        // comparing: 0xF012 becomes 0xF010, SC_MOVE.
        switch (wParam & 0xFFF0) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_KEYMENU:
            // Returning without the default handling keeps a full-screen window from being moved
            // or sized, or from entering its menu by keyboard.
            if (fullScreen)
                return 1;
            break;
        case SC_MONITORPOWER:
            LogPrintf(&MainLog, "SC_MONITORPOWER received.\n");
            m_fMonitorOffCountdown = -1;
            break;
        default:
            break;
        }
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMQUERYSUSPEND)
            return TRUE;
        if (wParam == PBT_APMRESUMESUSPEND) {
            OnResumeFromSuspend();
            return TRUE;
        }
        // For this event lParam points to the setting; the null test protects the reads below.
        if (wParam == PBT_POWERSETTINGCHANGE && lParam) {
            const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
            if (std::memcmp(&setting->PowerSetting, &GUID_MONITOR_POWER_ON, sizeof(GUID)) == 0) {
                DWORD state = 0;
                // Data is a byte array, so its value is copied out instead of being read through a
                // cast pointer. States other than 0 and 1 are ignored.
                std::memcpy(&state, setting->Data, sizeof(state));
                if (state == 0)
                    OnMonitorReportedPower(false, "PBT_POWERSETTINGCHANGE received: Monitor Off\n");
                else if (state == 1)
                    OnMonitorReportedPower(true, "PBT_POWERSETTINGCHANGE received: Monitor On\n");
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
