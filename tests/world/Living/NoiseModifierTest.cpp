// The noise-driven objects: the noise stays within its strengths, an axis
// never switched on stays still, the phase is taken once, the boats share
// their frequency and strength keys but not their seeds, the fans end with
// their per-axis values, and a modifier's owner cleans up after itself.
#include "LivingFixture.h"
#include "NoiseObjects.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The largest magnitude the improved noise reaches, with a little room.
constexpr float NoiseBound = 1.05f;

// The 400 steps of 0.1 s cover about 40 s of scene time, which at the frequency of 0.4 is still
// some 16 units along the slowest axis, enough for the noise to show its spread.
TEST(NoiseCoordTest, ValuesStayWithinTheirStrengthsAndMove)
{
    // The noise gets no reference to this clock, yet each Set moves it, so the time is shared.
    // Declared first, the clock also outlives the noise.
    ManualSceneClock clock;
    CNoiseCoord noise;
    noise.SetFrequencies(0.7f, 1.3f, 0.4f);
    noise.SetStrength(0.02f, 0.3f, 1.5f);
    noise.SetSeed(0.25f);
    // The extremes start swapped, low at 1 and high at -1, so that the first samples between them
    // replace both.
    D3DXVECTOR3 low(1, 1, 1), high(-1, -1, -1);
    for (int i = 0; i < 400; ++i) {
        clock.Set(i * 0.1);
        const D3DXVECTOR3 v = noise.GetCoord();
        EXPECT_LE(std::fabs(v.x), 0.02f * NoiseBound);
        EXPECT_LE(std::fabs(v.y), 0.3f * NoiseBound);
        EXPECT_LE(std::fabs(v.z), 1.5f * NoiseBound);
        for (int a = 0; a < 3; ++a) {
            // Dividing by the strength brings the three axes to the same scale of about -1 to 1,
            // so one spread limit serves all of them. It needs non-zero strengths.
            low[a] = std::min(low[a], v[a] / noise.m_vStrength[a]);
            high[a] = std::max(high[a], v[a] / noise.m_vStrength[a]);
        }
    }
    // Each axis wanders over a good part of its range.
    for (int a = 0; a < 3; ++a)
        EXPECT_GT(high[a] - low[a], 0.5f) << "axis " << a;
}

TEST(NoiseCoordTest, AxesNeverSwitchedOnYieldNothingAndAFrozenClockHolds)
{
    ManualSceneClock clock;
    CNoiseCoord noise;
    // The z frequency of 0 stops that axis's clock, which the frozen value further down relies on.
    noise.SetFrequencies(1, 1, 0);
    clock.Set(3.3);
    // No strength has been set yet, so the result is exactly zero although the time has moved on.
    EXPECT_EQ(noise.GetCoord(), D3DXVECTOR3(0, 0, 0));

    // A tiny strength leaves the axis off; an axis once on stays on at 0.
    noise.SetStrength(0.0000005f, 0, 0.5f);
    EXPECT_FALSE(noise.m_bAxisOn[0]);
    EXPECT_TRUE(noise.m_bAxisOn[2]);
    // Taken at 3.3 s and compared again at 9.9 s. Exact equality is right here, because a stopped
    // clock feeds the same input to the noise.
    const float frozen = noise.GetCoord().z;
    clock.Set(9.9);
    EXPECT_EQ(noise.GetCoord().z, frozen) << "the z clock has speed 0";
    noise.SetStrength(0, 0, 0);
    // The flag only records that the axis was once switched on; the value becomes 0 through the
    // strength, not through the flag.
    EXPECT_TRUE(noise.m_bAxisOn[2]);
    EXPECT_EQ(noise.GetCoord().z, 0.0f);
}

TEST(NoiseCoordTest, TheSeedIsTakenOnceAtTheFirstEvaluation)
{
    ManualSceneClock clock;
    CNoiseCoord a, b;
    for (CNoiseCoord* noise : {&a, &b}) {
        noise->SetFrequencies(1, 1, 1);
        noise->SetStrength(1, 1, 1);
        noise->SetSeed(0.4f);
    }
    clock.Set(1);
    // This first evaluation fixes the phase of both sources, so it has to come before the seed of
    // b changes.
    EXPECT_EQ(a.GetCoord(), b.GetCoord());
    // Were the seed read at each evaluation, b would leave a from here on and the next comparison
    // would fail.
    b.SetSeed(7);
    clock.Set(2);
    EXPECT_EQ(a.GetCoord(), b.GetCoord());
}

// Two sources alike but for what a test changes in one of them.
void SetUpAlike(CNoiseCoord& a, CNoiseCoord& b)
{
    // Seed and frequencies must match exactly, since the fade test divides nothing out and
    // compares the two sources value by value.
    for (CNoiseCoord* noise : {&a, &b}) {
        noise->SetFrequencies(0.9f, 1.1f, 0.5f);
        noise->SetStrength(1, 2, 3);
        noise->SetSeed(0.3f);
    }
}

TEST(NoiseCoordTest, ARangeKeepsEachAxisBetweenItsBounds)
{
    ManualSceneClock clock;
    CNoiseCoord noise;
    noise.SetFrequencies(0.7f, 1.3f, 0.4f);
    noise.SetSeed(0.25f);
    const D3DXVECTOR3 maximum(2, -1, 0), minimum(1, -3, 0);
    // SetRange takes the maximum first, while GetRange below hands back the minimum first;
    // swapping them would turn the range round.
    noise.SetRange(maximum, minimum);
    EXPECT_TRUE(noise.m_bAxisOn[0]);
    EXPECT_TRUE(noise.m_bAxisOn[1]);
    EXPECT_FALSE(noise.m_bAxisOn[2]) << "both bounds 0";
    D3DXVECTOR3 low, high;
    noise.GetRange(&low, &high);
    EXPECT_EQ(low, minimum);
    EXPECT_EQ(high, maximum);
    // With a range set, the strength getter returns the upper bounds.
    EXPECT_EQ(noise.GetStrength(), maximum);
    D3DXVECTOR3 least(9, 9, 9), most(-9, -9, -9);
    for (int i = 0; i < 400; ++i) {
        clock.Set(i * 0.1);
        const D3DXVECTOR3 v = noise.GetCoord();
        for (int a = 0; a < 3; ++a) {
            least[a] = std::min(least[a], v[a]);
            most[a] = std::max(most[a], v[a]);
        }
    }
    // Unsigned noise: the middle of the range is its rest, the bounds hold.
    EXPECT_GE(least.x, 1 - 0.05f);
    // The slack is 5% of the span, as in NoiseBound: 0.05 for x, which spans 1, and 0.1 for y,
    // which spans 2.
    EXPECT_LE(most.x, 2 + 0.05f);
    EXPECT_GE(least.y, -3 - 0.1f);
    EXPECT_LE(most.y, -1 + 0.1f);
    EXPECT_GT(most.x - least.x, 0.25f);
    // An axis that is off gives exactly 0, hence no tolerance for z.
    EXPECT_EQ(least.z, 0.0f);
    EXPECT_EQ(most.z, 0.0f);

    // Strength again: signed noise around 0.
    noise.SetStrength(D3DXVECTOR3(0.5f, 0.5f, 0.5f));
    clock.Set(50);
    EXPECT_LE(std::fabs(noise.GetCoord().x), 0.5f * NoiseBound);
    EXPECT_FALSE(noise.m_bRange);
}

TEST(NoiseCoordTest, TheGettersGiveWhatWasSet)
{
    CNoiseCoord noise;
    noise.SetFrequencies(0.25f, 2, -1);
    noise.SetScale(3, 4, 5);
    noise.SetStrength(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(noise.GetFrequency(), D3DXVECTOR3(0.25f, 2, -1));
    EXPECT_EQ(noise.GetScale(), D3DXVECTOR3(3, 4, 5));
    EXPECT_EQ(noise.GetStrength(), D3DXVECTOR3(0.1f, 0.2f, 0.3f));
}

TEST(NoiseCoordTest, AFadeScalesTheValuesOverItsDuration)
{
    ManualSceneClock clock;
    CNoiseCoord faded, plain;
    SetUpAlike(faded, plain);
    clock.Set(1);
    faded.FadeTo(0.5f, 0);
    // Each row holds the scene time, the factor expected on the plain value, and the text for a
    // failure.
    const struct {
        double at;
        float factor;
        const char* when;
    } steps[] = {
        {1.5, 0.5f, "at once without a duration"},
        {2.0, 0.5f, "the fade to 0 starts"},
        {3.0, 0.25f, "half way through 2 s"},
        {4.0, 0.0f, "its end"},
        {6.0, 0.0f, "it stays"},
    };
    for (const auto& step : steps) {
        clock.Set(step.at);
        // The fade begins before the evaluation at 2 s, from the factor 0.5. One of its two
        // seconds later it stands at 0.5 + (0 - 0.5) * 1/2 = 0.25, and at 4 s it is 0.
        if (step.at == 2.0)
            faded.FadeTo(0, 2);
        const D3DXVECTOR3 v = faded.GetCoord(), reference = plain.GetCoord();
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(v[a], reference[a] * step.factor, 1e-5f) << step.when << ", axis " << a;
    }
    EXPECT_FALSE(faded.m_bFading);
    // A new fade starts where the factor stands.
    faded.FadeTo(1, 1);
    // The fade began at 6 s from the factor 0 and lasts 1 s, so at 6.5 s the factor is 0.5.
    clock.Set(6.5);
    const D3DXVECTOR3 v = faded.GetCoord(), reference = plain.GetCoord();
    EXPECT_NEAR(v.z, reference.z * 0.5f, 1e-5f);
}

// Builds a small scene of boats and fans, loads the tuning text and then lets CNoiseObjects attach
// its modifiers. Objects must be added before Load, and the keys loaded before the setup calls
// that use them. Tests then set the clock and call Update to move the objects.
class NoiseObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Fixture.Add("Boat01", D3DXVECTOR3(10, 0, 0));
        m_Fixture.Add("Boat02", D3DXVECTOR3(20, 0, 0));
        // This name and the water clip's begin like a boat's, to check that setup does not take
        // them for boats.
        m_Fixture.Add("Boat01_oar", D3DXVECTOR3(11, 0, 0));
        m_Fixture.Add("Boat01_waterclip", D3DXVECTOR3(10, 0, 0));
        m_Fixture.Add("Sarai_fan01", D3DXVECTOR3(0, 5, 3));
        m_Fixture.Add("Sarai_fan02", D3DXVECTOR3(0, 8, 3));
        m_pScene = m_Fixture.Load();
        m_Tuning.LoadFromText("Boat.NoiseRotation.Strength.x 0.02\n"
                              "Boat.NoiseRotation.Strength.y 0.02\n"
                              "Boat.NoiseRotation.Strength.z 0.02\n"
                              "Boat.NoiseRotation.Frequency.x 0.3\n"
                              "Boat.NoiseRotation.Frequency.y 0.3\n"
                              "Boat.NoiseRotation.Frequency.z 0.3\n"
                              "Boat.NoiseTranslation.Strength.x 0.001\n"
                              "Boat.NoiseTranslation.Strength.y 0.001\n"
                              "Boat.NoiseTranslation.Strength.z 0.001\n"
                              "Boat.NoiseTranslation.Frequency.x 0.5\n"
                              "Boat.NoiseTranslation.Frequency.y 0.5\n"
                              "Boat.NoiseTranslation.Frequency.z 0.5\n"
                              "Boat.NoiseRotation.Seed.Boat01 1\n"
                              "Boat.NoiseRotation.Seed.Boat02 2\n"
                              "NoiseObjects.Sarai_fan.Frequency 0\n"
                              "NoiseObjects.Sarai_fan.Frequency.z 0.12\n"
                              "NoiseObjects.Sarai_fan.Scale.z 0.6\n"
                              "NoiseObjects.Sarai_fan.Strength 0.5\n"
                              "NoiseObjects.Sarai_fan.Strength.z 0.7\n");
        m_pObjects = std::make_unique<CNoiseObjects>(*m_pScene, m_Tuning);
        m_pObjects->SetupBoat();
        m_pObjects->SetupNoiseObjects();
    }

    // Members are destroyed in reverse order, so m_pObjects goes first, while the scene and the
    // tuning tree it was built on still exist.
    ManualSceneClock m_Clock;
    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    std::unique_ptr<CNoiseObjects> m_pObjects;
};

TEST_F(NoiseObjectsTest, BoatsRockAndDriftWithinTheirStrengths)
{
    ASSERT_EQ(m_pObjects->m_BoatRotations.size(), 2u) << "Boat01_oar is no boat";
    GeomObject* boat = m_pScene->FindGeomObject("Boat01");
    EXPECT_EQ(boat->m_Modifiers.size(), 2u);
    EXPECT_TRUE(m_pScene->FindGeomObject("Boat01_oar")->m_Modifiers.empty());
    bool moved = false;
    for (int i = 1; i <= 100; ++i) {
        m_Clock.Set(i * 0.37);
        // Update evaluates the modifiers at the time just set and writes the world matrix, so the
        // clock has to be set before it.
        m_pScene->Update();
        const D3DXMATRIX& world = boat->m_mWorld;
        // The hull turns by at most 0.02 rad about any axis: the x axis
        // stays within that angle of its rest direction.
        EXPECT_GT(world._11, std::cos(0.03f * NoiseBound * 2));
        // ... and its origin drifts by at most 0.001 (plus the turn of the origin: none).
        EXPECT_NEAR(world._41, 10, 0.001f * NoiseBound * 1.8f);
        EXPECT_NEAR(world._42, 0, 0.001f * NoiseBound * 1.8f);
        // Collected over all steps, since the noise may pass through zero at any single one.
        moved = moved || std::fabs(world._12) > 1e-4f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(NoiseObjectsTest, BoatsShareTheirKeysButNotTheirSeeds)
{
    SetTuning(m_Tuning, "Boat.NoiseRotation.Strength.x", 0.05f);
    for (CNoiseRotation* rotation : m_pObjects->m_BoatRotations)
        EXPECT_FLOAT_EQ(rotation->m_vStrength.x, 0.05f);
    // The single number under the boat's seed key fills all three axes.
    EXPECT_EQ(m_pObjects->m_BoatRotations[0]->m_vSeed, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(m_pObjects->m_BoatRotations[1]->m_vSeed, D3DXVECTOR3(2, 2, 2));
    // The text gives seeds for the rotations only, so this key comes from the setup.
    EXPECT_TRUE(m_Tuning.Exists("Boat.NoiseTranslation.Seed.Boat02"));
}

TEST_F(NoiseObjectsTest, FansEndWithTheirPerAxisValuesAndSwingApart)
{
    ASSERT_EQ(m_pObjects->m_NoiseObjects.size(), 2u);
    const CNoiseRotation& fan = *m_pObjects->m_NoiseObjects[0].second;
    // The common strength of 0.5 is overridden per axis: z takes its 0.7, and x and y, which have
    // no key in the text, end at 0.
    EXPECT_EQ(fan.m_vStrength, D3DXVECTOR3(0, 0, 0.7f));
    EXPECT_EQ(fan.m_vScale, D3DXVECTOR3(0, 0, 0.6f));
    // A non-zero common strength switched every axis on.
    EXPECT_TRUE(fan.m_bAxisOn[0] && fan.m_bAxisOn[1] && fan.m_bAxisOn[2]);
    // An axis's frequency is the speed of its clock.
    EXPECT_FLOAT_EQ(float(const_cast<CNoiseRotation&>(fan).m_Clocks[2].GetSpeed()), 0.12f);
    EXPECT_FLOAT_EQ(float(const_cast<CNoiseRotation&>(fan).m_Clocks[0].GetSpeed()), 0.0f);

    // Independent seeds: the two vanes point differently.
    m_Clock.Set(12);
    m_pScene->Update();
    const D3DXMATRIX& a = m_pScene->FindGeomObject("Sarai_fan01")->m_mWorld;
    const D3DXMATRIX& b = m_pScene->FindGeomObject("Sarai_fan02")->m_mWorld;
    EXPECT_GT(std::fabs(a._12 - b._12), 1e-4f);
    // With only z turning, _12 is the sine of the angle. The limit of 0.7 * 1.05 = 0.735 rad lies
    // below a quarter turn, so asin gives the angle back unambiguously.
    EXPECT_LE(std::fabs(std::asin(a._12)), 0.7f * NoiseBound);
}

TEST_F(NoiseObjectsTest, WaterClipCapsWriteDepthOnly)
{
    GeomObject* clip = m_pScene->FindGeomObject("Boat01_waterclip");
    EXPECT_TRUE(clip->m_AlphaBlend.bEnabled);
    // Source times zero plus destination times one leaves the colour in the target as it was.
    EXPECT_EQ(clip->m_SrcBlend.dwValue, DWORD(D3DBLEND_ZERO));
    EXPECT_EQ(clip->m_DestBlend.dwValue, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(clip->m_Meshes.at(0)->m_dwCullModeOverride, DWORD(D3DCULL_NONE));
}

TEST_F(NoiseObjectsTest, AMissingNameIsLoggedAndTheOwnerCleansUp)
{
    // Set before the call, so that the text searched below includes the message.
    CLogMark mark;
    m_pObjects->AddNoiseObject("Sarai_fan99", "Sarai_fan");
    EXPECT_NE(mark.Text().find("Error: Failed to add noise object. No object with name.\"Sarai_fan99\""),
              std::string::npos);
    EXPECT_EQ(m_pObjects->m_NoiseObjects.size(), 2u);

    // Destroying the owner must take its modifiers off the objects, because the scene lives on.
    m_pObjects.reset();
    EXPECT_TRUE(m_pScene->FindGeomObject("Boat01")->m_Modifiers.empty());
    // The tree outlives the modifiers: a change reaches nothing.
    SetTuning(m_Tuning, "Boat.NoiseRotation.Strength.y", 0.1f);
    // A listener left behind in the tuning tree would be called here for a modifier that is gone.
    // Nothing is asserted; the test passes by getting through these changes and the update.
    SetTuning(m_Tuning, "NoiseObjects.Sarai_fan.Strength.z", 0.1f);
    m_pScene->Update();
}

} // namespace
