#include "TuningTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TuningTreeTest, GetLeafCreatesMissingBranchesAndALeafOfValueZero)
{
    TuningControl tuning;
    TuningControl::CLeaf* pLeaf = tuning.GetPath().GetLeaf("P.Q.R");

    ASSERT_NE(pLeaf, nullptr);
    EXPECT_EQ(pLeaf->GetValueCount(), 1u);
    EXPECT_EQ(pLeaf->GetFirstValue().m_fCurrent, 0.0f);
    EXPECT_FALSE(pLeaf->IsHidden());
    EXPECT_FALSE(pLeaf->GetFirstValue().m_bUsed);
    EXPECT_TRUE(tuning.Exists("P.Q.R"));
    EXPECT_FALSE(tuning.Exists("P.Q")) << "P.Q is a branch, not a parameter";
    EXPECT_FALSE(tuning.Exists("P.Q.R.S"));
    ASSERT_NE(tuning.GetRoot().FindBranch("P"), nullptr);
    EXPECT_NE(tuning.GetRoot().FindBranch("P")->FindBranch("Q"), nullptr);
    EXPECT_EQ(tuning.GetPath().GetLeaf("P.Q.R"), pLeaf) << "a second call finds the same leaf";
}

TEST(TuningTreeTest, NamesSplitAtEveryDotAndCompareCaseSensitively)
{
    EXPECT_EQ(TuningControl::CNodePath::Split("a..b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(TuningControl::CNodePath::Split("a."), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(TuningControl::CNodePath::Split(""), (std::vector<std::string>{""}));

    TuningControl tuning;
    tuning.GetPath().GetLeaf("Fog.Mode");
    EXPECT_FALSE(tuning.Exists("fog.mode"));
    EXPECT_FALSE(tuning.Exists("Fog..Mode"));
}

TEST(TuningTreeTest, ABranchAndALeafOfOneParentMayShareAName)
{
    TuningControl tuning;
    *tuning.GetValuePtr("A") = 1.0f;
    *tuning.GetValuePtr("A.B") = 2.0f;
    EXPECT_EQ(CurrentValue(tuning, "A"), 1.0f);
    EXPECT_EQ(CurrentValue(tuning, "A.B"), 2.0f);
}

TEST(TuningTreeTest, GetValuePtrMarksTheParameterShownAndUsed)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("#Hidden.Value 3 (int)\n"));
    TuningControl::CLeaf* pLeaf = FindLeaf(tuning, "Hidden.Value");
    ASSERT_TRUE(pLeaf->IsHidden());

    float* pValue = tuning.GetValuePtr("Hidden.Value");
    EXPECT_EQ(*pValue, 3.0f);
    EXPECT_FALSE(pLeaf->IsHidden());
    EXPECT_TRUE(pLeaf->GetFirstValue().m_bUsed);
}

TEST(TuningTreeTest, GetValuePtrWithDefaultFillsOnlyMissingParameters)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("Known 2\n"));
    EXPECT_FALSE(tuning.GetRoot().HasChangedValues());

    EXPECT_EQ(*tuning.GetValuePtrWithDefault("Known", 7.0f), 2.0f);
    EXPECT_FALSE(tuning.GetRoot().HasChangedValues());

    EXPECT_EQ(*tuning.GetValuePtrWithDefault("Missing", 5.0f), 5.0f);
    EXPECT_EQ(FindLeaf(tuning, "Missing")->GetFirstValue().m_fLoaded, 0.0f);
    EXPECT_TRUE(tuning.GetRoot().HasChangedValues()) << "a default differs from the loaded 0";
}

TEST(TuningTreeTest, HasChangedValuesIgnoresTinyDifferencesAndFilteredLeaves)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("Fog.Density 1\nWater.Level 1\n"));
    float* pDensity = tuning.GetValuePtr("Fog.Density");

    *pDensity = 1.0f + 1.0e-7f;
    EXPECT_FALSE(tuning.GetRoot().HasChangedValues());
    *pDensity = 1.001f;
    EXPECT_TRUE(tuning.GetRoot().HasChangedValues());

    FindLeaf(tuning, "Fog.Density")->SetShown(false);
    EXPECT_FALSE(tuning.GetRoot().HasChangedValues()) << "only leaves passing the filter count";
    FindLeaf(tuning, "Fog.Density")->SetShown(true);
    FindLeaf(tuning, "Fog.Density")->Hide();
    EXPECT_TRUE(tuning.GetRoot().HasChangedValues()) << "the hidden flag does not matter";
}

struct SetCase {
    const char* line;
    float input;
    float expected;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.line << " set " << c.input; }

class TuningValueSetTest : public ::testing::TestWithParam<SetCase> { };

TEST_P(TuningValueSetTest, SetAppliesBoundsThenTheBoolRule)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText(GetParam().line));
    TuningControl::CLeaf* pLeaf = FindLeaf(tuning, "P");
    ASSERT_NE(pLeaf, nullptr);
    pLeaf->GetFirstValue().Set(GetParam().input);
    EXPECT_EQ(pLeaf->GetFirstValue().m_fCurrent, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, TuningValueSetTest,
    ::testing::Values(SetCase{"P 0 <0, 2> (int)", 2.5f, 2.0f}, SetCase{"P 0 <0, 2> (int)", -1.0f, 0.0f},
                      SetCase{"P 0 <0.5, >", 0.25f, 0.5f}, SetCase{"P 0 <, 0.5>", 3.0f, 0.5f},
                      SetCase{"P 0 <3, 1>", 2.0f, 1.0f}, // a minimum above the maximum gives the maximum
                      SetCase{"P 0 (bool)", 0.3f, 1.0f}, SetCase{"P 0 (bool)", -0.3f, 1.0f},
                      SetCase{"P 0 (bool)", 1e-11f, 0.0f}, SetCase{"P 0", -7.25f, -7.25f}));

TEST(TuningTreeTest, AnIntParameterReadWithAFractionalStepStepsByOne)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("P 4 0.1 (int)\nF 4 0.1\nB 0 100 (3) (bool)\n"));
    TuningControl::CLeaf* pInt = FindLeaf(tuning, "P");
    EXPECT_EQ(pInt->GetDesc().m_nStepExp, 0);
    EXPECT_EQ(pInt->GetDesc().m_nPrecision, 0);
    pInt->GetFirstValue().Step(1);
    EXPECT_EQ(pInt->GetFirstValue().m_fCurrent, 5.0f);

    TuningControl::CLeaf* pFloat = FindLeaf(tuning, "F");
    pFloat->GetFirstValue().Step(-1);
    EXPECT_FLOAT_EQ(pFloat->GetFirstValue().m_fCurrent, 3.9f);

    pInt->ChangeStep(-1);
    EXPECT_EQ(pInt->GetDesc().m_nStepExp, 0) << "an int step never goes below 1";
    pInt->ChangeStep(1);
    EXPECT_EQ(pInt->GetDesc().m_nStepExp, 1);
}

TEST(TuningTreeTest, SteppingALabelledValueWalksTheLabelsAndWraps)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("Fog.Mode 0 {NONE = 0} {EXP = 1} {LINEAR = 3}\n"));
    TuningControl::CValue& value = FindLeaf(tuning, "Fog.Mode")->GetFirstValue();
    ASSERT_TRUE(value.m_bShowsLabel);

    value.Step(-1);
    EXPECT_EQ(value.m_fCurrent, 3.0f) << "back from the first label gives the last";
    EXPECT_EQ(value.GetText(), "LINEAR");
    value.Step(1);
    EXPECT_EQ(value.m_fCurrent, 0.0f) << "forward from the last label gives the first";
    value.Step(1);
    EXPECT_EQ(value.GetText(), "EXP");

    value.m_fCurrent = 2.0f;
    EXPECT_EQ(value.GetText(), "--Undefined--");
    value.Step(1);
    EXPECT_EQ(value.m_fCurrent, 0.0f) << "forward from a value without label gives the first";
}

TEST(TuningTreeTest, ALabelMatchesWithinHalfAUnitOfThePrecision)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("Close 1.000001 {A = 1}\nFar 1.00001 {A = 1}\nCoarse 1.3 (0) {A = 1}\n"));
    EXPECT_EQ(FindLeaf(tuning, "Close")->GetFirstValue().GetText(), "A");
    TuningControl::CValue& far = FindLeaf(tuning, "Far")->GetFirstValue();
    EXPECT_EQ(far.GetText(), "1.0000100136");
    far.m_bShowsLabel = true;
    EXPECT_EQ(far.GetText(), "--Undefined--");
    EXPECT_EQ(FindLeaf(tuning, "Coarse")->GetFirstValue().GetText(), "A") << "precision 0 gives a tolerance of 0.5";
}

TEST(TuningTreeTest, ValueTextFollowsTheTypeAndPrefersTypedText)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("F -2.5\nI -2.7 (int)\nB 1 (bool)\nZ 0 (bool)\n"));
    EXPECT_EQ(FindLeaf(tuning, "F")->GetFirstValue().GetText(), "-2.5000000000");
    EXPECT_EQ(FindLeaf(tuning, "I")->GetFirstValue().GetText(), "-2");
    EXPECT_EQ(FindLeaf(tuning, "B")->GetFirstValue().GetText(), "true");
    EXPECT_EQ(FindLeaf(tuning, "Z")->GetFirstValue().GetText(), "false");

    TuningControl::CValue& typed = FindLeaf(tuning, "F")->GetFirstValue();
    typed.m_sEditText = "12.";
    EXPECT_EQ(typed.GetText(), "12.");
}

TEST(TuningTreeTest, AnUnknownTypeLogsAndShowsNothing)
{
    TuningControl::CLeafDesc desc;
    desc.m_nType = 7;
    const TuningControl::CValue value(1.0f, &desc);
    const CLogCapture log;
    EXPECT_EQ(value.GetText(), "");
    EXPECT_NE(log.Text().find("Error in "), std::string::npos);
}

TEST(TuningTreeTest, InsertingAndErasingElementsOfAVector)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("V[] 1; 2\nS[] 4\n"));
    TuningControl::CLeaf* pVector = FindLeaf(tuning, "V");

    pVector->SetSelected(-1);
    pVector->InsertElement();
    ASSERT_EQ(pVector->GetValueCount(), 3u);
    EXPECT_EQ(pVector->GetValue(0).m_fCurrent, 0.0f) << "the header row inserts at the front";
    EXPECT_EQ(pVector->GetValue(1).m_fCurrent, 1.0f);

    pVector->SetSelected(2);
    pVector->InsertElement();
    ASSERT_EQ(pVector->GetValueCount(), 4u);
    EXPECT_EQ(pVector->GetValue(3).m_fCurrent, 0.0f) << "after the last element";

    pVector->SetSelected(1);
    EXPECT_TRUE(pVector->EraseElement());
    ASSERT_EQ(pVector->GetValueCount(), 3u);
    EXPECT_EQ(pVector->GetValue(1).m_fCurrent, 2.0f) << "later elements move up";

    TuningControl::CLeaf* pSingle = FindLeaf(tuning, "S");
    pSingle->SetSelected(0);
    EXPECT_FALSE(pSingle->EraseElement()) << "the only element stays";
    EXPECT_EQ(pSingle->GetValueCount(), 1u);
}

// Code keeps the pointer for the whole run; it must keep naming the parameter's first
// value whatever the panel or a second load does to the leaf.
TEST(TuningTreeTest, ValuePointersOutliveReloadsInsertsAndErases)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("V[] 1; 2; 3\n"));
    float* pValue = tuning.GetValuePtr("V");
    TuningControl::CLeaf* pLeaf = FindLeaf(tuning, "V");

    pLeaf->SetSelected(-1);
    pLeaf->InsertElement();
    EXPECT_EQ(pValue, &pLeaf->GetFirstValue().m_fCurrent);
    EXPECT_EQ(*pValue, 0.0f);
    EXPECT_TRUE(pLeaf->GetFirstValue().m_bUsed) << "the used mark stays with the first value";

    pLeaf->SetSelected(0);
    ASSERT_TRUE(pLeaf->EraseElement());
    EXPECT_EQ(*pValue, 1.0f);

    ASSERT_TRUE(tuning.LoadFromText("V 9\n"));
    EXPECT_EQ(*pValue, 9.0f) << "a reload of the name replaces the value in place";
    ASSERT_TRUE(tuning.LoadFromText("V[] 5; 6; 7; 8\n"));
    EXPECT_EQ(*pValue, 5.0f);
    EXPECT_EQ(pLeaf->GetValueCount(), 4u);

    for (int i = 0; i < 200; ++i)
        tuning.GetPath().GetLeaf("Other." + std::to_string(i));
    EXPECT_EQ(FindLeaf(tuning, "V"), pLeaf) << "leaves never move";
    *pValue = 3.5f;
    EXPECT_EQ(pLeaf->GetFirstValue().m_fCurrent, 3.5f);
}

TEST(TuningTreeTest, HiddenAndShownOfBranchesFollowTheirChildren)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("#A.X 1\n#A.Y 1\nB.X 1\n"));
    TuningControl::CBranch* pA = tuning.GetRoot().FindBranch("A");
    TuningControl::CBranch* pB = tuning.GetRoot().FindBranch("B");
    EXPECT_TRUE(pA->IsHidden());
    EXPECT_FALSE(pA->IsShown());
    EXPECT_TRUE(pB->IsShown());

    pB->Hide();
    EXPECT_TRUE(pB->IsHidden());
    EXPECT_TRUE(FindLeaf(tuning, "B.X")->IsHidden());
    EXPECT_TRUE(tuning.GetRoot().IsShown()) << "the root is always shown";
    EXPECT_FALSE(tuning.GetRoot().IsHidden());

    TuningControl::CBranch empty;
    EXPECT_TRUE(empty.IsHidden()) << "a branch without children counts as hidden";
}

} // namespace
