// Idle time, screen saver settings and monitor power: the Windows calls over the X server.
#include "XServer.h"

#include <powerapi.h>
#include <windows.h>
#include <winuser.h>

#include <SDL.h>

#include <ctime>

namespace {

bool g_bScreensaverRunning = false;

double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Any screensaver: this process's run, the X server's own saver, a daemon's
// blanked or locked screen, a locked session. Asked for every frame, so the
// answer is kept for a second.
bool AnyScreensaverRuns()
{
    static double s_dAskedAt = -1;
    static bool s_bRuns = false;
    const double now = MonotonicSeconds();
    if (s_dAskedAt < 0 || now - s_dAskedAt >= 1.0) {
        s_dAskedAt = now;
        bool shows = false;
        s_bRuns = (qmpower::XScreenSaverShows(shows) && shows) || qmpower::SessionLocked();
    }
    return g_bScreensaverRunning || s_bRuns;
}

} // namespace

BOOL GetLastInputInfo(LASTINPUTINFO* info)
{
    unsigned long idle = 0;
    if (!info || !qmpower::XIdleMilliseconds(idle)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    info->dwTime = GetTickCount() - static_cast<DWORD>(idle);
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT)
{
    if (action == SPI_SETSCREENSAVERRUNNING) {
        g_bScreensaverRunning = param != 0;
        if (g_bScreensaverRunning)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        return TRUE;
    }
    if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int timeout = 0;
    unsigned off = 0;
    switch (action) {
    case SPI_GETSCREENSAVERRUNNING:
        *static_cast<BOOL*>(value) = AnyScreensaverRuns();
        return TRUE;
    case SPI_GETSCREENSAVEACTIVE:
        if (!qmpower::XScreenSaverTimeout(timeout))
            break;
        *static_cast<BOOL*>(value) = timeout > 0;
        return TRUE;
    case SPI_GETSCREENSAVETIMEOUT:
        if (!qmpower::XScreenSaverTimeout(timeout))
            break;
        *static_cast<int*>(value) = timeout;
        return TRUE;
    case SPI_GETPOWEROFFTIMEOUT:
        if (!qmpower::XDpmsOffTimeout(off))
            break;
        *static_cast<UINT*>(value) = off;
        return TRUE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL SendNotifyMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == HWND_BROADCAST && message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MONITORPOWER)
        return qmpower::XSetMonitorPower(lParam) ? TRUE : FALSE;
    return PostMessageA(hWnd, message, wParam, lParam);
}

BOOL GetDevicePowerState(HANDLE, BOOL* on)
{
    bool monitorsOn = true;
    if (!on || !qmpower::XMonitorsOn(monitorsOn)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    *on = monitorsOn ? TRUE : FALSE;
    return TRUE;
}
