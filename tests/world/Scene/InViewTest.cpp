// The frustum test that leaves the lake's pictures out while it is out of view.
#include "Scene/Camera.h"
#include "Scene/InView.h"

#include <gtest/gtest.h>

namespace {

TEST(InView, BoxesAreOutOnlyWhenWhollyBehindOnePlane)
{
    // An eye at the origin looking along +y (z up), 90 degrees wide, 1 to 100.
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 1, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1, 1, 100);
    D3DXPLANE planes[6];
    ClipPlanesFromMatrix(view * projection, planes);
    const struct {
        const char* what;
        D3DXVECTOR3 lo, hi;
        bool inView;
    } cases[] = {
        {"ahead", {-1, 10, -1}, {1, 12, 1}, true},
        {"behind the eye", {-1, -12, -1}, {1, -10, 1}, false},
        {"beyond the far plane", {-1, 150, -1}, {1, 160, 1}, false},
        {"off to the left", {-40, 10, -1}, {-30, 12, 1}, false},
        {"crossing the left edge", {-40, 10, -1}, {0, 12, 1}, true},
        // A flat lake under and around the eye: no corner in view, yet its middle is.
        {"wider than the view", {-500, -500, -2}, {500, 500, -2}, true},
        {"empty", {1, 1, 1}, {-1, -1, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoxInView(c.lo, c.hi, planes), c.inView) << c.what;
}

} // namespace
