#include "SpaceSphere.h"

#include "CelestialFrame.h"

#include <cmath>

void SpaceSphere::Equatorial(const D3DXVECTOR3& local, const D3DXMATRIX& rotation, double* ra, double* dec)
{
    D3DXVECTOR3 celestial;
    D3DXVec3TransformNormal(&celestial, &local, &rotation);
    D3DXVec3Normalize(&celestial, &celestial);
    // The star field stands at J2000's Earth rotation angle: undo it as the catalogue applied it.
    float zeroHourAngle;
    float unused;
    ApplyEarthRotation(0, 0, 0, &zeroHourAngle, &unused);
    const double degrees = 180 / 3.14159265358979323846;
    const double hourAngle = std::atan2(celestial.x, -celestial.y) * degrees;
    *ra = std::fmod(hourAngle - zeroHourAngle + 720, 360);
    *dec = std::asin(std::fmax(-1.0, std::fmin(1.0, double(celestial.z)))) * degrees;
}
