// Interval timers whose calls run on the main thread between frames, as the
// thread timers of the input code did: the main loop calls
// CStepTimer::RunDue with the millisecond clock once per pass, and every
// timer whose interval has passed runs once. A timer stops when it is
// destroyed.
#pragma once

#include <windows.h>

#include <functional>

class CStepTimer {
public:
    CStepTimer(DWORD intervalMs, std::function<void()> callback);
    ~CStepTimer();
    CStepTimer(const CStepTimer&) = delete;
    CStepTimer& operator=(const CStepTimer&) = delete;

    static void RunDue(DWORD nowMs);
    static size_t Count();

private:
    DWORD m_dwInterval;
    std::function<void()> m_Callback;
    DWORD m_dwLastRun = 0;
    bool m_bStarted = false;
};
