#include "CpuSpeed.h"

#include <windows.h>

#include <cstdint>
#include <x86intrin.h>

namespace DXUtil {

namespace {
constexpr int WaitMilliseconds = 50;

// Busy-waits on the performance counter while keepWaiting says so; returns at
// once without a counter.
template <class Predicate>
int64_t CountCycles(Predicate keepWaiting)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER now;
    const uint64_t before = __rdtsc();
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        const int64_t counts = frequency.QuadPart / 1000 * WaitMilliseconds;
        QueryPerformanceCounter(&start);
        do
            QueryPerformanceCounter(&now);
        while (keepWaiting(now.QuadPart - start.QuadPart, counts));
    }
    return static_cast<int64_t>(__rdtsc() - before);
}
} // namespace

int MeasureCpuSpeed()
{
    const int64_t wait = CountCycles([](int64_t elapsed, int64_t counts) { return elapsed < counts; });
    // The calibration loop runs only while exactly the wait has elapsed, so it
    // measures the counter calls alone.
    const int64_t overhead = CountCycles([](int64_t elapsed, int64_t counts) { return elapsed == counts; });
    return static_cast<int>((wait - overhead) / (WaitMilliseconds * 1000));
}

} // namespace DXUtil
