// A quad drawn through every technique of the authored effect files on a
// headless device (llvmpipe); the read-back pixels must match what the
// effect computes from the fixture textures and variables.
#include "D3D9TestDevice.h"
#include "Engine/Effect.h"
#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Utils/DiskStorage.h"

#include <algorithm>
#include <cstdlib>

#include <d3dx9math.h>

namespace {

struct Color {
    float r, g, b;
};

DWORD Pack(Color c)
{
    auto channel = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000 | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Color Scale(Color a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Color Add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// Left and right halves of the fixture diffuse map.
const Color DiffuseLeft = {0.8f, 0.4f, 0.2f};
const Color DiffuseRight = {0.2f, 0.6f, 1.0f};
const Color Diffuse2 = {0.0f, 0.0f, 1.0f};
const Color LightMap = {0.25f, 0.25f, 0.25f};

// A render target that, like the scene's, lets its texture go before a reset.
class TargetHolder : public CDeviceObject {
public:
    void ReleaseDeviceResources() override
    {
        if (m_pTexture)
            m_pTexture->Release();
        m_pTexture = nullptr;
    }
    IDirect3DTexture9* m_pTexture = nullptr;
};

class EffectDrawTest : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        d3d9test::DeviceTest::SetUp();
        ASSERT_NE(m_pDevice, nullptr);
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        m_Storage.SetRoot(std::string(source) + "/resources/Effects/");
        EffectManager::DeleteInstance();
        m_pManager = EffectManager::Instance(&m_Storage);
        m_pDiffuse = MakeTexture({DiffuseLeft, DiffuseRight});
        m_pDiffuse2 = MakeTexture({Diffuse2, Diffuse2});
        m_pLight = MakeTexture({LightMap, LightMap});
        m_pBump = MakeTexture({{0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}});
        // A real camera: the quad, turned a quarter round in its own space and
        // back by its world matrix, lies 3 units in front of an eye that
        // stands off the origin. A transposed matrix would turn it the other
        // way and swap the halves.
        D3DXMATRIX turn, place;
        D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
        D3DXMatrixTranslation(&place, 0.5f, 0, 3);
        m_World = turn * place;
        const D3DXVECTOR3 eye(0.5f, 0, 0), at(0.5f, 0, 1), up(0, 1, 0);
        D3DXMatrixLookAtLH(&m_View, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&m_Projection, D3DX_PI / 2, 1, 0.5f, 10);
    }

    void TearDown() override
    {
        EffectManager::DeleteInstance();
        CVertexBufferManager::DeleteInstance();
        for (IDirect3DTexture9* texture : {m_pDiffuse, m_pDiffuse2, m_pLight, m_pBump})
            if (texture)
                texture->Release();
        CDeviceStateManager::Instance()->m_VertexBuffers.clear();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        d3d9test::DeviceTest::TearDown();
    }

    // A 2x1 map: the left texel, then the right one.
    IDirect3DTexture9* MakeTexture(std::vector<Color> texels)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        DWORD* pixels = static_cast<DWORD*>(locked.pBits);
        pixels[0] = Pack(texels[0]);
        pixels[1] = Pack(texels[1]);
        texture->UnlockRect(0);
        return texture;
    }

    // Every variable the authored effects read, as a material and the scene would set them.
    void SetVariables(Technique& technique)
    {
        auto set = [&](const char* name, auto apply) {
            if (technique.HasVariable(name))
                apply(*technique.GetVariable(name));
        };
        // Shader constants take the matrices transposed, as materials set them.
        D3DXMATRIX worldViewProjection = m_World * m_View * m_Projection, world, inverseWorld;
        D3DXMatrixTranspose(&worldViewProjection, &worldViewProjection);
        D3DXMatrixTranspose(&world, &m_World);
        D3DXMatrixInverse(&inverseWorld, nullptr, &m_World);
        set("WorldViewProjectionMatrix", [&](EffectVariable& v) { v.SetMatrix(worldViewProjection); });
        set("WorldMatrix", [&](EffectVariable& v) { v.SetMatrix(world); });
        set("InverseTransposeWorldMatrix", [&](EffectVariable& v) { v.SetMatrix(inverseWorld); });
        set("Diffuse", [&](EffectVariable& v) { v.SetTexture(m_pDiffuse); });
        set("Diffuse2", [&](EffectVariable& v) { v.SetTexture(m_pDiffuse2); });
        set("Light", [&](EffectVariable& v) { v.SetTexture(m_pLight); });
        set("Bump", [&](EffectVariable& v) { v.SetTexture(m_pBump); });
        set("DiffuseAddressU", [](EffectVariable& v) { v.SetDWORD(D3DTADDRESS_CLAMP); });
        set("DiffuseAddressV", [](EffectVariable& v) { v.SetDWORD(D3DTADDRESS_CLAMP); });
        set("DiffuseTexCoordIndex", [](EffectVariable& v) { v.SetDWORD(0); });
        set("LightDirection", [](EffectVariable& v) { v.SetVector(0, 0, 1, 0); });
        set("LightMaterialDiffuse", [](EffectVariable& v) { v.SetVector(0.5f, 0.5f, 0.5f, 1); });
        set("AmbientColor", [](EffectVariable& v) { v.SetVector(0.25f, 0.25f, 0.25f, 0); });
        set("MaterialDiffuse", [](EffectVariable& v) { v.SetVector(0.5f, 1, 1, 1); });
        set("MixParams", [](EffectVariable& v) { v.SetVector(0.5f, 0, 0, 0); });
        set("TextureFactor", [](EffectVariable& v) { v.SetDWORD(0xFF8080FF); }); // the light vector (0, 0, 1)
        set("LightMapMode", [&](EffectVariable& v) { v.SetDWORD(m_uLightMapMode); });
        set("BladeHeights", [&](EffectVariable& v) { v.SetVector(m_BladeHeights.x, m_BladeHeights.y, 0, 0); });
        set("BottomColor", [](EffectVariable& v) { v.SetVector(1, 1, 1, 1); });
        set("TopColor", [](EffectVariable& v) { v.SetVector(4, 4, 4, 1); });
    }

    // Draws a quad facing the camera and filling the view through the
    // technique's passes, then returns the pixels of the two sample columns
    // (the middle of the left and right halves, where the map's two texels
    // are sampled).
    std::pair<DWORD, DWORD> Draw(Technique& technique)
    {
        SetVariables(technique);
        // The layout of the scene's meshes: position, normal, two texture coordinate sets.
        struct Vertex {
            float x, y, z, nx, ny, nz, u, v, u2, v2;
        } quad[4] = {{3, 3, 0, 0, 0, -1, 0, 0, 0, 0},
                     {3, -3, 0, 0, 0, -1, 1, 0, 1, 0},
                     {-3, 3, 0, 0, 0, -1, 0, 1, 0, 1},
                     {-3, -3, 0, 0, 0, -1, 1, 1, 1, 1}};
        // The meshes' tangent record: tangent and 1, binormal and its sign.
        struct Frame {
            float tx, ty, tz, one, bx, by, bz, sign;
        } frames[4] = {
            {1, 0, 0, 1, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 1, 0, 1}};
        auto vertices = CVertexBufferManager::Instance()->CreateBuffer(
            sizeof quad, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 0, D3DPOOL_DEFAULT, false, "quad");
        std::memcpy(vertices->Lock(true), quad, sizeof quad);
        auto tangents =
            CVertexBufferManager::Instance()->CreateBuffer(sizeof frames, 0xA0200, 0, D3DPOOL_DEFAULT, false, "frames");
        std::memcpy(tangents->Lock(true), frames, sizeof frames);
        vertices->Update();
        tangents->Update();

        CDeviceStateManager* states = CDeviceStateManager::Instance();
        states->SetTransform(D3DTS_WORLD, &m_World);
        states->SetTransform(D3DTS_VIEW, &m_View);
        states->SetTransform(D3DTS_PROJECTION, &m_Projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        m_pDevice->SetLight(0, &light);
        m_pDevice->LightEnable(0, TRUE);
        D3DMATERIAL9 material = {};
        material.Diffuse = {0.5f, 0.5f, 0.5f, 1};
        m_pDevice->SetMaterial(&material);
        // Fixed-function techniques draw with the vertex format; shader passes set their declaration.
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);

        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        for (const Pass& pass : technique.GetPasses()) {
            states->PushStates();
            pass.Apply();
            m_pDevice->SetStreamSource(0, vertices->GetBuffer(), vertices->GetOffset(), sizeof(Vertex));
            m_pDevice->SetStreamSource(1, tangents->GetBuffer(), tangents->GetOffset(), sizeof(Frame));
            m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            states->PopStates();
        }
        m_pDevice->EndScene();
        std::vector<DWORD> pixels = ReadTarget();
        return {Pixel(pixels, m_uLeftColumn, 32), Pixel(pixels, m_uRightColumn, 32)};
    }

    Technique& TechniqueOf(Effect& effect, const std::string& name)
    {
        for (Technique& technique : effect.GetTechniques())
            if (technique.GetName() == name)
                return technique;
        ADD_FAILURE() << "no technique " << name;
        return effect.GetTechniques().at(0);
    }

    void Expect(Technique& technique, Color left, Color right, const std::string& what)
    {
        auto [leftPixel, rightPixel] = Draw(technique);
        EXPECT_TRUE(d3d9test::ColorNear(Pack(left), leftPixel, 10)) << what << " left";
        EXPECT_TRUE(d3d9test::ColorNear(Pack(right), rightPixel, 10)) << what << " right";
    }

    Storage::CDiskStorage m_Storage;
    EffectManager* m_pManager = nullptr;
    IDirect3DTexture9* m_pDiffuse = nullptr;
    IDirect3DTexture9* m_pDiffuse2 = nullptr;
    IDirect3DTexture9* m_pLight = nullptr;
    IDirect3DTexture9* m_pBump = nullptr;
    uint32_t m_uLightMapMode = 0;
    UINT m_uLeftColumn = 16, m_uRightColumn = 48;
    D3DXVECTOR2 m_BladeHeights{0, 1};
    D3DXMATRIX m_World, m_View, m_Projection;
};

TEST_F(EffectDrawTest, BasicDiffuse)
{
    Effect effect = *m_pManager->GetEffect("Basic_Diffuse");
    // Lit fully by the light: ambient 0.25 + light 0.5.
    Expect(TechniqueOf(effect, "Simple"), Scale(DiffuseLeft, 0.75f), Scale(DiffuseRight, 0.75f), "Simple");
    // Vertex lighting: material 0.5 x light 1.
    Expect(TechniqueOf(effect, "FixedFunction"), Scale(DiffuseLeft, 0.5f), Scale(DiffuseRight, 0.5f), "FixedFunction");
    Expect(TechniqueOf(effect, "Assembly"), Mul(DiffuseLeft, {0.5f, 1, 1}), Mul(DiffuseRight, {0.5f, 1, 1}),
           "Assembly");
}

TEST_F(EffectDrawTest, BasicDiffuseLightPicksItsPixelShaderByMode)
{
    Effect effect = *m_pManager->GetEffect("Basic_Diffuse_Light");
    Technique& simple = TechniqueOf(effect, "Simple");
    m_uLightMapMode = 0;
    Expect(simple, Mul(DiffuseLeft, LightMap), Mul(DiffuseRight, LightMap), "modulate");
    m_uLightMapMode = 1;
    Expect(simple, Scale(Mul(DiffuseLeft, LightMap), 2), Scale(Mul(DiffuseRight, LightMap), 2), "modulate 2x");
    m_uLightMapMode = 2;
    Expect(simple, Add(DiffuseLeft, LightMap), Add(DiffuseRight, LightMap), "add");
    Expect(TechniqueOf(effect, "FixedFunction"), Mul(DiffuseLeft, LightMap), Mul(DiffuseRight, LightMap),
           "FixedFunction");
}

TEST_F(EffectDrawTest, BasicDiffuseBump)
{
    Effect effect = *m_pManager->GetEffect("Basic_Diffuse_Bump");
    Expect(TechniqueOf(effect, "Simple"), Scale(DiffuseLeft, 0.75f), Scale(DiffuseRight, 0.75f), "Simple");
    // DOT3 of the flat normal with the light in the texture factor is 1.
    Expect(TechniqueOf(effect, "FixedFunction"), DiffuseLeft, DiffuseRight, "FixedFunction");
}

// The diffuse map's address modes come from the material (clamped here): a
// wrapping sampler blends the opposite edge's texel into the quad's edges, which
// drew the clear top of the valley's panoramas as faint lines across the sky.
TEST_F(EffectDrawTest, DiffuseMapsTakeTheMaterialsAddressModes)
{
    for (const char* name : {"Basic_Diffuse", "Basic_Diffuse_Light", "Basic_Diffuse_Bump"}) {
        Effect effect = *m_pManager->GetEffect(name);
        Technique& simple = TechniqueOf(effect, "Simple");
        m_uLeftColumn = 16, m_uRightColumn = 48;
        const auto [left, right] = Draw(simple);
        m_uLeftColumn = 0, m_uRightColumn = 63;
        const auto [leftEdge, rightEdge] = Draw(simple);
        EXPECT_TRUE(d3d9test::ColorNear(left, leftEdge, 10)) << name << std::hex << " " << left << " " << leftEdge;
        EXPECT_TRUE(d3d9test::ColorNear(right, rightEdge, 10)) << name << std::hex << " " << right << " " << rightEdge;
    }
}

TEST_F(EffectDrawTest, MetaEffectMixesTheTwoMaps)
{
    Effect effect = *m_pManager->GetEffect("MatDiffMix_Diffuse");
    struct Case {
        int32_t type;
        Color left, right;
    } cases[] = {
        {0, Scale(Add(DiffuseLeft, Diffuse2), 0.5f), Scale(Add(DiffuseRight, Diffuse2), 0.5f)},
        {1, Add(Scale(DiffuseLeft, 0.5f), Scale(Mul(DiffuseLeft, Diffuse2), 0.5f)),
         Add(Scale(DiffuseRight, 0.5f), Scale(Mul(DiffuseRight, Diffuse2), 0.5f))},
    };
    for (const Case& c : cases) {
        Effect copy = effect;
        std::map<std::string, int32_t> values{{"MatDiffMixType", c.type}};
        ASSERT_TRUE(CompileMetaText(copy.GetMetaText(), values, copy.GetFileName()));
        copy.LoadCompiledMetaEffect();
        ASSERT_FALSE(copy.GetTechniques().empty());
        Expect(copy.GetTechniques()[0], c.left, c.right, "type " + std::to_string(c.type));
    }
}

TEST_F(EffectDrawTest, MillBladesAreTintedByTheirWorldHeight)
{
    // The quad lies at world height 3 (its own height is 0): the tint goes
    // from BottomColor 1 below Height1 to TopColor 4 above Height2.
    Effect effect = *m_pManager->GetEffect("MatDiffMix_MillBlades");
    Technique& simple = TechniqueOf(effect, "Simple");
    struct Case {
        float height1, height2, tint;
    } cases[] = {
        {0, 1, 4.0f}, // above both heights
        {6, 8, 1.0f}, // below both
        {2, 4, 2.5f}, // half way
        {5, 5, 1.0f}, // equal heights: below them, no division by zero
    };
    for (const Case& c : cases) {
        m_BladeHeights = {c.height1, c.height2};
        Expect(simple, Scale(Mul(DiffuseLeft, LightMap), c.tint), Scale(Mul(DiffuseRight, LightMap), c.tint),
               "heights " + std::to_string(c.height1) + ", " + std::to_string(c.height2));
    }
    Expect(TechniqueOf(effect, "FixedFunction"), Mul(DiffuseLeft, LightMap), Mul(DiffuseRight, LightMap),
           "FixedFunction");
}

TEST_F(EffectDrawTest, TextureMemoryIsCountedByFormat)
{
    struct Case {
        UINT size;
        D3DFORMAT format;
        UINT bytes;
    } cases[] = {{2, D3DFMT_DXT1, 0},      {256, D3DFMT_DXT1, 32768}, {4, D3DFMT_DXT5, 16},
                 {4, D3DFMT_A8R8G8B8, 64}, {4, D3DFMT_R5G6B5, 32},    {4, D3DFMT_A16B16G16R16F, 0}};
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(c.size, c.size, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr))
            << c.format;
        EXPECT_EQ(GetTextureMemorySize(texture), c.bytes) << c.format;
        texture->Release();
    }
    EXPECT_EQ(GetTextureMemorySize(nullptr), 0u);

    CDeviceStateManager* states = CDeviceStateManager::Instance();
    uint32_t before = states->m_uCreatedTextureMemory;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, states->CreateDepthStencilSurface(16, 8, D3DFMT_D24S8, &depth));
    EXPECT_EQ(states->m_uCreatedTextureMemory - before, 512u);
    depth->Release();
    states->m_uTotalMemory -= 512;
    states->m_uCreatedTextureMemory = before;
}

TEST_F(EffectDrawTest, PoolsComeBackAfterADeviceReset)
{
    Effect effect = *m_pManager->GetEffect("Basic_Diffuse");
    Technique& simple = TechniqueOf(effect, "Simple");
    // A render target's texture is left bound on a stage, and the drawing
    // left the pool's buffers bound on their streams: neither holds the reset up.
    TargetHolder target;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                               &target.m_pTexture, nullptr));
    m_pDevice->SetTexture(5, target.m_pTexture);
    Draw(simple);
    ASSERT_TRUE(CDeviceStateManager::Instance()->ResetDevice(&m_Params));
    for (const auto& info : CVertexBufferManager::Instance()->GetBufferInfos())
        EXPECT_EQ(info->buffer, nullptr);
    // The next use creates the buffers again, and the caches hold the reset device's defaults.
    Expect(simple, Scale(DiffuseLeft, 0.75f), Scale(DiffuseRight, 0.75f), "after reset");
}

} // namespace
