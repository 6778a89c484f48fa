#include "SkyFrame.h"

#include "CelestialFrame.h"

#include <cmath>

D3DXMATRIX SkyFrame::ObserverFrame(float latitude, float longitude)
{
    const D3DXVECTOR3 pole(0, 0, 1);
    const D3DXVECTOR3 zenith = CelestialDirection(latitude, longitude);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &zenith, &pole);
    // The zenith's angle from the pole; atan2 keeps it exact near the poles, where
    // acos of a cosine close to 1 loses it.
    const float tiltAngle = std::atan2(D3DXVec3Length(&axis), zenith.z);
    if (D3DXVec3Length(&axis) < 1e-6f) {
        // zenith x pole is cos(latitude) times this for every latitude.
        const float h = longitude * 0.017453292f;
        axis = D3DXVECTOR3(-std::cos(h), -std::sin(h), 0);
    }
    D3DXVec3Normalize(&axis, &axis);
    D3DXMATRIX tilt;
    D3DXMatrixRotationAxis(&tilt, &axis, -tiltAngle);

    const D3DXVECTOR3 minusX(-1, 0, 0);
    D3DXVECTOR3 west;
    D3DXVec3TransformNormal(&west, &minusX, &tilt);
    D3DXVec3Normalize(&west, &west);
    D3DXVECTOR3 north;
    D3DXVec3Cross(&north, &axis, &zenith);
    D3DXVec3Normalize(&north, &north);
    // Both lie on the horizon, so the turn from one to the other is about the zenith;
    // the signed angle keeps it defined when they point opposite ways.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &west, &north);
    const float angle = std::atan2(D3DXVec3Dot(&cross, &zenith), D3DXVec3Dot(&west, &north));
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &zenith, angle);
    return tilt * turn;
}

D3DXMATRIX SkyFrame::SkyRotation(double julianDay, float latitude, float longitude)
{
    const double x = 1.0027379038908448 * (julianDay - 2451545.0);
    const float theta = static_cast<float>(-6.2831854820251465 * (x - std::floor(x)));
    D3DXMATRIX sidereal;
    D3DXMatrixRotationZ(&sidereal, theta);
    const D3DXMATRIX frame = ObserverFrame(latitude, longitude);
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &frame);
    return sidereal * inverse;
}
