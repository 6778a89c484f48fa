// Billboards: objects that turn towards the camera after their world
// transform is formed. "bb3" names keep an upright plane facing the camera,
// "bb_" names turn about their own z axis, "bb2_" names face the camera fully.
#include "Scene/Camera.h"

namespace {

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 n;
    return *D3DXVec3Normalize(&n, &v);
}

D3DXMATRIX FromRows(const D3DXVECTOR3& x, const D3DXVECTOR3& y, const D3DXVECTOR3& z)
{
    return D3DXMATRIX(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1);
}

} // namespace

void Object::TurnTowardsCamera(Camera* camera)
{
    D3DXVECTOR3 eye = *camera->GetPosition();
    D3DXMATRIX inverseWorld;
    // A degenerate world transform has no direction to turn; leave it.
    if (!D3DXMatrixInverse(&inverseWorld, nullptr, &m_mWorld))
        return;
    const D3DXVECTOR3 up(0, 0, 1);
    if (m_bUprightPlane) {
        const D3DXMATRIX& view = camera->m_mView;
        D3DXVECTOR3 cameraUp(view._12, view._22, view._32);
        D3DXVECTOR3 above = eye + cameraUp * D3DXVec3Length(&eye);
        D3DXVECTOR3 k, p;
        D3DXVec3TransformCoord(&k, &eye, &inverseWorld);
        D3DXVec3TransformCoord(&p, &above, &inverseWorld);
        D3DXVECTOR3 g = Normalized(p - k);
        // A camera held exactly level gives no horizontal direction to face.
        if (g.x == 0.0f && g.y == 0.0f)
            return;
        D3DXVECTOR3 h = Normalized(D3DXVECTOR3(-g.y, g.x, 0));
        D3DXVECTOR3 y = Normalized(D3DXVECTOR3(-h.y, h.x, 0));
        m_mWorld = FromRows(h, y, up) * m_mWorld;
    } else if (m_bCameraFacing) {
        D3DXMATRIX m = camera->m_mWorld * inverseWorld;
        D3DXVECTOR3 towards = Normalized(D3DXVECTOR3(m._41, m._42, 0));
        D3DXVECTOR3 side = Normalized(D3DXVECTOR3(m._42, -m._41, 0));
        m_mWorld = FromRows(side, towards, up) * m_mWorld;
    } else {
        D3DXVECTOR3 position = *GetPosition();
        D3DXVECTOR3 d = Normalized(eye - position);
        D3DXVECTOR3 e, x, z;
        camera->GetUpVector(&e);
        D3DXVec3Cross(&x, &d, &e);
        x = Normalized(x);
        D3DXVec3Cross(&z, &x, &d);
        z = Normalized(z);
        D3DXMATRIX scale, rotation, translation;
        DecomposeMatrix(m_mWorld, &scale, &rotation, &translation);
        m_mWorld = FromRows(x, d, z) * scale * translation;
    }
}
