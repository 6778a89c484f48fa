#include "RefusedFiles.h"
#include "TempFolder.h"
#include "TuningTestSupport.h"

#include "Utils/TuningControl/StructLoader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class TuningResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bLoaded = m_Tuning.LoadControlFile();
        m_sLog = m_Log.Text();
    }

    CLogCapture m_Log;
    TuningControl m_Tuning;
    bool m_bLoaded = false;
    std::string m_sLog;
};

TEST_F(TuningResourceTest, EveryLineOfTheAuthoredFileIsUnderstood)
{
    EXPECT_TRUE(m_bLoaded);
    EXPECT_EQ(m_sLog, "") << "no line gives a message";
    EXPECT_TRUE(m_Tuning.GetRoot().IsExpanded());
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_pNode, &m_Tuning.GetRoot());
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->FindBranch("LayeredFog")->IsExpanded());
}

TEST(TuningFileOrResourceTest, AFileThatIsRefusedGivesWayToTheResource)
{
    TempFolder folder("tuning-or-resource");
    const std::string path = folder / "TuningControl.txt";
    ForEachRefusedFile(path, QmOutsideFile::Kind::Tuning, [&](const std::string& reason) {
        TuningControl tuning;
        CLogCapture log;
        EXPECT_TRUE(tuning.LoadControlFileOrResource(path, 108, TuningControl::CStructLoader::MODE_KEEP_HIDDEN));
        EXPECT_EQ(log.Count("ERROR: the tuning file \"" + path + "\" " + reason + "; it is not read\n"), 1u)
            << log.Text();
        EXPECT_EQ(log.Count("ERROR"), 1u) << log.Text();
        EXPECT_NE(tuning.GetRoot().FindBranch("Fog"), nullptr);
    });
    // A file that can be read is read, and the resource is left alone.
    WriteFile(path, "Only.This 3\r\n");
    TuningControl tuning;
    EXPECT_TRUE(tuning.LoadControlFileOrResource(path, 108, TuningControl::CStructLoader::MODE_KEEP_HIDDEN));
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "Only.This"), 3.0f);
    EXPECT_EQ(tuning.GetRoot().FindBranch("Fog"), nullptr);
}

TEST_F(TuningResourceTest, TheFileHasWindowsLineEnds)
{
    const char* sourceDir = std::getenv("QUELLMOOR_SOURCE_DIR");
    ASSERT_NE(sourceDir, nullptr);
    const std::string text = ReadFile(std::string(sourceDir) + "/resources/Tuning/TuningControl.txt");
    ASSERT_FALSE(text.empty());
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare line feed at byte " << at;
}

struct Expected {
    const char* name;
    float value;
    int type;
    bool hidden;
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.name; }

class TuningResourceValueTest : public TuningResourceTest, public ::testing::WithParamInterface<Expected> { };

TEST_P(TuningResourceValueTest, HoldsTheParameter)
{
    const Expected& e = GetParam();
    TuningControl::CLeaf* pLeaf = FindLeaf(m_Tuning, e.name);
    ASSERT_NE(pLeaf, nullptr) << e.name;
    EXPECT_FLOAT_EQ(pLeaf->GetFirstValue().m_fCurrent, e.value);
    EXPECT_EQ(pLeaf->GetDesc().m_nType, e.type);
    EXPECT_EQ(pLeaf->IsHidden(), e.hidden);
}

const int F = TuningControl::CLeafDesc::TYPE_FLOAT;
const int I = TuningControl::CLeafDesc::TYPE_INT;
const int B = TuningControl::CLeafDesc::TYPE_BOOL;

INSTANTIATE_TEST_SUITE_P(
    Keys, TuningResourceValueTest,
    ::testing::Values(
        Expected{"EnableControl", 0.0f, B, false}, Expected{"Tuning.EnableDraw", 0.0f, B, false},
        Expected{"Tuning.EnableBackground", 1.0f, B, true}, Expected{"Tuning.FontScale", 1.0f, F, true},
        Expected{"Tuning.Pos.x", 10.0f, I, true}, Expected{"Tuning.Pos.y", 240.0f, I, true},
        Expected{"Tuning.TabShift", 15.0f, I, true}, Expected{"Tuning.ShowedParametersDispl", 7.0f, I, true},
        Expected{"Tuning.BackgroundDispl.x", 3.0f, F, true}, Expected{"Tuning.BackgroundDispl.y", 5.0f, F, true},
        Expected{"Tuning.Colors.ActiveAdd.r", 0.79f, F, true}, Expected{"Debug.Console.LineHeight", 10.0f, F, false},
        Expected{"Debug.VectorsLength", 0.01f, F, false}, Expected{"Debug.TimerSpeed", 1.0f, F, false},
        Expected{"Debug.DrawLabels", 0.0f, B, false}, Expected{"Debug.DrawNormals", 0.0f, B, false},
        Expected{"Windowed", 0.0f, B, false}, Expected{"MultipassDepthBias", -0.00001f, F, false},
        Expected{"MipMapNumber", 10.0f, I, false}, Expected{"MipMapLODBias", 0.0f, F, false},
        Expected{"LogoColorR", 235.0f, I, false}, Expected{"LogoColorG", 102.0f, I, false},
        Expected{"LogoColorB", 77.0f, I, false}, Expected{"Ambient.r", 0.3614092767f, F, false},
        Expected{"Ambient.b", 0.4188040793f, F, false}, Expected{"Fog.Mode", 1.0f, F, false},
        Expected{"Fog.LinearStart", 15000.0f, F, false}, Expected{"Fog.LinearEnd", 146000.0f, F, false},
        Expected{"Fog.LayeredFog.Opacity", 0.72f, F, false}, Expected{"Fog.LayeredFog.SceneSize.y", 120.0f, F, false},
        Expected{"Fog.LayeredFog.Wave2.Speed.x", -0.11f, F, false}, Expected{"CameraSelector.Enable", 0.0f, B, false},
        Expected{"CameraSelector.BlackTime", 1.0f, F, false},
        Expected{"CameraSelector.InitialCameraGroup", 1.0f, I, false},
        Expected{"CameraSelector.MaxConsecutiveForwards", 3.0f, I, false},
        Expected{"CameraSelector.MaxConsecutiveBackwards", 2.0f, I, false},
        Expected{"CameraSelector.MinConsecutiveForwards", 0.0f, I, false},
        Expected{"ControlledCamera.NearPlane", 0.5000030398f, F, false},
        Expected{"ControlledCamera.FarPlane", 7000.0f, F, false}));

TEST_F(TuningResourceTest, ThePanelColoursAreComplete)
{
    for (const char* colour :
         {"ActiveAdd", "Branches", "Leaves", "Values", "Details", "BackgroundColor", "Filter", "Path"}) {
        for (const char* channel : {"r", "g", "b"}) {
            const std::string name = std::string("Tuning.Colors.") + colour + "." + channel;
            TuningControl::CLeaf* pLeaf = FindLeaf(m_Tuning, name);
            ASSERT_NE(pLeaf, nullptr) << name;
            EXPECT_GE(pLeaf->GetFirstValue().m_fCurrent, 0.0f) << name;
            EXPECT_LE(pLeaf->GetFirstValue().m_fCurrent, 1.0f) << name;
        }
    }
}

TEST_F(TuningResourceTest, TheFogModeShowsItsLabelAndTheDebugStepIsTen)
{
    EXPECT_EQ(FindLeaf(m_Tuning, "Fog.Mode")->GetFirstValue().GetText(), "D3DFOG_EXP");
    EXPECT_EQ(FindLeaf(m_Tuning, "Fog.Mode")->GetDesc().m_Labels.size(), 4u);
    EXPECT_EQ(FindLeaf(m_Tuning, "Debug.Console.LineHeight")->GetDesc().m_nStepExp, 1);
    EXPECT_EQ(FindLeaf(m_Tuning, "MultipassDepthBias")->GetDesc().m_nStepExp, -6);
}

TEST_F(TuningResourceTest, SavingAndReadingBackKeepsTheTree)
{
    const TempFolder folder("tuning-resource");
    const std::string first = folder / "values.txt";
    const std::string second = folder / "again.txt";
    m_Tuning.Save(first);

    TuningControl again;
    ASSERT_TRUE(again.LoadFromText(ReadFile(first)));
    again.Save(second);
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    EXPECT_NE(ReadFile(first).find("#Fog.Mode 1.0000000000 {D3DFOG_NONE = 0.000000}"), std::string::npos)
        << "a parameter no code has read is written hidden";
}

} // namespace
