#include "QueryPerformanceTimer.h"

#include "GlobalTimer.h"

#include <windows.h>

CQueryPerformanceTimer::CQueryPerformanceTimer()
{
    LARGE_INTEGER frequency;
    if (GlobalTimerKind != GlobalTimerFixedStep && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
        m_llFrequency = frequency.QuadPart;
    m_dInvFrequency = 1.0 / static_cast<double>(m_llFrequency);
    m_llStart = Count();
}

int64_t CQueryPerformanceTimer::Count() const
{
    if (GlobalTimerKind == GlobalTimerFixedStep)
        return static_cast<int64_t>(GetGlobalTimer()->GetTime() * 1000);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

double CQueryPerformanceTimer::GetTime()
{
    return static_cast<double>(Count() - m_llStart) * m_dInvFrequency + m_fOffset;
}

void CQueryPerformanceTimer::SetTime(float time)
{
    m_llStart = Count();
    m_fOffset = time;
}
