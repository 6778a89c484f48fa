// The fixed-step process clock of the testing mode: every Update advances it by
// one step, so runs repeat and screenshots fall on fixed frames.
#pragma once

#include "Timer.h"

class CGlobalDebugTimer : public CTimer {
public:
    ~CGlobalDebugTimer() override;

    // The step in seconds (0.04 in the testing mode).
    void SetSpeed(float step) override { m_dStep = step; }
    void Update() override { m_dTime += m_dStep; }
    double GetTime() override { return m_dTime; }
    void SetTime(float time) override { m_dTime = time; }
    double GetElapsedTime() override { return m_dStep; }

private:
    double m_dStep = 0.01f;
    double m_dTime = 0;
};
