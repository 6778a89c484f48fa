#include "GlslCheck.h"
#include "ShaderTestSupport.h"
#include "TestShaders.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(ShaderCompiler, BadShaderReportsLineAndColumn)
{
    const ShaderResult result =
        CompileText("float4 main(float4 p : POSITION) : POSITION\n{\n  return p * undefinedThing;\n}\n", "vs_2_0");
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_NE(result.errors.find("memory(3,14): error: 'undefinedThing' : unknown variable"), std::string::npos)
        << result.errors;
}

TEST(ShaderCompiler, EveryFailureNamesAPlace)
{
    struct Case {
        const char* text;
        const char* profile;
        const char* line;
    };
    const Case cases[] = {
        {"float4 main() : COLOR { return 1; }", "ps_9_9", "(1,"}, // unknown profile
        {"float4 other() : COLOR { return 1; }", "ps_2_0", "("}, // no entry point
        {"float4 main() : COLOR\n{\n  return float4(1, 2);\n}\n", "ps_2_0", "(3,"}, // bad constructor
        {"float4 main(float4 p : BOGUS) : POSITION { return p; }", "vs_2_0", "(1,"}, // unknown input
        {"float4 x : register(c300);\nfloat4 main() : COLOR { return x; }", "ps_2_0", "(1,"},
    };
    const std::regex form(R"(^memory\(\d+,\d+\): error: .+)");
    for (const Case& c : cases) {
        const ShaderResult result = CompileText(c.text, c.profile);
        EXPECT_TRUE(FAILED(result.hr)) << c.text;
        EXPECT_TRUE(std::regex_search(result.errors, form)) << c.text << "\n" << result.errors;
        EXPECT_NE(result.errors.find(c.line), std::string::npos) << c.text << "\n" << result.errors;
    }
}

TEST(ShaderCompiler, HlslPairFollowsTheDeviceConventions)
{
    ShaderResult vs = CompileText(kHlslVertex, "vs_3_0", true);
    ShaderResult ps = CompileText(kHlslPixel, "ps_3_0", true);
    ASSERT_EQ(vs.hr, S_OK) << vs.errors;
    ASSERT_EQ(ps.hr, S_OK) << ps.errors;
    EXPECT_EQ(vs.code.version, 0xFFFE0300u);
    EXPECT_EQ(ps.code.version, 0xFFFF0300u);
    EXPECT_NE(vs.code.glsl.find("uniform QmVSConstants"), std::string::npos);
    EXPECT_NE(vs.code.glsl.find("layout(location = 0) in vec4 qm_in_POSITION0;"), std::string::npos);
    EXPECT_NE(vs.code.glsl.find("layout(location = 9) in vec4 qm_in_TEXCOORD0;"), std::string::npos);
    EXPECT_NE(vs.code.glsl.find("out vec4 qm_v_TEXCOORD0;"), std::string::npos);
    EXPECT_NE(ps.code.glsl.find("uniform QmPSConstants"), std::string::npos);
    EXPECT_NE(ps.code.glsl.find("uniform sampler2D qm_s0;"), std::string::npos);
    EXPECT_NE(ps.code.glsl.find("uniform sampler2D qm_s3;"), std::string::npos);
    EXPECT_NE(ps.code.glsl.find("layout(location = 0) out vec4 qm_out_COLOR0;"), std::string::npos);
    EXPECT_EQ(LinkGlsl(vs.code.glsl, ps.code.glsl), "");

    struct Expected {
        ShaderResult* shader;
        const char* name;
        D3DXREGISTER_SET set;
        UINT index;
        UINT count;
        D3DXPARAMETER_CLASS cls;
    };
    const Expected expected[] = {
        {&vs, "WorldViewProj", D3DXRS_FLOAT4, 0, 4, D3DXPC_MATRIX_COLUMNS},
        {&vs, "Tint", D3DXRS_FLOAT4, 6, 1, D3DXPC_VECTOR},
        {&vs, "Scale", D3DXRS_FLOAT4, 9, 1, D3DXPC_SCALAR},
        {&ps, "Mix", D3DXRS_FLOAT4, 2, 1, D3DXPC_VECTOR},
        {&ps, "Detail", D3DXRS_SAMPLER, 3, 1, D3DXPC_OBJECT},
    };
    for (const Expected& e : expected) {
        D3DXHANDLE handle = e.shader->table->GetConstantByName(nullptr, e.name);
        ASSERT_NE(handle, nullptr) << e.name;
        D3DXCONSTANT_DESC desc{};
        UINT count = 0;
        ASSERT_EQ(e.shader->table->GetConstantDesc(handle, &desc, &count), S_OK);
        EXPECT_STREQ(desc.Name, e.name);
        EXPECT_EQ(desc.RegisterSet, e.set) << e.name;
        EXPECT_EQ(desc.RegisterIndex, e.index) << e.name;
        EXPECT_EQ(desc.RegisterCount, e.count) << e.name;
        EXPECT_EQ(desc.Class, e.cls) << e.name;
    }
    EXPECT_EQ(ps.table->GetSamplerIndex("Detail"), 3u);
    EXPECT_EQ(vs.table->GetConstantByName(nullptr, "Missing"), nullptr);
    vs.table->Release();
    ps.table->Release();
}

TEST(ShaderCompiler, SamplersTakeTheirKindFromTheirUse)
{
    const ShaderResult ps = CompileText("sampler Env : register(s1);\nsampler Flat : register(s0);\n"
                                        "float4 main(float3 dir : TEXCOORD0) : COLOR\n"
                                        "{ return texCUBE(Env, dir) + tex2D(Flat, dir.xy); }\n",
                                        "ps_2_0");
    ASSERT_EQ(ps.hr, S_OK) << ps.errors;
    EXPECT_NE(ps.code.glsl.find("uniform samplerCube qm_s1;"), std::string::npos) << ps.code.glsl;
    EXPECT_NE(ps.code.glsl.find("uniform sampler2D qm_s0;"), std::string::npos) << ps.code.glsl;
}

TEST(ShaderCompiler, OverlappingRegistersAreRefused)
{
    const ShaderResult result =
        CompileText("float4x4 M : register(c0);\nfloat4 v : register(c2);\nfloat4 main(float4 p : POSITION) : POSITION"
                    " { return mul(p, M) + v; }",
                    "vs_2_0");
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_NE(result.errors.find("overlaps"), std::string::npos) << result.errors;
}

TEST(ShaderCompiler, MacrosReachThePreprocessor)
{
    const char* text = "float4 main() : COLOR\n{\n#ifdef RED\n  return float4(1, 0, 0, 1);\n#else\n  return nothing;\n"
                       "#endif\n}\n";
    const D3DXMACRO macros[] = {{"RED", ""}, {nullptr, nullptr}};
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    EXPECT_EQ(D3DXCompileShader(text, static_cast<UINT>(strlen(text)), macros, nullptr, "main", "ps_2_0", 0, &code,
                                &errors, nullptr),
              S_OK);
    ASSERT_NE(code, nullptr);
    code->Release();
    EXPECT_EQ(errors, nullptr);
}

TEST(ShaderAssembler, PairTranslatesToLinkingGlsl)
{
    const ShaderResult vs = AssembleText(kAsmVertex);
    const ShaderResult ps = AssembleText(kAsmPixel);
    ASSERT_EQ(vs.hr, S_OK) << vs.errors;
    ASSERT_EQ(ps.hr, S_OK) << ps.errors;
    EXPECT_EQ(vs.code.version, 0xFFFE0101u);
    EXPECT_EQ(ps.code.version, 0xFFFF0104u);
    EXPECT_NE(vs.code.glsl.find("layout(location = 9) in vec4 qm_in_TEXCOORD0;"), std::string::npos);
    EXPECT_NE(ps.code.glsl.find("uniform sampler2D qm_s3;"), std::string::npos);
    EXPECT_EQ(LinkGlsl(vs.code.glsl, ps.code.glsl), "");
}

TEST(ShaderAssembler, LanguageCoverageCompiles)
{
    const char* vertex = "vs.1.1\ndcl_position v0\ndcl_normal v3\ndcl_texcoord0 v7\ndef c20, 0.5, 1, 0, 2\n"
                         "m4x4 oPos, v0, c0\ndp3 r0.x, v3, c4\nmax r0.x, r0.x, c20.z\nmul oD0, r0.x, c5\n"
                         "mov oD0.w, c20.y\nmov a0.x, c6.x\nmad oT0.xy, v7, c[a0.x + 7], c20.xx\n"
                         "rcp r1.w, c20.w\nrsq r1.x, c20.w\nlit r2, r0\nexpp r3, r0.x\nlogp r3.y, r0.x\n"
                         "slt r4, r0, c1\nsge r5, r0, c1\nfrc r6, r0\nm3x3 r7.xyz, v3, c10\ndst r8, r0, r1\n"
                         "min r9, r0, -r1\nmov oFog, c20.y\nmov oD1, r9\n";
    const char* pixels[] = {
        "ps.1.1\ntex t0\ntexcoord t1\nmul_x2 r0, t0, v0\ncnd r0, r0.a, r0, t1\n+mov r0.a, 1-t0.b\n",
        "ps.1.4\ntexld r0, t0\ntexld r1, t0_dz\ntexcrd r2.xyz, t0\nphase\nmul r0, r0, v0\nlrp r0.rgb, c0.a, r0, r1\n"
        "+mov r0.a, 1-r1.a\nadd_sat r0.rgb, r0, c1_bx2\ncmp r0, r0_bias, r1, r2\n",
        "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ndcl_cube s1\ntexld r0, t0, s0\ntexld r1, r0, s1\n"
        "mad r0, r0, v0, r1\nmov oC0, r0\n",
    };
    const ShaderResult vs = AssembleText(vertex);
    ASSERT_EQ(vs.hr, S_OK) << vs.errors;
    for (const char* pixel : pixels) {
        const ShaderResult ps = AssembleText(pixel);
        ASSERT_EQ(ps.hr, S_OK) << pixel << ps.errors;
        EXPECT_EQ(LinkGlsl(vs.code.glsl, ps.code.glsl), "") << pixel << ps.code.glsl;
    }
}

TEST(ShaderAssembler, ErrorsNameLineAndColumn)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"vs.1.1\nfoo r0, v0\n", "memory(2,1): error: unknown instruction 'foo'"},
        {"vs.1.1\ndcl_position v0\n  mov r0, q7\n", "memory(3,11): error: unknown register 'q7'"},
        {"vs.1.1\nmov r0\n", "memory(2,1): error: mov takes 2 operands"},
        {"mov r0, v0\n", "memory(1,1): error: expected a version instruction"},
        {"ps.1.1\nmov r0, c300\n", "memory(2,9): error: register 'c300' is out of range"},
        {"vs.1.1\nmov r0, v0\n", "memory(2,1): error: v0 is used without a dcl"},
        {"vs.3.0\nmov r0, v0\n", "memory(1,1): error: shader version 'vs.3.0' is not supported"},
        {"vs.1.1\ndcl_position v0\nmov r0.xq, v0\n", "memory(3,5): error: bad write mask"},
        {"", "memory(1,1): error: the shader has no version instruction"},
    };
    for (const Case& c : cases) {
        const ShaderResult result = AssembleText(c.text);
        EXPECT_TRUE(FAILED(result.hr)) << c.text;
        EXPECT_NE(result.errors.find(c.expected), std::string::npos) << c.text << "\n" << result.errors;
    }
}

TEST(ShaderAssembler, CoissuedPairReadsBeforeWriting)
{
    // The alpha half reads r0 as it was before the colour half wrote it.
    const ShaderResult ps = AssembleText("ps.1.4\nmov r0, c0\nmov r0.rgb, c1\n+mov r0.a, r0.r\n");
    ASSERT_EQ(ps.hr, S_OK) << ps.errors;
    const size_t block = ps.code.glsl.find("vec4 qm_r1 = (r0.xxxx);");
    ASSERT_NE(block, std::string::npos) << ps.code.glsl;
    EXPECT_LT(block, ps.code.glsl.find("r0.xyz = qm_r0.xyz;"));
}

} // namespace
