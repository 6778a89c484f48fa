#include "MultimediaTimer.h"

#include "GlobalTimer.h"

CMultimediaTimer::CMultimediaTimer()
{
    TIMECAPS caps = {};
    m_uPeriod = timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR ? caps.wPeriodMin : 1;
    m_dwStart = Now();
}

DWORD CMultimediaTimer::Now() const
{
    if (GlobalTimerKind == GlobalTimerFixedStep)
        return static_cast<DWORD>(GetGlobalTimer()->GetTime() * 1000);
    timeBeginPeriod(m_uPeriod);
    const DWORD now = timeGetTime();
    timeEndPeriod(m_uPeriod);
    return now;
}

double CMultimediaTimer::GetTime()
{
    const DWORD elapsed = Now() - m_dwStart;
    return elapsed * 0.001 * m_fSpeed + m_fOffset;
}

void CMultimediaTimer::SetTime(float time)
{
    m_dwStart = Now();
    m_fOffset = time;
}

void CMultimediaTimer::SetSpeed(float speed)
{
    const double time = GetTime();
    m_fSpeed = speed;
    SetTime(static_cast<float>(time));
}
