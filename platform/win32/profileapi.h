// The performance counter: the monotonic clock in nanoseconds (frequency 10^9).
#pragma once

#include "windef.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
