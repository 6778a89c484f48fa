#include "AstronomicalClock.h"

#include "Utils/GlobalTimer.h"

#include <cstdint>

CAstronomicalClock* CAstronomicalClock::GetInstance()
{
    static CAstronomicalClock* clock = new CAstronomicalClock();
    return clock;
}

CAstronomicalClock::CAstronomicalClock()
{
    // The sky follows the real time until the tuning sets a speed-up factor.
    m_Timer.SetSpeed(0);
}

double CAstronomicalClock::GetJulianDay()
{
    FILETIME file;
    if (GlobalTimerKind == GlobalTimerFixedStep) {
        SYSTEMTIME local;
        GetCurrentLocalTime(&local);
        SystemTimeToFileTime(&local, &file);
    } else {
        GetSystemTimeAsFileTime(&file);
    }
    return FileTimeToJulianDay(file, m_Timer.GetTime(), m_dDayOffset);
}

double FileTimeToJulianDay(const FILETIME& file, double addedDays, double dayOffset)
{
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
    const int64_t microseconds = ticks / 10 - 11644473600000000LL;
    const int64_t seconds = microseconds / 1000000;
    const int64_t remainder = microseconds % 1000000;
    return (static_cast<double>(remainder) * 1.1574074074074074e-11 + addedDays) +
           (static_cast<double>(seconds) * 1.1574074074074073e-05 + (dayOffset + 2440587.5));
}
