// Where the space spheres (the Milky Way) stand among the stars: a sphere's local
// direction, turned by its tuned yaw, pitch and roll, is a direction of the sky's
// celestial frame. A generator paints at each point of a sphere what the sky shows at
// the point's right ascension and declination, so that the band lies where the stars
// of the Milky Way are.
#pragma once

#include <d3dx9math.h>

namespace SpaceSphere {
// The right ascension (0 to 360) and declination of the J2000 equator, in degrees,
// that the sphere's local direction shows under its rotation.
void Equatorial(const D3DXVECTOR3& local, const D3DXMATRIX& rotation, double* ra, double* dec);
} // namespace SpaceSphere
