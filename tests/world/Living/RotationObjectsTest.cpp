// The rotors: each turns about its own x axis at its base speed, wandering
// by noise within its largest deviation; a rotor without keys stands still.
#include "LivingFixture.h"
#include "RotationObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Builds a small scene with three rotors and one object that is no rotor, sets their speeds from
// tuning text, and checks both the computed speeds and the matrices that result. SetUp runs scene,
// tuning text and rotor set-up in that order, and each test then drives SpeedAt or
// UpdateRotationObjects by hand with its own times. Speeds are tuned in degrees a second but held
// in radians, so expected values are multiplied by Degrees.
constexpr float Degrees = 0.017453294f;

class RotationObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Fixture.Add("Rotor01", D3DXVECTOR3(0, 0, 10));
        m_Fixture.Add("Rotor02", D3DXVECTOR3(30, 0, 12));
        m_Fixture.Add("Rotor07", D3DXVECTOR3(60, 0, 12));
        m_Fixture.Add("Mill_01", D3DXVECTOR3(0, 0, 0));
        m_pScene = m_Fixture.Load();
        m_Tuning.LoadFromText("RotationObjects.Rotor01_speed -2.5\n"
                              "RotationObjects.Rotor02_speed 10\n"
                              "RotationObjects.Rotor02_speedChangeFreq 10\n"
                              "RotationObjects.Rotor02_speedMaxDelta 11\n");
        m_pRotors = std::make_unique<CRotationObjects>(*m_pScene, m_Tuning);
        m_pRotors->SetupRotationObjects();
    }

    // Members are destroyed in reverse order, so m_pRotors goes before the tuning and the scene it
    // was built on.
    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    std::unique_ptr<CRotationObjects> m_pRotors;
};

TEST_F(RotationObjectsTest, SpeedsWanderWithinTheirLimits)
{
    ASSERT_EQ(m_pRotors->m_Rotors.size(), 3u);
    const RotationObject& steady = m_pRotors->m_Rotors[0];
    const RotationObject& wandering = m_pRotors->m_Rotors[1];
    EXPECT_FLOAT_EQ(steady.fSpeed, -2.5f * Degrees);
    float low = 1e9f, high = -1e9f;
    // 2000 samples, 0.05 s apart, cover 100 seconds.
    for (int i = 0; i < 2000; ++i) {
        const float t = float(i) * 0.05f;
        EXPECT_FLOAT_EQ(CRotationObjects::SpeedAt(steady, t), -2.5f * Degrees);
        const float speed = CRotationObjects::SpeedAt(wandering, t) / Degrees;
        low = std::min(low, speed);
        high = std::max(high, speed);
    }
    // 10 +- 11 degrees a second: about -1 to 21, and it really wanders.
    EXPECT_GE(low, 10 - 11 * 1.05f);
    EXPECT_LE(high, 10 + 11 * 1.05f);
    // More than half of the full 22 degree span must be seen.
    EXPECT_GT(high - low, 11.0f);
}

TEST_F(RotationObjectsTest, RotorsTurnAboutTheirOwnAxleAndOneWithoutKeysStandsStill)
{
    // A copy, since the updates change the object's own matrix.
    const D3DXMATRIX before = m_pScene->FindGeomObject("Rotor01")->m_mLocal;
    // Ten frames of 0.1 s: -2.5 degrees a second turns by -2.5 degrees.
    for (int i = 0; i < 10; ++i)
        m_pRotors->UpdateRotationObjects(float(i) * 0.1f, 0.1f);
    const D3DXMATRIX& after = m_pScene->FindGeomObject("Rotor01")->m_mLocal;
    EXPECT_FLOAT_EQ(after._41, before._41);
    EXPECT_FLOAT_EQ(after._43, before._43);
    EXPECT_NEAR(after._11, 1, 1e-6f) << "the axle (x) keeps its direction";
    // A turn about x puts its cosine in _22 and its sine in _23, so atan2 gives back the signed
    // angle.
    EXPECT_NEAR(std::atan2(after._23, after._22), -2.5f * Degrees, 1e-4f);
    // The text has no key for Rotor07, so set-up itself must have created it.
    EXPECT_TRUE(m_Tuning.Exists("RotationObjects.Rotor07_speedMaxDelta"));
    ExpectMatrixNear(m_pScene->FindGeomObject("Rotor07")->m_mLocal, Translation(60, 0, 12));

    // Set in the panel, it starts turning.
    SetTuning(m_Tuning, "RotationObjects.Rotor07_speed", 90);
    // 90 degrees a second for one second is a quarter turn, whose sine is 1.
    m_pRotors->UpdateRotationObjects(0, 1);
    EXPECT_NEAR(m_pScene->FindGeomObject("Rotor07")->m_mLocal._23, 1, 1e-5f);
}

} // namespace
