// Small geometry helpers: a noise offset of a point, turning between two
// directions by their angles, and a sphere against a box.
#pragma once

#include <d3dx9math.h>

struct NoiseDisplaceParams {
    float timeScale;
    float spatialScale;
    D3DXVECTOR3 strength;
};

D3DXVECTOR3 NoiseDisplacePoint(const D3DXVECTOR3& point, float time, const NoiseDisplaceParams& params);
// The unit direction t of the way from a to b, turning yaw (about z) and
// pitch the short way round.
D3DXVECTOR3 InterpolateDirection(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t);
bool SphereIntersectsBox(const D3DXVECTOR3& boxMax, const D3DXVECTOR3& boxMin, float radius, const D3DXVECTOR3& centre);
