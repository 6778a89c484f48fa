// The flames and halos: every flame mesh gets a material of its own whose
// flip-book runs at a rate within "Flames.FPS_From".."Flames.FPS_To" from a
// start within 10 s, drawn anew on every change; flames and halos leave the
// render queue for the additive pass.
#include "Flames.h"
#include "LivingFixture.h"

#include "Graphics/Material.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class FlamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Fixture.Add("bb_Candle_flame01", D3DXVECTOR3(0, 0, 1), 1, "CandleFlame");
        m_Fixture.Add("bb_Candle_flame02", D3DXVECTOR3(2, 0, 1), 1, "CandleFlame");
        m_Fixture.Add("Bonfire_fire", D3DXVECTOR3(5, 5, 0), 1, "Fire");
        m_Fixture.Add("bb2_Halo01", D3DXVECTOR3(0, 0, 1.5f), 1, "Halo");
        m_Fixture.Add("bb2_Moon_halo_01", D3DXVECTOR3(0, 0, 900), 1, "Halo");
        m_Fixture.Add("bb_Candle_holder01", D3DXVECTOR3(0, 0, 0), 1, "Brass");
        m_pScene = m_Fixture.Load();
    }

    Material& MaterialOf(const char* object) { return *m_pScene->FindGeomObject(object)->m_Meshes.at(0)->m_pMaterial; }

    // A rate in [low, high] and a start within 10 s: the flip-book clock starts behind 0.
    void ExpectDrawnWithin(float low, float high)
    {
        for (const char* name : {"bb_Candle_flame01", "bb_Candle_flame02", "Bonfire_fire"}) {
            Map& frames = MaterialOf(name).m_Effect.m_DiffuseAlpha;
            EXPECT_GE(frames.m_fFrameRate, low) << name;
            EXPECT_LE(frames.m_fFrameRate, high) << name;
            const float start = -float(frames.m_FrameTimer.GetTime());
            EXPECT_GE(start, -0.001f) << name;
            EXPECT_LE(start, 10.001f) << name;
        }
    }

    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    CFlames m_Flames;
};

TEST_F(FlamesTest, EveryFlameFlickersAtItsOwnPace)
{
    m_Flames.SetupFlames(*m_pScene, m_Tuning);
    // The keys are made with their defaults when the parameter file lacks them.
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Flames.FPS_From"), 20);
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Flames.FPS_To"), 30);
    EXPECT_EQ(MaterialOf("bb_Candle_flame01").m_sName, "CandleFlame_bb_Candle_flame01");
    EXPECT_NE(&MaterialOf("bb_Candle_flame01"), &MaterialOf("bb_Candle_flame02"));
    EXPECT_NE(m_pScene->FindMaterial("CandleFlame_bb_Candle_flame02"), nullptr) << "the scene keeps the copies";
    EXPECT_EQ(MaterialOf("bb_Candle_holder01").m_sName, "Brass") << "not a flame";
    ExpectDrawnWithin(20, 30);
    EXPECT_NE(MaterialOf("bb_Candle_flame01").m_Effect.m_DiffuseAlpha.m_fFrameRate,
              MaterialOf("bb_Candle_flame02").m_Effect.m_DiffuseAlpha.m_fFrameRate);

    // "From" above "To" still gives rates between the two; the same value again redraws them.
    SetTuning(m_Tuning, "Flames.FPS_From", 40);
    ExpectDrawnWithin(30, 40);
    const float before = MaterialOf("Bonfire_fire").m_Effect.m_DiffuseAlpha.m_fFrameRate;
    SetTuning(m_Tuning, "Flames.FPS_From", 40);
    EXPECT_NE(MaterialOf("Bonfire_fire").m_Effect.m_DiffuseAlpha.m_fFrameRate, before);
}

TEST_F(FlamesTest, FlamesAndHalosLeaveTheQueueForTheAdditivePass)
{
    m_Flames.SetupFlames(*m_pScene, m_Tuning);
    ASSERT_EQ(m_Flames.m_Flames.size(), 4u) << "three flames and one halo; the moon's halo is not one";
    for (RenderQueueObjectPart* part : m_Flames.m_Flames)
        EXPECT_EQ(std::count(m_pScene->m_RenderQueue.begin(), m_pScene->m_RenderQueue.end(), part), 0);
    const GeomObject& flame = *m_pScene->FindGeomObject("bb_Candle_flame01");
    EXPECT_EQ(flame.m_SrcBlend.dwValue, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(flame.m_DestBlend.dwValue, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(flame.m_dwZWrite, DWORD(FALSE));
    const GeomObject& halo = *m_pScene->FindGeomObject("bb2_Halo01");
    EXPECT_TRUE(halo.m_FogColor.bEnabled);
    EXPECT_EQ(halo.m_FogColor.dwValue, 0u);
    EXPECT_EQ(halo.m_dwZWrite, DWORD(TRUE)) << "halos keep their depth writes";

    // A destroyed scene takes its flame materials along: a change reaches nothing.
    m_Flames.m_Flames.clear();
    m_pScene.reset();
    SetTuning(m_Tuning, "Flames.FPS_To", 50);
}

} // namespace
