// What a geometry object tells the picking display.
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"

unsigned GeomObject::GetVertexCount() const
{
    unsigned count = 0;
    for (const Mesh* mesh : m_Meshes)
        count += mesh->m_dwVertexCount;
    return count;
}

unsigned GeomObject::GetFaceCount() const
{
    unsigned count = 0;
    for (const Mesh* mesh : m_Meshes)
        count += mesh->m_dwTriangleCount;
    return count;
}

bool GeomObject::HitTest(float x, float y, float* distance)
{
    const Camera* camera = Camera::CurrentCamera;
    const D3DVIEWPORT9& viewport = GetObjectInformationRegistry()->m_Viewport;
    if (!camera || viewport.Width == 0 || viewport.Height == 0)
        return false;
    D3DXMATRIX m = camera->m_mView * camera->m_mProjection, inverse, inverseView;
    if (!D3DXMatrixInverse(&inverse, nullptr, &m) || !D3DXMatrixInverse(&inverseView, nullptr, &camera->m_mView))
        return false;
    const D3DXVECTOR3 screen(2.0f * x / viewport.Width - 1.0f, 1.0f - 2.0f * y / viewport.Height, 2.0f);
    const D3DXVECTOR3 zero(0, 0, 0);
    D3DXVECTOR3 p, e;
    D3DXVec3TransformCoord(&p, &screen, &inverse);
    D3DXVec3TransformCoord(&e, &zero, &inverseView);
    // Depth 2 lies behind the camera, so the ray runs from the eye away from it.
    const D3DXVECTOR3 direction = e - p;
    for (Mesh* mesh : m_Meshes) {
        if (mesh->m_bCulling && !mesh->m_bInFrustum)
            continue;
        D3DXVECTOR3 hit;
        uint32_t triangle;
        if (!mesh->IntersectRay(&hit, &triangle, e, direction, m_mWorld))
            continue;
        if (distance) {
            const D3DXVECTOR3 offset = hit - e, behind = p - e;
            const float length = D3DXVec3Length(&offset);
            *distance = D3DXVec3Dot(&offset, &behind) < 0.0f ? length : -length;
        }
        return true;
    }
    return false;
}
