/*
 * Computes animated three-axis noise and applies it to an object's world matrix as a turn or a
 * shift. The setters fill the clocks and the strength or range; each Apply calls GetCoord, which
 * samples the noise, maps it to that strength or range and multiplies it by the fade factor. The
 * stored factor moves along a running fade only when GetCoord is called.
 */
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
    m_bRange = false;
    const float values[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(values[axis]) > StrengthThreshold)
            m_bAxisOn[axis] = true;
}

void CNoiseCoord::SetRange(const D3DXVECTOR3& maximum, const D3DXVECTOR3& minimum)
{
    m_vStrength = maximum;
    m_vMinimum = minimum;
    m_bRange = true;
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(maximum[axis]) > StrengthThreshold || std::fabs(minimum[axis]) > StrengthThreshold)
            m_bAxisOn[axis] = true;
}

void CNoiseCoord::GetRange(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const
{
    *minimum = m_vMinimum;
    *maximum = m_vStrength;
}

D3DXVECTOR3 CNoiseCoord::GetFrequency()
{
    return D3DXVECTOR3(float(m_Clocks[0].GetSpeed()), float(m_Clocks[1].GetSpeed()), float(m_Clocks[2].GetSpeed()));
}

void CNoiseCoord::FadeTo(float target, float seconds)
{
    // A zero, negative or tiny duration ends at once, which also keeps the division below away
    // from zero.
    if (seconds < AngleThreshold) {
        m_bFading = false;
        m_fFactor = target;
        return;
    }
    m_bFading = true;
    m_fFadeStart = m_fFactor;
    m_fFadeEnd = target;
    m_FadeClock.SetTime(0);
    // The clock reads 0 to 1 over the fade: for 4 seconds its speed is 0.25, so after 2 seconds it
    // reads 0.5.
    m_FadeClock.SetSpeed(1.0f / seconds);
}

float CNoiseCoord::CurrentFactor()
{
    if (!m_bFading)
        return m_fFactor;
    const double s = m_FadeClock.GetTime();
    if (s < 1) {
        m_fFactor = float(s * (double(m_fFadeEnd) - double(m_fFadeStart)) + double(m_fFadeStart));
    } else {
        m_bFading = false;
        m_fFactor = m_fFadeEnd;
    }
    return m_fFactor;
}

D3DXVECTOR3 CNoiseCoord::GetCoord()
{
    // The x component alone tells whether the phase was taken, as all three are set together. A
    // later SetSeed changes nothing unless the phase is reset to the marker.
    if (m_vPhase.x == PhaseNotTaken)
        m_vPhase = m_vSeed;
    const float tx = float(m_Clocks[0].GetTime());
    const float ty = float(m_Clocks[1].GetTime());
    const float tz = float(m_Clocks[2].GetTime());
    // With the default scale of 0 the position drops out, and objects with equal seeds and clock
    // readings get the same noise.
    const float sx = m_vPosition.x * m_vScale.x;
    const float sy = m_vPosition.y * m_vScale.y;
    const float sz = m_vPosition.z * m_vScale.z;
    // The time runs along a different argument on each axis, so the three
    // values do not move together.
    D3DXVECTOR3 noise(0, 0, 0);
    if (m_bAxisOn[0])
        noise.x = PerlinNoise(sy, sz, tx + m_vPhase.x);
    if (m_bAxisOn[1])
        noise.y = PerlinNoise(sx, ty + m_vPhase.y, sz);
    if (m_bAxisOn[2])
        noise.z = PerlinNoise(tz + m_vPhase.z, sx, sy);
    D3DXVECTOR3 result(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
        // A range takes the noise as 0..1.
        const float n = m_bRange ? (noise[axis] + 1) * 0.5f : noise[axis];
        // For a range of 2 to 6, noise 0.5 becomes 0.75 and the result is 4 * 0.75 + 2 = 5.
        result[axis] = m_bRange && m_bAxisOn[axis] ? (m_vStrength[axis] - m_vMinimum[axis]) * n + m_vMinimum[axis]
                                                   : n * m_vStrength[axis];
    }
    // The factor scales range values too: a fade to 0 ends at 0, not at the minimum.
    return result * CurrentFactor();
}

void CNoiseRotation::Apply(Object* object)
{
    // The translation row is the position for the spatial term, so it is read before GetCoord.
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
    // Vectors are rows here, so the leftmost matrix acts first: the turns about y, x and z happen
    // in the object's own space, before the world matrix places it.
    StoreWorld(object, ry * rx * rz * object->m_mWorld);
}

void CNoiseTranslation::Apply(Object* object)
{
    const D3DXVECTOR3 r = GetCoord();
    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, r.x, r.y, r.z);
    // Multiplied on the right, the offset comes after the object's own rotation and scale, so
    // neither turns nor stretches it.
    StoreWorld(object, object->m_mWorld * offset);
}
