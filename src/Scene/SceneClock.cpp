#include "Scene/SceneClock.h"

namespace {

ISceneTimeSource* g_pTimeSource = nullptr;

} // namespace

void SetSceneTimeSource(ISceneTimeSource* source) { g_pTimeSource = source; }

double GetSceneTime() { return g_pTimeSource ? g_pTimeSource->GetTime() : 0.0; }

CSceneLocalTimer::CSceneLocalTimer() : m_dLastParent(GetSceneTime()) {}

double CSceneLocalTimer::GetTime()
{
    double parent = GetSceneTime();
    m_dTime += (parent - m_dLastParent) * m_fSpeed;
    m_dLastParent = parent;
    return m_dTime;
}

void CSceneLocalTimer::SetTime(float time)
{
    m_dTime = time;
    m_dLastParent = GetSceneTime();
}

void CSceneLocalTimer::SetSpeed(float speed)
{
    GetTime();
    m_fSpeed = speed;
}
