#include "NoiseCoord.h"

#include "Scene/Object.h"
#include "Utils/PerlinNoise.h"

#include <cmath>

namespace {
constexpr float StrengthThreshold = 0.000001f;
constexpr float AngleThreshold = 1.1920929e-7f;

// The object's pose this frame is its base pose changed by the noise; the
// world matrix is rebuilt from the local one every frame, so nothing adds up.
void StoreWorld(Object* object, const D3DXMATRIX& world)
{
    object->m_mWorld = world;
    if (object->m_bStatic)
        object->MakeDynamic();
}
} // namespace

CNoiseCoord::CNoiseCoord() = default;

void CNoiseCoord::SetFrequencies(float x, float y, float z)
{
    SetFrequency(0, x);
    SetFrequency(1, y);
    SetFrequency(2, z);
}

void CNoiseCoord::SetStrength(float x, float y, float z)
{
    m_vStrength = D3DXVECTOR3(x, y, z);
    const float values[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(values[axis]) > StrengthThreshold)
            m_bAxisOn[axis] = true;
}

D3DXVECTOR3 CNoiseCoord::GetCoord()
{
    if (m_vPhase.x == PhaseNotTaken)
        m_vPhase = m_vSeed;
    const float tx = float(m_Clocks[0].GetTime());
    const float ty = float(m_Clocks[1].GetTime());
    const float tz = float(m_Clocks[2].GetTime());
    const float sx = m_vPosition.x * m_vScale.x;
    const float sy = m_vPosition.y * m_vScale.y;
    const float sz = m_vPosition.z * m_vScale.z;
    // The time runs along a different argument on each axis, so the three
    // values do not move together.
    D3DXVECTOR3 result(0, 0, 0);
    if (m_bAxisOn[0])
        result.x = PerlinNoise(sy, sz, tx + m_vPhase.x) * m_vStrength.x;
    if (m_bAxisOn[1])
        result.y = PerlinNoise(sx, ty + m_vPhase.y, sz) * m_vStrength.y;
    if (m_bAxisOn[2])
        result.z = PerlinNoise(tz + m_vPhase.z, sx, sy) * m_vStrength.z;
    return result;
}

void CNoiseRotation::Apply(Object* object)
{
    m_vPosition = D3DXVECTOR3(object->m_mWorld._41, object->m_mWorld._42, object->m_mWorld._43);
    const D3DXVECTOR3 r = GetCoord();
    D3DXMATRIX rx, ry, rz;
    D3DXMatrixIdentity(&rx);
    D3DXMatrixIdentity(&ry);
    D3DXMatrixIdentity(&rz);
    if (std::fabs(r.x) > AngleThreshold)
        D3DXMatrixRotationX(&rx, r.x);
    if (std::fabs(r.y) > AngleThreshold)
        D3DXMatrixRotationY(&ry, r.y);
    if (std::fabs(r.z) > AngleThreshold)
        D3DXMatrixRotationZ(&rz, r.z);
    StoreWorld(object, ry * rx * rz * object->m_mWorld);
}

void CNoiseTranslation::Apply(Object* object)
{
    const D3DXVECTOR3 r = GetCoord();
    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, r.x, r.y, r.z);
    StoreWorld(object, object->m_mWorld * offset);
}
