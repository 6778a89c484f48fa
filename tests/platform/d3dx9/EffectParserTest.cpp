#include "EffectParser.h"
#include "HlslCompiler.h"
#include "TestEffect.h"

#include <gtest/gtest.h>

namespace {

using QmDx::EffectDescription;

EffectDescription Parse(const std::string& text, std::vector<std::pair<std::string, std::string>> macros = {})
{
    QmDx::HlslSource source;
    source.text = text;
    source.macros = std::move(macros);
    std::string preprocessed, messages;
    EffectDescription description;
    EXPECT_TRUE(QmDx::PreprocessHlsl(source, preprocessed, messages)) << messages;
    EXPECT_TRUE(QmDx::ParseEffect(preprocessed, "memory", description, messages)) << messages;
    return description;
}

TEST(EffectParser, ReadsParametersSamplersAndPasses)
{
    const EffectDescription effect = Parse(kTestEffect, {{"USE_REFRACTION_TEXTURE", ""}});
    ASSERT_EQ(effect.parameters.size(), 4u);
    EXPECT_EQ(effect.parameters[0].name, "MatrixWorldViewProjection");
    EXPECT_EQ(effect.parameters[1].semantic, "FogColor");
    EXPECT_EQ(effect.parameters[1].defaults, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(effect.parameters[2].defaults, (std::vector<float>{0.5f}));
    EXPECT_TRUE(effect.parameters[3].texture);
    EXPECT_EQ(effect.parameters[3].semantic, "TextureDiffuse");
    ASSERT_EQ(effect.samplers.size(), 1u);
    EXPECT_EQ(effect.samplers[0].texture, "TexDiffuse");
    EXPECT_EQ(effect.samplers[0].states.size(), 3u);
    ASSERT_EQ(effect.techniques.size(), 1u);
    const QmDx::EffectPass& pass = effect.techniques[0].passes.at(0);
    EXPECT_EQ(pass.vertex.profile, "vs_1_1");
    EXPECT_EQ(pass.pixel.entry, "PS");
    EXPECT_EQ(pass.states.size(), 4u);
    EXPECT_EQ(pass.states[0], (std::pair<D3DRENDERSTATETYPE, DWORD>{D3DRS_CULLMODE, 1}));

    // What remains is HLSL the compiler takes, for both entry points.
    for (const auto& [entry, profile] : {std::pair{"VS", "vs_1_1"}, std::pair{"PS", "ps_2_0"}}) {
        QmDx::HlslSource source;
        source.text = effect.hlsl;
        source.entry = entry;
        source.profile = profile;
        QmDx::CompiledShader compiled;
        std::string messages;
        EXPECT_TRUE(QmDx::CompileHlsl(source, compiled, messages)) << messages << effect.hlsl;
    }
}

TEST(EffectParser, MacrosChooseTheCode)
{
    const EffectDescription without = Parse(kTestEffect);
    EXPECT_EQ(without.hlsl.find("tex2D"), std::string::npos);
    const EffectDescription with = Parse(kTestEffect, {{"USE_REFRACTION_TEXTURE", ""}});
    EXPECT_NE(with.hlsl.find("tex2D"), std::string::npos);
}

TEST(EffectParser, MistakesAreReportedWithTheirPlace)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"float4 x;\n", "memory(1,1): error: the effect has no technique"},
        {"technique t\n{\n  pass p { Bogus = 1; }\n}\n", "memory(3,12): error: unknown render state 'Bogus'"},
        {"technique t { pass p { CullMode = Sideways; } }\n", "memory(1,35): error: unknown state value 'Sideways'"},
        {"technique t { pass p { VertexShader = VS(); } }\n", "error: expected 'compile <profile> <function>()'"},
        {"technique t { pass p { ZEnable = true; }\n", "memory(1,1): error: missing '}'"},
        {"sampler s = sampler_state { Fuzz = 1; };\ntechnique t { pass p { } }\n",
         "memory(1,29): error: unknown sampler state 'Fuzz'"},
    };
    for (const Case& c : cases) {
        EffectDescription description;
        std::string messages;
        EXPECT_FALSE(QmDx::ParseEffect(c.text, "memory", description, messages)) << c.text;
        EXPECT_NE(messages.find(c.expected), std::string::npos) << c.text << "\n" << messages;
    }
}

} // namespace
