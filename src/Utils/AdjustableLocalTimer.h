// A local timer whose speed change applies to the parent's whole advance since the
// last reading (the music player's fades restart it with SetTime(0) and read the
// seconds since).
#pragma once

#include "LocalTimer.h"

class CAdjustableLocalTimer : public CLocalTimer {
public:
    using CLocalTimer::CLocalTimer;

    void SetSpeed(float speed) override { m_fSpeed = speed; }
    double GetAverageElapsedTime() override { return 0; }
};
