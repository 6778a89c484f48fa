#include "Boid.h"

#include "BoidArea.h"
#include "LivingRandom.h"

#include "Scene/GeomObject.h"
#include "Utils/PerlinNoise.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float DegreesToRadians = 0.017453292f;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}
} // namespace

Boid::Boid(BoidArea& area, GeomObject* geometry, Object* object)
    : m_pGeomObject(geometry)
    , m_pObject(object)
    , m_Area(area)
{
    m_vPosition.x = RandomSigned();
    m_vPosition.y = RandomSigned();
    m_vPosition.z = RandomSigned();
    D3DXVECTOR3 heading;
    heading.x = RandomSigned();
    heading.y = RandomSigned();
    heading.z = RandomSigned();
    m_vHeading = Normalized(heading);
    m_NoiseClock.SetTime(RandomRange(0, 1000));
}

void Boid::Steer(const D3DXVECTOR3& direction, float weight)
{
    m_vHeading = Normalized(m_vHeading + direction * weight);
}

void Boid::Update(float delta)
{
    m_fWaitTime -= delta;
    if (m_fWaitTime < 0) {
        m_fWaitTime = 0;
        Steer(Normalized(m_Area.m_vCenterOfMass - m_vPosition), m_fCenterOfMassFactor * delta);
        Separate(delta);
        if (!m_Area.IsInside(m_vPosition))
            Steer(Normalized(m_Area.m_vAreaPosition - m_vPosition), m_fAreaDimensionsFactor * delta);
        Align(delta);
        AvoidObstacles(delta);
        m_vHeading.z *= m_fZAxizMovementFactor;
        m_vHeading = Normalized(m_vHeading);
        m_vPosition += m_vHeading * m_fSpeed * delta;
    }
    UpdateTransform();
}

void Boid::Separate(float delta)
{
    D3DXVECTOR3 away(0, 0, 0);
    for (const auto& other : m_Area.m_Boids) {
        if (!other || other.get() == this)
            continue;
        const D3DXVECTOR3 offset = other->m_vPosition - m_vPosition;
        const float distance = D3DXVec3Length(&offset);
        // A bird at the very same point gives no direction to part from.
        if (distance > 0 && distance <= m_fCollisionCheckRadius)
            away += Normalized(offset) * (1.0f / distance);
    }
    if (D3DXVec3Length(&away) != 0)
        Steer(-Normalized(away), m_fCollisionFactor * delta);
}

void Boid::Align(float delta)
{
    D3DXVECTOR3 sum(0, 0, 0);
    for (const auto& other : m_Area.m_Boids) {
        if (!other || other.get() == this)
            continue;
        const D3DXVECTOR3 offset = other->m_vPosition - m_vPosition;
        if (D3DXVec3Length(&offset) <= m_fFlockDirectionCheckRadius)
            sum += other->m_vHeading;
    }
    if (D3DXVec3Length(&sum) != 0)
        Steer(Normalized(sum), m_fFlockDirectionFactor * delta);
}

void Boid::AvoidObstacles(float delta)
{
    for (BoidObstacle* obstacle : m_Area.m_Obstacles) {
        if (obstacle->GetDistance(m_vPosition) <= m_fObstacleCheckDistance)
            Steer(Normalized(obstacle->GetCorrection(m_vPosition, m_vHeading)), m_fObstacleCorrectionFactor * delta);
        if (obstacle->GetDistance(m_vPosition) <= m_fObstacleCheckDistance * 0.33333334f)
            Steer(Normalized(m_vPosition - obstacle->GetCentre()), m_fObstacleCorrectionFactor * delta);
    }
}

void Boid::UpdateTransform()
{
    // Bank into the turn made since the last transform (none the first time).
    float turn = 0;
    if (m_bHasPrevHeading) {
        D3DXVECTOR3 cross;
        D3DXVec3Cross(&cross, &m_vHeading, &m_vPrevHeading);
        const float sign = cross.z < 0 ? -1.0f : 1.0f;
        turn = std::atan2(D3DXVec3Length(&cross) * sign, D3DXVec3Dot(&m_vHeading, &m_vPrevHeading));
    }
    m_vPrevHeading = m_vHeading;
    m_bHasPrevHeading = true;
    const float limit = m_fRollMaxAngle * DegreesToRadians;
    const float target = std::clamp(turn * m_fRollStrength, -std::fabs(limit), std::fabs(limit));
    m_fRoll = target * 0.03f + m_fRoll * 0.97f;

    D3DXVECTOR3 point = m_vPosition;
    if (m_bNoise) {
        const float tau = float(m_NoiseClock.GetTime());
        for (int i = 0; i < 3; ++i) {
            const float t = tau * m_vNoiseFrequency[i];
            point[i] += PerlinNoise(t, t, t) * m_vNoiseAmplitude[i];
        }
    }

    // Model x to the side, y along the heading, z up.
    const D3DXVECTOR3& h = m_vHeading;
    const D3DXVECTOR3 side = Normalized(D3DXVECTOR3(h.y, -h.x, 0));
    const D3DXVECTOR3 up = Normalized(D3DXVECTOR3(-h.x * h.z, -h.y * h.z, h.x * h.x + h.y * h.y));
    D3DXMATRIX basis(side.x, h.x, up.x, 0, side.y, h.y, up.y, 0, side.z, h.z, up.z, 0, 0, 0, 0, 1);
    D3DXMATRIX orientation;
    // A vertical heading has no side: keep the model upright rather than fail.
    if (!D3DXMatrixInverse(&orientation, nullptr, &basis))
        D3DXMatrixIdentity(&orientation);
    D3DXMATRIX roll, scale, translation;
    D3DXMatrixIdentity(&roll);
    if (std::fabs(m_fRoll) > 0 && m_fRollStrength > 0)
        D3DXMatrixRotationY(&roll, m_fRoll);
    D3DXMatrixScaling(&scale, m_fScale, m_fScale, m_fScale);
    D3DXMatrixTranslation(&translation, point.x, point.y, point.z);
    if (m_pObject)
        m_pObject->SetLocalMatrix(roll * orientation * scale * translation);
}
