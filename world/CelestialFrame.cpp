#include "CelestialFrame.h"

#include <cmath>

void ApplyEarthRotation(double ra, double dec, double days, float* hourAngle, float* declination)
{
    const double x = days * 1.0027379093508055 + 0.77905727325;
    double theta = 360.0 * (x - std::floor(x));
    if (theta < 0)
        theta += 360.0;
    *hourAngle = static_cast<float>(ra - theta);
    *declination = static_cast<float>(dec);
}

D3DXVECTOR3 CelestialDirection(float dec, float hourAngle)
{
    const float radians = 0.017453292f;
    const float d = dec * radians;
    const float h = hourAngle * radians;
    D3DXVECTOR3 direction(std::cos(d) * std::sin(h), -std::cos(d) * std::cos(h), std::sin(d));
    D3DXVec3Normalize(&direction, &direction);
    return direction;
}
