// The fog groups of "custom_fog.txt": the file's grammar (with a section line
// that lost its "]"), the groups' objects and tuning keys, and the per-frame
// fog overrides of their objects.
#include "TuningTestSupport.h"
#include "Atmosphere/FogGroups.h"

#include "FirstPictureScene.h"
#include "MemoryStorage.h"
#include "PackWriter.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reduces the sections to their names, so that one comparison checks both their number and their
// order.
std::vector<std::string> Names(const std::vector<CustomFogSection>& sections)
{
    std::vector<std::string> names;
    for (const CustomFogSection& section : sections)
        names.push_back(section.m_sName);
    return names;
}

TEST(CustomFogGrammar, SectionsPatternsCommentsAndBadLines)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> names;
        std::vector<size_t> patternCounts;
    };
    // The counts belong to the sections that were opened, in file order. In the second case a2
    // still goes to A after "[]", giving 2, and B has none. In the third, p1 must not fall back to
    // A, so A keeps a count of 1.
    const Case cases[] = {
        // Trimmed lines; comments and empty lines skipped.
        {{"  [Panorama_far]  ", "\tPanorama_far.*  ", "", "# [Not]", "#x"}, {"Panorama_far"}, {1}},
        // Patterns before the first section are ignored; "[]" is skipped and the group goes on.
        {{"Stray.*", "[]", "[A]", "a1", "[]", "a2", "[B]"}, {"A", "B"}, {2, 0}},
        // A section line without its "]" opens nothing: its patterns go nowhere.
        {{"[A]", "a1", "[Panorama_near", "p1", "[B]", "b1"}, {"A", "B"}, {1, 1}},
        // "[x]" is the shortest name; "[" alone is a bad line.
        {{"[x]", "x1", "[", "y1"}, {"x"}, {1}},
    };
    for (const Case& c : cases) {
        CLogMark mark;
        const std::vector<CustomFogSection> sections = ParseCustomFog(c.lines);
        // This has to stop the test on a mismatch, because the loop below uses the section index
        // on patternCounts and names as well.
        ASSERT_EQ(Names(sections), c.names);
        for (size_t i = 0; i < sections.size(); ++i)
            EXPECT_EQ(sections[i].m_Patterns.size(), c.patternCounts[i]) << c.names[i];
    }
    // The mark is set before the parse so that its text includes the error logged for the bad
    // line.
    CLogMark mark;
    ParseCustomFog({"[Panorama_near", "p1"});
    EXPECT_NE(mark.Text().find("Error: fog group line \"[Panorama_near\""), std::string::npos) << mark.Text();
}

TEST(CustomFogGrammar, ColourConversionClampsAndRounds)
{
    // The result is packed as alpha, red, green, blue from the top byte down. Blue is 0.5 * 255 =
    // 127.5, which rounds up to 128 (0x80), where cutting off would give 0x7F.
    EXPECT_EQ(FogColorToD3D(D3DXCOLOR(1, 0, 0.5f, 1)), 0xFFFF0080u);
    // Red 2 is clamped to 0xFF and green -1 to 0, so neither spills into a neighbouring byte. Blue
    // is 0.1 * 255 = 25.5, rounded to 26 (0x1A), and the alpha of 0 is kept.
    EXPECT_EQ(FogColorToD3D(D3DXCOLOR(2, -1, 0.1f, 0)), 0x00FF001Au);
}

// Also checks that the scene accepted the object, since a refused one would make the later group
// counts misleading.
GeomObject* AddGeom(Scene& scene, const std::string& name)
{
    auto* object = new GeomObject(name);
    EXPECT_TRUE(scene.AddObject(object));
    return object;
}

class FogGroupsTest : public testing::Test {
protected:
    // The objects must be in the scene before a test calls Setup, because the groups already hold
    // their matching objects when Setup returns. "House" is there as an object that none of the
    // patterns match.
    FogGroupsTest()
    {
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        for (const char* name : {"Panorama_far01", "Panorama_far02", "Panorama_near01", "Panorama_city01", "House"})
            AddGeom(m_Scene, name);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 1, 1, 1, 100);
        m_pCamera = std::make_unique<Camera>(*PackWriter::AddCamera(m_Pack, "Camera", projection));
        // Gives the camera a defined placement for the test that calls Update without placing it.
        D3DXMatrixIdentity(&m_pCamera->m_mWorld);
    }
    ~FogGroupsTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    CMemoryStorage m_Storage;
    Scene m_Scene;
    ScenePack::Scene m_Pack;
    std::unique_ptr<Camera> m_pCamera;
    TuningControl m_Tuning;
};

TEST_F(FogGroupsTest, GroupsTakeTheirObjectsAndKeys)
{
    // Five pattern lines matter here: "Stray.*" comes before any section, and "([" starts with
    // "(", so it is read as a pattern of Panorama_near and not as a section line. Four sections
    // remain: Panorama_far, Panorama_near, Empty and Late.
    m_Storage.m_Files["custom_fog.txt"] = "Stray.*\n[Panorama_far]\nPanorama_far.*\n\n[Panorama_near]\n"
                                          "Panorama_(near|city).*\n([\n[Empty]\nNothing.*\n[Late]\nPanorama_far02";
    FogGroups fog;
    CLogMark mark;
    fog.Setup(m_Scene, m_Tuning);
    ASSERT_EQ(fog.m_Groups.size(), 4u);
    EXPECT_EQ(fog.m_Groups[0]->m_Objects.size(), 2u);
    // The alternation matches Panorama_near01 and Panorama_city01; the bad pattern after it must
    // not cost the group these two.
    EXPECT_EQ(fog.m_Groups[1]->m_Objects.size(), 2u) << "a bad pattern is logged and skipped";
    EXPECT_NE(mark.Text().find("bad object pattern \"([\""), std::string::npos) << mark.Text();
    // A group whose patterns match nothing is still kept, so Late stays at index 3.
    EXPECT_TRUE(fog.m_Groups[2]->m_Objects.empty());
    // Every group has its controller and keys, the empty one too, and the default controller its own.
    for (const char* key : {"Fog.Controller.Points.0.Color_Default.R", "Fog.Controller.Points.45.Density_Panorama_far",
                            "Fog.Controller.Points.315.Color_Empty.B", "Fog.Controller.HorizLowAngle.Density_Late"})
        EXPECT_TRUE(m_Tuning.Exists(key)) << key;
}

TEST_F(FogGroupsTest, EachFrameTheGroupsObjectsTakeTheirFogAndTheLaterGroupWins)
{
    // Panorama_far02 matches both groups, so the file order decides which fog it ends up with.
    m_Storage.m_Files["custom_fog.txt"] = "[Panorama_far]\nPanorama_far.*\n[Late]\nPanorama_far02";
    FogGroups fog;
    fog.Setup(m_Scene, m_Tuning);
    // Looking along +x (heading 0): point 0 of each group.
    m_pCamera->m_mWorld = FirstPicture::CameraPlacement(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
    SetTuning(m_Tuning, "Fog.Controller.Points.0.Color_Panorama_far.R", 1);
    SetTuning(m_Tuning, "Fog.Controller.Points.0.Density_Panorama_far", 0.25f);
    SetTuning(m_Tuning, "Fog.Controller.Points.0.Color_Late.B", 1);
    SetTuning(m_Tuning, "Fog.Controller.Points.0.Density_Late", 0.5f);
    fog.Update(m_pCamera.get());

    // The density is held as the bit pattern of a float inside an integer state value. Copying the
    // bytes recovers the float, whereas a cast would convert the integer's numeric value.
    auto density = [](const GeomObject* object) {
        float value;
        std::memcpy(&value, &object->m_FogDensity.dwValue, sizeof(value));
        return value;
    };
    const GeomObject* far1 = m_Scene.FindGeomObject("Panorama_far01");
    const GeomObject* far2 = m_Scene.FindGeomObject("Panorama_far02");
    ASSERT_TRUE(far1->m_FogColor.bEnabled);
    // Only red was set for this group's point 0, so the expected colour also requires green and
    // blue to start at zero and alpha to be full.
    EXPECT_EQ(far1->m_FogColor.dwValue, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(density(far1), 0.25f);
    // Pure blue with no red left shows that the later group replaces the earlier one's fog and is
    // not blended with it.
    EXPECT_EQ(far2->m_FogColor.dwValue, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(density(far2), 0.5f);
    EXPECT_FALSE(m_Scene.FindGeomObject("House")->m_FogColor.bEnabled);
}

TEST_F(FogGroupsTest, AMissingFileLeavesTheDefaultControllerOnly)
{
    FogGroups fog;
    fog.Setup(m_Scene, m_Tuning);
    EXPECT_TRUE(fog.m_Groups.empty());
    EXPECT_EQ(fog.m_DefaultController.m_Points.size(), 8u);
    // Nothing is checked after this call; it is here to run the per-frame path with an empty group
    // list.
    fog.Update(m_pCamera.get());
}

} // namespace
