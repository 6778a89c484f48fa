// Whether a world box can show in a view: some of it lies inside the frustum
// planes (in the form of FrustumPlanes: inside where a*x + b*y + c*z + d > 0).
// Conservative: a box is left out only when all eight corners are behind one
// plane, so a box out of view may still count as in view, never the other way
// round. An empty box (min above max) is never in view.
#pragma once

#include <d3dx9math.h>

bool BoxInView(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, const D3DXPLANE (&planes)[6]);
