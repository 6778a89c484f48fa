// Tuning files read from disk, the callback removal by pattern and the panel
// look read from parameters.
#include "RefusedFiles.h"
#include "TempFolder.h"
#include "TuningTestSupport.h"

#include "Utils/TuningControl/StructLoader.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const int kMode = TuningControl::CStructLoader::MODE_KEEP_HIDDEN;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(TuningLoadersTest, LoadFileReportsEveryBadLineAndKeepsTheRest)
{
    TempFolder folder("tuning-loaders");
    const std::string path = folder / "values.txt";
    WriteFile(path, "A 1\r\nB 2\r\nC <<< broken\r\nD 4\r\n");
    TuningControl tuning;
    CLogCapture log;
    EXPECT_FALSE(tuning.LoadFile(path, kMode));
    EXPECT_EQ(log.Count("\xD0\xB2 \xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB5 3 "), 1u) << log.Text();
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "B"), 2.0f);
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "D"), 4.0f);

    TuningControl stopping;
    EXPECT_FALSE(stopping.LoadControlFileOrResource(path, 999, kMode));
    EXPECT_NE(FindLeaf(stopping, "B"), nullptr);
    EXPECT_EQ(FindLeaf(stopping, "D"), nullptr);
}

TEST(TuningLoadersTest, LoadersThatReadNothingReportFailure)
{
    TempFolder folder("tuning-loaders");
    TuningControl tuning;
    CLogCapture log;
    EXPECT_FALSE(tuning.LoadFile(folder / "missing.txt", kMode));
    EXPECT_EQ(log.Count("ERROR: File '"), 1u);
    WriteFile(folder / "empty.txt", "\n\n");
    EXPECT_FALSE(tuning.LoadFile(folder / "empty.txt", kMode));
    EXPECT_FALSE(tuning.LoadControlFileOrResource(folder / "missing.txt", 999, kMode));
    WriteFile(folder / "good.txt", "Fog.Density 0.5\n(Fog.Density)\n");
    EXPECT_TRUE(tuning.LoadFile(folder / "good.txt", kMode));
    EXPECT_EQ(tuning.GetCurrentLine().m_sPath, "Fog.Density");
    EXPECT_TRUE(tuning.LoadControlFileOrResource(folder / "good.txt", 999, kMode));
}

TEST(TuningLoadersTest, LoadFileRefusesWhatIsNoRegularFileOfATuningFilesSize)
{
    TempFolder folder("tuning-refused");
    const std::string path = folder / "values.txt";
    ForEachRefusedFile(path, QmOutsideFile::Kind::Tuning, [&](const std::string& reason) {
        TuningControl tuning;
        CLogCapture log;
        EXPECT_FALSE(tuning.LoadFile(path, kMode));
        EXPECT_EQ(log.Count("ERROR: the tuning file \"" + path + "\" " + reason), 1u) << log.Text();
        EXPECT_EQ(log.Count("ERROR"), 1u) << log.Text();
    });
}

TEST(TuningLoadersTest, LinesAreCutAsALineBufferOf1024BytesCutsThem)
{
    TempFolder folder("tuning-lines");
    const std::string path = folder / "values.txt";
    // Line 2 is 1100 bytes: its first 1023 are one line, the rest the next; a NUL ends
    // what the parser sees of its line.
    WriteFile(path, "A 1\n" + std::string(1100, '<') + "\n" + std::string("B 2") + '\0' + "<<< broken\n" +
                        "C <<< broken\nD 4");
    TuningControl tuning;
    CLogCapture log;
    EXPECT_FALSE(tuning.LoadFile(path, kMode));
    for (const char* bad : {"\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB5 2 '<<<",
                            "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB5 3 '<<<",
                            "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB5 5 'C <<< broken"})
        EXPECT_EQ(log.Count(bad), 1u) << bad << "\n" << log.Text();
    EXPECT_EQ(log.Count("\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB5 "), 3u) << log.Text();
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "A"), 1.0f);
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "B"), 2.0f);
    EXPECT_FLOAT_EQ(CurrentValue(tuning, "D"), 4.0f);
}

TEST(TuningLoadersTest, RemoveCallbacksDropsMatchingOneToFourValueCallbacks)
{
    TuningControl tuning;
    int fogCalls = 0, skyCalls = 0, fiveCalls = 0;
    tuning.Register("Fog.Density", [&](float) { ++fogCalls; });
    tuning.Register2("Fog.Start", "Fog.End", [&](float, float) { ++fogCalls; });
    tuning.Register("Sky.Brightness", [&](float) { ++skyCalls; });
    tuning.Register5("Fog.A", "Fog.B", "Fog.C", "Fog.D", "Fog.E",
                     [&](float, float, float, float, float) { ++fiveCalls; });
    fogCalls = skyCalls = fiveCalls = 0;
    tuning.RemoveCallbacks("Fog\\..*");
    tuning.SetValue("Fog.Density", 1);
    tuning.SetValue("Fog.Start", 1);
    tuning.SetValue("Sky.Brightness", 1);
    tuning.SetValue("Fog.A", 1);
    EXPECT_EQ(fogCalls, 0);
    EXPECT_EQ(skyCalls, 1);
    EXPECT_EQ(fiveCalls, 1);
    EXPECT_NE(FindLeaf(tuning, "Fog.Density"), nullptr);
    // A pattern that is no regular expression removes nothing.
    tuning.RemoveCallbacks("(");
    tuning.SetValue("Sky.Brightness", 2);
    EXPECT_EQ(skyCalls, 2);
}

TEST(TuningLoadersTest, ReadPanelLookCreatesMissingLeavesInPanelOrder)
{
    TuningControl tuning;
    const TuningControl::CPanelStyle look = tuning.ReadPanelLook("Tuning");
    EXPECT_FLOAT_EQ(look.m_fFontScale, 1.0f);
    EXPECT_FLOAT_EQ(look.m_Path[3], 1.0f);
    EXPECT_FLOAT_EQ(look.m_Path[0], 0.0f);
    EXPECT_FALSE(look.m_bBackground);
    EXPECT_EQ(look.m_nShowedParametersDispl, 0);
    TuningControl::CBranch* colors = tuning.GetRoot().FindBranch("Tuning")->FindBranch("Colors");
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->GetBranches().front().first, "ActiveAdd");
    EXPECT_EQ(colors->GetBranches().front().second.GetLeaves().front().first, "b");
    EXPECT_EQ(std::next(colors->GetBranches().begin(), 6)->first, "Path");

    ASSERT_TRUE(tuning.LoadFromText("Tuning.Colors.Filter.r 0.25\nTuning.Pos.y 240\nTuning.TabShift 15.7\n"));
    const TuningControl::CPanelStyle loaded = tuning.ReadPanelLook("Tuning");
    EXPECT_FLOAT_EQ(loaded.m_Filter[0], 0.25f);
    EXPECT_FLOAT_EQ(loaded.m_Pos[1], 240.0f);
    EXPECT_EQ(loaded.m_nTabShift, 15);
}

} // namespace
