// A timer that follows a parent clock (the process clock unless told otherwise) at
// a speed of its own. Owners hold it as a plain member.
#pragma once

#include "GlobalTimer.h"
#include "Timer.h"

class CLocalTimer : public CTimer {
public:
    explicit CLocalTimer(CTimer* parent = GetGlobalTimer());

    // Integrates up to now at the old speed first, so the time stays continuous.
    void SetSpeed(float speed) override;
    double GetSpeed() override { return m_fSpeed; }
    // Each call adds the parent's advance since the previous call, at the current speed.
    double GetTime() override;
    void SetTime(float time) override;
    double GetElapsedTime() override;
    double GetAverageElapsedTime() override;

protected:
    float m_fSpeed = 1;
    double m_dTime = 0;
    double m_dLastParentTime;
    CTimer* m_pParent;
};
