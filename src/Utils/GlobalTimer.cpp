#include "GlobalTimer.h"

#include "GlobalDebugTimer.h"
#include "GlobalRealTimer.h"
#include "MultimediaTimer.h"
#include "QueryPerformanceTimer.h"

int GlobalTimerKind = GlobalTimerReal;

namespace {
// Plain pointers: the application deletes the clock itself, and an undeleted clock
// simply lives to the end of the process.
CTimer* g_pRealTimer = nullptr;
CTimer* g_pDebugTimer = nullptr;

CTimer* CreateRealTimer()
{
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency))
        return new CGlobalRealTimer<CQueryPerformanceTimer>();
    return new CGlobalRealTimer<CMultimediaTimer>();
}
} // namespace

CTimer* GetGlobalTimer()
{
    if (GlobalTimerKind == GlobalTimerFixedStep) {
        if (!g_pDebugTimer)
            g_pDebugTimer = new CGlobalDebugTimer();
        return g_pDebugTimer;
    }
    if (!g_pRealTimer)
        g_pRealTimer = CreateRealTimer();
    return g_pRealTimer;
}

void ForgetGlobalTimer(CTimer* timer)
{
    if (g_pRealTimer == timer)
        g_pRealTimer = nullptr;
    if (g_pDebugTimer == timer)
        g_pDebugTimer = nullptr;
}

void GetCurrentLocalTime(SYSTEMTIME* time)
{
    if (GlobalTimerKind != GlobalTimerFixedStep) {
        GetLocalTime(time);
        return;
    }
    SYSTEMTIME base = {};
    base.wYear = 2022;
    base.wMonth = 8;
    base.wDayOfWeek = 1;
    base.wDay = 1;
    base.wHour = 1;
    base.wMinute = 35;
    base.wSecond = 25;
    FILETIME file;
    SystemTimeToFileTime(&base, &file);
    ULONGLONG ticks = (static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    ticks += static_cast<ULONGLONG>(GetGlobalTimer()->GetTime() * 10000000.0);
    file.dwLowDateTime = static_cast<DWORD>(ticks);
    file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    FileTimeToSystemTime(&file, time);
}
