// The fireflies: how many are placed and where, when their points are drawn
// anew, which boxes the camera sees, and the sets the scene's dummies make
// with the keys they take from the first one.
#include "FireflyGroups.h"
#include "LivingFixture.h"

#include "AuthoredEffects.h"
#include "Scene/Camera.h"
#include "Utils/DiskStorage.h"

#include <gtest/gtest.h>

namespace {

// Builds firefly sets, changes their tuning keys and checks counts, points, boxes and visibility.
// MakeSet gives a single set with a single swarm on the shared m_Tuning: text loaded before it
// replaces the defaults, while SetTuning changes a key afterwards and runs its callbacks. A key
// change at most sets m_bRegenerate; the tests call Regenerate themselves to draw points. The last
// test goes through a loaded scene and CFireflyGroups instead.
class FirefliesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseAuthoredEffects(m_Effects);
        D3DXMATRIX projection;
        // With a 90 degree angle and aspect 1 the view reaches as far to each side as it does
        // ahead: 20 units at x = 20. The culling cases depend on this and on the planes at 0.5 and
        // 100.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1, 0.5f, 100);
        ScenePack::Scene pack;
        m_pCamera = std::make_unique<Camera>(*PackWriter::AddCamera(pack, "Camera01", projection));
        // At the origin, looking along +x with z up.
        const D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&m_pCamera->m_mView, &eye, &at, &up);
        m_pCamera->m_mProjection = projection;
    }

    void TearDown() override { EffectManager::DeleteInstance(); }

    // One set with a box around centre, tuned under "Fireflies.Test".
    std::unique_ptr<CFireflies> MakeSet(const D3DXVECTOR3& centre, float size)
    {
        auto set = std::make_unique<CFireflies>();
        set->RegisterTuning(m_Tuning, "Fireflies.Test");
        const D3DXVECTOR3 half(size / 2, size / 2, size / 2);
        set->m_Swarms.push_back(std::make_unique<CFireflies::CSwarm>(centre - half, centre + half));
        return set;
    }

    Storage::CDiskStorage m_Effects;
    TuningControl m_Tuning;
    std::unique_ptr<Camera> m_pCamera;
};

TEST_F(FirefliesTest, TheCountRangeGivesTheNumberOfFirefliesInsideTheBox)
{
    // Equal limits leave the random count one outcome. The text comes before MakeSet, so the set
    // starts from 12 and not from the defaults.
    m_Tuning.LoadFromText("Fireflies.Test.NumFirefliesMin 12\nFireflies.Test.NumFirefliesMax 12\n");
    auto set = MakeSet(D3DXVECTOR3(10, 0, 0), 4);
    EXPECT_TRUE(set->m_bRegenerate);
    set->Regenerate();
    const CFireflies::CSwarm& swarm = *set->m_Swarms[0];
    EXPECT_EQ(swarm.m_Positions.size(), 12u);
    for (const D3DXVECTOR3& p : swarm.m_Positions) {
        EXPECT_GE(p.x, 8);
        EXPECT_LE(p.x, 12);
        EXPECT_GE(p.z, -2);
        EXPECT_LE(p.z, 2);
    }
    // The defaults: 50 to 150 of sizes 30 to 60.
    SetTuning(m_Tuning, "Fireflies.Test.NumFirefliesMin", 50);
    SetTuning(m_Tuning, "Fireflies.Test.NumFirefliesMax", 150);
    for (int i = 0; i < 20; ++i) {
        set->Regenerate();
        EXPECT_GE(swarm.m_Positions.size(), 50u);
        EXPECT_LE(swarm.m_Positions.size(), 150u);
    }
    // The size is the mean of the limits, (30 + 60) / 2 = 45, and the spread is their difference
    // over that mean.
    EXPECT_FLOAT_EQ(set->m_fSize, 45);
    EXPECT_FLOAT_EQ(set->m_fSizeSpread, 30.0f / 45);
}

TEST_F(FirefliesTest, OnlySizesAndCountsDrawNewPoints)
{
    auto set = MakeSet(D3DXVECTOR3(10, 0, 0), 4);
    // Regenerate has to leave m_bRegenerate false: a new set starts with it true, and the loop
    // below reads it as a sign of change.
    set->Regenerate();
    const std::vector<D3DXVECTOR3> before = set->m_Swarms[0]->m_Positions;
    for (const char* key : {"Fireflies.Test.Speed", "Fireflies.Test.Scale2", "Fireflies.Test.Strength1",
                            "Fireflies.Test.Color.g", "Fireflies.Test.Blink.Speed"}) {
        SetTuning(m_Tuning, key, 0.5f);
        EXPECT_FALSE(set->m_bRegenerate) << key;
    }
    EXPECT_EQ(set->m_Swarms[0]->m_Positions, before);
    // The minimum is still its default of 30, so the spread becomes (30 - 30) / 30 = 0.
    SetTuning(m_Tuning, "Fireflies.Test.FireflySizeMax", 30);
    EXPECT_TRUE(set->m_bRegenerate);
    EXPECT_FLOAT_EQ(set->m_fSizeSpread, 0) << "equal sizes: every firefly alike";
    set->m_bRegenerate = false;
    SetTuning(m_Tuning, "Fireflies.Test.NumFirefliesMax", 60);
    EXPECT_TRUE(set->m_bRegenerate);
}

TEST_F(FirefliesTest, BoxesOutsideTheViewAreCulled)
{
    struct {
        const char* what;
        D3DXVECTOR3 centre;
        bool visible;
    } cases[] = {
        {"ahead", {20, 0, 0}, true},
        {"behind the camera", {-20, 0, 0}, false},
        {"around the camera, across the near plane", {0, 0, 0}, true},
        {"far to the side", {20, 60, 0}, false},
        {"beyond the far plane", {150, 0, 0}, false},
    };
    for (const auto& c : cases) {
        // The boxes are 4 units wide. The one to the side starts at y = 58, where the view reaches
        // 22 at most; the last starts at x = 148, past the far plane.
        CFireflies::CSwarm swarm(c.centre - D3DXVECTOR3(2, 2, 2), c.centre + D3DXVECTOR3(2, 2, 2));
        EXPECT_EQ(swarm.IsVisible(*m_pCamera), c.visible) << c.what;
    }
}

TEST_F(FirefliesTest, DummiesMakeSetsAndBorrowTheFirstOnesKeys)
{
    LivingFixture fixture;
    fixture.Add("Dummy_Firefly01", D3DXVECTOR3(10, 0, 1));
    fixture.Add("Dummy_Firefly07", D3DXVECTOR3(-10, 5, 1));
    fixture.Add("Dummy_FireflyX", D3DXVECTOR3(0, 0, 0));
    std::unique_ptr<Scene> scene = fixture.Load();
    m_Tuning.LoadFromText("Fireflies.Dummy_Firefly01.Size.x 10\nFireflies.Dummy_Firefly01.Size.y 6\n"
                          "Fireflies.Dummy_Firefly01.Size.z 2\nFireflies.Dummy_Firefly01.Speed 0.3\n"
                          "Fireflies.Dummy_Firefly01.Blink.Bias 0.4\n");
    CFireflyGroups groups;
    groups.SetupFireflies(*scene, m_Tuning);
    ASSERT_EQ(groups.m_Sets.size(), 2u) << "\"Dummy_FireflyX\" has no number";
    const CFireflies& first = *groups.m_Sets[0];
    const CFireflies& borrowed = *groups.m_Sets[1];
    // Half of the size (10, 6, 2) is (5, 3, 1), taken from the dummy's place (10, 0, 1). The
    // second set has no size keys of its own and gets the same half size around (-10, 5, 1).
    EXPECT_EQ(first.m_Swarms[0]->m_vBoxMin, D3DXVECTOR3(5, -3, 0));
    EXPECT_EQ(borrowed.m_Swarms[0]->m_vBoxMax, D3DXVECTOR3(-5, 8, 2));
    EXPECT_FLOAT_EQ(borrowed.m_fSpeed, 0.3f);
    EXPECT_FLOAT_EQ(borrowed.m_Blink[1], 0) << "the blink is not borrowed";
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Fireflies.Dummy_Firefly07.NumFirefliesMax"), 150);

    // A new size is recorded; the boxes keep the size they were made with.
    SetTuning(m_Tuning, "Fireflies.Dummy_Firefly07.Size.x", 40);
    // Entry 1 belongs to m_Sets[1]. Only x changes; y and z still hold the borrowed 6 and 2.
    EXPECT_EQ(groups.m_GroupSizes[1], D3DXVECTOR3(40, 6, 2));
    EXPECT_EQ(borrowed.m_Swarms[0]->m_vBoxMax, D3DXVECTOR3(-5, 8, 2));
}

} // namespace
