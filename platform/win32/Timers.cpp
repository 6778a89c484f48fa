// The monotonic clocks: performance counter, tick count, multimedia timer, Sleep.
#include "mmsystem.h"
#include "profileapi.h"
#include "synchapi.h"
#include "sysinfoapi.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

DWORD MonotonicMilliseconds() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000); }

constexpr UINT kMinPeriod = 1;
constexpr UINT kMaxPeriod = 1000000;

} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    count->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000000000;
    return TRUE;
}

DWORD GetTickCount() { return MonotonicMilliseconds(); }

DWORD timeGetTime() { return MonotonicMilliseconds(); }

MMRESULT timeBeginPeriod(UINT period)
{
    return period >= kMinPeriod && period <= kMaxPeriod ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period) { return timeBeginPeriod(period); }

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = kMinPeriod;
    caps->wPeriodMax = kMaxPeriod;
    return TIMERR_NOERROR;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) { }
}
