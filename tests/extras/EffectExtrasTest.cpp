// Effect and material extras: logged values, the first valid technique with
// the states restored, condition matching and a material's map line.
#include "EffectExtras.h"

#include "MemoryStorage.h"
#include "RecordingDevice.h"

#include "Engine/Effect.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/EffectVariable.h"
#include "Graphics/Material.h"

#include <gtest/gtest.h>

namespace {

TEST(EffectExtrasTest, VariableValuesAreLoggedByType)
{
    EffectVariable vectors("Lights", "Test");
    const EffectVector4 data[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 1}};
    vectors.SetCapacity(4);
    vectors.SetVectorArray(data, 3);
    CLogMark mark;
    LogVariableValue(vectors);
    const std::string text = mark.Text();
    EXPECT_NE(std::string::npos, text.find("TVVectorArray[0]:(1.000000, 2.000000, 3.000000, 4.000000)"));
    EXPECT_NE(std::string::npos, text.find("TVVectorArray[2]:(0.000000, 0.000000, 0.000000, 1.000000)"));
    EXPECT_EQ(std::string::npos, text.find("TVVectorArray[3]"));

    EffectVariable number("Count", "Test"), undefined("Nothing", "Test"), matrix("World", "Test");
    number.SetDWORD(42);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    matrix.SetMatrix(identity);
    CLogMark scalars;
    LogVariableValue(number);
    LogVariableValue(undefined);
    LogVariableValue(matrix);
    EXPECT_EQ("TVDWORD:42TVUndefined:?;TVMatrix:(1.000000, 0.000000, 0.000000, 0.000000\n"
              "          0.000000, 1.000000, 0.000000, 0.000000\n"
              "          0.000000, 0.000000, 1.000000, 0.000000\n"
              "          0.000000, 0.000000, 0.000000, 1.000000)",
              scalars.Text());

    Technique technique;
    technique.GetVariable("B")->SetDWORD(2);
    technique.GetVariable("A")->SetDWORD(1);
    CLogMark listing;
    LogTechniqueVariables(technique);
    EXPECT_EQ("Variables========================= \n>>> A >>>TVDWORD:1\n>>> B >>>TVDWORD:2\n"
              "================================== \n",
              listing.Text());
}

TEST(EffectExtrasTest, ConditionsMatchTheSameSetOfMaps)
{
    using Names = std::vector<std::string>;
    const struct {
        Names condition, maps;
        bool match;
    } cases[] = {
        {{"Diffuse", "Bump"}, {"Bump", "Diffuse"}, true},
        {{"Diffuse", "Bump"}, {"Diffuse", "Bump", "Light"}, false},
        {{"Diffuse", "Bump"}, {"Diffuse", "Diffuse"}, false},
        {{}, {}, true},
        {{"Diffuse"}, {}, false},
        {{"diffuse"}, {"Diffuse"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, ConditionMatchesMaps(c.condition, c.maps));
}

TEST(EffectExtrasTest, MaterialMapsAreListedInNameOrder)
{
    Material material;
    material.m_sName = "Stone";
    material.m_Effect.m_Slots[MaterialEffect::SlotLight].present = true;
    material.m_Effect.m_Slots[MaterialEffect::SlotDiffuse].present = true;
    CLogMark mark;
    LogMaterialMaps(material);
    EXPECT_EQ("Material: Stone\nMaps: Diffuse, Light\n", mark.Text());
}

// Fails validation on the calls listed, counting from 0.
class ValidatingDevice : public CRecordingDevice {
public:
    std::vector<int> m_Failing;
    int m_nCalls = 0;
    HRESULT ValidateDevice(DWORD*) override
    {
        const int call = m_nCalls++;
        return std::find(m_Failing.begin(), m_Failing.end(), call) != m_Failing.end() ? E_FAIL : D3D_OK;
    }
};

class FindValidTechniqueTest : public ::testing::Test {
protected:
    void SetUp() override { CDeviceStateManager::Instance()->SetDevice(&m_Device); }
    void TearDown() override { CDeviceStateManager::Instance()->SetDevice(nullptr); }
    ValidatingDevice m_Device;
};

TEST_F(FindValidTechniqueTest, TheFirstTechniqueWhosePassesAllValidateWins)
{
    Effect effect;
    effect.SetFileName("Water.fx");
    for (const char* name : {"High", "Low"}) {
        Technique technique;
        technique.SetName(name);
        for (int pass = 0; pass < 2; ++pass) {
            technique.GetPasses().emplace_back();
            technique.GetPasses().back().AddRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        }
        effect.AddTechnique(technique);
    }
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Device.m_Failing = {1}; // the second pass of the first technique
    EXPECT_EQ("Low", FindValidTechnique(effect).GetName());
    EXPECT_EQ(4, m_Device.m_nCalls);
    EXPECT_EQ(DWORD(FALSE), states->GetRenderState(D3DRS_ALPHABLENDENABLE));

    m_Device.m_nCalls = 0;
    m_Device.m_Failing = {0, 1};
    CLogMark mark;
    Technique& none = FindValidTechnique(effect);
    EXPECT_TRUE(none.GetPasses().empty());
    EXPECT_EQ("Error: Can't find valid technique in effect Water.fx\n", mark.Text());
}

} // namespace

namespace {

const char* MetaEffect = "<Effect>\n<Name>Meta.Basic</Name>\n<Condition><Texture>Diffuse</Texture></Condition>\n"
                         "<Technique><Name>First</Name><Pass>\n"
                         "<RenderState State='AlphaRef' Value='<lua>print(Variable.Ref)</lua>'/>\n"
                         "</Pass></Technique></Effect>\n";

class MetaEffectTest : public ::testing::Test {
protected:
    void SetUp() override { m_Storage.m_Files["META.XML"] = MetaEffect; }
    void TearDown() override { EffectManager::DeleteInstance(); }
    Effect* Load()
    {
        EffectManager::DeleteInstance();
        return EffectManager::Instance(&m_Storage)->GetEffect("Meta.Basic");
    }
    CMemoryStorage m_Storage;
};

TEST_F(MetaEffectTest, MetaEffectsCompileWithTheGivenValuesOrNone)
{
    MakeMetaEffectWithoutStaticVariables(nullptr, nullptr);

    Effect copy = *Load();
    ASSERT_TRUE(copy.IsMeta());
    int32_t ref = 77;
    std::map<std::string, int32_t*> values{{"Ref", &ref}};
    MakeMetaEffectWithoutStaticVariables(&copy, &values);
    ASSERT_TRUE(copy.IsCompiled());
    ASSERT_EQ(1u, copy.GetTechniques().size());
    EXPECT_EQ(77u, copy.GetTechniques()[0].GetPasses()[0].m_RenderStates[0].variable->GetDWORD());

    // Without values the block reads a name it was not given: logged, and compiled all the same.
    Effect bare = *Load();
    CLogMark mark;
    MakeMetaEffectWithoutStaticVariables(&bare, nullptr);
    EXPECT_NE(std::string::npos,
              mark.Text().find("Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n"));
    EXPECT_TRUE(bare.IsCompiled());
    EXPECT_EQ(1u, bare.GetTechniques().size());
}

} // namespace
