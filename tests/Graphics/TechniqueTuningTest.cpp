#include "Graphics/Technique.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

namespace {

// A technique whose pass 0 refers to Tint (tunable as one parameter for all
// four components) and which holds Unused (tunable, but no pass refers to it).
Technique MakeTechnique()
{
    Technique technique;
    technique.ReferenceVariable("Tint", 0, "Tint", "Tint", "Tint", "Tint");
    technique.GetVariable("Unused");
    return technique;
}

TEST(TechniqueTuningTest, OneParameterFeedsEveryComponent)
{
    TuningControl tuning;
    Technique technique = MakeTechnique();
    technique.RegisterTuning([&] { return &technique; }, tuning, "Materials.Rock.");
    tuning.SetValue("Materials.Rock.Tint", 0.5f);
    const EffectVector4& tint = technique.GetVariable("Tint")->GetVector();
    EXPECT_EQ(tint.x, 0.5f);
    EXPECT_EQ(tint.y, 0.5f);
    EXPECT_EQ(tint.z, 0.5f);
    EXPECT_EQ(tint.w, 0.5f);
    EXPECT_EQ(technique.GetVariable("Tint")->GetType(), TVVector);
}

TEST(TechniqueTuningTest, CallbacksFollowTheSelectedTechniqueAndSkipUnusedNames)
{
    TuningControl tuning;
    Technique registered = MakeTechnique();
    registered.ReferenceVariable("Unused", 3, "", "U", "", ""); // pass 3 uses it after all
    Technique selected = MakeTechnique(); // here no pass refers to Unused
    Technique* current = nullptr;
    registered.RegisterTuning([&] { return current; }, tuning, "M.");
    tuning.SetValue("M.U", 2.0f); // no selected technique: nothing happens
    current = &selected;
    tuning.SetValue("M.U", 3.0f);
    EXPECT_EQ(selected.GetVariable("Unused")->GetType(), TVUndefined);
    tuning.SetValue("M.Tint", 4.0f);
    EXPECT_EQ(selected.GetVariable("Tint")->GetVector().z, 4.0f);
    EXPECT_EQ(registered.GetVariable("Tint")->GetType(), TVUndefined);
}

TEST(TechniqueTuningTest, ApplyCreatesMissingParametersAndReadsThem)
{
    TuningControl tuning;
    Technique technique = MakeTechnique();
    technique.GetVariable("Tint")->SetVector(9, 9, 9, 9);
    technique.ApplyTuningValues(tuning, "Materials.Water.");
    ASSERT_TRUE(tuning.Exists("Materials.Water.Tint"));
    TuningControl::CLeaf* leaf = tuning.GetPath().GetLeaf("Materials.Water.Tint");
    EXPECT_FALSE(leaf->IsHidden());
    EXPECT_TRUE(leaf->GetFirstValue().m_bUsed);
    EXPECT_EQ(technique.GetVariable("Tint")->GetVector().x, 0.0f);

    leaf->GetFirstValue().m_fCurrent = 0.25f;
    technique.ApplyTuningValues(tuning, "Materials.Water.");
    EXPECT_EQ(technique.GetVariable("Tint")->GetVector().w, 0.25f);
}

} // namespace
