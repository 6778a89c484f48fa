// Every effect file and Lua script under resources/Effects, loaded through
// the effect manager from a disk storage, compiles without a message.
#include "AuthoredEffectsFixture.h"
#include "MemoryStorage.h"

namespace {

// The fixture's SetUp replaces the effect manager before each test, so no test sees effects that
// another one loaded.
class AuthoredEffectsTest : public AuthoredEffectsFixture { };

TEST_F(AuthoredEffectsTest, PlainEffectsLoadEveryTechnique)
{
    // Technique names are compared as whole vectors, so their order counts as well as their
    // presence.
    struct Case {
        const char* name;
        std::vector<std::string> maps;
        std::vector<std::string> techniques;
    } cases[] = {
        {"Basic_Diffuse", {"Diffuse"}, {"Simple", "FixedFunction", "Assembly"}},
        {"Basic_Diffuse_Light", {"Diffuse", "Light"}, {"Simple", "FixedFunction"}},
        {"Basic_Diffuse_Bump", {"Bump", "Diffuse"}, {"Simple", "FixedFunction"}},
        {"Basic_DiffuseAlpha", {"DiffuseAlpha"}, {"Simple", "FixedFunction"}},
    };
    for (const Case& c : cases) {
        // Taken before the lookup, so a message logged while this effect is found fails this case
        // by name.
        CLogMark mark;
        Effect* effect = m_pManager->FindEffectForMaps(c.maps, "Basic.*");
        ASSERT_NE(effect, nullptr) << c.name;
        EXPECT_EQ(effect->GetName(), c.name);
        EXPECT_EQ(mark.Text(), "") << c.name;
        std::vector<std::string> names;
        for (const Technique& technique : effect->GetTechniques())
            names.push_back(technique.GetName());
        EXPECT_EQ(names, c.techniques) << c.name;
        // Comparing the two booleans checks both directions: a FixedFunction pass must have no
        // pixel shaders, and a pass of any other technique must have at least one.
        for (const Technique& technique : effect->GetTechniques())
            for (const Pass& pass : technique.GetPasses())
                EXPECT_EQ(pass.m_PixelShaders.empty(), technique.GetName() == "FixedFunction") << c.name;
    }
    // Index 0 is "Simple", the first technique in the table above.
    const Pass& lightPass = m_pManager->GetEffect("Basic_Diffuse_Light")->GetTechniques()[0].GetPasses()[0];
    EXPECT_EQ(lightPass.m_PixelShaders.size(), 3u);
    EXPECT_TRUE(m_pManager->GetEffect("Basic_Diffuse_Bump")->GetTechniques()[0].GetPasses()[0].NeedsTangents());
    // The water's depth pass: loaded by name, never chosen for a material.
    CLogMark mark;
    ASSERT_NE(m_pManager->GetEffect("WaterDepth"), nullptr);
    EXPECT_EQ(mark.Text(), "");
    // Asked only after WaterDepth was loaded by name, so its presence in the manager is part of
    // what is tested.
    EXPECT_NE(m_pManager->FindEffectForMaps({"Diffuse"}, "Basic.*")->GetName(), "WaterDepth");
}

TEST_F(AuthoredEffectsTest, MetaEffectCompilesForEveryMixType)
{
    Effect* meta = m_pManager->FindEffectForMaps({"Diffuse", "Diffuse2"}, "MatDiffMix.*");
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->IsMeta());
    for (int32_t type = 0; type <= 4; ++type) {
        // Each mix type works on its own copy, leaving the effect held by the manager as the
        // starting point for the next type.
        Effect copy = *meta;
        std::map<std::string, int32_t> values{{"MatDiffMixType", type}};
        CLogMark mark;
        // Compiling comes first: it fills the meta text's result for this type, which the next
        // call turns into techniques.
        EXPECT_TRUE(CompileMetaText(copy.GetMetaText(), values, copy.GetFileName()));
        copy.LoadCompiledMetaEffect();
        EXPECT_EQ(mark.Text(), "") << type;
        // Fatal on a mismatch, because the checks below index the first technique.
        ASSERT_EQ(copy.GetTechniques().size(), 1u) << type;
        EXPECT_EQ(copy.GetTechniques()[0].GetPasses()[0].m_PixelShaders.size(), 1u) << type;
        EXPECT_NE(copy.GetMetaText().GetResult().find("float3 Mix(float3 a, float3 b, float amount)"),
                  std::string::npos);
        // at() throws when MixParams is absent, which also fails the test.
        EXPECT_EQ(copy.GetTechniques()[0].GetVariables().at("MixParams").tuningNames[0], "MixAmount");
    }
}

} // namespace
