#include "AppTimer.h"

#include <windows.h>

namespace DXUtil {

namespace {
// The counter in counts when the performance counter exists, else the
// multimedia timer in seconds.
struct Stopwatch {
    bool bInitialised = false;
    bool bUsingCounter = false;
    double dFrequency = 1;
    // Stopped until the first start; a start while running must not move the base.
    bool bStopped = true;
    double dStopTime = 0;
    double dBaseTime = 0;

    double Now()
    {
        if (!bInitialised) {
            LARGE_INTEGER frequency;
            bUsingCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
            if (bUsingCounter)
                dFrequency = static_cast<double>(frequency.QuadPart);
            bInitialised = true;
        }
        if (bUsingCounter) {
            LARGE_INTEGER count;
            QueryPerformanceCounter(&count);
            return static_cast<double>(count.QuadPart);
        }
        return timeGetTime() * 0.001;
    }
};

Stopwatch g_Stopwatch;
} // namespace

float AppTimer(int command)
{
    Stopwatch& watch = g_Stopwatch;
    if (command != TIMER_START && command != TIMER_STOP && command != TIMER_GETAPPTIME)
        return -1;
    const double reading = (watch.dStopTime != 0 && command != TIMER_START) ? watch.dStopTime : watch.Now();
    switch (command) {
    case TIMER_START:
        if (watch.bStopped)
            watch.dBaseTime += reading - watch.dStopTime;
        watch.bStopped = false;
        watch.dStopTime = 0;
        return 0;
    case TIMER_STOP:
        watch.bStopped = true;
        watch.dStopTime = reading;
        return 0;
    default:
        return static_cast<float>((reading - watch.dBaseTime) / (watch.bUsingCounter ? watch.dFrequency : 1.0));
    }
}

} // namespace DXUtil
