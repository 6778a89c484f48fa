// The generated water textures: the same bytes every time, a seamless ripple
// map, a rotor silhouette with a white border and a dark hub, and a night
// sky cube darker overhead than at the horizon.
#include "WaterMaps.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
using namespace WaterMaps;

int Grey(const Image& image, int x, int y) { return image.At(x, y)[1]; }

TEST(WaterMaps, AreDeterministic)
{
    EXPECT_EQ(EncodePng(RippleNormalMap(64)), EncodePng(RippleNormalMap(64)));
    EXPECT_EQ(EncodeCubeDds(EnvironmentCube(16)), EncodeCubeDds(EnvironmentCube(16)));
}

TEST(WaterMaps, RippleMapTilesWithoutASeam)
{
    const Image map = RippleNormalMap(128);
    int worstAcross = 0, worstInside = 0;
    for (int i = 0; i < 128; ++i)
        for (int c = 0; c < 3; ++c) {
            worstAcross = std::max(worstAcross, std::abs(map.At(127, i)[c] - map.At(0, i)[c]));
            worstAcross = std::max(worstAcross, std::abs(map.At(i, 127)[c] - map.At(i, 0)[c]));
            worstInside = std::max(worstInside, std::abs(map.At(64, i)[c] - map.At(63, i)[c]));
        }
    // Across the edge the step is no bigger than between two inner neighbours.
    EXPECT_LE(worstAcross, worstInside + 2);
    // Normals lean but point up: blue stays above the middle.
    for (int y = 0; y < 128; y += 7)
        for (int x = 0; x < 128; x += 7)
            EXPECT_GT(map.At(x, y)[0], 190);
}

TEST(WaterMaps, RotorShadowIsWhiteAtTheBorderAndDarkAtTheHub)
{
    const Image shadow = RotorShadow(256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(Grey(shadow, i, 0), 255);
        EXPECT_EQ(Grey(shadow, i, 255), 255);
        EXPECT_EQ(Grey(shadow, 0, i), 255);
        EXPECT_EQ(Grey(shadow, 255, i), 255);
    }
    EXPECT_LT(Grey(shadow, 128, 128), 100);
    // Four blades: a quarter turn about the centre maps shadow onto shadow.
    int matches = 0, dark = 0;
    for (int y = 0; y < 256; y += 3)
        for (int x = 0; x < 256; x += 3) {
            const bool here = Grey(shadow, x, y) < 200;
            const bool turned = Grey(shadow, 255 - y, x) < 200;
            dark += here;
            matches += here && turned;
        }
    EXPECT_GT(dark, 300);
    EXPECT_GT(matches, dark * 9 / 10);
}

TEST(WaterMaps, SkyCubeIsDarkerOverheadThanAtTheHorizon)
{
    const std::vector<Image> cube = EnvironmentCube(32);
    ASSERT_EQ(cube.size(), 6u);
    // +Z (face 4) centre looks straight up; +X (face 0) centre at the horizon.
    const uint8_t* zenith = cube[4].At(16, 16);
    const uint8_t* horizon = cube[0].At(16, 16);
    EXPECT_LT(zenith[0] + zenith[1] + zenith[2], horizon[0] + horizon[1] + horizon[2]);
    float direction[3];
    CubeTexelDirection(4, 16, 16, 32, direction);
    EXPECT_GT(direction[2], 0.99f);
    const std::string dds = EncodeCubeDds(cube);
    EXPECT_EQ(dds.size(), 128u + 6 * 32 * 32 * 4);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
}
} // namespace
