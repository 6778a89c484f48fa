#include "Scene/HalbertonCameraControl.h"

#include "Scene/Object.h"

std::shared_ptr<CameraInfo> HalbertonCameraControl::SelectCamera()
{
    std::shared_ptr<CameraInfo> result = m_pNext ? m_pNext : CameraControl::SelectCamera();
    m_pNext = CameraControl::SelectCamera();
    return result;
}

Object* HalbertonCameraControl::UpdateSequential()
{
    if (ShotTime() < m_fShotDuration)
        return m_pCurrent ? m_pCurrent->pCamera : nullptr;
    if (m_Sequence.empty())
        return NoCamera();
    SlowDownCurrent();
    m_pPrevious = m_pCurrent;
    const size_t c = m_nShotCount % m_Sequence.size();
    m_pCurrent = m_Sequence[c];
    m_pNext = m_Sequence[(c + 1) % m_Sequence.size()];
    ++m_pCurrent->nShownCount;
    ++m_nShotCount;
    m_ShotClock.SetTime(0.0f);
    m_fShotDuration = m_pCurrent->fDuration;
    Object* camera = m_pCurrent->pCamera;
    if (!camera)
        return NoCamera();
    m_bReportedNoCamera = false;
    camera->StartAnimation(unsigned(camera->m_nAnimTimeStart), unsigned(camera->m_nAnimTimeEnd), m_pCurrent->fSpeed, 1,
                           true, false, 0.0f);
    return camera;
}

float HalbertonCameraControl::GetFade()
{
    const std::shared_ptr<CameraInfo>& shot = ShotTime() > m_fFadeTime ? m_pNext : m_pCurrent;
    if (!shot)
        return 1.0f;
    return m_FadeGroups.count(shot->nGroup) ? CameraControl::GetFade() : 1.0f;
}
