#include "Graphics/DeviceStateManager.h"
#include "Graphics/Pass.h"
#include "Graphics/Technique.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

IDirect3DBaseTexture9* const SomeTexture = reinterpret_cast<IDirect3DBaseTexture9*>(0x1000);

class PassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDeviceStateManager::Instance()->SetDevice(&m_Device);
        m_Device.ClearCalls();
    }
    void TearDown() override { CDeviceStateManager::Instance()->SetDevice(nullptr); }

    bool Called(const std::string& call) const
    {
        return std::find(m_Device.m_Calls.begin(), m_Device.m_Calls.end(), call) != m_Device.m_Calls.end();
    }

    CRecordingDevice m_Device;
};

EffectVariablePtr DwordVariable(const char* name, uint32_t value)
{
    auto variable = std::make_shared<EffectVariable>(name, "E");
    variable->SetDWORD(value);
    return variable;
}

TEST_F(PassTest, AppliesStatesTexturesAndTransformsInOrder)
{
    Pass pass;
    pass.AddRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pass.AddTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    pass.AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    auto texture = std::make_shared<EffectVariable>("Diffuse", "E");
    texture->SetTexture(SomeTexture);
    pass.AddTexture(1, texture);
    auto view = std::make_shared<EffectVariable>("View", "E");
    D3DMATRIX m = {};
    m._11 = 3;
    view->SetMatrix(m);
    pass.AddTransform(D3DTS_VIEW, view);
    pass.Apply();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"RS 27=1", "TSS 0 1=7", "SAMP 0 5=2", "TEX 1 set",
                                                          "TEX 2 null", "XFORM 2", "PS null"}));
    EXPECT_EQ(m_Device.m_Transforms[D3DTS_VIEW]._11, 3.0f);

    // Applying again sends only what does not go through the caches.
    m_Device.ClearCalls();
    pass.Apply();
    EXPECT_EQ(m_Device.m_Calls, (std::vector<std::string>{"TEX 1 set", "TEX 2 null", "XFORM 2", "PS null"}));
}

TEST_F(PassTest, StageAfterTheHighestIsSwitchedOff)
{
    // Stages above 0 start disabled, so only stage 0 sends its two operations.
    struct Case {
        int32_t stage;
        bool disables;
        std::string next;
        size_t stageStates;
    } cases[] = {{-1, true, "0", 2}, {1, true, "2", 0}, {7, false, "", 0}};
    for (const Case& c : cases) {
        CDeviceStateManager::Instance()->SetDevice(&m_Device);
        m_Device.ClearCalls();
        Pass pass;
        if (c.stage >= 0)
            pass.AddTexture(c.stage);
        pass.Apply();
        EXPECT_EQ(Called("TEX " + c.next + " null"), c.disables) << c.stage;
        EXPECT_EQ(m_Device.Count("TSS "), c.stageStates) << c.stage;
    }
}

TEST_F(PassTest, MatchPicksTheFirstFittingShader)
{
    auto first = new CFakePixelShader;
    auto second = new CFakePixelShader;
    auto always = new CFakePixelShader;
    auto match = DwordVariable("SpecularPow", 1);
    Pass pass;
    pass.AddPixelShader(first, 0, match);
    pass.AddPixelShader(second, 1, match);
    pass.Apply();
    EXPECT_EQ(m_Device.m_pPixelShader, second);
    match->SetDWORD(0);
    pass.Apply();
    EXPECT_EQ(m_Device.m_pPixelShader, first);
    match->SetDWORD(5);
    pass.Apply();
    EXPECT_EQ(m_Device.m_pPixelShader, nullptr);

    Pass unguarded;
    unguarded.AddPixelShader(always, 0, nullptr);
    unguarded.AddPixelShader(first, 5, match);
    unguarded.Apply();
    EXPECT_EQ(m_Device.m_pPixelShader, always);
    for (auto* shader : {first, second, always})
        shader->Release();
}

TEST_F(PassTest, UnmatchedVertexShaderLeavesTheOldOneAndTheCoordinates)
{
    auto shader = new CFakeVertexShader;
    auto declaration = new CFakeDeclaration;
    auto match = DwordVariable("Mode", 2);
    Pass pass;
    pass.AddTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    pass.AddVertexShader(shader, declaration, 1, match);
    pass.Apply();
    EXPECT_FALSE(Called("VS set"));
    EXPECT_EQ(CDeviceStateManager::Instance()->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX), 0u);

    // With a fitting variant every stage gets its own coordinates back.
    match->SetDWORD(1);
    pass.Apply();
    EXPECT_EQ(m_Device.m_pVertexShader, shader);
    EXPECT_EQ(m_Device.m_pDeclaration, declaration);
    EXPECT_EQ(CDeviceStateManager::Instance()->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    shader->Release();
    declaration->Release();
}

TEST_F(PassTest, ConstantsUploadByType)
{
    auto shader = new CFakeVertexShader;
    auto declaration = new CFakeDeclaration;
    auto vector = std::make_shared<EffectVariable>("Eye", "E");
    vector->SetVector(1, 2, 3, 4);
    auto matrix = std::make_shared<EffectVariable>("WorldViewProjection", "E");
    D3DMATRIX m = {};
    m._12 = 5; // row by row, not transposed
    matrix->SetMatrix(m);
    auto emptyArray = std::make_shared<EffectVariable>("Lights", "E");
    emptyArray->SetCapacity(8);
    emptyArray->SetVectorArray(nullptr, 0);
    EffectVector4 bones[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 9}};
    auto bonesVariable = std::make_shared<EffectVariable>("Bones", "E");
    bonesVariable->SetCapacity(60);
    bonesVariable->SetVectorArray(bones, 3);

    Pass pass;
    pass.AddVertexShader(shader, declaration, 0, nullptr);
    pass.m_VertexShaderConstants.push_back({0, SCTMatrix, matrix, 4});
    pass.m_VertexShaderConstants.push_back({4, SCTFloat4, vector, 1});
    pass.m_VertexShaderConstants.push_back({5, SCTFloat4Array, emptyArray, 8});
    pass.m_VertexShaderConstants.push_back({13, SCTMatrixArray4x3, bonesVariable, 60});
    pass.Apply();
    // The matrix and the vector after it on the registers go in one call;
    // the empty array sends nothing, the other array goes on its own.
    EXPECT_EQ(m_Device.Count("VSC "), 2u);
    EXPECT_TRUE(Called("VSC 0+5"));
    EXPECT_TRUE(Called("VSC 13+3"));
    EXPECT_EQ(m_Device.m_VertexConstants[0][1], 5.0f);
    EXPECT_EQ(m_Device.m_VertexConstants[4][2], 3.0f);
    EXPECT_EQ(m_Device.m_VertexConstants[15][3], 9.0f);
    shader->Release();
    declaration->Release();
}

TEST_F(PassTest, ConstantsGoInOneCallPerRunOfRegistersInTheirOrder)
{
    auto vector = [](float x) {
        auto variable = std::make_shared<EffectVariable>("V", "E");
        variable->SetVector(x, x, x, x);
        return variable;
    };
    EffectVector4 array[2] = {{7, 7, 7, 7}, {8, 8, 8, 8}};
    auto arrayVariable = std::make_shared<EffectVariable>("A", "E");
    arrayVariable->SetCapacity(2);
    arrayVariable->SetVectorArray(array, 2);
    struct Case {
        const char* name;
        std::vector<ShaderConstantBinding> bindings;
        std::vector<std::string> calls;
        std::vector<float> registers; // x of c0 to c5 afterwards
    };
    const Case cases[] = {
        {"a gap splits the run",
         {{0, SCTFloat4, vector(1), 1}, {1, SCTFloat4, vector(2), 1}, {3, SCTFloat4, vector(3), 1}},
         {"PSC 0+2", "PSC 3+1"},
         {1, 2, 0, 3, 0, 0}},
        {"backwards is no run",
         {{1, SCTFloat4, vector(1), 1}, {0, SCTFloat4, vector(2), 1}},
         {"PSC 1+1", "PSC 0+1"},
         {2, 1, 0, 0, 0, 0}},
        {"a later register wins over an earlier one",
         {{0, SCTFloat4, vector(1), 1}, {1, SCTFloat4, vector(2), 1}, {1, SCTFloat4, vector(3), 1}},
         {"PSC 0+2", "PSC 1+1"},
         {1, 3, 0, 0, 0, 0}},
        {"an array between ends the run and keeps its place",
         {{0, SCTFloat4, vector(1), 1}, {1, SCTFloat4Array, arrayVariable, 2}, {2, SCTFloat4, vector(3), 1}},
         {"PSC 0+1", "PSC 1+2", "PSC 2+1"},
         {1, 7, 3, 0, 0, 0}},
    };
    auto shader = new CFakePixelShader;
    for (const Case& test : cases) {
        Pass pass;
        pass.AddPixelShader(shader, 0, nullptr);
        pass.m_PixelShaderConstants = test.bindings;
        std::memset(m_Device.m_PixelConstants, 0, sizeof m_Device.m_PixelConstants);
        m_Device.ClearCalls();
        pass.Apply();
        std::vector<std::string> calls;
        for (const std::string& call : m_Device.m_Calls)
            if (call.rfind("PSC ", 0) == 0)
                calls.push_back(call);
        EXPECT_EQ(calls, test.calls) << test.name;
        for (size_t i = 0; i < test.registers.size(); ++i)
            EXPECT_EQ(m_Device.m_PixelConstants[i][0], test.registers[i]) << test.name << ", c" << i;
    }
    shader->Release();
}

TEST_F(PassTest, LongRunsOfConstantsAreSplitButComplete)
{
    // Forty matrices one after another: every register arrives.
    auto shader = new CFakeVertexShader;
    auto declaration = new CFakeDeclaration;
    Pass pass;
    pass.AddVertexShader(shader, declaration, 0, nullptr);
    for (int i = 0; i < 40; ++i) {
        auto matrix = std::make_shared<EffectVariable>("M", "E");
        D3DMATRIX m = {};
        m._11 = float(i + 1);
        m._44 = float(i + 1);
        matrix->SetMatrix(m);
        pass.m_VertexShaderConstants.push_back({4 * i, SCTMatrix, matrix, 4});
    }
    pass.Apply();
    EXPECT_LT(m_Device.Count("VSC "), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(m_Device.m_VertexConstants[4 * i][0], float(i + 1)) << i;
        EXPECT_EQ(m_Device.m_VertexConstants[4 * i + 3][3], float(i + 1)) << i;
    }
    shader->Release();
    declaration->Release();
}

TEST_F(PassTest, CopiesHoldTheirOwnShaderReferences)
{
    auto shader = new CFakePixelShader;
    {
        Pass pass;
        pass.AddPixelShader(shader, 0, nullptr);
        EXPECT_EQ(shader->Refs(), 2u);
        Pass copy = pass;
        Pass assigned;
        assigned = copy;
        EXPECT_EQ(shader->Refs(), 4u);
        copy.Clear();
        EXPECT_EQ(shader->Refs(), 3u);
    }
    EXPECT_EQ(shader->Refs(), 1u);
    shader->Release();
}

TEST_F(PassTest, SemanticsSetStreamFlags)
{
    Pass pass;
    pass.SetVertexSemantics({"Normal", "Tangent"});
    EXPECT_EQ(pass.GetStreamFlags(), uint32_t(PSNormal | PSTangent));
    EXPECT_TRUE(pass.NeedsTangents());
    pass.SetVertexSemantics({"tangent"}); // case matters: counts as Position
    EXPECT_EQ(pass.GetStreamFlags(), uint32_t(PSNormal | PSTangent | PSPosition));
    pass.Clear();
    EXPECT_EQ(pass.GetStreamFlags(), 0u);
}

TEST_F(PassTest, BindingReplacesNamedVariablesOnly)
{
    Technique technique;
    technique.GetVariable("Factor")->SetDWORD(0x11);
    Pass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, std::make_shared<EffectVariable>("Factor", ""));
    pass.AddRenderState(D3DRS_ALPHAREF, 5);
    pass.BindVariables(technique.GetVariables());
    EXPECT_EQ(pass.m_RenderStates[0].variable, technique.GetVariable("Factor"));
    EXPECT_EQ(pass.m_RenderStates[1].variable->GetName(), "LocalRenderState");
    EXPECT_EQ(pass.m_RenderStates[1].variable->GetDWORD(), 5u);
}

} // namespace
