// D3DX on a headless llvmpipe device: compiled and assembled shaders drawn,
// effects, texture files loaded level by level, surfaces saved.
#include "D3D9TestDevice.h"
#include "ImageFixtures.h"
#include "PixelFormat.h"
#include "ShaderTestSupport.h"
#include "TestEffect.h"
#include "TestShaders.h"

#include <d3dx9.h>
#include <stb_image.h>

#include <cstdio>
#include <string>

namespace {

using d3d9test::ColorNear;

struct QuadVertex {
    float x, y, z;
    float u, v;
};

class D3DXDeviceTest : public d3d9test::DeviceTest {
protected:
    // Base texture on s0, detail on s3, the world-view-projection that maps the
    // screen-filling quad onto the right half, as the shaders' registers expect.
    void BindShaderInputs()
    {
        LPDIRECT3DTEXTURE9 base = nullptr, detail = nullptr;
        const std::vector<BYTE> png = SolidPng(4, 4, 200, 100, 50, 255);
        const std::vector<BYTE> dds = SolidDxt1Dds(4, 0xF800);
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_pDevice, png.data(), static_cast<UINT>(png.size()), &base), S_OK);
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_pDevice, dds.data(), static_cast<UINT>(dds.size()), &detail),
                  S_OK);
        m_pDevice->SetTexture(0, base);
        m_pDevice->SetTexture(3, detail);
        base->Release();
        detail->Release();
        // Row-vector matrix: x * 0.5 + 0.5; Direct3D code uploads its transpose.
        const float transposed[16] = {0.5f, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float tint[4] = {0.5f, 1, 1, 1};
        const float scale[4] = {1, 0, 0, 0};
        const float mix[4] = {0.25f, 0.25f, 0.25f, 0};
        m_pDevice->SetVertexShaderConstantF(0, transposed, 4);
        m_pDevice->SetVertexShaderConstantF(6, tint, 1);
        m_pDevice->SetVertexShaderConstantF(9, scale, 1);
        m_pDevice->SetPixelShaderConstantF(2, mix, 1);
    }

    void DrawQuad()
    {
        const QuadVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        ASSERT_EQ(m_pDevice->BeginScene(), S_OK);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)), S_OK);
        m_pDevice->EndScene();
    }

    void DrawWithShaders(const ShaderResult& vs, const ShaderResult& ps)
    {
        ASSERT_EQ(vs.hr, S_OK) << vs.errors;
        ASSERT_EQ(ps.hr, S_OK) << ps.errors;
        const std::vector<DWORD> vsCode = ShaderCode::Build(vs.code.version, vs.code.glsl);
        const std::vector<DWORD> psCode = ShaderCode::Build(ps.code.version, ps.code.glsl);
        LPDIRECT3DVERTEXSHADER9 vertex = nullptr;
        LPDIRECT3DPIXELSHADER9 pixel = nullptr;
        ASSERT_EQ(m_pDevice->CreateVertexShader(vsCode.data(), &vertex), S_OK);
        ASSERT_EQ(m_pDevice->CreatePixelShader(psCode.data(), &pixel), S_OK);
        m_pDevice->SetVertexShader(vertex);
        m_pDevice->SetPixelShader(pixel);
        BindShaderInputs();
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawQuad();
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetPixelShader(nullptr);
        vertex->Release();
        pixel->Release();
    }

    // base * tint + detail * mix on the right half, the clear colour on the left.
    void ExpectShaderImage()
    {
        const std::vector<DWORD> pixels = ReadTarget();
        const DWORD expected = D3DCOLOR_ARGB(255, 164, 100, 50);
        EXPECT_TRUE(ColorNear(0xFF000000, Pixel(pixels, 8, 32), 2));
        EXPECT_TRUE(ColorNear(expected, Pixel(pixels, 48, 32), 3));
        EXPECT_TRUE(ColorNear(expected, Pixel(pixels, 60, 4), 3));
    }
};

TEST_F(D3DXDeviceTest, HlslPairRendersWithFixedRegistersAndTwoSamplers)
{
    DrawWithShaders(CompileText(kHlslVertex, "vs_3_0"), CompileText(kHlslPixel, "ps_3_0"));
    ExpectShaderImage();
}

TEST_F(D3DXDeviceTest, AssemblyPairRendersTheSameImage)
{
    DrawWithShaders(AssembleText(kAsmVertex), AssembleText(kAsmPixel));
    ExpectShaderImage();
}

TEST_F(D3DXDeviceTest, ConstantTableWritesColumnMajorMatrices)
{
    ShaderResult vs = CompileText(kHlslVertex, "vs_3_0", true);
    ASSERT_EQ(vs.hr, S_OK);
    // Row-vector matrix with distinct entries: register k must hold column k.
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    ASSERT_EQ(vs.table->SetMatrix(m_pDevice, "WorldViewProj", reinterpret_cast<const D3DXMATRIX*>(m)), S_OK);
    ASSERT_EQ(vs.table->SetFloat(m_pDevice, "Scale", 3.0f), S_OK);
    float registers[40];
    ASSERT_EQ(m_pDevice->GetVertexShaderConstantF(0, registers, 10), S_OK);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(registers[4 * k + j], m[4 * j + k]) << k << "," << j;
    EXPECT_EQ(registers[36], 3.0f);
    vs.table->Release();
}

TEST_F(D3DXDeviceTest, EffectDrawsItsPassAndRestoresTheDevice)
{
    const D3DXMACRO macros[] = {{"USE_REFRACTION_TEXTURE", ""}, {nullptr, nullptr}};
    LPD3DXEFFECT effect = nullptr;
    LPD3DXBUFFER errors = nullptr;
    ASSERT_EQ(D3DXCreateEffect(m_pDevice, kTestEffect, static_cast<UINT>(strlen(kTestEffect)), macros, nullptr, 0,
                               nullptr, &effect, &errors),
              S_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    const D3DXHANDLE matrix = effect->GetParameterBySemantic(nullptr, "MatrixWorldViewProjection");
    const D3DXHANDLE fog = effect->GetParameterBySemantic(nullptr, "fogcolor");
    const D3DXHANDLE diffuse = effect->GetParameterBySemantic(nullptr, "TextureDiffuse");
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(fog, nullptr);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "TextureSpecular"), nullptr);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float colour[4] = {1, 0.5f, 1, 1};
    LPDIRECT3DTEXTURE9 texture = nullptr;
    const std::vector<BYTE> png = SolidPng(4, 4, 255, 255, 0, 255);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_pDevice, png.data(), static_cast<UINT>(png.size()), &texture), S_OK);
    EXPECT_EQ(effect->SetMatrix(matrix, reinterpret_cast<const D3DXMATRIX*>(identity)), S_OK);
    EXPECT_EQ(effect->SetVector(fog, reinterpret_cast<const D3DXVECTOR4*>(colour)), S_OK);
    EXPECT_EQ(effect->SetTexture(diffuse, texture), S_OK);
    EXPECT_EQ(effect->SetFloat(fog, 1.0f), S_OK); // a float into a vector keeps x only
    EXPECT_EQ(effect->SetVector(fog, reinterpret_cast<const D3DXVECTOR4*>(colour)), S_OK);
    texture->Release();

    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), S_OK);
    DWORD blend = 0;
    m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, TRUE);
    DrawQuad();
    EXPECT_EQ(effect->EndPass(), S_OK);
    EXPECT_EQ(effect->End(), S_OK);

    // Yellow texture * (1, 0.5, 1) * density 0.5, blended by its alpha 0.5 over opaque black.
    const std::vector<DWORD> pixels = ReadTarget();
    EXPECT_TRUE(ColorNear(D3DCOLOR_ARGB(191, 64, 32, 0), Pixel(pixels, 32, 32), 3))
        << std::hex << Pixel(pixels, 32, 32);
    m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, FALSE);
    LPDIRECT3DVERTEXSHADER9 shader = nullptr;
    m_pDevice->GetVertexShader(&shader);
    EXPECT_EQ(shader, nullptr);
    LPDIRECT3DBASETEXTURE9 bound = nullptr;
    m_pDevice->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(effect->Release(), 0u);
}

TEST_F(D3DXDeviceTest, EffectCompileErrorsComeBackAsText)
{
    const char* text =
        "float4 PS() : COLOR { return missing; }\ntechnique t { pass p { PixelShader = compile ps_2_0 PS(); } }\n";
    LPD3DXEFFECT effect = nullptr;
    LPD3DXBUFFER errors = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateEffect(m_pDevice, text, static_cast<UINT>(strlen(text)), nullptr, nullptr, 0, nullptr,
                                        &effect, &errors)));
    EXPECT_EQ(effect, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("memory(1,30): error:"),
              std::string::npos)
        << static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
}

// The water's needs of the device: effect passes that honour the stencil
// test, a user clip plane given in clip space while shaders draw, an R16F
// render target sampled afterwards, and nested event brackets.
const char* kFlatEffect = R"(float4 Colour : Colour = {0.25, 0.5, 1, 1};
float4 VS(float4 pos : POSITION) : POSITION { return pos; }
float4 PS() : COLOR { return Colour; }
technique main { pass P0 { ZEnable = False; CullMode = None; AlphaBlendEnable = False;
    VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

TEST_F(D3DXDeviceTest, WaterPassesHonourStencilClipPlaneAndFloatTargets)
{
    LPD3DXEFFECT effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(m_pDevice, kFlatEffect, static_cast<UINT>(strlen(kFlatEffect)), nullptr, nullptr, 0,
                               nullptr, &effect, nullptr),
              S_OK);
    auto drawEffect = [&] {
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), S_OK);
        ASSERT_EQ(effect->BeginPass(0), S_OK);
        DrawQuad();
        effect->EndPass();
        effect->End();
    };
    const DWORD effectColour = D3DCOLOR_ARGB(255, 64, 128, 255);

    // Stencil 1 on the left half (written by a fixed-function rectangle), then
    // the effect where the stencil is not 1.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_pDevice->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_pDevice->SetRenderState(D3DRS_STENCILREF, 1);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->BeginScene();
    d3d9test::DrawRect(m_pDevice, 0, 0, 32, 64, 0xFF00FF00);
    m_pDevice->EndScene();
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    drawEffect();
    m_pDevice->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    std::vector<DWORD> pixels = ReadTarget();
    EXPECT_TRUE(ColorNear(0xFF00FF00, Pixel(pixels, 16, 32), 1)) << std::hex << Pixel(pixels, 16, 32);
    EXPECT_TRUE(ColorNear(effectColour, Pixel(pixels, 48, 32), 2)) << std::hex << Pixel(pixels, 48, 32);

    // With a vertex shader the plane is in clip space: y >= 0 keeps the upper half.
    const float plane[4] = {0, 1, 0, 0};
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_pDevice->SetClipPlane(0, plane);
    m_pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    drawEffect();
    m_pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    pixels = ReadTarget();
    EXPECT_TRUE(ColorNear(effectColour, Pixel(pixels, 32, 8), 2)) << std::hex << Pixel(pixels, 32, 8);
    EXPECT_TRUE(ColorNear(0xFF000000, Pixel(pixels, 32, 56), 0)) << std::hex << Pixel(pixels, 32, 56);

    // An R16F target keeps the red channel, read back through a texture stage.
    LPDIRECT3DTEXTURE9 depth = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R16F, D3DPOOL_DEFAULT, &depth, nullptr),
              S_OK);
    LPDIRECT3DSURFACE9 surface = nullptr, backBuffer = nullptr;
    depth->GetSurfaceLevel(0, &surface);
    m_pDevice->GetRenderTarget(0, &backBuffer);
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, surface), S_OK);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    drawEffect();
    m_pDevice->SetRenderTarget(0, backBuffer);
    surface->Release();
    backBuffer->Release();
    m_pDevice->SetTexture(0, depth);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    m_pDevice->EndScene();
    m_pDevice->SetTexture(0, nullptr);
    depth->Release();
    pixels = ReadTarget();
    EXPECT_TRUE(ColorNear(D3DCOLOR_ARGB(255, 64, 255, 255), Pixel(pixels, 32, 32), 2))
        << std::hex << Pixel(pixels, 32, 32);
    EXPECT_EQ(effect->Release(), 0u);

    EXPECT_EQ(D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water"), 0);
    EXPECT_EQ(D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water_depth_texture"), 1);
    EXPECT_EQ(D3DPERF_EndEvent(), 1);
    EXPECT_EQ(D3DPERF_EndEvent(), 0);
    EXPECT_EQ(D3DPERF_EndEvent(), -1);
}

// Decodes level `level` of a texture (or cube face) into BGRA.
template <typename Lock>
std::vector<BYTE> ReadLevel(D3DFORMAT format, UINT edge, Lock lock)
{
    D3DLOCKED_RECT locked;
    EXPECT_EQ(lock(locked), S_OK);
    std::vector<BYTE> bgra(static_cast<size_t>(edge) * edge * 4);
    QmDx::DecodeToBgra(format, static_cast<const BYTE*>(locked.pBits), static_cast<size_t>(locked.Pitch), edge, edge,
                       bgra.data());
    return bgra;
}

TEST_F(D3DXDeviceTest, DxtMipChainsLoadLevelByLevel)
{
    const std::vector<BYTE> dxt5 = LevelColouredDxt5Dds(16);
    LPDIRECT3DTEXTURE9 texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_pDevice, dxt5.data(), static_cast<UINT>(dxt5.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              S_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT5);
    EXPECT_EQ(info.MipLevels, 5u);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    const DWORD expected[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};
    for (UINT level = 0; level < 5; ++level) {
        const UINT edge = 16 >> level;
        const std::vector<BYTE> bgra = ReadLevel(D3DFMT_DXT5, edge, [&](D3DLOCKED_RECT& locked) {
            return texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
        });
        texture->UnlockRect(level);
        const DWORD texel = bgra[0] | bgra[1] << 8 | bgra[2] << 16 | static_cast<DWORD>(bgra[3]) << 24;
        EXPECT_EQ(texel, expected[level]) << "level " << level;
    }
    texture->Release();

    // DEFAULT-pool textures cannot be locked; they are filled through a system-memory copy.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_pDevice, dxt5.data(), static_cast<UINT>(dxt5.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    texture->Release();

    // DXT1 converted on request, with the mip chain regenerated in the new format.
    const std::vector<BYTE> dxt1 = SolidDxt1Dds(8, 0x07E0);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_pDevice, dxt1.data(), static_cast<UINT>(dxt1.size()), 8, 8, 2, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(*static_cast<const DWORD*>(locked.pBits), 0xFF00FF00u);
    texture->UnlockRect(1);
    texture->Release();
}

TEST_F(D3DXDeviceTest, CubeMapFacesLoadAndSurfacesFillFromFiles)
{
    const std::vector<BYTE> dds = SolidDxt1Dds(8, 0x001F, true);
    LPDIRECT3DCUBETEXTURE9 cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_pDevice, dds.data(), static_cast<UINT>(dds.size()), &cube), S_OK);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    for (UINT face = 0; face < 6; ++face) {
        const auto faceType = static_cast<D3DCUBEMAP_FACES>(face);
        const std::vector<BYTE> bgra = ReadLevel(D3DFMT_DXT1, 2, [&](D3DLOCKED_RECT& locked) {
            return cube->LockRect(faceType, 2, &locked, nullptr, D3DLOCK_READONLY);
        });
        cube->UnlockRect(faceType, 2);
        EXPECT_EQ(bgra[0], 255) << "face " << face;
        EXPECT_EQ(bgra[2], 0) << "face " << face;
    }
    cube->Release();

    // A 2D file is no cube map; a PNG goes into one face of a new cube.
    const std::vector<BYTE> flat = SolidDxt1Dds(8, 0x001F);
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_pDevice, flat.data(), static_cast<UINT>(flat.size()), &cube),
              D3DXERR_INVALIDDATA);
    ASSERT_EQ(D3DXCreateCubeTexture(m_pDevice, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), S_OK);
    LPDIRECT3DSURFACE9 face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), S_OK);
    const std::vector<BYTE> png = SolidPng(32, 32, 10, 20, 30, 255);
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(face, nullptr, nullptr, png.data(), static_cast<UINT>(png.size()),
                                              nullptr, D3DX_DEFAULT, 0, nullptr),
              S_OK);
    face->Release();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(*static_cast<const DWORD*>(locked.pBits) & 0xFFFFFF, 0x0A141Eu);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    cube->Release();
}

TEST_F(D3DXDeviceTest, SizesFormatsAndColourKeyFollowTheArguments)
{
    const std::vector<BYTE> png = SolidPng(5, 3, 255, 0, 255, 255);
    struct Case {
        UINT width, height, levels;
        D3DFORMAT format;
        D3DCOLOR key;
        UINT expectWidth, expectHeight, expectLevels;
        D3DFORMAT expectFormat;
        DWORD expectTexel;
    };
    const Case cases[] = {
        {D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, 0, 8, 4, 1, D3DFMT_A8R8G8B8, 0xFFFF00FF},
        {D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, D3DFMT_UNKNOWN, 0, 5, 3, 1, D3DFMT_A8R8G8B8, 0xFFFF00FF},
        {16, 16, D3DX_DEFAULT, D3DFMT_R5G6B5, 0, 16, 16, 5, D3DFMT_R5G6B5, 0xF81F},
        {D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, 0xFFFF00FF, 8, 4, 1, D3DFMT_A8R8G8B8, 0},
    };
    for (const Case& c : cases) {
        LPDIRECT3DTEXTURE9 texture = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_pDevice, png.data(), static_cast<UINT>(png.size()), c.width,
                                                      c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, c.key, &info, nullptr, &texture),
                  S_OK);
        EXPECT_EQ(info.Width, 5u);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.expectWidth);
        EXPECT_EQ(desc.Height, c.expectHeight);
        EXPECT_EQ(desc.Format, c.expectFormat);
        EXPECT_EQ(texture->GetLevelCount(), c.expectLevels);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        const DWORD texel = desc.Format == D3DFMT_R5G6B5 ? *static_cast<const WORD*>(locked.pBits)
                                                         : *static_cast<const DWORD*>(locked.pBits);
        EXPECT_EQ(texel, c.expectTexel) << c.width;
        texture->UnlockRect(0);
        texture->Release();
    }
}

TEST_F(D3DXDeviceTest, DamagedFilesGiveAnErrorAndNoTexture)
{
    std::vector<BYTE> cutDds = SolidDxt1Dds(8, 0x001F, true);
    cutDds.resize(cutDds.size() - 9);
    std::vector<BYTE> cutPng = SolidPng(8, 8, 1, 2, 3, 4);
    cutPng.resize(cutPng.size() / 2);
    const std::vector<BYTE> noise(200, 0xA5);
    const std::vector<BYTE>* files[] = {&cutDds, &cutPng, &noise};
    for (const std::vector<BYTE>* file : files) {
        LPDIRECT3DTEXTURE9 texture = reinterpret_cast<LPDIRECT3DTEXTURE9>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_pDevice, file->data(), static_cast<UINT>(file->size()), &texture),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
        EXPECT_STRNE(QmD3DXLastImageError(), "");
        LPDIRECT3DCUBETEXTURE9 cube = nullptr;
        EXPECT_TRUE(FAILED(
            D3DXCreateCubeTextureFromFileInMemory(m_pDevice, file->data(), static_cast<UINT>(file->size()), &cube)));
        EXPECT_EQ(cube, nullptr);
    }
    LPDIRECT3DTEXTURE9 texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(m_pDevice, "/nonexistent/logo.jpg", D3DX_DEFAULT_NONPOW2,
                                           D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              static_cast<HRESULT>(0x80070002));
}

TEST_F(D3DXDeviceTest, SavedSurfacesReadBackAsTheRenderedImage)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 40, 160, 220), 1.0f, 0);
    LPDIRECT3DSURFACE9 target = nullptr;
    ASSERT_EQ(m_pDevice->GetRenderTarget(0, &target), S_OK);
    const std::string dir = ::testing::TempDir();
    const std::pair<D3DXIMAGE_FILEFORMAT, const char*> formats[] = {
        {D3DXIFF_BMP, "shot.bmp"}, {D3DXIFF_PNG, "shot.png"}, {D3DXIFF_JPG, "shot.jpg"}};
    for (const auto& [format, name] : formats) {
        const std::string path = dir + name;
        ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), format, target, nullptr, nullptr), S_OK) << name;
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_EQ(width, 64);
        EXPECT_NEAR(pixels[3 * (10 * 64 + 10)], 40, 3) << name;
        EXPECT_NEAR(pixels[3 * (10 * 64 + 10) + 1], 160, 3) << name;
        EXPECT_NEAR(pixels[3 * (10 * 64 + 10) + 2], 220, 3) << name;
        stbi_image_free(pixels);
        std::remove(path.c_str());
    }
    EXPECT_EQ(D3DXSaveSurfaceToFileA((dir + "no/such/dir/x.png").c_str(), D3DXIFF_PNG, target, nullptr, nullptr),
              E_FAIL);
    target->Release();
}

} // namespace
