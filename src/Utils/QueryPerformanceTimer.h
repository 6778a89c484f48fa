// A clock over the performance counter. In the fixed-step mode it counts
// milliseconds of the process clock instead.
#pragma once

#include "Timer.h"

#include <cstdint>

class CQueryPerformanceTimer : public CTimer {
public:
    CQueryPerformanceTimer();

    double GetTime() override;
    void SetTime(float time) override;

private:
    int64_t Count() const;

    int64_t m_llStart = 0;
    int64_t m_llFrequency = 1000;
    double m_dInvFrequency = 0.001;
    float m_fOffset = 0;
};
