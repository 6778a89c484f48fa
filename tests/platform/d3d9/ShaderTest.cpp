// Shaders in the compiler's blob format: constants at fixed registers, two
// samplers, and the device's clip-space fix-ups.
#include "D3D9TestDevice.h"

#include "PlatformLog.h"
#include "ShaderCode.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using d3d9test::ColorNear;

namespace {

// c0-c3: a matrix in HLSL's column-major packing (register k holds column k),
// c4: a colour the vertex shader passes on.
const char kVertexShader[] = R"(#version 330 core
layout(std140) uniform QmVSConstants { vec4 c[256]; } vsc;
layout(location = 0) in vec4 qm_in_POSITION0;
layout(location = 9) in vec4 qm_in_TEXCOORD0;
out vec4 qm_v_TEXCOORD0;
out vec4 qm_v_COLOR0;
void main() {
    vec4 p = vec4(qm_in_POSITION0.xyz, 1.0);
    gl_Position = vec4(dot(p, vsc.c[0]), dot(p, vsc.c[1]), dot(p, vsc.c[2]), dot(p, vsc.c[3]));
    qm_v_TEXCOORD0 = qm_in_TEXCOORD0;
    qm_v_COLOR0 = vsc.c[4];
}
)";

// c2 scales, s0 and s1 are multiplied in.
const char kPixelShader[] = R"(#version 330 core
layout(std140) uniform QmPSConstants { vec4 c[224]; } psc;
uniform sampler2D qm_s0;
uniform sampler2D qm_s1;
in vec4 qm_v_TEXCOORD0;
in vec4 qm_v_COLOR0;
layout(location = 0) out vec4 qm_out_COLOR0;
void main() {
    qm_out_COLOR0 = qm_v_COLOR0 * psc.c[2] * texture(qm_s0, qm_v_TEXCOORD0.xy) * texture(qm_s1, qm_v_TEXCOORD0.xy);
}
)";

class Shaders : public d3d9test::DeviceTest {
protected:
    IDirect3DTexture9* Solid(DWORD color)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        *static_cast<DWORD*>(locked.pBits) = color;
        texture->UnlockRect(0);
        return texture;
    }
    IDirect3DVertexShader9* VertexShader(const std::string& glsl)
    {
        return d3d9test::MakeVertexShader(m_pDevice, glsl);
    }
    IDirect3DPixelShader9* PixelShader(const std::string& glsl) { return d3d9test::MakePixelShader(m_pDevice, glsl); }
    // The colour drawn in the left or right half of the target, the other half left black.
    void ExpectHalf(bool onTheRight, D3DCOLOR expected, size_t step)
    {
        const auto pixels = ReadTarget();
        EXPECT_EQ(expected, Pixel(pixels, onTheRight ? 48 : 16, 32)) << "step " << step;
        EXPECT_EQ(0xFF000000u, Pixel(pixels, onTheRight ? 16 : 48, 32)) << "step " << step;
    }
    // Positions alone, three floats.
    IDirect3DVertexDeclaration9* PositionDeclaration()
    {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
        return declaration;
    }
};

TEST_F(Shaders, ConstantsAtFixedRegistersAndTwoSamplers)
{
    const auto vsBlob = ShaderCode::Build(D3DVS_VERSION(3, 0), kVertexShader);
    const auto psBlob = ShaderCode::Build(D3DPS_VERSION(3, 0), kPixelShader);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(vsBlob.data(), &vs));
    ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(psBlob.data(), &ps));
    IDirect3DVertexShader9* wrongKind = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateVertexShader(psBlob.data(), &wrongKind));
    EXPECT_EQ(nullptr, wrongKind);

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
    // Two streams: positions of the left half of the screen, and texture coordinates.
    const float positions[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, 0, -1, 0.5f};
    const float coords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    IDirect3DVertexBuffer9* streams[2] = {};
    const void* data[2] = {positions, coords};
    const UINT sizes[2] = {sizeof(positions), sizeof(coords)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizes[i], D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &streams[i],
                                                        nullptr));
        void* p = nullptr;
        streams[i]->Lock(0, 0, &p, 0);
        std::memcpy(p, data[i], sizes[i]);
        streams[i]->Unlock();
    }
    m_pDevice->SetStreamSource(0, streams[0], 0, 12);
    m_pDevice->SetStreamSource(1, streams[1], 0, 8);
    m_pDevice->SetVertexDeclaration(declaration);
    m_pDevice->SetVertexShader(vs);
    m_pDevice->SetPixelShader(ps);
    // Identity, columns in c0-c3; c4 the colour; pixel c2 the scale.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float color[4] = {1.f, 1.f, 1.f, 1.f};
    const float scale[4] = {0.5f, 1.f, 1.f, 1.f};
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(0, matrix, 4));
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(4, color, 1));
    ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShaderConstantF(2, scale, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetPixelShaderConstantF(223, scale, 2));
    IDirect3DTexture9* first = Solid(0xFFFFFF80);
    IDirect3DTexture9* second = Solid(0xFF80FFFF);
    m_pDevice->SetTexture(0, first);
    m_pDevice->SetTexture(1, second);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    const auto pixels = ReadTarget();
    // (0.5, 1, 1) * (1, 1, 0.5) * (0.5, 1, 1)
    EXPECT_TRUE(ColorNear(0xFF40FF80, Pixel(pixels, 10, 10), 2));
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 40, 10));

    float readBack[4] = {};
    m_pDevice->GetPixelShaderConstantF(2, readBack, 1);
    EXPECT_EQ(0.5f, readBack[0]);
    UINT blobSize = 0;
    ASSERT_EQ(D3D_OK, ps->GetFunction(nullptr, &blobSize));
    EXPECT_EQ(psBlob.size() * 4, blobSize);

    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetVertexDeclaration(nullptr);
    for (auto* stream : streams)
        stream->Release();
    for (int i = 0; i < 2; ++i)
        m_pDevice->SetStreamSource(i, nullptr, 0, 0);
    m_pDevice->SetTexture(0, nullptr);
    m_pDevice->SetTexture(1, nullptr);
    first->Release();
    second->Release();
    declaration->Release();
    vs->Release();
    ps->Release();
}

// A vertex shader whose register block ends at register `last`, its colour;
// it draws the quad moved right by `shift`.
std::string ColorFromRegister(int last, float shift)
{
    return "#version 330 core\nlayout(std140) uniform QmVSConstants { vec4 c[" + std::to_string(last + 1) +
           "]; } vsc;\nlayout(location = 0) in vec4 qm_in_POSITION0;\nout vec4 qm_v_COLOR0;\nvoid main() {\n"
           "    gl_Position = vec4(qm_in_POSITION0.x + " +
           std::to_string(shift) +
           ", qm_in_POSITION0.y, 0.5, 1.0);\n"
           "    qm_v_COLOR0 = vsc.c[" +
           std::to_string(last) + "];\n}\n";
}

// Draws send only the registers their program reads; what another program
// reads beyond them, set in between, still reaches it.
TEST_F(Shaders, EachProgramReadsTheRegistersAsLastSet)
{
    const char pixelText[] = "#version 330 core\nin vec4 qm_v_COLOR0;\nlayout(location = 0) out vec4 qm_out_COLOR0;\n"
                             "void main() { qm_out_COLOR0 = qm_v_COLOR0; }\n";
    IDirect3DVertexShader9* small = VertexShader(ColorFromRegister(4, 0.f));
    IDirect3DVertexShader9* big = VertexShader(ColorFromRegister(11, 1.f));
    IDirect3DPixelShader9* ps = PixelShader(pixelText);
    IDirect3DVertexDeclaration9* declaration = PositionDeclaration();
    ASSERT_TRUE(small && big && ps && declaration);
    m_pDevice->SetVertexDeclaration(declaration);
    m_pDevice->SetPixelShader(ps);
    // The left half of the target: the small shader's; the big one draws the right half.
    const float quad[] = {-1, 1, 0, 0, 1, 0, -1, -1, 0, 0, -1, 0};
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
    const struct Step {
        IDirect3DVertexShader9* shader;
        std::vector<std::pair<UINT, const float*>> registers;
        bool onTheRight;
        D3DCOLOR expected;
    } steps[] = {
        {small, {{4, red}, {11, green}}, false, 0xFFFF0000},
        // A larger block than was sent: c11, set before, reaches it.
        {big, {}, true, 0xFF00FF00},
        // c11 changes while a program that does not read it draws.
        {small, {{4, white}, {11, blue}}, false, 0xFFFFFFFF},
        {big, {}, true, 0xFF0000FF},
        // A register below what was sent changes for a program reading less.
        {small, {{4, green}}, false, 0xFF00FF00},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        m_pDevice->SetVertexShader(step.shader);
        for (const auto& [index, value] : step.registers)
            ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(index, value, 1));
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12));
        ExpectHalf(step.onTheRight, step.expected, i);
    }
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetVertexDeclaration(nullptr);
    declaration->Release();
    small->Release();
    big->Release();
    ps->Release();
}

// Shaders swapped alone between two draws from a vertex buffer reach the
// second; swapped and swapped back, they keep the draw as it was.
TEST_F(Shaders, ShadersSwappedAloneReachTheNextDraw)
{
    const char passText[] = "#version 330 core\nin vec4 qm_v_COLOR0;\nlayout(location = 0) out vec4 qm_out_COLOR0;\n"
                            "void main() { qm_out_COLOR0 = qm_v_COLOR0; }\n";
    const char whiteText[] = "#version 330 core\nlayout(location = 0) out vec4 qm_out_COLOR0;\n"
                             "void main() { qm_out_COLOR0 = vec4(1.0); }\n";
    IDirect3DVertexShader9* left = VertexShader(ColorFromRegister(4, 0.f));
    IDirect3DVertexShader9* right = VertexShader(ColorFromRegister(4, 1.f));
    IDirect3DPixelShader9* pass = PixelShader(passText);
    IDirect3DPixelShader9* white = PixelShader(whiteText);
    IDirect3DVertexDeclaration9* declaration = PositionDeclaration();
    ASSERT_TRUE(left && right && pass && white && declaration);
    const float quad[] = {-1, 1, 0, 0, 1, 0, -1, -1, 0, 0, -1, 0};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr));
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    m_pDevice->SetVertexDeclaration(declaration);
    m_pDevice->SetStreamSource(0, buffer, 0, 12);
    const float red[4] = {1, 0, 0, 1};
    m_pDevice->SetVertexShaderConstantF(4, red, 1);
    const struct Step {
        std::vector<IDirect3DVertexShader9*> vertex; // set in turn; the last one draws
        std::vector<IDirect3DPixelShader9*> pixel;
        bool onTheRight;
        D3DCOLOR expected;
    } steps[] = {
        {{left}, {pass}, false, 0xFFFF0000},    {{right}, {}, true, 0xFFFF0000},
        {{}, {white}, true, 0xFFFFFFFF},        {{left, right}, {pass, white}, true, 0xFFFFFFFF},
        {{right, left}, {}, false, 0xFFFFFFFF}, {{}, {white, pass}, false, 0xFFFF0000},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        for (IDirect3DVertexShader9* shader : step.vertex)
            m_pDevice->SetVertexShader(shader);
        for (IDirect3DPixelShader9* shader : step.pixel)
            m_pDevice->SetPixelShader(shader);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
        ExpectHalf(step.onTheRight, step.expected, i);
    }
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetVertexDeclaration(nullptr);
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    declaration->Release();
    left->Release();
    right->Release();
    pass->Release();
    white->Release();
}

std::string s_log;

// A program that does not build fails every draw with it, and the log names
// it once; the device goes on drawing other set-ups.
TEST_F(Shaders, ABrokenShaderFailsItsDrawsAndIsLoggedOnce)
{
    s_log.clear();
    QmSetPlatformLogHook([](const char* message) { s_log += message; });
    const auto vsBlob = ShaderCode::Build(D3DVS_VERSION(2, 0), "#version 330 core\nvoid main() { nonsense; }\n");
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(vsBlob.data(), &vs));
    m_pDevice->SetVertexShader(vs);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    const d3d9test::RhwVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    m_pDevice->SetFVF(d3d9test::kRhwFVF);
    for (int draw = 0; draw < 2; ++draw)
        EXPECT_EQ(D3DERR_DRIVERINTERNALERROR,
                  m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(d3d9test::RhwVertex)));
    EXPECT_EQ(0xFF000000u, Pixel(ReadTarget(), 5, 5));
    const std::string line = "the shader vertex half";
    ASSERT_NE(std::string::npos, s_log.find(line)) << s_log;
    EXPECT_EQ(std::string::npos, s_log.find(line, s_log.find(line) + 1)) << s_log;

    m_pDevice->SetVertexShader(nullptr);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(d3d9test::RhwVertex)));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(ReadTarget(), 5, 5));
    QmSetPlatformLogHook(nullptr);
    vs->Release();
}

} // namespace
