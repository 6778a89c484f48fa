#include "EffectLoaderFixture.h"

#include <cstring>

namespace {

const char* Declaration = "<Declaration><Stream>"
                          "<Register Number='0' Type='Float3' Semantics='Position'/>"
                          "<Register Number='1' Type='Float2' Semantics='TexCoord'/>"
                          "</Stream></Declaration>";

TEST_F(EffectLoaderTest, DocumentStructure)
{
    EXPECT_TRUE(Load("<Effect xmlns:xsi='x'><Name>Basic</Name><Description>d</Description>"
                     "<Condition><Texture Type='2D'>Diffuse</Texture><Texture>Light</Texture><Texture/></Condition>"
                     "<technique><name>First</name><Pass/><PASS/></technique>"
                     "<Technique><Name>Second</Name></Technique></Effect>")
                    .empty());
    EXPECT_TRUE(m_bFound);
    EXPECT_EQ(m_Effect.GetName(), "Basic");
    ASSERT_EQ(m_Effect.GetConditionTextures().size(), 2u);
    EXPECT_EQ(m_Effect.GetConditionTextures()[0].type, "2D");
    EXPECT_EQ(m_Effect.GetConditionTextures()[1].name, "Light");
    EXPECT_EQ(m_Effect.GetConditionTextures()[1].type, "");
    ASSERT_EQ(m_Effect.GetTechniques().size(), 2u);
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetName(), "First");
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetPasses().size(), 2u);
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetEffectName(), "Basic");

    EXPECT_TRUE(Load("<NotAnEffect/>").empty());
    EXPECT_FALSE(m_bFound);
    EXPECT_TRUE(m_Effect.GetTechniques().empty());
    Load("");
    EXPECT_FALSE(m_bFound);
}

TEST_F(EffectLoaderTest, TwoEffectElementsFillOneEffect)
{
    Load("<Effect><Name>A</Name><Technique><Pass/></Technique></Effect>"
         "<Effect><Name>B</Name><Technique><Pass/></Technique></Effect>");
    EXPECT_EQ(m_Effect.GetName(), "B");
    ASSERT_EQ(m_Effect.GetTechniques().size(), 2u);
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetEffectName(), "A");
}

TEST_F(EffectLoaderTest, MalformedXmlKeepsWhatWasReadBeforeTheError)
{
    Load("<Effect><Name>Broken</Name><Technique><Pass/></Technique><Technique><Pass>");
    // The reader stops at the error and reads what it parsed; nothing is reported.
    EXPECT_EQ(m_Effect.GetName(), "Broken");
    EXPECT_GE(m_Effect.GetTechniques().size(), 1u);
}

TEST_F(EffectLoaderTest, DisabledDropsPassesTechniquesAndStageRests)
{
    Load("<Effect><Name>T</Name><Technique><Name>A</Name>"
         "<Pass><Disabled/><RenderState State='ZEnable' Value='False'/></Pass>"
         "<Pass><Stage><Texture Value='Variable:Diffuse'/><Disabled/><TextureStageState State='ColorOp' "
         "Value='Add'/></Stage>"
         "<Stage><TextureStageState State='ColorOp' Value='Add'/></Stage></Pass>"
         "<Pass><RenderState State='Variable:Bad' Value='1'/><RenderState State='ZEnable' Value='Variable:Z'/></Pass>"
         "</Technique>"
         "<Technique><Name>Gone</Name><Pass/><Disabled/><Pass/></Technique></Effect>");
    ASSERT_EQ(m_Effect.GetTechniques().size(), 1u);
    const Technique& technique = m_Effect.GetTechniques()[0];
    ASSERT_EQ(technique.GetPasses().size(), 2u);
    const Pass& stages = technique.GetPasses()[0];
    ASSERT_EQ(stages.m_Textures.size(), 1u);
    ASSERT_EQ(stages.m_TextureStageStates.size(), 1u);
    EXPECT_EQ(stages.m_TextureStageStates[0].stage, 1); // the ended stage still counts
    // The pass after the disabled one is read with the same pass index.
    EXPECT_EQ(technique.GetUses().at("Diffuse"), (std::vector<int32_t>{0}));
    EXPECT_EQ(technique.GetUses().at("Z"), (std::vector<int32_t>{1}));
}

struct StateCase {
    const char* element;
    const char* message; // empty: one entry with this value
    uint32_t state;
    uint32_t value;
};

TEST_F(EffectLoaderTest, RenderStatesAndTheirValues)
{
    const StateCase cases[] = {
        {"<RenderState State='CullMode' Value='Back'/>", "Error: Find: Back; expected: CCW, CW, NONE.", 0, 0},
        {"<RenderState State='FOGSTART' Value='10'/>", "", 36, 1092616192},
        {"<RenderState State='FogStart' Value='ten'/>", "Error: Find: ten; expected: float number.", 0, 0},
        {"<RenderState State='AlphaRef' Value='0x80'/>", "", 24, 128},
        {"<RenderState State='alpharef' Value='128'/>", "", 24, 128},
        {"<RenderState State='AlphaRef' Value='12px'/>", "", 24, 12},
        {"<RenderState State='ZEnable' Value='UseW'/>", "", 7, 2},
        {"<RenderState State='AlphaBlendEnable' Value='yes'/>", "Error: Find: yes; expected: TRUE or FALSE.", 0, 0},
        {"<RenderState State='AlphaBlendEnable' Value='true'/>", "", 27, 1},
        {"<RenderState State='DepthBias' Value='0.5'/>", "", 195, 1056964608},
        {"<RenderState State='BlendOp' Value='RevSubtract'/>", "", 171, 3},
        {"<RenderState state='ZEnable' Value='True'/>", nullptr, 0, 0}, // attribute case matters
    };
    for (const StateCase& c : cases) {
        std::vector<std::string> messages = LoadPass(c.element);
        if (!c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.element;
            EXPECT_EQ(messages[0].rfind("Error: Find: ; expected: ALPHABLENDENABLE, ALPHAFUNC,", 0), 0u) << messages[0];
            continue;
        }
        if (*c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.element;
            EXPECT_TRUE(FirstPass().m_RenderStates.empty()) << c.element;
            continue;
        }
        EXPECT_TRUE(messages.empty()) << c.element << messages[0];
        ASSERT_EQ(FirstPass().m_RenderStates.size(), 1u) << c.element;
        EXPECT_EQ(uint32_t(FirstPass().m_RenderStates[0].state), c.state) << c.element;
        EXPECT_EQ(FirstPass().m_RenderStates[0].variable->GetDWORD(), c.value) << c.element;
        EXPECT_EQ(FirstPass().m_RenderStates[0].variable->GetName(), "LocalRenderState");
    }
}

TEST_F(EffectLoaderTest, UnknownRenderStateListsAllSixtyNineNames)
{
    std::vector<std::string> messages = LoadPass("<RenderState State='ScissorTestEnable' Value='TRUE'/>");
    ASSERT_EQ(messages.size(), 1u);
    const std::string& message = messages[0];
    EXPECT_EQ(message.rfind("Error: Find: ScissorTestEnable; expected: ALPHABLENDENABLE, ALPHAFUNC, ALPHAREF,", 0), 0u);
    EXPECT_EQ(std::count(message.begin(), message.end(), ','), 68);
    EXPECT_NE(message.find("WRAP7, ZENABLE, ZFUNC, ZWRITEENABLE."), std::string::npos);
}

// Shader compiler output runs long; messages keep every character.
TEST_F(EffectLoaderTest, LongMessagesAreKeptWhole)
{
    const std::string state(5000, 'Q');
    std::vector<std::string> messages = LoadPass("<RenderState State='" + state + "' Value='TRUE'/>");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error: Find: " + state + "; expected: ALPHABLENDENABLE,", 0), 0u);
}

TEST_F(EffectLoaderTest, StageStatesSamplersAndTextures)
{
    const StateCase cases[] = {
        {"<TextureStageState State='ColorOp' Value='Modulate'/>", "", 1, 4},
        {"<TextureStageState State='COLOROP' Value='MODULATE'/>", "", 1, 4},
        {"<TextureStageState State='colorop' Value='modulate'/>", "", 1, 4},
        {"<TextureStageState State='ColorArg1' Value='Texture'/>", "", 2, 2},
        {"<TextureStageState State='TexCoordIndex' Value='CameraSpaceReflectionVector'/>", "", 11, 196608},
        {"<TextureStageState State='TexCoordIndex' Value='1'/>", "", 11, 1},
        {"<TextureStageState State='TexCoordIndex' Value='CameraSpacePosition|1'/>",
         "Error: Find: CameraSpacePosition|1; expected: Dec or Hex number or CAMERASPACENORMAL, "
         "CAMERASPACEPOSITION, CAMERASPACEREFLECTIONVECTOR.",
         0, 0},
        {"<TextureStageState State='TextureTransformFlags' Value='Count2|Projected'/>", "", 24, 258},
        {"<TextureStageState State='TextureTransformFlags' Value='Projected|Count2'/>",
         "Error: Find: Projected|Count2; expected: COUNT1, COUNT1|PROJECTED, COUNT2, COUNT2|PROJECTED, COUNT3, "
         "COUNT3|PROJECTED, COUNT4, COUNT4|PROJECTED, DISABLE, PROJECTED.",
         0, 0},
        {"<TextureStageState State='BumpEnvMat00' Value='0.5'/>", "", 7, 1056964608},
        {"<TextureStageState State='Constant' Value='0'/>",
         "Error: Find: Constant; expected: ALPHAARG0, ALPHAARG1, ALPHAARG2, ALPHAOP, BUMPENVLOFFSET, "
         "BUMPENVLSCALE, BUMPENVMAT00, BUMPENVMAT01, BUMPENVMAT10, BUMPENVMAT11, COLORARG0, COLORARG1, "
         "COLORARG2, COLOROP, RESULTARG, TEXCOORDINDEX, TEXTURETRANSFORMFLAGS.",
         0, 0},
    };
    for (const StateCase& c : cases) {
        std::vector<std::string> messages = LoadPass(std::string("<Stage/><Stage>") + c.element + "</Stage>");
        if (*c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.element;
            EXPECT_TRUE(FirstPass().m_TextureStageStates.empty());
            continue;
        }
        EXPECT_TRUE(messages.empty()) << c.element;
        ASSERT_EQ(FirstPass().m_TextureStageStates.size(), 1u) << c.element;
        EXPECT_EQ(FirstPass().m_TextureStageStates[0].stage, 1);
        EXPECT_EQ(FirstPass().m_TextureStageStates[0].type, c.state) << c.element;
        EXPECT_EQ(FirstPass().m_TextureStageStates[0].variable->GetDWORD(), c.value) << c.element;
    }

    EXPECT_TRUE(LoadPass("<Stage/><Stage/><Stage><SamplerState State='AddressU' Value='Clamp'/>"
                         "<SamplerState State='MaxAnisotropy' Value='0x10'/>"
                         "<SamplerState State='MipMapLodBias' Value='Variable:Bias'/></Stage>")
                    .empty());
    ASSERT_EQ(FirstPass().m_SamplerStates.size(), 3u);
    EXPECT_EQ(FirstPass().m_SamplerStates[0].stage, 2);
    EXPECT_EQ(FirstPass().m_SamplerStates[0].variable->GetDWORD(), 3u);
    EXPECT_EQ(FirstPass().m_SamplerStates[1].variable->GetDWORD(), 16u);
    EXPECT_EQ(FirstPass().m_SamplerStates[2].variable, m_Effect.GetTechniques()[0].GetVariables().at("Bias").variable);

    EXPECT_EQ(LoadPass("<Stage><Texture Value='0'/></Stage>"),
              std::vector<std::string>{"Warning: Texture value is not a variable(\"0\")."});
    EXPECT_TRUE(FirstPass().m_Textures.empty());
    EXPECT_TRUE(LoadPass("<Stage><Texture Value='variable:Diffuse'/></Stage>").empty());
    EXPECT_EQ(FirstPass().m_Textures[0].variable->GetName(), "Diffuse");
}

TEST_F(EffectLoaderTest, Transforms)
{
    EXPECT_EQ(
        LoadPass("<Transform State='World' Value='Variable:W'/>"),
        std::vector<std::string>{"Error: Find World; Expected: PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, "
                                 "TEXTURE4, TEXTURE5, TEXTURE6, TEXTURE7, VIEW\n"});
    EXPECT_EQ(LoadPass("<Transform State='View' Value='1'/>"),
              std::vector<std::string>{"Transformation value must be variable\n"});
    EXPECT_TRUE(LoadPass("<Transform State='Texture1' Value='Variable:TexMatrix'/>").empty());
    EXPECT_EQ(uint32_t(FirstPass().m_Transforms[0].transform), 17u);
}

TEST_F(EffectLoaderTest, ConstantsReserveRegistersInOrder)
{
    EXPECT_TRUE(
        LoadPass(
            "<VertexShaderConstant Type='Matrix' Value='Variable:A'/>"
            "<VertexShaderConstant Type='matrix' Value='Variable:B'/>"
            "<VertexShaderConstant Type='Float4' Value='Variable:C'/>"
            "<VertexShaderConstant Register='15' Type='Float4' Value='(0,0,1,1)'/>"
            "<VertexShaderConstant Type='Float4' Value='(1, 4000, 0.001, 0)'/>"
            "<VertexShaderConstant Type='Float4Array' ArraySize='8' Value='Variable:Lights' Params='P' ParamY='Y'/>"
            "<VertexShaderConstant Type='MatrixArray4x3' ArraySize='20' Value='Variable:Bones'/>")
            .empty());
    const auto& constants = FirstPass().m_VertexShaderConstants;
    ASSERT_EQ(constants.size(), 7u);
    int32_t starts[] = {0, 4, 8, 15, 16, 17, 25};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(constants[i].startRegister, starts[i]) << i;
    EXPECT_EQ(constants[3].registerCount, 0u);
    EXPECT_EQ(constants[3].variable->GetName(), "LocalVertexShaderConstant");
    EXPECT_EQ(constants[4].variable->GetVector().y, 4000.0f);
    EXPECT_EQ(constants[5].variable->GetType(), TVVectorArray);
    EXPECT_EQ(constants[5].variable->GetCapacity(), 8u);
    EXPECT_EQ(constants[6].registerCount, 60u);
    EXPECT_EQ(constants[6].variable->GetCapacity(), 60u);
    const auto& tuning = m_Effect.GetTechniques()[0].GetVariables().at("Lights").tuningNames;
    EXPECT_EQ(std::vector<std::string>(tuning, tuning + 4), (std::vector<std::string>{"P", "Y", "P", "P"}));
}

TEST_F(EffectLoaderTest, ConstantErrors)
{
    EXPECT_EQ(
        LoadPass("<VertexShaderConstant Type='Vector' Value='Variable:A'/>"
                 "<VertexShaderConstant Type='Float4' Value='Variable:B'/>"),
        std::vector<std::string>{"Error in VertexShaderConstant->Type: Find Vector; Expected \"Matrix\", \"Float4\", "
                                 "\"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"\n"});
    EXPECT_EQ(FirstPass().m_VertexShaderConstants[0].startRegister, 0);

    EXPECT_EQ(LoadPass("<PixelShaderConstant Register='r5' Type='Matrix' Value='Variable:A'/>"
                       "<PixelShaderConstant Type='Float4' Value='Variable:B'/>"),
              std::vector<std::string>{"Error in PixelShaderConstant->Register: Find r5; Expected Integer\n"});
    EXPECT_EQ(FirstPass().m_PixelShaderConstants[0].startRegister, 3); // -1 + 4

    EXPECT_EQ(LoadPass("<VertexShaderConstant Type='Float4' Value='(1, 2, 3)'/>"
                       "<VertexShaderConstant Type='Float4' Value='Variable:B'/>"),
              std::vector<std::string>{
                  "Error in VertexShaderConstant->Value: Find (1, 2, 3); Expected variable or vector\n"});
    EXPECT_EQ(FirstPass().m_VertexShaderConstants[0].startRegister, 1);
}

TEST_F(EffectLoaderTest, HlslDeclarationsPrecedeTheCode)
{
    EffectXmlLoader loader;
    std::string document = "<Effect><Technique><Pass>"
                           "<Stage><Texture Value='Variable:Diffuse'/></Stage>"
                           "<Stage><Texture Value='Variable:Bump'/></Stage>"
                           "<PixelShaderConstant Type='Float4' Value='Variable:FogColor'/>"
                           "<VertexShaderConstant Type='Matrix' Value='Variable:WorldViewProjectionMatrix'/>"
                           "<VertexShaderConstant Type='Matrix' Value='Variable:WorldMatrix'/>"
                           "<VertexShaderConstant Type='Float4' Value='Variable:EyePosition'/>"
                           "<VertexShaderConstant Type='MatrixArray' ArraySize='1' Value='Variable:One'/>"
                           "<VertexShaderConstant Type='Float4Array' ArraySize='8' Value='Variable:Lights'/>"
                           "<VertexShaderConstant Type='MatrixArray4x3' ArraySize='20' Value='Variable:Bones'/>"
                           "<VertexShader><Code Type='hlsl'>syntax error here</Code></VertexShader>"
                           "<PixelShader><Code Type='hlsl'>also wrong</Code></PixelShader>"
                           "</Pass></Technique></Effect>";
    Effect effect;
    loader.LoadEffectXml(document.c_str(), document.size(), &effect);
    ASSERT_EQ(loader.GetMessages().size(), 2u);
    // The six declaration lines come first, so the code's error is on line 7.
    EXPECT_EQ(loader.GetMessages()[0].rfind("Error in vertex shader: memory(7,", 0), 0u) << loader.GetMessages()[0];
    EXPECT_EQ(loader.BuildVertexShaderHeader("code"), std::string("float4x4 WorldViewProjectionMatrix : register(c0);\n"
                                                                  "float4x4 WorldMatrix : register(c4);\n"
                                                                  "float4 EyePosition : register(c8);\n"
                                                                  "float4x4 One : register(c9);\n"
                                                                  "float4 Lights[8] : register(c13);\n"
                                                                  "float4x3 Bones[20] : register(c21);\n") +
                                                          "code");
    EXPECT_EQ(loader.BuildPixelShaderHeader("code"), "sampler Diffuse : register(s0);\n"
                                                     "sampler Bump : register(s1);\n"
                                                     "\n"
                                                     "float4 FogColor : register(c0);\n"
                                                     "\n"
                                                     "code");
}

TEST_F(EffectLoaderTest, CompileErrorsQuoteTheLineWithACaret)
{
    EXPECT_EQ(EffectXmlLoader::FormatCompileErrors(
                  "first\nsecond line\r\nthird",
                  "memory(2,5): error: bad\rnoise without a place\nmemory(9,1): error: beyond\n(x,y): no"),
              "memory(2,5): error: bad\nsecond line\n     ^\nmemory(9,1): error: beyond\n");
    EXPECT_EQ(EffectXmlLoader::FormatCompileErrors("text", "no places at all"), "");

    std::vector<std::string> messages =
        LoadPass(std::string("<VertexShader>") + Declaration +
                 "<Code Type='hlsl' Profile='vs_3_0'><![CDATA[float4 main(float4 p : POSITION) : POSITION\n"
                 "{\n  return p * undefinedThing;\n}\n]]></Code></VertexShader>");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error in vertex shader: memory(3,", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("\n  return p * undefinedThing;\n"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("^\n"), std::string::npos);
    // The technique stays, without the shader.
    EXPECT_TRUE(FirstPass().m_VertexShaders.empty());

    messages = LoadPass("<PixelShader><Code><![CDATA[ps.1.1\nbogus r0, t0\n]]></Code></PixelShader>");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error in pixel shader: \n", 0), 0u) << messages[0];
}

TEST_F(EffectLoaderTest, DeclarationsBuildVertexElements)
{
    EXPECT_TRUE(
        LoadPass("<VertexShader><Declaration>"
                 "<Stream><Register Number='0' Type='Float3' Semantics='Position'/>"
                 "<Register Number='1' Type='Float3' Semantics='Normal'/>"
                 "<Register Number='2' Type='Float2' Semantics='TexCoord'/></Stream>"
                 "<Stream><Register Number='3' Type='Float4' Semantics='Tangent'/>"
                 "<Register Number='4' Type='Float4' Semantics='Binormal'/></Stream>"
                 "</Declaration><Code><![CDATA[vs.1.1\ndcl_position v0\nmov oPos, v0\n]]></Code></VertexShader>")
            .empty());
    ASSERT_EQ(FirstPass().m_VertexShaders.size(), 1u);
    auto* declaration = static_cast<CFakeDeclaration*>(FirstPass().m_VertexShaders[0].declaration);
    struct Element {
        WORD stream, offset;
        BYTE type, usage, index;
    } expected[] = {{0, 0, 2, 0, 0}, {0, 12, 2, 3, 0}, {0, 24, 1, 5, 0},
                    {1, 0, 3, 6, 0}, {1, 16, 3, 7, 0}, {0xFF, 0, 17, 0, 0}};
    ASSERT_EQ(declaration->m_Elements.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const D3DVERTEXELEMENT9& e = declaration->m_Elements[i];
        EXPECT_EQ(e.Stream, expected[i].stream) << i;
        EXPECT_EQ(e.Offset, expected[i].offset) << i;
        EXPECT_EQ(e.Type, expected[i].type) << i;
        EXPECT_EQ(e.Usage, expected[i].usage) << i;
        EXPECT_EQ(e.UsageIndex, expected[i].index) << i;
    }
    EXPECT_TRUE(FirstPass().NeedsTangents());

    std::vector<std::string> messages = LoadPass(
        "<VertexShader><Declaration><Stream>"
        "<Register Number='0' Type='Float2' Semantics='Texcoord'/>"
        "<Register Number='1' Type='Float9' Semantics='Texcoord'/>"
        "<Register Number='2' Type='Float2' Semantics='Texcoord'/>"
        "<Register Number='3' Type='Float2' Semantics='Fog'/>"
        "<Register Number='x' Type='Float2' Semantics='Normal'/>"
        "<Register Number='5' Type='Float2'/>"
        "</Stream></Declaration><Code><![CDATA[vs.1.1\ndcl_position v0\nmov oPos, v0\n]]></Code></VertexShader>");
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Error in Declaration->Stream->Register->Type: Find Float9; Expected one of: COLOR, "
                            "FLOAT1, FLOAT2, FLOAT3, FLOAT4, SHORT2, SHORT4, UBYTE4\n",
                            "Error in Declaration->Stream->Register->Semantic: Find Fog; Expected one of: BINORMAL, "
                            "BLENDINDICES, BLENDWEIGHT, COLOR, NORMAL, POSITION, TANGENT, TEXCOORD\n",
                            "Error in Declaration->Stream->Register->Number: Find x; Expected Integer\n",
                            "Error in Declaration->Stream->Register->Semantics: empty value\n"}));
    declaration = static_cast<CFakeDeclaration*>(FirstPass().m_VertexShaders.at(0).declaration);
    ASSERT_EQ(declaration->m_Elements.size(), 3u);
    EXPECT_EQ(declaration->m_Elements[1].UsageIndex, 2); // the rejected one still counted
    EXPECT_EQ(declaration->m_Elements[1].Offset, 8);
}

TEST_F(EffectLoaderTest, VertexShaderBeforeAnyDeclarationFailsCleanly)
{
    std::vector<std::string> messages =
        Load("<Effect><Name>NoDecl</Name><Technique><Pass><VertexShader><Code><![CDATA[vs.1.1\ndcl_position v0\nmov "
             "oPos, v0\n]]></Code>"
             "</VertexShader></Pass></Technique><Technique><Name>Kept</Name><Pass/></Technique></Effect>");
    EXPECT_EQ(messages,
              std::vector<std::string>{"Effect NoDecl: Failed to create vertex declaration: D3DERR_INVALIDCALL\n"});
    ASSERT_EQ(m_Effect.GetTechniques().size(), 1u);
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetName(), "Kept");
}

TEST_F(EffectLoaderTest, ShaderCreationFailureDropsTheTechnique)
{
    m_Device.m_hrCreatePixelShader = E_OUTOFMEMORY;
    std::vector<std::string> messages =
        Load("<Effect><Name>E</Name>"
             "<Technique><Name>A</Name><Pass><PixelShader><Code><![CDATA[ps.1.1\nmov r0, v0\n"
             "]]></Code></PixelShader></Pass></Technique>"
             "<Technique><Name>B</Name><Pass/></Technique></Effect>");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Effect E: Failed to create pixel shader: ", 0), 0u) << messages[0];
    ASSERT_EQ(m_Effect.GetTechniques().size(), 1u);
    EXPECT_EQ(m_Effect.GetTechniques()[0].GetName(), "B");
}

TEST_F(EffectLoaderTest, MatchGuardsAndLinks)
{
    std::string shaders;
    for (int power = 3; power <= 10; ++power)
        shaders += "<PixelShader><Match Value='Variable:SpecularPow' Equal='" + std::to_string(power) + "'" +
                   (power == 3 ? " Default='3'" : "") + "/><Code><![CDATA[ps.1.1\nmov r0, v0\n]]></Code></PixelShader>";
    EXPECT_TRUE(LoadPass(shaders).empty());
    const Pass& pass = FirstPass();
    ASSERT_EQ(pass.m_PixelShaders.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(pass.m_PixelShaders[i].key, i + 3);
    EffectVariablePtr power = m_Effect.GetTechniques()[0].GetVariables().at("SpecularPow").variable;
    EXPECT_EQ(power->GetType(), TVDWORD);
    EXPECT_EQ(power->GetDWORD(), 3u);
    EXPECT_EQ(pass.m_PixelShaders[5].matchVariable, power);

    EXPECT_EQ(LoadPass("<PixelShader><Match Value='3' Equal='1'/></PixelShader>"
                       "<PixelShader><Match Value='Variable:M'/></PixelShader>"
                       "<PixelShader Link='Missing'/><VertexShader Link='Missing'/>"),
              (std::vector<std::string>{
                  "Expected variable in 'Value' attribute\n", "Expected integer in 'Equal' attribute\n",
                  "Can't find link to pixel shader Missing\n", "Can't find link to vertex shader Missing\n"}));

    // A named shader serves later passes and techniques, even of a dropped technique.
    EXPECT_TRUE(
        Load(std::string("<Effect><Technique><Pass><VertexShader Name='Shared'>") + Declaration +
             "<Code><![CDATA[vs.1.1\ndcl_position v0\nmov oPos, v0\n]]></Code></VertexShader>"
             "<PixelShader Name='Flat'><Code><![CDATA[ps.1.1\nmov r0, "
             "v0\n]]></Code></PixelShader></Pass><Disabled/></Technique>"
             "<Technique><Pass><VertexShader Link='Shared'/><PixelShader Link='Flat'><Match Value='Variable:On' "
             "Equal='1'/></PixelShader></Pass></Technique></Effect>")
            .empty());
    ASSERT_EQ(m_Effect.GetTechniques().size(), 1u);
    ASSERT_EQ(FirstPass().m_VertexShaders.size(), 1u);
    EXPECT_NE(FirstPass().m_VertexShaders[0].declaration, nullptr);
    EXPECT_EQ(FirstPass().GetStreamFlags(), uint32_t(PSPosition | PSTexCoord));
    ASSERT_EQ(FirstPass().m_PixelShaders.size(), 1u);
    EXPECT_EQ(FirstPass().m_PixelShaders[0].key, 1u);
}

TEST_F(EffectLoaderTest, ShadersAreReleasedWithTheirHolders)
{
    int before = FakeObjectCount;
    LoadPass(std::string("<VertexShader Name='A'>") + Declaration +
             "<Code><![CDATA[vs.1.1\ndcl_position v0\nmov oPos, v0\n]]></Code></VertexShader><PixelShader "
             "Name='B'><Code><![CDATA[ps.1.1\nmov r0, v0\n"
             "]]></Code></PixelShader><VertexShader Link='A'/>");
    EXPECT_EQ(FakeObjectCount, before + 3);
    m_Effect = Effect();
    EXPECT_EQ(FakeObjectCount, before);
}

} // namespace
