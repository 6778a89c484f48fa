// Where the celestial sphere stands above a place on Earth at a moment: the sky
// matrix that turns the star sphere about the celestial pole by the sidereal time
// and carries it into the scene's frame, where the zenith is +Z and north is -X.
#pragma once

#include <d3dx9math.h>

namespace SkyFrame {
// The rotation that carries +Z onto the observer's zenith in the celestial frame and
// -X onto north on the observer's horizon. Latitude and longitude in degrees, east
// positive. At the poles, where north is every way, north is taken along the
// longitude's meridian, as the limit from just off the pole.
D3DXMATRIX ObserverFrame(float latitude, float longitude);

// The sky matrix for a Julian day (universal time), without the move to the camera:
// the sidereal turn about the celestial pole, then the inverse observer frame.
D3DXMATRIX SkyRotation(double julianDay, float latitude, float longitude);
} // namespace SkyFrame
