// The swaying foliage: the groups of "Leaves.txt" (with a broken section
// header skipped), the objects taken out of the scene, the far-to-near order,
// the wind's range, the fog handed on, and the group keys.
#include "Leaves.h"
#include "LeavesSetup.h"
#include "LivingFixture.h"

#include "DrawTestSupport.h"

#include "Scene/Camera.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace {

// Runs the foliage setup on a small scene with different group lists and checks which objects move
// from the scene to the leaves pass. Setup writes the list, loads the scene and hands both to
// CLeavesSetup; in high quality the matches become Leaves, which DrawLeaves then sorts and draws.
// Draw calls go to a recording device, and the manual clock drives the wind. Names reads the
// leaves in their present order, so its answer changes once DrawLeaves has sorted them.
class LeavesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The grass stands at 5, 20 and 12 units, so neither the order of names nor its reverse is
        // the order by distance.
        m_Fixture.Add("Grass01", D3DXVECTOR3(5, 0, 0));
        m_Fixture.Add("Grass02", D3DXVECTOR3(20, 0, 0));
        m_Fixture.Add("Grass03", D3DXVECTOR3(12, 0, 0));
        m_Fixture.Add("Bush01", D3DXVECTOR3(0, 3, 0));
        m_Fixture.Add("Fir01", D3DXVECTOR3(0, 9, 0));
        // Size 0 gives an object without any mesh, which can't become leaves.
        m_Fixture.Add("Hollow", D3DXVECTOR3(0, 0, 0), 0);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1, 0.5f, 100);
        auto* camera = PackWriter::AddCamera(m_Fixture.m_Pack, "Camera01", projection);
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, Identity());
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (Leaves* leaves : m_pSetup->m_pLeaves->m_Leaves)
            names.push_back(leaves->m_sName);
        return names;
    }

    void Setup(const std::string& list, bool highQuality)
    {
        m_Fixture.AddFile("Leaves.txt", list);
        m_pScene = m_Fixture.Load();
        m_pSetup = std::make_unique<CLeavesSetup>(*m_pScene, m_Tuning);
        m_pSetup->SetupLeaves(highQuality);
    }

    ManualSceneClock m_Clock;
    // The device stands before its scope because the scope refers to it: it must be made first and
    // destroyed last.
    CRecordingDevice m_Device;
    RecordingDeviceScope m_DeviceScope{m_Device};
    LivingFixture m_Fixture;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    std::unique_ptr<CLeavesSetup> m_pSetup;
};

TEST_F(LeavesTest, TheShippedListMakesNoLeaves)
{
    Setup("[Grass]\n[Leaves]\n[Bush]\n", true);
    EXPECT_TRUE(m_pSetup->m_Groups.empty());
    EXPECT_TRUE(m_pSetup->m_pLeaves->m_Leaves.empty());
    // The pass still sets its blending and gives the states back.
    m_Device.m_Calls.clear();
    // The recorded calls show what the pass sets while it runs, and the state manager shows what
    // remains afterwards. Both must hold even with no leaves to draw.
    m_pSetup->DrawLeaves({});
    EXPECT_NE(std::find(m_Device.m_Calls.begin(), m_Device.m_Calls.end(), "RS 27=1"), m_Device.m_Calls.end());
    EXPECT_EQ(CDeviceStateManager::Instance()->GetRenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_NE(m_pScene->FindGeomObject("Grass01"), nullptr);
}

TEST_F(LeavesTest, GroupsCollectTheirMatchesAndABrokenHeaderIsSkipped)
{
    CLogMark mark;
    // "Fir.*" comes before any header and lands in the unnamed group. The patterns are regular
    // expressions, so "Grass0[12]" takes two objects and leaves Grass03 for "[Late]". "Nothing.*"
    // finds no object but does not spoil its group, while "[Empty]", with no match at all, yields
    // no group.
    Setup("Fir.*\n\n[Grass]\nGrass0[12]\nNothing.*\n[Bush\nBush.*\n[]\n[Empty]\nNone\n[Late]\nGrass03\n", true);
    const std::vector<LeafGroup>& groups = m_pSetup->m_Groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].sName, "") << "lines before the first section";
    EXPECT_EQ(groups[1].sName, "Grass");
    EXPECT_EQ(groups[1].Objects.size(), 2u);
    EXPECT_EQ(groups[2].sName, "Late") << "\"[]\" is ignored, \"[Empty]\" matches nothing";
    // "[Bush" is no group "Bus": it and its patterns are skipped, with a word in the log.
    EXPECT_NE(mark.Text().find("\"[Bush\" has no closing bracket"), std::string::npos);
    // "Bus" is what would remain of "[Bush" if its last letter were cut off in place of the
    // bracket.
    EXPECT_FALSE(m_Tuning.Exists("Leaves.Bus.WaveFrequency"));
    EXPECT_NE(m_pScene->FindGeomObject("Bush01"), nullptr);

    // In high quality the objects leave the scene for the leaves pass.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Fir01", "Grass01", "Grass02", "Grass03"}));
    EXPECT_EQ(m_pScene->FindGeomObject("Grass01"), nullptr);
    EXPECT_TRUE(m_Tuning.Exists("Leaves.Grass.WaveDistortX.X"));
    EXPECT_TRUE(m_Tuning.Exists("Leaves.Late.Wind.ChangeFrequency"));
}

TEST_F(LeavesTest, LowQualityKeepsTheObjectsWithoutBlending)
{
    Setup("[Grass]\nGrass.*\n", false);
    EXPECT_TRUE(m_pSetup->m_pLeaves->m_Leaves.empty());
    GeomObject* grass = m_pScene->FindGeomObject("Grass02");
    ASSERT_NE(grass, nullptr);
    // The override is switched on with the value FALSE, so the object forces blending off rather
    // than leaving the state as it is.
    EXPECT_TRUE(grass->m_AlphaBlend.bEnabled);
    EXPECT_EQ(grass->m_AlphaBlend.dwValue, DWORD(FALSE));
    // The wave keys are made only for leaves that sway, so low quality adds none to the panel.
    EXPECT_FALSE(m_Tuning.Exists("Leaves.Grass.WaveFrequency"));
}

TEST_F(LeavesTest, LeavesAreDrawnFarthestFirstWithTheFrameFog)
{
    Setup("[Grass]\nGrass.*\n", true);
    LeavesFogSettings fog;
    fog.color = 0xFF405060;
    fog.mode = 0;
    fog.density = 0.02f;
    m_pSetup->DrawLeaves(fog);
    // Camera at the origin: Grass02 (20 m), Grass03 (12 m), Grass01 (5 m).
    EXPECT_EQ(Names(), (std::vector<std::string>{"Grass02", "Grass03", "Grass01"}));
    // The key is the negated distance, so sorting upwards gives -20, -12, -5 and puts the farthest
    // first.
    EXPECT_FLOAT_EQ(m_pSetup->m_pLeaves->m_Leaves.front()->m_fSortKey, -20);
    const GeomObject& grass = *m_pSetup->m_pLeaves->m_Leaves.front()->m_pSource;
    EXPECT_TRUE(grass.m_FogEnable.bEnabled);
    EXPECT_EQ(grass.m_FogEnable.dwValue, DWORD(FALSE)) << "fog mode 0";
    EXPECT_EQ(grass.m_FogColor.dwValue, fog.color);
    // Render states hold a DWORD, so the density is stored as the bits of the float and not as a
    // converted number.
    EXPECT_EQ(std::bit_cast<float>(grass.m_FogDensity.dwValue), 0.02f);
}

TEST_F(LeavesTest, TheWindScalesWithinItsRangeAndTheGroupKeysReachEveryObject)
{
    Setup("[Grass]\nGrass.*\n", true);
    SetTuning(m_Tuning, "Leaves.Grass.Wind.MinScale", 0.5f);
    SetTuning(m_Tuning, "Leaves.Grass.Wind.MaxScale", 0.7f);
    SetTuning(m_Tuning, "Leaves.Grass.Wind.ChangeFrequency", 0.8f);
    SetTuning(m_Tuning, "Leaves.Grass.WaveDistortY.Z", 3);
    for (Leaves* leaves : m_pSetup->m_pLeaves->m_Leaves) {
        EXPECT_EQ(leaves->m_vWaveDistortY, D3DXVECTOR4(0, 0, 3, 0));
        EXPECT_FLOAT_EQ(leaves->m_fWindMinScale, 0.5f);
        float low = 10, high = -10;
        // Each object is sampled over 30 s, starting again at time 0. The factor swings around the
        // minimum by the difference of the limits, 0.7 - 0.5 = 0.2 to either side, with 5 percent
        // of margin: 0.29 to 0.71.
        for (int i = 0; i < 300; ++i) {
            m_Clock.Set(i * 0.1);
            const float factor = leaves->GetWindFactor();
            low = std::min(low, factor);
            high = std::max(high, factor);
        }
        EXPECT_GE(low, 0.5f - 0.2f * 1.05f);
        EXPECT_LE(high, 0.5f + 0.2f * 1.05f);
        // A factor that stood still would pass both bounds; this one shows that the wind blows.
        EXPECT_GT(high - low, 0.1f);
    }
}

TEST_F(LeavesTest, NamesThatCannotSwayAreLogged)
{
    Setup("", true);
    CLogMark mark;
    EXPECT_EQ(m_pSetup->m_pLeaves->AddLeaves("Nowhere"), nullptr);
    // An object that fails to become leaves must stay in the scene, or it would be drawn by
    // neither pass.
    EXPECT_EQ(m_pSetup->m_pLeaves->AddLeaves("Hollow"), nullptr);
    const std::string log = mark.Text();
    EXPECT_NE(log.find("Error while adding leaves. No object with name \"Nowhere\""), std::string::npos);
    EXPECT_NE(log.find("Leaves object contain 0 meshes."), std::string::npos);
    EXPECT_NE(log.find("Failed to init leaves based on object \"Hollow\""), std::string::npos);
    EXPECT_NE(m_pScene->FindGeomObject("Hollow"), nullptr);
}

} // namespace
