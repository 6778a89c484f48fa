// The multimedia timer: the millisecond clock and its resolution requests.
// Linux timers need no resolution request, so timeBeginPeriod/timeEndPeriod only check the period.
#pragma once

#include "windef.h"

typedef UINT MMRESULT;

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
typedef TIMECAPS* LPTIMECAPS;

// Milliseconds since the machine started, on the same clock as GetTickCount.
DWORD timeGetTime();
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
