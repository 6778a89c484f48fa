#include "EffectLoaderFixture.h"
#include "Graphics/EffectManager.h"
#include "MemoryStorage.h"
#include "Utils/StringUtils.h"

namespace {

std::string EffectFile(const std::string& name, const std::vector<std::string>& maps)
{
    std::string text = "<Effect><Name>" + name + "</Name><Condition>";
    for (const std::string& map : maps)
        text += "<Texture>" + map + "</Texture>";
    return text + "</Condition><Technique><Name>First</Name><Pass/></Technique></Effect>";
}

class EffectManagerTest : public EffectLoaderTest {
protected:
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        EffectLoaderTest::TearDown();
    }

    EffectManager* Manager(const std::string& setName = "")
    {
        EffectManager::DeleteInstance();
        EffectManager* manager = EffectManager::Instance(&m_Storage);
        if (!setName.empty())
            manager->SetMaterialSetName(setName);
        return manager;
    }

    CMemoryStorage m_Storage;
};

TEST_F(EffectManagerTest, MaterialSetNameWinsOverThePlainName)
{
    m_Storage.m_Files["WATER.XML"] = EffectFile("Water", {});
    m_Storage.m_Files["QMWATER.XML"] = EffectFile("QM.Water", {});
    m_Storage.m_Files["NOTES.TXT"] = EffectFile("Notes", {});
    EXPECT_EQ(Manager("QM")->GetEffect("Water")->GetName(), "QM.Water");
    EXPECT_EQ(Manager()->GetEffect("Water")->GetName(), "Water");
    EXPECT_EQ(Manager()->GetEffect("Notes"), nullptr);
    EXPECT_EQ(Manager()->GetEffect("water"), nullptr);
    // An effect is loaded once per entry.
    EffectManager* manager = Manager();
    EXPECT_EQ(manager->GetEffect("Water"), manager->GetEffect("Water"));

    CLogMark mark;
    manager->SetMaterialSetName("QM");
    manager->SetMaterialSetName("XX");
    EXPECT_EQ(mark.Text(), "EffectManager::SetMaterialSetName(): Material set name is already set. Loaded "
                           "materials won't be changed.\n");
    EXPECT_EQ(manager->GetMaterialSetName(), "XX");
}

TEST_F(EffectManagerTest, EffectsForMapsNeedExactlyTheSameMaps)
{
    m_Storage.m_Files["A.XML"] = EffectFile("Basic_DL", {"Diffuse", "Light"});
    m_Storage.m_Files["B.XML"] = EffectFile("Basic_L", {"Light"});
    m_Storage.m_Files["C.XML"] = EffectFile("Basic_D", {"Diffuse"});
    m_Storage.m_Files["D.XML"] = EffectFile("QM.Basic_D", {"Diffuse"});
    m_Storage.m_Files["E.XML"] = EffectFile("Other_D", {"Diffuse"});
    EXPECT_EQ(Manager()->FindEffectForMaps({"Diffuse"}, "Basic.*")->GetName(), "Basic_D");
    EXPECT_EQ(Manager("QM")->FindEffectForMaps({"Diffuse"}, "Basic.*")->GetName(), "QM.Basic_D");
    EXPECT_EQ(Manager()->FindEffectForMaps({"Light", "Diffuse"}, "Basic.*")->GetName(), "Basic_DL");
    EXPECT_EQ(Manager()->FindEffectForMaps({"Diffuse", "Light", "Bump"}, "Basic.*"), nullptr);
    CLogMark mark;
    EXPECT_EQ(Manager()->FindEffectForMaps({"Diffuse"}, "Basic(.*"), nullptr);
    EXPECT_NE(mark.Text().find("bad effect name pattern"), std::string::npos);
}

TEST_F(EffectManagerTest, LoaderMessagesAreLogged)
{
    m_Storage.m_Files["BAD.XML"] = "<Effect><Name>Bad</Name><Technique><Pass><RenderState State='CullMode' "
                                   "Value='Back'/></Pass></Technique></Effect>";
    CLogMark mark;
    Effect* effect = Manager()->GetEffect("Bad");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetTechniques().size(), 1u);
    EXPECT_EQ(mark.Text(), "Messages on load effect file BAD.XML:\nError: Find: Back; expected: CCW, CW, NONE.\n");
    EXPECT_EQ(effect->GetFileName(), "BAD.XML");
}

class CountingObserver : public EffectUpdateObserver {
public:
    void OnEffectsUpdated(std::shared_ptr<Effect>&) override { ++m_iCalls; }
    int m_iCalls = 0;
};

const char* MetaEffect = "<Effect>\n<Name>Meta.Basic</Name>\n<Condition><Texture Type='2D'>Diffuse</Texture>"
                         "<texture>Light</texture></Condition>\n"
                         "<Technique><Name>First</Name><Pass>\n"
                         "<RenderState State='AlphaRef' Value='<lua>print(Variable.Ref)</lua>'/>\n"
                         "</Pass></Technique></Effect>\n";

TEST_F(EffectManagerTest, MetaEffectsReadTheirHeaderBlocksAndCompileLater)
{
    m_Storage.m_Files["META.XML"] = MetaEffect;
    Effect* effect = Manager()->GetEffect("Meta.Basic");
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->IsMeta());
    EXPECT_EQ(effect->GetName(), "Meta.Basic");
    ASSERT_EQ(effect->GetConditionTextures().size(), 2u);
    EXPECT_EQ(effect->GetConditionTextures()[0].type, "2D");
    EXPECT_TRUE(effect->GetTechniques().empty());

    Effect copy = *effect;
    std::map<std::string, int32_t> values{{"Ref", 77}};
    EXPECT_TRUE(CompileMetaText(copy.GetMetaText(), values, copy.GetFileName()));
    copy.LoadCompiledMetaEffect();
    EXPECT_TRUE(copy.IsCompiled());
    ASSERT_EQ(copy.GetTechniques().size(), 1u);
    EXPECT_EQ(copy.GetTechniques()[0].GetPasses()[0].m_RenderStates[0].variable->GetDWORD(), 77u);
    Manager()->AddCompiledMetaEffect("META.XML", values, copy);
}

TEST_F(EffectManagerTest, MetaBlocksMustStandOnOneLine)
{
    Effect effect;
    std::string text = "<Name>Spread</Name>\n<Condition>\n<Texture>Diffuse</Texture>\n</Condition><lua></lua>";
    EXPECT_TRUE(effect.LoadMetaEffect(text.c_str(), text.size()));
    EXPECT_EQ(effect.GetName(), "Spread");
    EXPECT_TRUE(effect.GetConditionTextures().empty());

    std::string twice =
        "<Condition><Texture>A</Texture></Condition><lua></lua><Condition><Texture>B</Texture></Condition>";
    CLogMark mark;
    EXPECT_TRUE(effect.LoadMetaEffect(twice.c_str(), twice.size()));
    EXPECT_EQ(mark.Text(), "Error: second Condition block in meta effect \n");
    ASSERT_EQ(effect.GetConditionTextures().size(), 1u);
    EXPECT_EQ(effect.GetConditionTextures()[0].name, "A");

    std::string plain = "<Effect><Name>Plain</Name></Effect>";
    EXPECT_FALSE(effect.LoadMetaEffect(plain.c_str(), plain.size()));
}

TEST_F(EffectManagerTest, CompileLoopAddsMissingNamesAndStopsWhenTheyNeverEnd)
{
    CLuaHost host(&m_Storage);
    CLuaMetaText text;
    text.SetHost(&host);
    text.SetSource("<lua>print(Variable.A + Variable.B)</lua>");
    text.Parse();
    std::map<std::string, int32_t> values{{"A", 2}};
    EXPECT_TRUE(CompileMetaText(text, values, "SUM.XML"));
    EXPECT_EQ(text.GetResult(), "2");
    EXPECT_EQ(values.at("B"), 0);

    // A new name in every round: the loop gives up after its bound, logged.
    text.SetSource("<lua>Variable['N' .. string.format('%.9f', os.clock())] = nil; "
                   "print(Variable['N' .. string.format('%.9f', os.clock())])</lua>");
    text.Parse();
    std::map<std::string, int32_t> growing;
    CLogMark mark;
    EXPECT_FALSE(CompileMetaText(text, growing, "ENDLESS.XML"));
    EXPECT_EQ(mark.Text(), "Error: meta effect ENDLESS.XML still asks for new variables after 32 rounds; compile "
                           "stopped\n");
    EXPECT_LE(growing.size(), size_t(MaxMetaCompileRounds));
}

TEST_F(EffectManagerTest, CompiledMetaEffectsAreCachedByFileAndValues)
{
    EffectManager* manager = Manager();
    Effect effect;
    effect.SetName("Compiled");
    manager->AddCompiledMetaEffect("M.XML", {{"A", 1}}, effect);
    EXPECT_EQ(manager->FindCompiledMetaEffect("M.XML", {{"A", 1}})->GetName(), "Compiled");
    EXPECT_EQ(manager->FindCompiledMetaEffect("M.XML", {{"A", 2}}), nullptr);
    EXPECT_EQ(manager->FindCompiledMetaEffect("N.XML", {{"A", 1}}), nullptr);
}

TEST_F(EffectManagerTest, ObserversAreToldUntilTheyGo)
{
    Manager();
    auto first = std::make_unique<CountingObserver>();
    CountingObserver second;
    auto effect = std::make_shared<Effect>();
    EffectManager::Instance()->NotifyObservers(effect);
    first.reset();
    EffectManager::Instance()->NotifyObservers(effect);
    EXPECT_EQ(second.m_iCalls, 2);
}

TEST_F(EffectManagerTest, ChangedDiskFilesAreReloadedAndObserversTold)
{
    m_Storage.m_Files["A.XML"] = EffectFile("Alpha", {});
    m_Storage.m_Files["RES.XML"] = EffectFile("Resource", {});
    m_Storage.m_Times["A.XML"] = 100;
    EffectManager* manager = Manager();
    CountingObserver observer;
    ASSERT_NE(manager->GetEffect("Alpha"), nullptr);
    manager->AddCompiledMetaEffect("A.XML", {}, Effect());

    CLogMark mark;
    manager->ReloadChangedEffects(); // nothing changed
    EXPECT_EQ(observer.m_iCalls, 0);
    m_Storage.m_Files["A.XML"] = EffectFile("Alpha2", {});
    m_Storage.m_Times["A.XML"] = 200;
    manager->ReloadChangedEffects();
    EXPECT_EQ(mark.Text(), "Update effect file: Alpha\n");
    EXPECT_EQ(observer.m_iCalls, 1);
    EXPECT_EQ(manager->GetEffect("Alpha2")->GetName(), "Alpha2");
    EXPECT_EQ(manager->FindCompiledMetaEffect("A.XML", {}), nullptr);
}

TEST(SafeFileNameTest, ContentNamesBecomeSafeFileNames)
{
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"BASIC.XML", "BASIC.XML"},
        {"../../etc/passwd", "_.__._etc_passwd"},
        {"a\\b:c", "a_b_c"},
        {"..", "_."},
        {".", "_"},
        {"", "_"},
        {"Materials.Rock 01", "Materials.Rock 01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeFileName(c.name), c.safe) << c.name;
}

} // namespace
