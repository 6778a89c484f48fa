// The bat flock: the frame's sub-steps, the clones the quality asks for, the
// birds' steering staying finite when two birds meet at one point, and the
// setters of the "Boids." keys.
#include "BatFlock.h"
#include "LivingFixture.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the cutting of a frame into sub-steps on its own, then a whole flock built from a bat
// pack, a scene and tuning text. Build puts these together in the order the flock needs them, and
// the tests then look at the clones in the scene, the birds in m_pFlock and the effect of single
// keys. The flock is moved by calling Update directly with a chosen frame time, so no test waits
// for real time.
struct StepCase {
    const char* what;
    float delta, maxDelta;
    int maxUpdates;
    bool smoothed;
    std::vector<float> expected;
};

TEST(BatFlockTest, AFrameIsCutIntoBoundedSubSteps)
{
    const StepCase cases[] = {
        {"0.35 s: three steps of 0.1 and the rest", 0.35f, 0.1f, 5, true, {0.1f, 0.1f, 0.1f, 0.05f}},
        {"0.9 s: five equal steps and no rest", 0.9f, 0.1f, 5, true, {0.18f, 0.18f, 0.18f, 0.18f, 0.18f}},
        {"a frame of exactly the step: one step", 0.1f, 0.1f, 5, true, {0.1f}},
        {"without smoothing: the whole frame", 0.9f, 0.1f, 5, false, {0.9f}},
        {"no updates allowed: the flock waits", 0.35f, 0.1f, 0, true, {}},
        {"no step size: the whole frame", 0.35f, 0, 5, true, {0.35f}},
    };
    // While the frame fits into maxUpdates steps of maxDelta, full steps are followed by the rest:
    // 0.35 gives 3 x 0.1 + 0.05. A longer frame is shared out evenly, 0.9 / 5 = 0.18, so steps may
    // exceed maxDelta but no time is lost. Only the case with no updates allowed drops the frame.
    for (const StepCase& c : cases) {
        const std::vector<float> steps = BatFlock::SubSteps(c.delta, c.maxDelta, c.maxUpdates, c.smoothed);
        ASSERT_EQ(steps.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.expected[i], 1e-6f) << c.what << ", step " << i;
    }
}

class FlockTest : public ::testing::Test {
protected:
    // The bats lie in a pack of their own, which has to be in the storage before SetupBats, as do
    // the tuning values. Quality n reads the key "Boids.NumBoids_" with n + 1: quality 2 takes
    // NumBoids_3, which is 4 in the text below.
    void Build(int quality, const std::string& tuning)
    {
        ScenePack::Scene bats;
        AddBat(bats);
        m_Fixture.WritePack("Bat01.SSS", bats);
        m_Fixture.Add("Ground", D3DXVECTOR3(0, 0, 0));
        m_pScene = m_Fixture.Load();
        m_Tuning.LoadFromText(tuning);
        m_Flock.SetupBats(*m_pScene, m_Tuning, quality);
        ASSERT_NE(m_Flock.m_pFlock, nullptr);
    }

    static constexpr const char* Tuning = "Boids.NumBoids_3 4\n"
                                          "Boids.SetToAll.Speed 5\n"
                                          "Boids.SetToAll.CenterOfMassFactor 1\n"
                                          "Boids.SetToAll.CollisionFactor 2\n"
                                          "Boids.SetToAll.CollisionCheckRadius 3\n"
                                          "Boids.SetToAll.AreaDimensionsFactor 1\n"
                                          "Boids.SetToAll.FlockDirectionFactor 1\n"
                                          "Boids.SetToAll.FlockDirectionCheckRadius 5\n"
                                          "Boids.SetToAll.ZAxizMovementFactor 0.98\n"
                                          "Boids.SetToAll.Scale 1\n"
                                          "Boids.AreaDimension.x 40\n"
                                          "Boids.AreaDimension.y 30\n"
                                          "Boids.AreaDimension.z 10\n"
                                          "Boids.AreaPosition.z 8\n"
                                          "Boids.Noise.Scale.x 0.3\n"
                                          "Boids.Noise.Frequency.x 0.5\n"
                                          "Boids.Noise.Frequency.y 0.6\n"
                                          "Boids.Noise.Frequency.z 0.7\n";

    // Members are destroyed in reverse order, so the flock goes before the tuning and the scene it
    // was set up with, and the clock goes last.
    ManualSceneClock m_Clock;
    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    BatFlock m_Flock;
};

TEST_F(FlockTest, TheQualityChoosesHowManyClonesFly)
{
    Build(2, Tuning);
    const BoidArea& flock = *m_Flock.m_pFlock;
    ASSERT_EQ(flock.m_Boids.size(), 4u);
    for (int i = 1; i <= 4; ++i) {
        GeomObject* clone = m_pScene->FindGeomObject("Bird01_clone0" + std::to_string(i));
        ASSERT_NE(clone, nullptr) << i;
        EXPECT_TRUE(clone->IsVisible());
        EXPECT_TRUE(clone->m_MeshAnimation.bPlaying);
        // The bat's last mesh frame is at 600 ms, which makes one wing beat 0.6 s long.
        EXPECT_NEAR(clone->m_MeshAnimation.fDuration, 0.6f, 1e-4f);
        const double speed = clone->m_MeshAnimation.Clock.GetSpeed();
        EXPECT_GE(speed, 4.0);
        EXPECT_LE(speed, 5.0);
        EXPECT_TRUE(flock.IsInside(flock.m_Boids[size_t(i - 1)]->m_vPosition));
    }
    EXPECT_FALSE(m_pScene->FindGeomObject("Bird01")->IsVisible()) << "only the clones are drawn";
    // Defaults the parameter file did not give.
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Boids.NumBoids_5"), 15);
    EXPECT_EQ(flock.m_nMaxUpdates, 5);
    EXPECT_GE(flock.m_fMaxUpdateDelta, 0.1f);
}

TEST_F(FlockTest, BirdsStayFiniteAndNearTheirAreaEvenWhenTheyMeet)
{
    Build(2, Tuning);
    BoidArea& flock = *m_Flock.m_pFlock;
    // Two birds at the very same point with the same heading.
    flock.m_Boids[1]->m_vPosition = flock.m_Boids[0]->m_vPosition;
    // The vector between the two birds is now zero. A steering term that divided by its length
    // would give a NaN, which would stay in the position through all later frames and fail the
    // checks below.
    flock.m_Boids[1]->m_vHeading = flock.m_Boids[0]->m_vHeading;
    for (int frame = 0; frame < 300; ++frame)
        flock.Update(0.1f);
    // The 300 updates cover 30 s. The area is 40 wide, so x may reach its half, 20, plus six
    // seconds of flight at speed 5, which makes 50.
    for (const auto& boid : flock.m_Boids) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_TRUE(std::isfinite(boid->m_vPosition[a]));
            EXPECT_TRUE(std::isfinite(boid->m_pObject->m_mLocal[a]));
        }
        // Steered back whenever they leave: within a few seconds' flight of the box.
        EXPECT_LT(std::fabs(boid->m_vPosition.x), 20 + 5 * 6.0f);
        EXPECT_NEAR(D3DXVec3Length(&boid->m_vHeading), 1, 1e-4f);
    }
}

TEST_F(FlockTest, NoiseKeysSetAmplitudeAndFrequencyApart)
{
    Build(2, Tuning);
    for (const auto& boid : m_Flock.m_pFlock->m_Boids) {
        EXPECT_TRUE(boid->m_bNoise);
        // The text gives a noise scale for x alone; the axes without a key stay at 0.
        EXPECT_EQ(boid->m_vNoiseAmplitude, D3DXVECTOR3(0.3f, 0, 0));
        EXPECT_EQ(boid->m_vNoiseFrequency, D3DXVECTOR3(0.5f, 0.6f, 0.7f));
    }
    SetTuning(m_Tuning, "Boids.MaxUpdates", 0);
    // The key's setter raises 0 to 1, so the waiting flock that SubSteps allows for 0 updates
    // can't be reached from the panel.
    EXPECT_EQ(m_Flock.m_pFlock->m_nMaxUpdates, 1);
    SetTuning(m_Tuning, "Boids.MaxUpdateDelta", 0.2f);
    EXPECT_TRUE(m_Flock.m_pFlock->m_bMeasure);
}

TEST_F(FlockTest, FreeCloneNumbersAreUsedAndAMissingBatIsLogged)
{
    // This object takes the first clone name before the flock is built, so the two clones of
    // quality 0 get the numbers 02 and 03.
    m_Fixture.Add("Bird01_clone01", D3DXVECTOR3(0, 0, 0));
    Build(0, "Boids.NumBoids_1 2\n");
    EXPECT_NE(m_pScene->FindGeomObject("Bird01_clone02"), nullptr);
    EXPECT_NE(m_pScene->FindGeomObject("Bird01_clone03"), nullptr);

    // Marked after Build, so the text holds only what the second flock logs. A missing bat leaves
    // that flock empty and usable instead of stopping the setup.
    CLogMark mark;
    BoidArea empty(*m_pScene, m_Tuning, 2, "Bird99", "");
    EXPECT_TRUE(empty.m_Boids.empty());
    EXPECT_NE(mark.Text().find("Error while generating boids. no bat instance with name 'Bird99'."), std::string::npos);
}

} // namespace
