#include "TuningTestSupport.h"

#include "Utils/TuningControl/StructLoader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef TuningControl::CLeafDesc Desc;

struct GoodLine {
    const char* line;
    const char* name;
    std::vector<float> values;
    int stepExp;
    int precision;
    bool hasMin;
    float min;
    bool hasMax;
    float max;
    int type;
    bool hidden;
    bool vector;
};

void PrintTo(const GoodLine& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class TuningGoodLineTest : public ::testing::TestWithParam<GoodLine> { };

TEST_P(TuningGoodLineTest, StoresTheParameter)
{
    const GoodLine& c = GetParam();
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    const CLogCapture log;
    ASSERT_TRUE(loader.ParseLine(c.line, TuningControl::CStructLoader::MODE_KEEP_HIDDEN));
    EXPECT_EQ(log.Text(), "") << "a good line logs nothing";

    TuningControl::CLeaf* pLeaf = FindLeaf(tuning, c.name);
    ASSERT_NE(pLeaf, nullptr);
    std::vector<float> values;
    for (size_t i = 0; i < pLeaf->GetValueCount(); ++i) {
        values.push_back(pLeaf->GetValue(i).m_fCurrent);
        EXPECT_EQ(pLeaf->GetValue(i).m_fLoaded, pLeaf->GetValue(i).m_fCurrent);
        EXPECT_FALSE(pLeaf->GetValue(i).m_bUsed);
    }
    EXPECT_EQ(values, c.values);
    const Desc& desc = pLeaf->GetDesc();
    EXPECT_EQ(desc.m_nStepExp, c.stepExp);
    EXPECT_EQ(desc.m_nPrecision, c.precision);
    EXPECT_EQ(desc.m_bHasMin, c.hasMin);
    EXPECT_EQ(desc.m_fMin, c.min);
    EXPECT_EQ(desc.m_bHasMax, c.hasMax);
    EXPECT_EQ(desc.m_fMax, c.max);
    EXPECT_EQ(desc.m_nType, c.type);
    EXPECT_EQ(desc.m_bHidden, c.hidden);
    EXPECT_EQ(desc.m_bVector, c.vector);
}

const int F = Desc::TYPE_FLOAT;
const int I = Desc::TYPE_INT;
const int B = Desc::TYPE_BOOL;
const int NP = Desc::NO_PRECISION;

INSTANTIATE_TEST_SUITE_P(
    Lines, TuningGoodLineTest,
    ::testing::Values(
        GoodLine{"#Tuning.Colors.ActiveAdd.r 0.7900000215 0.0099999998 <0.0000000000, 1.0000000000> (-3)",
                 "Tuning.Colors.ActiveAdd.r",
                 {0.79f},
                 -2,
                 -3,
                 true,
                 0.0f,
                 true,
                 1.0f,
                 F,
                 true,
                 false},
        GoodLine{"#Tuning.Pos.x 10.0000000000 10.0000000000 <0.0000000000, > (int)",
                 "Tuning.Pos.x",
                 {10.0f},
                 1,
                 0,
                 true,
                 0.0f,
                 false,
                 0.0f,
                 I,
                 true,
                 false},
        GoodLine{"Tuning.EnableDraw 0.0000000000 (bool)",
                 "Tuning.EnableDraw",
                 {0.0f},
                 0,
                 0,
                 false,
                 0.0f,
                 false,
                 0.0f,
                 B,
                 false,
                 false},
        GoodLine{"Debug.Console.LineHeight 10.0000000000 10.0000000000",
                 "Debug.Console.LineHeight",
                 {10.0f},
                 1,
                 NP,
                 false,
                 0.0f,
                 false,
                 0.0f,
                 F,
                 false,
                 false},
        GoodLine{"Step.Half 1 0.5", "Step.Half", {1.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Step.Twenty 1 20", "Step.Twenty", {1.0f}, 1, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{
            "Step.Thousandth 1 0.001", "Step.Thousandth", {1.0f}, -3, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Step.Zero 1 0", "Step.Zero", {1.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Step.Negative 1 -10", "Step.Negative", {1.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Int.Step 1 0.1 (int)", "Int.Step", {1.0f}, 0, 0, false, 0.0f, false, 0.0f, I, false, false},
        GoodLine{"Bool.Step 1 100 (bool)", "Bool.Step", {1.0f}, 0, 0, false, 0.0f, false, 0.0f, B, false, false},
        GoodLine{"Inf inf", "Inf", {0.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Typed 1 (float)", "Typed", {1.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Precise 1 (3)", "Precise", {1.0f}, 0, 3, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Upper 1 <, 2.5>", "Upper", {1.0f}, 0, NP, false, 0.0f, true, 2.5f, F, false, false},
        GoodLine{"Dots[] 1;.5", "Dots", {1.0f, 0.5f}, 0, NP, false, 0.0f, false, 0.0f, F, false, true},
        GoodLine{"Dots2 5.", "Dots2", {5.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Exp -1.5e2", "Exp", {-150.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Camera_01.45.0 +2", "Camera_01.45.0", {2.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"  \tBlanks.Around  1 \r", "Blanks.Around", {1.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Crlf 2\r", "Crlf", {2.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, false},
        GoodLine{"Vec[] 1; 2.5; -3", "Vec", {1.0f, 2.5f, -3.0f}, 0, NP, false, 0.0f, false, 0.0f, F, false, true},
        GoodLine{"#Vec2 [] 4 0.1 <0, 5>", "Vec2", {4.0f}, -1, NP, true, 0.0f, true, 5.0f, F, true, true}));

TEST(TuningFormatTest, LabelsAreKeptInOrder)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    ASSERT_TRUE(loader.ParseLine("Fog.Mode 1.0000000000 {D3DFOG_NONE = 0.000000} {D3DFOG_EXP = 1.000000} "
                                 "{D3DFOG_EXP2 = 2.000000} {D3DFOG_LINEAR = 3.000000}",
                                 2));
    const TuningControl::CLeaf* pLeaf = FindLeaf(tuning, "Fog.Mode");
    ASSERT_NE(pLeaf, nullptr);
    const std::vector<std::pair<std::string, float>> expected = {
        {"D3DFOG_NONE", 0.0f}, {"D3DFOG_EXP", 1.0f}, {"D3DFOG_EXP2", 2.0f}, {"D3DFOG_LINEAR", 3.0f}};
    EXPECT_EQ(pLeaf->GetDesc().m_Labels, expected);
    EXPECT_TRUE(pLeaf->GetFirstValue().m_bShowsLabel);
    EXPECT_EQ(pLeaf->GetFirstValue().GetText(), "D3DFOG_EXP");
}

struct MessageLine {
    const char* line;
    const char* message;
    size_t count;
    float storedValue;
};

void PrintTo(const MessageLine& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class TuningMessageLineTest : public ::testing::TestWithParam<MessageLine> { };

// Lines that are stored although something in them is wrong: the log says what.
TEST_P(TuningMessageLineTest, LogsAndStores)
{
    const MessageLine& c = GetParam();
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    const CLogCapture log;
    EXPECT_TRUE(loader.ParseLine(c.line, 2));
    EXPECT_EQ(log.Count(c.message), c.count) << log.Text();
    EXPECT_EQ(CurrentValue(tuning, "P"), c.storedValue);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TuningMessageLineTest,
    ::testing::Values(
        MessageLine{"P 1; 2; 3", "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n", 2,
                    3.0f},
        MessageLine{"P 1 (double)", "Ошибка файла настроек: неизвестный тип параметра: double \n", 1, 1.0f},
        MessageLine{"P 1 foo", "Get : Error: Expected command or object tag [Line: 1; Column: 4]\n", 1, 1.0f},
        MessageLine{"P 1   foo", "Get : Error: Expected command or object tag [Line: 1; Column: 4]\n", 1, 1.0f},
        MessageLine{"\tP 1 foo", "Get : Error: Expected command or object tag [Line: 1; Column: 8]\n", 1, 1.0f},
        MessageLine{"P 2 <0, 3> (int) {A = 1} }", "Get : Error: Expected command or object tag [Line: 1; Column: 25]\n",
                    1, 2.0f},
        MessageLine{"P 2 <0, x>", "Get : Error: Expected command or object tag [Line: 1; Column: 4]\n", 1, 2.0f},
        MessageLine{"P 4 1 2", "Get : Error: Expected command or object tag [Line: 1; Column: 6]\n", 1, 4.0f}));

TEST(TuningFormatTest, TheTypeMessageNamesTheWordAndTheParameterStaysAFloat)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    ASSERT_TRUE(loader.ParseLine("P 1.5 (Int)", 2));
    EXPECT_EQ(FindLeaf(tuning, "P")->GetDesc().m_nType, Desc::TYPE_FLOAT);
}

class TuningBadLineTest : public ::testing::TestWithParam<const char*> { };

TEST_P(TuningBadLineTest, FitsNoLineForm)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    EXPECT_FALSE(loader.ParseLine(GetParam(), 2));
    EXPECT_TRUE(tuning.GetRoot().GetLeaves().empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, TuningBadLineTest,
                         ::testing::Values("   ", " \t \r", "#", "# \r", "#Fog.Mode", "#Fog Mode", "Name", "Name.",
                                           "= 1", "[] 1", "P. 1", "P; 1", "%", "%.A", "()", "(A", "-1", "{A = 1}",
                                           "P ;1"));

class TuningAcceptedLineTest : public ::testing::TestWithParam<const char*> { };

TEST_P(TuningAcceptedLineTest, ChangesNothing)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    EXPECT_TRUE(loader.ParseLine(GetParam(), 2));
    EXPECT_TRUE(tuning.GetRoot().GetLeaves().empty());
    EXPECT_TRUE(tuning.GetRoot().GetBranches().empty());
}

INSTANTIATE_TEST_SUITE_P(EmptyAndComments, TuningAcceptedLineTest,
                         ::testing::Values("", "\r", "\r junk", "\n", "\\ comment", "// comment", "; comment",
                                           "  ; indented comment", "/", "%Missing.Branch", "%Missing[]"));

TEST(TuningFormatTest, ModesDecideWhatTheHiddenMarkDoes)
{
    const struct {
        int mode;
        bool stored;
        bool hidden;
    } cases[] = {{TuningControl::CStructLoader::MODE_SKIP_HIDDEN, false, false},
                 {TuningControl::CStructLoader::MODE_IGNORE_MARK, true, false},
                 {TuningControl::CStructLoader::MODE_KEEP_HIDDEN, true, true}};
    for (const auto& c : cases) {
        TuningControl tuning;
        TuningControl::CStructLoader loader(&tuning.GetRoot());
        EXPECT_TRUE(loader.ParseLine("#A.B 1", c.mode));
        EXPECT_TRUE(loader.ParseLine("A.C 2", c.mode));
        ASSERT_EQ(tuning.Exists("A.B"), c.stored) << "mode " << c.mode;
        if (c.stored) {
            EXPECT_EQ(FindLeaf(tuning, "A.B")->IsHidden(), c.hidden) << "mode " << c.mode;
        }
        EXPECT_TRUE(tuning.Exists("A.C"));
    }
}

TEST(TuningFormatTest, ASecondLineOfTheSameNameReplacesTheFirstInItsPlace)
{
    TuningControl tuning;
    const CLogCapture log;
    EXPECT_TRUE(tuning.LoadFromText("G.A 1 (int)\nG.B 2\n#G.A 3 0.01 {X = 3}\n"));
    EXPECT_EQ(log.Count("ошибка файла настроек: неуникальное имя параметра ...G.A\n"), 1u);

    const auto& leaves = tuning.GetRoot().FindBranch("G")->GetLeaves();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves.front().first, "A");
    const TuningControl::CLeaf& a = leaves.front().second;
    EXPECT_EQ(a.GetFirstValue().m_fCurrent, 3.0f);
    EXPECT_EQ(a.GetDesc().m_nType, Desc::TYPE_FLOAT);
    EXPECT_EQ(a.GetDesc().m_nStepExp, -2);
    EXPECT_TRUE(a.IsHidden());
    EXPECT_EQ(a.GetDesc().m_Labels.size(), 1u);
}

TEST(TuningFormatTest, StateLinesExpandBranchesAndVectors)
{
    TuningControl tuning;
    EXPECT_TRUE(tuning.LoadFromText("Fog.LayeredFog.Opacity 0.72\nFog.Mode 1\nV[] 1; 2\n"
                                    "%Fog.LayeredFog \n%V[] \n%Fog.Mode\n"));
    TuningControl::CBranch* pFog = tuning.GetRoot().FindBranch("Fog");
    EXPECT_TRUE(pFog->FindBranch("LayeredFog")->IsExpanded());
    EXPECT_FALSE(pFog->IsExpanded()) << "only the named branch opens";
    EXPECT_TRUE(FindLeaf(tuning, "V")->IsExpanded());
    EXPECT_FALSE(FindLeaf(tuning, "Fog.Mode")->IsExpanded()) << "without [] a state line names a branch";
}

TEST(TuningFormatTest, TheLastCursorLinePlacesTheCursor)
{
    TuningControl tuning;
    EXPECT_TRUE(tuning.LoadFromText("A.X 1\nB.Y 2\n(A.X) \n(B.Y)\n"));
    EXPECT_EQ(tuning.GetCurrentLine().m_sPath, "B.Y");
    EXPECT_EQ(tuning.GetCurrentLine().m_pNode, FindLeaf(tuning, "B.Y"));
    EXPECT_TRUE(FindLeaf(tuning, "B.Y")->IsActive());

    TuningControl plain;
    EXPECT_TRUE(plain.LoadFromText("A.X 1\n"));
    EXPECT_EQ(plain.GetCurrentLine().m_pNode, &plain.GetRoot()) << "no cursor line: the root";
    EXPECT_TRUE(plain.GetRoot().IsExpanded());
}

// A bad line used to end the load, leaving every later parameter at 0.
TEST(TuningFormatTest, ABadLineIsReportedWithItsNumberAndTheLoadGoesOn)
{
    TuningControl tuning;
    const CLogCapture log;
    EXPECT_FALSE(tuning.LoadFromText("A 1\r\n   \r\nB 2\r\n#\r\nC 3\r\n#Stray.Name\r\nD 4\r\n"));
    EXPECT_EQ(CurrentValue(tuning, "A"), 1.0f);
    EXPECT_EQ(CurrentValue(tuning, "B"), 2.0f);
    EXPECT_EQ(CurrentValue(tuning, "C"), 3.0f);
    EXPECT_EQ(CurrentValue(tuning, "D"), 4.0f);
    EXPECT_EQ(log.Count("line 2 fits no line form"), 1u) << log.Text();
    EXPECT_EQ(log.Count("line 4 fits no line form"), 1u);
    EXPECT_EQ(log.Count("line 6 fits no line form and is skipped: \"#Stray.Name\"\n"), 1u);
    EXPECT_EQ(log.Count("fits no line form"), 3u);
}

TEST(TuningFormatTest, ATextEndingWithALineBreakIsWhollyAccepted)
{
    TuningControl tuning;
    EXPECT_TRUE(tuning.LoadFromText("A 1\r\nB 2\r\n"));
    EXPECT_TRUE(tuning.LoadFromText("C 3"));
    EXPECT_TRUE(tuning.LoadFromText(""));
    EXPECT_EQ(CurrentValue(tuning, "C"), 3.0f);
}

} // namespace
