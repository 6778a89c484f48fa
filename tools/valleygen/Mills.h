// The windmills and wind wheels: towers, caps, the rotors (each turning
// about its own x axis through its hub), the rotor shadows' projector
// cameras and the shadow catchers on the meadow under the mills.
#pragma once

#include "Lighting.h"
#include "ValleyPack.h"

namespace Valley {

void PlanMills(CLighting& lighting);
void AddMills(CValleyPack& pack, const CLighting& lighting);

// A camera placement at eye looking at target (cameras look along their local -z).
D3DXMATRIX CameraPlacement(const D3DXVECTOR3& eye, const D3DXVECTOR3& target);

} // namespace Valley
