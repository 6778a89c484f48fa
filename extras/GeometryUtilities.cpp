#include "GeometryUtilities.h"

#include "Utils/PerlinNoise.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927410125732f;
constexpr float kTwoPi = 6.2831855f;

void Angles(D3DXVECTOR3 direction, float* yaw, float* pitch)
{
    D3DXVec3Normalize(&direction, &direction);
    *yaw = std::asin(direction.y / std::sqrt(direction.x * direction.x + direction.y * direction.y));
    if (std::isnan(*yaw))
        *yaw = 0;
    else if (direction.x < 0)
        *yaw = kPi - *yaw;
    *pitch = -std::asin(direction.z);
    if (std::isnan(*pitch))
        *pitch = 0;
}

float ShortTurn(float from, float to, float t)
{
    float delta = to - from;
    if (std::fabs(delta) > kPi)
        delta = (delta < 0 ? 1.0f : -1.0f) * (kTwoPi - std::fabs(delta));
    return from + delta * t;
}

} // namespace

D3DXVECTOR3 NoiseDisplacePoint(const D3DXVECTOR3& p, float time, const NoiseDisplaceParams& params)
{
    const float t = time * params.timeScale, s = params.spatialScale;
    return D3DXVECTOR3(p.x + PerlinNoise(s * p.y, s * p.z, t) * params.strength.x,
                       p.y + PerlinNoise(s * p.x, s * p.z, t) * params.strength.y,
                       p.z + PerlinNoise(s * p.x, s * p.y, t) * params.strength.z);
}

D3DXVECTOR3 InterpolateDirection(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t)
{
    float yawA, pitchA, yawB, pitchB;
    Angles(a, &yawA, &pitchA);
    Angles(b, &yawB, &pitchB);
    const float pitch = ShortTurn(pitchA, pitchB, t), yaw = ShortTurn(yawA, yawB, t);
    D3DXMATRIX aroundY, aroundZ, turn;
    D3DXMatrixRotationY(&aroundY, pitch);
    D3DXMatrixRotationZ(&aroundZ, yaw);
    D3DXMatrixMultiply(&turn, &aroundY, &aroundZ);
    const D3DXVECTOR3 unitX(1, 0, 0);
    D3DXVECTOR3 result;
    D3DXVec3TransformNormal(&result, &unitX, &turn);
    return result;
}

bool SphereIntersectsBox(const D3DXVECTOR3& boxMax, const D3DXVECTOR3& boxMin, float radius, const D3DXVECTOR3& centre)
{
    float squared = 0;
    const float c[3] = {centre.x, centre.y, centre.z}, lo[3] = {boxMin.x, boxMin.y, boxMin.z},
                hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (c[axis] < lo[axis])
            squared += (c[axis] - lo[axis]) * (c[axis] - lo[axis]);
        else if (c[axis] > hi[axis])
            squared += (c[axis] - hi[axis]) * (c[axis] - hi[axis]);
    }
    return squared <= radius * radius;
}
