// Ray picks against a mesh's triangles for the picking display.
#include "Scene/Mesh.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

} // namespace

bool IntersectRayTriangle(D3DXVECTOR3* point, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                          const D3DXVECTOR3& o, const D3DXVECTOR3& d)
{
    const D3DXVECTOR3 e1 = b - a, e2 = c - a;
    D3DXVECTOR3 p, q;
    D3DXVec3Cross(&p, &d, &e2);
    const float det = D3DXVec3Dot(&e1, &p);
    if (det > -kEpsilon && det < kEpsilon)
        return false;
    const D3DXVECTOR3 s = o - a;
    const float u = D3DXVec3Dot(&s, &p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    D3DXVec3Cross(&q, &s, &e1);
    const float v = D3DXVec3Dot(&d, &q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = D3DXVec3Dot(&e2, &q) / det;
    *point = o + d * t;
    return true;
}

bool Mesh::IntersectRay(D3DXVECTOR3* point, uint32_t* triangle, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                        const D3DXMATRIX& world) const
{
    if (!m_pVertexData || !m_pIndexData || m_dwStride < 12)
        return false;
    const std::vector<uint32_t>& indices = *m_pIndexData;
    bool found = false;
    float nearest = 0.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        D3DXVECTOR3 corners[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            valid = valid && indices[i + k] < m_dwVertexCount;
            if (valid) {
                const D3DXVECTOR3 local = GetPosition(indices[i + k]);
                D3DXVec3TransformCoord(&corners[k], &local, &world);
            }
        }
        D3DXVECTOR3 hit;
        if (!valid || !IntersectRayTriangle(&hit, corners[0], corners[1], corners[2], origin, direction))
            continue;
        // The pick looks forwards: a triangle behind the ray's origin is not under the cursor.
        const D3DXVECTOR3 offset = hit - origin;
        if (D3DXVec3Dot(&offset, &direction) < 0.0f)
            continue;
        const float distance = D3DXVec3Length(&offset);
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            *point = hit;
            *triangle = uint32_t(i / 3);
        }
    }
    return found;
}
