#include "Scene/ObjectInformation.h"

#include "Scene/Camera.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

CObjectInformationRegistry* GetObjectInformationRegistry()
{
    static auto* registry = new CObjectInformationRegistry();
    return registry;
}

CObjectInformation::CObjectInformation()
{
    CObjectInformationRegistry* registry = GetObjectInformationRegistry();
    std::lock_guard<std::mutex> lock(registry->m_RegistrationLock);
    registry->m_Registered.push_back(this);
}

CObjectInformation::~CObjectInformation()
{
    CObjectInformationRegistry* registry = GetObjectInformationRegistry();
    std::lock_guard<std::mutex> lock(registry->m_RegistrationLock);
    auto& list = registry->m_Registered;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
        list.erase(it);
    // A picked object that goes must not stay picked.
    if (registry->m_pSelectedInformation == this) {
        registry->m_pSelected = nullptr;
        registry->m_pSelectedInformation = nullptr;
        registry->m_nLastPickIndex = -1;
    }
}

bool CObjectInformationRegistry::LoadLabelFont()
{
    if (!m_bFontTried) {
        m_bFontTried = true;
        m_LabelText.m_pFont = &m_Font;
        if (!m_Font.LoadFromFile("NewFont.fnt"))
            LogPrintf(&MainLog, "Object information: no label font \"NewFont.fnt\"\n");
    }
    return m_Font.GetTexture() != nullptr;
}

void CObjectInformationRegistry::SetCamera(Camera* camera)
{
    if (!camera)
        return;
    m_pCamera = camera;
    m_mCameraView = camera->m_mView;
    m_mCameraProjection = camera->m_mProjection;
}

bool RayHitsBox(const D3DXVECTOR3& o, const D3DXVECTOR3& d, const D3DXVECTOR3& b0, const D3DXVECTOR3& b1)
{
    float tmin = -FLT_MAX, tmax = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis) {
        const float oa = (&o.x)[axis], da = (&d.x)[axis], lo = (&b0.x)[axis], hi = (&b1.x)[axis];
        if (std::fabs(da) < 1e-5f) {
            if (oa < lo || oa > hi)
                return false;
            continue;
        }
        if ((oa < lo && da < 0) || (oa > hi && da > 0))
            return false;
        const float t1 = (hi - oa) / da, t2 = (lo - oa) / da;
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        if (tmin > tmax || tmax < 0)
            return false;
    }
    return true;
}

void DirectionToAngles(const D3DXVECTOR3& v, float* yaw, float* pitch)
{
    if (yaw) {
        float a = std::asin(v.y / std::sqrt(v.x * v.x + v.y * v.y));
        if (v.x < 0)
            a = D3DX_PI - a;
        *yaw = std::isnan(a) ? 0.0f : a;
    }
    if (pitch) {
        float b = -std::asin(v.z);
        *pitch = std::isnan(b) ? 0.0f : b;
    }
}
