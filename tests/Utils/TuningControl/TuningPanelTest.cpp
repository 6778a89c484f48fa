#include "TuningTestSupport.h"

#include "Utils/TuningControl/VisibleFilter.h"

#include <gtest/gtest.h>

namespace {

// Rows with every branch open:
//   0 root, 1 Fog, 2 Fog.Layered, 3 Fog.Layered.Density, 4 Fog.Layered.Opacity,
//   5 Fog.Mode, 6 Fog.Density, 7 V (vector header), 8 V[0], 9 V[1], 10 V[2], 11 Scalar
const char* const PANEL_TEXT = "Fog.Layered.Density 0.1\n"
                               "Fog.Layered.Opacity 0.7\n"
                               "Fog.Mode 1\n"
                               "Fog.Density 0.2\n"
                               "V[] 1; 2; 3\n"
                               "Scalar 4\n"
                               "%Fog\n%Fog.Layered\n%V[]\n";

class TuningPanelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Tuning.LoadFromText(PANEL_TEXT)); }

    TuningControl m_Tuning;
};

TEST_F(TuningPanelTest, RowsNumberTheOpenTree)
{
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 12);
    const struct {
        int row;
        const char* path;
        int index;
    } rows[] = {{0, "", -1},  {1, "Fog", -1}, {2, "Fog.Layered", -1}, {4, "Fog.Layered.Opacity", 0}, {5, "Fog.Mode", 0},
                {7, "V", -1}, {9, "V", 1},    {11, "Scalar", 0}};
    for (const auto& r : rows) {
        const TuningControl::CLine line = m_Tuning.GetRoot().GetLine(r.row, "");
        EXPECT_EQ(line.m_sPath, r.path) << "row " << r.row;
        EXPECT_EQ(line.m_nIndex, r.index) << "row " << r.row;
    }
    EXPECT_EQ(m_Tuning.GetRoot().GetLine(12, "").m_pNode, nullptr);
}

TEST_F(TuningPanelTest, ClosedAndHiddenNodesTakeFewerRows)
{
    TuningControl::CBranch* pFog = m_Tuning.GetRoot().FindBranch("Fog");
    pFog->SetExpanded(false);
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 7) << "root, Fog, V with three elements, Scalar";
    FindLeaf(m_Tuning, "V")->SetExpanded(false);
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 4);

    FindLeaf(m_Tuning, "Scalar")->Hide();
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 3);
    pFog->Hide();
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 2) << "a branch whose leaves are all hidden takes no row";
}

TEST_F(TuningPanelTest, TheCursorStaysWithinTheRows)
{
    m_Tuning.MoveCursor(-1);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 0);
    m_Tuning.MoveCursor(100);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 11);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Scalar");
}

TEST_F(TuningPanelTest, OnlyTheNodeUnderTheCursorIsActive)
{
    m_Tuning.MoveCursor(9);
    TuningControl::CLeaf* pVector = FindLeaf(m_Tuning, "V");
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_pNode, pVector);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_nIndex, 1);
    EXPECT_EQ(pVector->GetSelected(), 1) << "the second element row";
    EXPECT_TRUE(pVector->IsActive());

    m_Tuning.MoveCursor(-8);
    EXPECT_FALSE(pVector->IsActive());
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->IsActive());
    EXPECT_FALSE(m_Tuning.GetRoot().IsActive());
}

TEST_F(TuningPanelTest, SelectPathOpensTheWayAndFindsTheRow)
{
    m_Tuning.GetRoot().FindBranch("Fog")->SetExpanded(false);
    m_Tuning.GetRoot().FindBranch("Fog")->FindBranch("Layered")->SetExpanded(false);

    m_Tuning.SelectPath({"Fog", "Layered", "Opacity"}, -1);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 4);
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->IsExpanded());

    m_Tuning.SelectPath({"V"}, 2);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 10);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_nIndex, 2);

    m_Tuning.SelectPath({"Fog", "Nothing"}, -1);
    EXPECT_EQ(m_Tuning.GetCurrentLine().m_sPath, "Fog") << "a missing name under a shown branch: its row";

    FindLeaf(m_Tuning, "Fog.Mode")->Hide();
    m_Tuning.SelectPath({"Fog", "Mode"}, -1);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 0) << "a hidden leaf: the root";
    m_Tuning.SelectPath({"No", "Such", "Thing"}, -1);
    EXPECT_EQ(m_Tuning.GetCursorRow(), 0);
}

struct FilterCase {
    const char* text;
    std::vector<std::string> words;
    const char* rebuilt;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class TuningFilterGrammarTest : public ::testing::TestWithParam<FilterCase> { };

TEST_P(TuningFilterGrammarTest, SplitsWordsAndTidiesTheText)
{
    TuningControl tuning;
    TuningControl::CVisibleFilter filter(&tuning.GetRoot());
    filter.GetText() = GetParam().text;
    filter.Apply();
    EXPECT_EQ(filter.GetWords(), GetParam().words);
    EXPECT_EQ(filter.GetText(), GetParam().rebuilt);
}

INSTANTIATE_TEST_SUITE_P(Texts, TuningFilterGrammarTest,
                         ::testing::Values(FilterCase{"", {}, ""}, FilterCase{"FOG", {"FOG"}, "FOG"},
                                           FilterCase{"FOG.", {"FOG"}, "FOG."},
                                           FilterCase{"FOG.DENS", {"FOG", "DENS"}, "FOG.DENS"},
                                           FilterCase{"FOG..DENS.", {"FOG", "DENS"}, "FOG.DENS."},
                                           FilterCase{".", {}, "."}, FilterCase{"A_1.B2", {"A_1", "B2"}, "A_1.B2"}));

TEST_F(TuningPanelTest, OneWordShowsMatchingLeavesAndWholeMatchingBranches)
{
    TuningControl::CVisibleFilter filter(&m_Tuning.GetRoot());
    filter.GetText() = "DENS";
    filter.Apply();
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Density")->IsShown());
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Layered.Density")->IsShown());
    EXPECT_FALSE(FindLeaf(m_Tuning, "Fog.Mode")->IsShown());
    EXPECT_FALSE(FindLeaf(m_Tuning, "Scalar")->IsShown());

    filter.GetText() = "LAYER";
    filter.Apply();
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Layered.Opacity")->IsShown()) << "a matching branch shows all of it";
    EXPECT_FALSE(FindLeaf(m_Tuning, "Fog.Density")->IsShown());
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->IsExpanded());
}

TEST_F(TuningPanelTest, TwoWordsLookInsideTheFirstMatchingBranches)
{
    m_Tuning.GetRoot().FindBranch("Fog")->SetExpanded(false);
    m_Tuning.GetRoot().FindBranch("Fog")->FindBranch("Layered")->SetExpanded(false);
    m_Tuning.GetPath().GetLeaf("Water.Density");
    TuningControl::CVisibleFilter filter(&m_Tuning.GetRoot());
    filter.GetText() = "FOG.DENS";
    filter.Apply();
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Density")->IsShown());
    EXPECT_TRUE(FindLeaf(m_Tuning, "Fog.Layered.Density")->IsShown()) << "at any depth below FOG";
    EXPECT_FALSE(FindLeaf(m_Tuning, "Water.Density")->IsShown()) << "not below a FOG branch";
    EXPECT_FALSE(FindLeaf(m_Tuning, "Fog.Mode")->IsShown());
    EXPECT_TRUE(m_Tuning.GetRoot().FindBranch("Fog")->IsExpanded()) << "a match opens the way to it";
    EXPECT_EQ(m_Tuning.GetRoot().CountLines(), 5) << "root, Fog, Layered, its Density, Fog.Density";

    m_Tuning.GetRoot().SetExpanded(true);
    EXPECT_FALSE(m_Tuning.GetRoot().FindBranch("Fog")->IsExpanded()) << "opening by hand drops filter expansions";
}

} // namespace
