#include "Scene/SimpleCamera.h"

CSimpleCamera::CSimpleCamera(const Camera& camera)
    : Camera(camera)
    , m_vPosition(*camera.GetPosition())
    , m_mViewSource(camera.m_mView)
{
}

void CSimpleCamera::UpdateViewMatrix() { ApplyReflection(m_mViewSource); }
