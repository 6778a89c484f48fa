// The process clock over a source timer (CQueryPerformanceTimer or CMultimediaTimer).
// It advances only in Update, once per frame, so its time is constant within a
// frame; the paused span never counts.
#pragma once

#include "GlobalTimer.h"
#include "Timer.h"

template <class T>
class CGlobalRealTimer : public CTimer {
public:
    CGlobalRealTimer() { m_dLast = m_Source.GetTime(); }
    ~CGlobalRealTimer() override { ForgetGlobalTimer(this); }

    void SetSpeed(float speed) override { m_dSpeed = speed; }
    double GetSpeed() override { return m_dSpeed; }

    void Update() override
    {
        if (m_bPaused)
            return;
        const double reading = m_Source.GetTime();
        ++m_uFrameCount;
        m_dElapsed = (reading - m_dLast) * m_dSpeed;
        m_dLast = reading;
        m_dTime += m_dElapsed;
    }

    double GetTime() override { return m_dTime; }

    void SetTime(float time) override
    {
        m_dTime = time;
        m_dAverageBase = time;
        m_dElapsed = 0;
        m_dLast = m_Source.GetTime();
        m_uFrameCount = 0;
        m_dPauseMark = 0;
    }

    double GetElapsedTime() override { return m_dElapsed; }

    double GetAverageElapsedTime() override { return m_uFrameCount ? (m_dTime - m_dAverageBase) / m_uFrameCount : 0; }

    void SetElapsedTime(float elapsed) override { m_dElapsed = elapsed; }

    void Pause() override
    {
        m_bPaused = true;
        m_dElapsed = 0;
        m_dPauseMark = m_Source.GetTime();
    }

    void Resume() override
    {
        m_bPaused = false;
        m_dLast = m_Source.GetTime();
        m_dAverageBase += m_Source.GetTime() - m_dPauseMark;
    }

private:
    double m_dSpeed = 1;
    double m_dTime = 0;
    double m_dLast = 0;
    double m_dElapsed = 0;
    T m_Source;
    double m_dPauseMark = 0;
    bool m_bPaused = false;
    unsigned int m_uFrameCount = 0;
    double m_dAverageBase = 0;
};
