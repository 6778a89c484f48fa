// The sky's celestial frame: +Z points to the north celestial pole, hour angle 0
// lies along -Y and hour angle 90 degrees along +X.
#pragma once

#include <d3dx9math.h>

// Subtracts the Earth rotation angle (the mean sidereal time at Greenwich, in
// degrees) for days since J2000.0 from the right ascension; the result is not
// reduced to 0..360.
void ApplyEarthRotation(double ra, double dec, double days, float* hourAngle, float* declination);

// The unit vector of declination and hour angle, in degrees:
// (cos dec sin h, -cos dec cos h, sin dec).
D3DXVECTOR3 CelestialDirection(float dec, float hourAngle);
