// The triangle and box overlap test: quick rejections and acceptances, the
// exact edge and interior tests, and the box mappings.
#include "TriangleBoxOverlap.h"

#include <gtest/gtest.h>

namespace {

using V = D3DXVECTOR3;

TEST(TriangleBoxOverlapTest, UnitCubeCases)
{
    const struct {
        const char* what;
        V p1, p2, p3;
        int expected;
    } cases[] = {
        {"vertex inside", {0, 0, 0}, {5, 5, 5}, {5, 6, 5}, 0},
        {"vertex exactly on a face", {0.5f, 0, 0}, {3, 0, 0}, {3, 1, 0}, 0},
        {"all beyond one face", {0.6f, -3, -3}, {0.7f, 3, 0}, {2, 0, 3}, 1},
        {"all beyond an edge bevel", {0.3f, 0.8f, 0}, {0.8f, 0.3f, 0}, {0.8f, 0.8f, 0}, 1},
        {"all beyond a corner bevel", {1.0f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.3f, 1.0f}, 1},
        {"edge through the cube", {-2, 0, 0}, {2, 0, 0}, {2, 5, 0}, 0},
        {"edge passing beside the cube", {-2, 0.6f, 0}, {2, 0.6f, 0}, {2, 5, 0}, 1},
        {"large triangle through the centre", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, 0},
        {"large triangle through the centre, tilted", {-10, -10, -1}, {10, -10, -1}, {0, 10, 1}, 0},
        {"large triangle above the cube", {-10, -10, 0.7f}, {10, -10, 0.7f}, {0, 10, 0.7f}, 1},
        {"plane through a corner region, triangle elsewhere", {3, 3, -3}, {4, 3, -3}, {3, 4, 3}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, TriangleCubeIntersection(c.p1, c.p2, c.p3)) << c.what;
}

TEST(TriangleBoxOverlapTest, BoxesAreMappedOntoTheUnitCube)
{
    const V minimum(10, 20, 30), maximum(12, 24, 38);
    // A vertex inside, a triangle cutting through, and one beside the box.
    EXPECT_TRUE(TriangleBoxOverlap(minimum, maximum, V(11, 22, 34), V(0, 0, 0), V(0, 1, 0)));
    EXPECT_TRUE(TriangleBoxOverlap(minimum, maximum, V(0, 22, 34), V(20, 22, 34), V(20, 22, 100)));
    EXPECT_FALSE(TriangleBoxOverlap(minimum, maximum, V(13, 22, 34), V(20, 22, 34), V(20, 22, 100)));
    // A triangle on the box's face touches it.
    EXPECT_TRUE(TriangleBoxOverlap(minimum, maximum, V(12, 0, 0), V(12, 100, 0), V(12, 0, 100)));
    // Corners in either order describe the same box.
    EXPECT_TRUE(TriangleBoxOverlapCorners(maximum, minimum, V(0, 22, 34), V(20, 22, 34), V(20, 22, 100)));
    EXPECT_TRUE(TriangleBoxOverlapCorners(minimum, maximum, V(0, 22, 34), V(20, 22, 34), V(20, 22, 100)));
    EXPECT_FALSE(TriangleBoxOverlapCorners(maximum, minimum, V(13, 22, 34), V(20, 22, 34), V(20, 22, 100)));
}

} // namespace
