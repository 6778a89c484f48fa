// A clock over the multimedia timer (milliseconds), with its own speed. In the
// fixed-step mode "now" is the process clock's time instead.
#pragma once

#include "Timer.h"

#include <windows.h>

class CMultimediaTimer : public CTimer {
public:
    CMultimediaTimer();

    void SetSpeed(float speed) override;
    double GetTime() override;
    void SetTime(float time) override;

    // The current reading in milliseconds; the timer resolution is raised only
    // for the instant of the reading.
    DWORD Now() const;

    // The frame limiter restarts the timer with a remainder by writing these.
    DWORD m_dwStart;
    UINT m_uPeriod;
    float m_fOffset = 0;
    float m_fSpeed = 1;
};
