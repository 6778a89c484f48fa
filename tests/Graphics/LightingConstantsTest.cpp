// Per-light constants stay finite and omni passes find their lights.
#include "Graphics/LightConstants.h"
#include "Graphics/NormalizationCubeMap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

void ExpectFinite(const D3DXVECTOR4& v, const char* what)
{
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w))
        << what << ": " << v.x << ", " << v.y << ", " << v.z << ", " << v.w;
}

TEST(LightConstantsTest, ShaderLightParametersStayFinite)
{
    const D3DXVECTOR4 tuned = ShaderLightParameters(10, 2);
    EXPECT_FLOAT_EQ(-0.1f, tuned.x);
    EXPECT_FLOAT_EQ(-0.5f, tuned.y);
    EXPECT_FLOAT_EQ(6.0f, tuned.z);
    EXPECT_FLOAT_EQ(1.0f / 6.0f, tuned.w);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        float range, smoothness;
    } cases[] = {{10, 0}, {10, -1}, {10, 1e-30f}, {10, nan}, {10, inf},   {0, 0},
                 {0, 1},  {-5, 1},  {inf, 1},     {nan, 1},  {FLT_MAX, 0}};
    for (const auto& c : cases)
        ExpectFinite(ShaderLightParameters(c.range, c.smoothness), "shader light parameters");
    // Untuned smoothness behaves like a very sharp edge, not like no light.
    const D3DXVECTOR4 sharp = ShaderLightParameters(10, 0);
    EXPECT_FLOAT_EQ(-0.1f, sharp.x);
    EXPECT_LT(sharp.y, -100.0f);
    EXPECT_GT(sharp.z, 1000.0f);
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), ShaderLightParameters(0, 1));
}

TEST(LightConstantsTest, DirectionalLightRangeValuesStayFinite)
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Attenuation0 = 1;
    const D3DXVECTOR4 directional = LightRangeValues(light);
    ExpectFinite(directional, "directional");
    EXPECT_EQ(D3DXVECTOR4(1, 0, 0, 0), directional);
    light.Attenuation1 = 0.5f;
    EXPECT_FLOAT_EQ(0.08f, LightRangeValues(light).w);
    light.Attenuation1 = 1e-40f; // denormal: the quotient would overflow
    ExpectFinite(LightRangeValues(light), "tiny attenuation");
}

TEST(LightConstantsTest, OmniPassesRunEachLightAfterTheAmbientPasses)
{
    const bool three[8] = {false, true, false, true, true, false, false, false};
    // One ambient pass, two technique passes, lights in slots 1, 3 and 4.
    const struct {
        int pass;
        bool ambient;
        int techniquePass, slot;
    } cases[] = {{0, true, 0, -1}, {1, false, 0, 1}, {2, false, 1, 1}, {3, false, 0, 3},
                 {4, false, 1, 3}, {5, false, 0, 4}, {6, false, 1, 4}, {7, false, 0, -1}};
    for (const auto& c : cases) {
        const OmniPassStep step = PlanOmniPass(c.pass, 1, 2, three);
        EXPECT_EQ(c.ambient, step.ambient) << c.pass;
        EXPECT_EQ(c.techniquePass, step.techniquePass) << c.pass;
        EXPECT_EQ(c.slot, step.lightSlot) << c.pass;
    }
    // With no light enabled every light pass finds none, so it is not drawn.
    const bool none[8] = {};
    EXPECT_EQ(-1, PlanOmniPass(1, 1, 2, none).lightSlot);
    EXPECT_EQ(-1, PlanOmniPass(0, 0, 0, three).lightSlot);
    EXPECT_EQ(-1, FindEnabledLightSlot(-1, three));
}

TEST(NormalizationCubeTest, FacesPackTheirDirections)
{
    std::vector<BYTE> face(kNormalizationCubeEdge * kNormalizationCubeEdge * 4);
    const int pitch = kNormalizationCubeEdge * 4;
    auto texel = [&](UINT i, UINT j) { return &face[j * pitch + i * 4]; };
    FillNormalizationCubeFace(0, face.data(), pitch); // +X
    EXPECT_EQ(255, texel(128, 128)[2]);
    EXPECT_EQ(128, texel(128, 128)[1]);
    EXPECT_EQ(128, texel(128, 128)[0]);
    EXPECT_EQ(0, texel(128, 128)[3]);
    FillNormalizationCubeFace(5, face.data(), pitch); // -Z
    EXPECT_EQ(0, texel(128, 128)[0]);
    // A corner points along the diagonal: every component 1/sqrt(3) in size.
    FillNormalizationCubeFace(4, face.data(), pitch); // +Z, corner s = t = -1
    EXPECT_NEAR(53, texel(0, 0)[2], 1);
    EXPECT_NEAR(202, texel(0, 0)[1], 1);
    EXPECT_NEAR(202, texel(0, 0)[0], 1);
}

} // namespace
