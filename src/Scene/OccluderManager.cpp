#include "Scene/OccluderManager.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"

void COccluderManager::AddOccluder(GeomObject* object)
{
    Occluder record;
    record.object = object;
    if (!object->m_Meshes.empty()) {
        const D3DXVECTOR3 lo = object->m_Meshes[0]->m_vBoundsMin;
        const D3DXVECTOR3 hi = object->m_Meshes[0]->m_vBoundsMax;
        record.corners[0] = D3DXVECTOR3(lo.x, lo.y, lo.z);
        record.corners[1] = D3DXVECTOR3(lo.x, hi.y, hi.z);
        record.corners[2] = D3DXVECTOR3(hi.x, hi.y, hi.z);
        record.corners[3] = D3DXVECTOR3(hi.x, lo.y, hi.z);
    }
    m_Occluders.push_back(record);
    m_bEnabled = true;
}

void COccluderManager::RemoveOccluder(const GeomObject* object)
{
    for (std::vector<Occluder>* list : {&m_Occluders, &m_ActiveVolumes})
        std::erase_if(*list, [object](const Occluder& occluder) { return occluder.object == object; });
}

void COccluderManager::Update(Camera* camera)
{
    if (!m_bEnabled || !camera)
        return;
    m_ActiveVolumes.clear();
    m_pCamera = camera;
    m_pFrustumPlanes = FrustumPlanes;
    m_vCameraPosition = *camera->GetPosition();
    const D3DXVECTOR3& e = m_vCameraPosition;

    for (const Occluder& occluder : m_Occluders) {
        Occluder volume = occluder;
        for (int i = 0; i < 4; ++i)
            D3DXVec3TransformCoord(&volume.corners[i], &occluder.corners[i], &occluder.object->m_mWorld);
        const D3DXVECTOR3* w = volume.corners;
        bool seen = true;
        for (int p = 0; p < 6 && seen; ++p) {
            bool anyInside = false;
            for (int i = 0; i < 4; ++i)
                anyInside = anyInside || D3DXPlaneDotCoord(&m_pFrustumPlanes[p], &w[i]) > 0.0f;
            seen = anyInside;
        }
        if (!seen)
            continue;
        D3DXPLANE facing;
        D3DXPlaneFromPoints(&facing, &w[0], &w[3], &w[1]);
        D3DXPLANE* out = volume.planes;
        if (D3DXPlaneDotCoord(&facing, &e) <= 0.0f) {
            D3DXPlaneFromPoints(&out[0], &w[0], &w[1], &w[3]);
            D3DXPlaneFromPoints(&out[1], &e, &w[2], &w[3]);
            D3DXPlaneFromPoints(&out[2], &e, &w[0], &w[1]);
            D3DXPlaneFromPoints(&out[3], &e, &w[1], &w[2]);
            D3DXPlaneFromPoints(&out[4], &e, &w[3], &w[0]);
        } else {
            D3DXPlaneFromPoints(&out[0], &w[0], &w[3], &w[1]);
            D3DXPlaneFromPoints(&out[1], &e, &w[1], &w[0]);
            D3DXPlaneFromPoints(&out[2], &e, &w[3], &w[2]);
            D3DXPlaneFromPoints(&out[3], &e, &w[2], &w[1]);
            D3DXPlaneFromPoints(&out[4], &e, &w[0], &w[3]);
        }
        m_ActiveVolumes.push_back(volume);
    }
}

bool COccluderManager::IsHidden(const D3DXVECTOR3* points, size_t count) const
{
    for (const Occluder& volume : m_ActiveVolumes) {
        bool hidden = true;
        for (size_t i = 0; i < count && hidden; ++i)
            for (const D3DXPLANE& plane : volume.planes)
                if (D3DXPlaneDotCoord(&plane, &points[i]) > 0.0f) {
                    hidden = false;
                    break;
                }
        if (hidden)
            return true;
    }
    return false;
}
