#include "LocalTimer.h"

CLocalTimer::CLocalTimer(CTimer* parent)
    : m_dLastParentTime(parent->GetTime())
    , m_pParent(parent)
{
}

void CLocalTimer::SetSpeed(float speed)
{
    GetTime();
    m_fSpeed = speed;
}

double CLocalTimer::GetTime()
{
    const double parentTime = m_pParent->GetTime();
    m_dTime += (parentTime - m_dLastParentTime) * m_fSpeed;
    m_dLastParentTime = parentTime;
    return m_dTime;
}

void CLocalTimer::SetTime(float time)
{
    m_dTime = time;
    m_dLastParentTime = m_pParent->GetTime();
}

double CLocalTimer::GetElapsedTime() { return m_pParent->GetElapsedTime() * m_fSpeed; }

double CLocalTimer::GetAverageElapsedTime() { return m_pParent->GetAverageElapsedTime() * m_fSpeed; }
