/*
 * Checks the box against one plane at a time and gives up at the first plane that has no corner in
 * front.
 */
#include "Scene/InView.h"

bool BoxInView(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, const D3DXPLANE (&planes)[6])
{
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z)
        return false;
    for (const D3DXPLANE& plane : planes) {
        bool anyInside = false;
        for (int i = 0; i < 8 && !anyInside; ++i) {
            // The bits of i pick the corner: 5 gives hi.x, lo.y, hi.z.
            const D3DXVECTOR3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
            anyInside = D3DXPlaneDotCoord(&plane, &corner) > 0.0f;
        }
        if (!anyInside)
            return false;
    }
    return true;
}
