#include "Graphics/EffectVariable.h"
#include "Graphics/EffectVariableBinding.h"
#include "Graphics/Technique.h"
#include "MemoryStorage.h"

#include <gtest/gtest.h>

namespace {

D3DMATRIX Scale(float s)
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = s;
    return m;
}

TEST(EffectVariableTest, NewVariableIsUndefinedWithIdentity)
{
    EffectVariable variable("Name", "Effect");
    EXPECT_EQ(variable.GetType(), TVUndefined);
    EXPECT_EQ(variable.GetMatrix()._11, 1.0f);
    EXPECT_EQ(variable.GetMatrix()._12, 0.0f);
    EXPECT_EQ(variable.GetVector().w, 0.0f);
    EXPECT_EQ(variable.GetCapacity(), 0u);
}

TEST(EffectVariableTest, FirstTypedWriteFixesTheType)
{
    EffectVariable variable("V", "E");
    variable.SetVector(1, 2, 3, 4);
    EXPECT_EQ(variable.GetType(), TVVector);
    variable.SetMatrix(Scale(2));
    variable.SetDWORD(7);
    variable.SetTexture(nullptr);
    EXPECT_EQ(variable.GetType(), TVVector);
    EXPECT_EQ(variable.GetMatrix()._11, 1.0f);
    EXPECT_EQ(variable.GetDWORD(), 0u);
    variable.SetVector(5, 6, 7, 8);
    EXPECT_EQ(variable.GetVector().x, 5.0f);

    EffectVariable texture("T", "E");
    texture.SetTexture(nullptr);
    EXPECT_EQ(texture.GetType(), TVTexture);
}

TEST(EffectVariableTest, ArraysAreClampedToTheCapacity)
{
    EffectVector4 vectors[10] = {};
    struct Case {
        uint32_t capacity;
        uint32_t count;
        uint32_t kept;
        const char* log;
    } cases[] = {
        {8, 10, 8, "Error: constant float4 vector array too big (10 > 8) [E: V]\n"},
        {0, 10, 0, "Error: constant float4 vector array too big (10 > 0) [E: V]\n"},
        {8, 8, 8, ""},
    };
    for (const Case& c : cases) {
        EffectVariable variable("V", "E");
        variable.SetVector(1, 1, 1, 1);
        variable.SetCapacity(c.capacity);
        CLogMark mark;
        variable.SetVectorArray(vectors, c.count);
        EXPECT_EQ(variable.GetType(), TVVectorArray); // whatever it held before
        EXPECT_EQ(variable.GetVectorCount(), c.kept);
        EXPECT_EQ(mark.Text(), c.log);
    }
    EffectVariable matrices("M", "E");
    matrices.SetCapacity(2);
    D3DMATRIX array[3] = {};
    CLogMark mark;
    matrices.SetMatrixArray(array, 3);
    EXPECT_EQ(matrices.GetMatrixCount(), 2u);
    EXPECT_EQ(mark.Text(), "Error: constant float4x4 matrix array too big (3 > 2) [E: M]\n");
}

TEST(TechniqueTest, CopiesAreDeepAndTakeNewIds)
{
    Technique source;
    source.SetEffectName("Effect");
    source.ReferenceVariable("Color", 0, "Tint", "", "", "");
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, source.GetVariable("Color"));
    source.GetPasses().push_back(pass);
    EffectVector4 array[2] = {};
    source.GetVariable("Color")->SetCapacity(2);
    source.GetVariable("Array")->SetCapacity(2);
    source.GetVariable("Array")->SetVectorArray(array, 2);

    Technique copy = source;
    EXPECT_NE(copy.GetId(), source.GetId());
    copy.SetVector("Color", {1, 2, 3, 4});
    EXPECT_EQ(source.GetVariable("Color")->GetType(), TVUndefined);
    EXPECT_EQ(copy.GetPasses()[0].m_RenderStates[0].variable, copy.GetVariable("Color"));
    EXPECT_EQ(source.GetPasses()[0].m_RenderStates[0].variable, source.GetVariable("Color"));
    EXPECT_EQ(copy.GetVariables().at("Color").tuningNames[0], "Tint");
    EXPECT_EQ(copy.GetVariable("Array")->GetVectorArray(), array); // arrays stay shared

    uint32_t id = copy.GetId();
    copy.Clear();
    EXPECT_NE(copy.GetId(), id);
    EXPECT_TRUE(copy.GetVariables().empty());
    EXPECT_TRUE(copy.GetPasses().empty());
}

TEST(TechniqueTest, ReferencesKeepTheFirstTuningNamesAndListEveryUse)
{
    Technique technique;
    technique.ReferenceVariable("V", 0, "A", "B", "C", "D");
    technique.ReferenceVariable("V", 1, "X", "X", "X", "X");
    technique.ReferenceVariable("V", 1, "", "", "", "");
    EXPECT_EQ(technique.GetVariables().at("V").tuningNames[3], "D");
    EXPECT_EQ(technique.GetUses().at("V"), (std::vector<int32_t>{0, 1, 1}));
    // GetVariable makes a variable without touching the uses.
    technique.GetVariable("Other");
    EXPECT_FALSE(technique.IsUsed("Other"));
    EXPECT_TRUE(technique.HasVariable("Other"));
}

TEST(TechniqueTest, SettersOfUnknownNamesAreLogged)
{
    Technique technique;
    technique.SetEffectName("Water");
    CLogMark mark;
    technique.SetMatrix("Missing", Scale(1));
    technique.SetVector("Missing", {0, 0, 0, 0});
    EXPECT_EQ(mark.Text(), "Error: Can't find variable \"Missing\" in effect \"Water\"\n"
                           "Error: Can't find variable \"Missing\" in effect \"Water\"\n");
    EXPECT_FALSE(technique.HasVariable("Missing"));
}

TEST(TechniqueTest, EffectNameReachesEveryVariable)
{
    Technique technique;
    technique.GetVariable("A");
    technique.SetEffectName("Sky");
    EXPECT_EQ(technique.GetVariable("A")->GetEffectName(), "Sky");
    EXPECT_EQ(technique.GetVariable("B")->GetEffectName(), "Sky");
}

TEST(EffectVariableBindingTest, ResolvesOnceAndCallsTheProviderOnlyWithAVariable)
{
    Technique technique;
    technique.GetVariable("EyePosition");
    int calls = 0;
    EffectVariableBinding found(&technique, "EyePosition", [&](std::shared_ptr<EffectVariable>& variable) {
        variable->SetVector(1, 2, 3, 1);
        ++calls;
    });
    EffectVariableBinding missing(&technique, "ClipPlane", [&](std::shared_ptr<EffectVariable>&) { ++calls; });
    for (int frame = 0; frame < 3; ++frame) {
        found.Update();
        missing.Update();
    }
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(missing.IsResolved());
    EXPECT_FALSE(missing.GetVariable());
    EXPECT_EQ(technique.GetVariable("EyePosition")->GetVector().y, 2.0f);
    // A name added later is not looked up again.
    technique.GetVariable("ClipPlane");
    missing.Update();
    EXPECT_EQ(calls, 3);
}

} // namespace
