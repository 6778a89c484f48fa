// The sky's notion of "now": the Julian day of the current time, moved on by a
// local timer whose speed is the sky's speed-up factor. Made on first use and kept
// to the end of the process.
#pragma once

#include "Utils/LocalTimer.h"

#include <windows.h>

// The Julian day of a UTC file time, with days added (the speed-up timer's) and a day offset.
double FileTimeToJulianDay(const FILETIME& time, double addedDays, double dayOffset);

class CAstronomicalClock {
public:
    static CAstronomicalClock* GetInstance();

    // UTC now, or in the fixed-step testing mode the fixed local date taken as UTC,
    // so that every test run shows the same sky. The local timer's seconds count as
    // days: at speed 1 the sky runs one extra day per real second.
    double GetJulianDay();

    CLocalTimer* GetTimer() { return &m_Timer; }
    double GetDayOffset() const { return m_dDayOffset; }

private:
    CAstronomicalClock();

    double m_dDayOffset = 0;
    CLocalTimer m_Timer;
};
