#include "Scene/Camera.h"

#include "Scene/Scene.pb.h"
#include "Scene/SceneDeviceState.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

D3DXPLANE FrustumPlanes[6];
Camera* Camera::CurrentCamera = nullptr;
float Camera::ReferenceAspect = 16.0f / 9.0f;

namespace {

constexpr float kZoomEpsilon = 1.1920929e-7f;

// Used when a pack's projection has no field of view or clip planes to read.
constexpr float kDefaultFOV = D3DX_PI / 4;
constexpr float kDefaultAspect = 4.0f / 3.0f;
constexpr float kDefaultNear = 10.0f;
constexpr float kDefaultFar = 10000.0f;

} // namespace

Camera::Camera(const ScenePack::Camera& camera)
    : Object(camera.object())
{
    m_ZoomClock.SetSpeed(-1.0f);
    D3DXMATRIX p;
    const ScenePack::Matrix& projection = camera.projectionmatrix();
    for (int i = 0; i < 16; ++i)
        p[i] = i < projection.values_size() ? projection.values(i) : 0.0f;
    TakeProjection(p);
    UpdateProjection();
    D3DXMatrixScaling(&m_mMirrorScale, 1, -1, 1);
    D3DXPLANE ground(0, 0, 1, 0);
    D3DXMatrixReflect(&m_mMirrorReflection, &ground);
    D3DXMatrixIdentity(&m_mView);
}

void Camera::TakeProjection(const D3DXMATRIX& p)
{
    m_bOrthographic = p._44 > 0.0f;
    bool readable = p._11 != 0.0f && p._22 != 0.0f && p._33 != 0.0f && (m_bOrthographic || p._33 != 1.0f);
    if (readable) {
        m_fAspect = p._22 / p._11;
        if (m_bOrthographic) {
            m_fOrthoWidth = 2.0f / p._11;
            m_fOrthoHeight = 2.0f / p._22;
            m_fNear = -p._43 / p._33;
            m_fFar = 1.0f / p._33 + m_fNear;
        } else {
            m_fFar = p._43 / (1.0f - p._33);
            m_fNear = m_fFar - m_fFar / p._33;
        }
        m_fFOV = 2.0f * std::atan(1.0f / p._22);
        readable = std::isfinite(m_fAspect) && std::isfinite(m_fNear) && std::isfinite(m_fFar) && m_fNear != m_fFar;
    }
    // A projection with zero terms would divide by zero; such a camera gets a
    // plain perspective instead of infinities.
    if (!readable) {
        LogPrintf(&MainLog, "Camera %s: projection gives no field of view or clip planes, using defaults\n",
                  m_sName.c_str());
        m_bOrthographic = false;
        m_fAspect = kDefaultAspect;
        m_fNear = kDefaultNear;
        m_fFar = kDefaultFar;
        m_fFOV = kDefaultFOV;
    }
}

void Camera::UpdateProjection()
{
    float a = m_fFOV;
    if (m_b4to3Lock)
        a = 2.0f * std::atan2(std::tan(m_fFOV / 2.0f) * 4.0f / 3.0f, m_fAspect);
    else if (ReferenceAspect < m_fAspect)
        a = 2.0f * std::atan(std::tan(m_fFOV / 2.0f) * ReferenceAspect / m_fAspect);
    if (m_bOrthographic)
        D3DXMatrixOrthoLH(&m_mProjection, m_fOrthoWidth, m_fOrthoHeight, m_fNear, m_fFar);
    else
        D3DXMatrixPerspectiveFovLH(&m_mProjection, a, m_fAspect, m_fNear, m_fFar);
}

void Camera::ZoomTo(float fov, float duration)
{
    if (duration < kZoomEpsilon) {
        m_fFOV = fov;
    } else {
        m_fZoomOrigin = m_fFOV;
        m_fZoomTarget = fov;
        m_ZoomClock.SetTime(duration);
        m_fZoomDuration = duration;
    }
    UpdateProjection();
}

void Camera::ZoomStep()
{
    if (!(m_fZoomDuration > kZoomEpsilon))
        return;
    float t = float(m_ZoomClock.GetTime());
    if (t > 0.0f) {
        float s = 0.5f - 0.5f * std::cos(D3DX_PI * t / m_fZoomDuration);
        m_fFOV = s * m_fZoomOrigin + (1.0f - s) * m_fZoomTarget;
    } else {
        m_fFOV = m_fZoomTarget;
        m_fZoomDuration = 0.0f;
    }
    UpdateProjection();
}

const D3DXVECTOR3* Camera::GetPosition() const
{
    if (!m_bSwapYZ)
        return Object::GetPosition();
    static D3DXVECTOR3 swapped;
    swapped = D3DXVECTOR3(m_mWorld._41, m_mWorld._43, m_mWorld._42);
    return &swapped;
}

void Camera::SetPosition(const D3DXVECTOR3& v)
{
    m_mLocal._41 = v.x;
    m_mLocal._42 = m_bSwapYZ ? v.z : v.y;
    m_mLocal._43 = m_bSwapYZ ? v.y : v.z;
    Update();
}

void Camera::GetUpVector(D3DXVECTOR3* up)
{
    UpdateViewMatrix();
    *up = m_bSwapYZ ? D3DXVECTOR3(m_vUp.x, m_vUp.z, m_vUp.y) : m_vUp;
}

void Camera::ApplyReflection(const D3DXMATRIX& view)
{
    m_mView = m_bReflection ? m_mMirrorReflection * view * m_mMirrorScale : view;
}

void Camera::UpdateViewMatrix()
{
    ZoomStep();
    if (m_bHeightLock) {
        if (m_bHeightLocked) {
            m_mWorld._43 = m_fLockedHeight;
        } else {
            m_fLockedHeight = m_mWorld._43;
            m_bHeightLocked = true;
        }
    }
    // The camera looks along its local -z; negating the third row turns that into the view's +z.
    D3DXMATRIX placement = m_mWorld, view;
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c];
    bool hasView = D3DXMatrixInverse(&view, nullptr, &placement) != nullptr;

    const D3DXVECTOR3* target = m_pTargetObject     ? m_pTargetObject->GetPosition()
                                : m_bHasTargetPoint ? &m_vTargetPoint
                                                    : nullptr;
    if (target) {
        D3DXVECTOR3 eye(m_mWorld._42, m_mWorld._41, m_mWorld._43), at(target->y, target->x, target->z), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        for (int c = 0; c < 3; ++c)
            std::swap(view.m[0][c], view.m[1][c]);
        hasView = true;
    }
    // A placement scaled to nothing has no inverse: the camera keeps its last view.
    if (!hasView)
        return;
    ApplyReflection(view);
    D3DXVECTOR3 up(m_mView._12, m_mView._22, m_mView._32), right(m_mView._11, m_mView._21, m_mView._31);
    D3DXVec3Normalize(&m_vUp, &up);
    D3DXVec3Normalize(&m_vRight, &right);
}

void Camera::Apply()
{
    CurrentCamera = this;
    UpdateViewMatrix();
    if (ISceneDeviceState* state = GetSceneDeviceState()) {
        state->SetViewTransform(m_mView);
        state->SetProjectionTransform(m_mProjection);
    }
    ClipPlanesFromMatrix(m_mView * m_mProjection, m_FrustumPlanes);
    std::copy(m_FrustumPlanes, m_FrustumPlanes + 6, FrustumPlanes);
}

void ClipPlanesFromMatrix(const D3DXMATRIX& m, D3DXPLANE planes[6])
{
    auto column = [&m](int k) { return D3DXVECTOR4(m.m[0][k], m.m[1][k], m.m[2][k], m.m[3][k]); };
    const D3DXVECTOR4 c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
    const D3DXVECTOR4 values[6] = {c4 + c1, c4 - c1, c4 - c2, c4 + c2, c3, c4 - c3};
    for (int i = 0; i < 6; ++i)
        planes[i] = D3DXPLANE(values[i].x, values[i].y, values[i].z, values[i].w);
}
