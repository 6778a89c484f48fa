// The process clock and the local date and time derived from it.
#pragma once

#include "Timer.h"

#include <windows.h>

enum {
    GlobalTimerReal = 0,
    GlobalTimerFixedStep = 1,
};

// Set before the first GetGlobalTimer; 1 switches the whole process to the fixed-step clock.
extern int GlobalTimerKind;

// The process clock, created on first use. Whoever deletes it (the application, at
// its end) may ask again later and gets a new one.
CTimer* GetGlobalTimer();

// Called by the process clocks' destructors.
void ForgetGlobalTimer(CTimer* timer);

// The local date and time; in the fixed-step mode 2022-08-01 01:35:25.000 plus the
// process clock's seconds.
void GetCurrentLocalTime(SYSTEMTIME* time);
