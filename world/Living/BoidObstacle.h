// Something the bats steer around. The valley places none, but the flock's
// steering keeps the step for them.
#pragma once

#include <d3dx9math.h>

class BoidObstacle {
public:
    virtual ~BoidObstacle() = default;
    // The direction to steer in from point while heading along heading.
    virtual D3DXVECTOR3 GetCorrection(const D3DXVECTOR3& point, const D3DXVECTOR3& heading) = 0;
    virtual float GetDistance(const D3DXVECTOR3& point) = 0;
    virtual void DebugDraw() = 0;
    virtual D3DXVECTOR3 GetCentre() = 0;
};
