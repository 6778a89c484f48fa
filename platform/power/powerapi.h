// Power management as the framework uses it, on Linux. How to use it: call
// as on Windows; every query that the machine cannot answer fails (FALSE,
// with the reason logged once), and the caller goes on.
//   GetLastInputInfo        the X server's screensaver extension (idle time)
//   SystemParametersInfoA   the X server's screen saver settings and DPMS
//                           time-outs. Setting "screensaver running" holds off
//                           the X screen saver until it is cleared; asking it
//                           answers whether any screensaver runs: this process's,
//                           the X server's, a daemon's dark screen or a locked
//                           session (logind), refreshed at most once a second
//   GetDevicePowerState     whether DPMS has the monitors on; the device handle
//                           is not looked at (every monitor of the display counts)
//   SendNotifyMessageA      a broadcast of SC_MONITORPOWER switches the
//                           monitors through DPMS; other messages post to our windows
//   GetCurrentPowerPolicies systemd-logind's idle action (suspend or hibernate
//                           and its time-out) and the DPMS off time-out
//   GetSystemPowerStatus    the mains supply in /sys/class/power_supply
//   SetSuspendState, SetSystemPowerState  systemd-logind's Suspend and Hibernate over D-Bus
// Whatever is changed (DPMS forced off, DPMS enabled for that) is restored
// when the process ends, also by a signal.
// Left out: battery levels, wake timers, per-scheme policies.
#pragma once

#include <windef.h>

struct LASTINPUTINFO {
    UINT cbSize;
    DWORD dwTime; // the tick count (GetTickCount) of the last input
};

BOOL GetLastInputInfo(LASTINPUTINFO* info);

#define SPI_GETSCREENSAVETIMEOUT 0x000E
#define SPI_GETSCREENSAVEACTIVE 0x0010
#define SPI_GETPOWEROFFTIMEOUT 0x0050
#define SPI_SETSCREENSAVERRUNNING 0x0061
#define SPI_GETSCREENSAVERRUNNING 0x0072
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);

BOOL SendNotifyMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

BOOL GetDevicePowerState(HANDLE device, BOOL* on);

#define PowerActionNone 0
#define PowerActionSleep 2
#define PowerActionHibernate 3
struct POWER_ACTION_POLICY {
    DWORD Action;
    DWORD Flags;
    DWORD EventCode;
};
struct USER_POWER_POLICY {
    POWER_ACTION_POLICY IdleAc;
    POWER_ACTION_POLICY IdleDc;
    ULONG IdleTimeoutAc;
    ULONG IdleTimeoutDc;
    ULONG VideoTimeoutAc;
    ULONG VideoTimeoutDc;
};
struct GLOBAL_POWER_POLICY {
    DWORD Revision;
};
struct POWER_POLICY {
    USER_POWER_POLICY user;
};
BOOL GetCurrentPowerPolicies(GLOBAL_POWER_POLICY* global, POWER_POLICY* policy);

struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus; // 0 battery, 1 mains, 255 unknown
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE SystemStatusFlag;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
};
BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);

BOOL SetSuspendState(BOOL hibernate, BOOL force, BOOL wakeupEventsDisabled);
BOOL SetSystemPowerState(BOOL suspend, BOOL force);
