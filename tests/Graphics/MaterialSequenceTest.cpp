// Meshes drawn one after another through materials on a headless device
// (llvmpipe), the way the scene draws them: the world transform, a save of the
// states, the material's pass, the draw, the restore. Each draw must show its
// own place, map and values whatever was drawn before it, and a draw site that
// does not go through materials must find the states as it left them.
#include "D3D9TestDevice.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "Graphics/TextureScene.h"
#include "Scene/Scene.pb.h"
#include "Utils/DiskStorage.h"

#include <d3dx9math.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

const DWORD Red = 0xFFC04020;
const DWORD Blue = 0xFF2060C0;
const DWORD Black = 0xFF000000;

// Halves each channel, as the lit diffuse effect does with the material's
// diffuse 0.5 under a white light and no ambient.
DWORD Half(DWORD colour) { return 0xFF000000 | ((colour >> 1) & 0x7F7F7F); }

// Textures made on the device under the names the materials' maps ask for.
class DeviceTextures : public ITextureScene {
public:
    explicit DeviceTextures(IDirect3DDevice9* device)
        : m_pDevice(device)
    {
    }
    ~DeviceTextures()
    {
        for (auto& [name, texture] : m_Textures)
            texture->Release();
    }
    // A 2x1 map: the left texel, then the right one.
    IDirect3DTexture9* Make(const std::string& name, DWORD left, DWORD right)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        static_cast<DWORD*>(locked.pBits)[0] = left;
        static_cast<DWORD*>(locked.pBits)[1] = right;
        texture->UnlockRect(0);
        m_Textures[name] = texture;
        return texture;
    }
    IDirect3DDevice9* GetDevice() override { return m_pDevice; }
    IDirect3DBaseTexture9* FindTexture(const std::string& name, int) override
    {
        auto it = m_Textures.find(name);
        return it == m_Textures.end() ? nullptr : it->second;
    }
    void AddTexture(const std::string&, int, IDirect3DBaseTexture9*) override { }

private:
    IDirect3DDevice9* m_pDevice;
    std::map<std::string, IDirect3DTexture9*> m_Textures;
};

class MaterialSequenceTest : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        d3d9test::DeviceTest::SetUp();
        ASSERT_NE(m_pDevice, nullptr);
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        states->SetDevice(m_pDevice);
        const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        m_Storage.SetRoot(std::string(source) + "/resources/Effects/");
        EffectManager::DeleteInstance();
        EffectManager::Instance(&m_Storage);
        m_pTextures = std::make_unique<DeviceTextures>(m_pDevice);
        m_pTextures->Make("Red.png", Red, Red);
        m_pTextures->Make("Blue.png", Blue, Blue);
        // Looking along +z at the plane z = 1, two units across the whole view.
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixOrthoLH(&projection, 2, 2, 0, 10);
        states->SetTransform(D3DTS_VIEW, &view);
        states->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        ASSERT_EQ(D3D_OK, states->SetLight(0, light));
        ASSERT_EQ(D3D_OK, states->LightEnable(0, TRUE));
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Black, 1.0f, 0);
        m_pDevice->BeginScene();
    }

    void TearDown() override
    {
        m_Materials.clear();
        EffectManager::DeleteInstance();
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        states->LightEnable(0, FALSE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            states->SetTransform(type, &identity);
        m_pTextures.reset();
        states->SetDevice(nullptr);
        d3d9test::DeviceTest::TearDown();
    }

    // A lit diffuse material (diffuse colour 0.5) with the named map.
    Material& MakeMaterial(const char* map, bool twoSided = false)
    {
        ScenePack::Material pack;
        pack.set_name(map);
        for (auto* colour :
             {pack.mutable_diffuse(), pack.mutable_ambient(), pack.mutable_specular(), pack.mutable_emissive()}) {
            colour->set_r(colour == pack.mutable_diffuse() ? 0.5f : 0);
            colour->set_g(colour == pack.mutable_diffuse() ? 0.5f : 0);
            colour->set_b(colour == pack.mutable_diffuse() ? 0.5f : 0);
            colour->set_a(1);
        }
        pack.set_twosided(twoSided);
        ScenePack::TextureMap* entry = pack.add_texturemap();
        entry->set_typename_("Diffuse");
        entry->add_texture(map);
        m_Materials.push_back(std::make_unique<Material>(pack, TextureImages{}, *m_pTextures));
        return *m_Materials.back();
    }

    // A quad a quarter of the view wide at x (in view units, -1 to 1) on the
    // scene's vertex layout, facing the camera unless turned away.
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    static void Quad(Vertex (&quad)[4], bool facing)
    {
        const float s = 0.25f, side = facing ? 1.0f : -1.0f;
        quad[0] = {side * s, s, 0, 0, 0, -1, 0, 0};
        quad[1] = {side * s, -s, 0, 0, 0, -1, 1, 0};
        quad[2] = {-side * s, s, 0, 0, 0, -1, 0, 1};
        quad[3] = {-side * s, -s, 0, 0, 0, -1, 1, 1};
    }

    // Draws the quad through the material at x, as the scene draws a mesh.
    void DrawMesh(Material& material, float x, bool facing = true)
    {
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, x, 0, 1);
        states->SetTransform(D3DTS_WORLD, &world);
        states->PushStates();
        ASSERT_EQ(S_OK, material.Apply(m_pDevice, 0));
        ASSERT_TRUE(material.m_Effect.AppliedVertexShader()) << "the lit diffuse effect has shaders";
        Vertex quad[4];
        Quad(quad, facing);
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        states->PopStates();
    }

    // The pixel in the middle of the quad at x.
    DWORD At(float x)
    {
        if (m_Pixels.empty()) {
            m_pDevice->EndScene();
            m_Pixels = ReadTarget();
        }
        return Pixel(m_Pixels, UINT((x + 1) * kWidth / 2), kHeight / 2);
    }

    Storage::CDiskStorage m_Storage;
    std::unique_ptr<DeviceTextures> m_pTextures;
    std::vector<std::unique_ptr<Material>> m_Materials;
    std::vector<DWORD> m_Pixels;
};

TEST_F(MaterialSequenceTest, MeshesOfOneMaterialDrawAtTheirOwnPlaces)
{
    Material& red = MakeMaterial("Red.png");
    for (float x : {-0.75f, -0.25f, 0.5f})
        DrawMesh(red, x);
    for (float x : {-0.75f, -0.25f, 0.5f})
        EXPECT_TRUE(d3d9test::ColorNear(Half(Red), At(x), 6)) << x;
    EXPECT_EQ(Black, At(0.125f)) << "nothing drawn between them";
    EXPECT_EQ(Black, At(0.875f));
}

TEST_F(MaterialSequenceTest, AnotherMaterialAfterOneDrawsWithItsOwnMapAndSides)
{
    // The two-sided material shows a quad turned away; the one-sided one
    // before and after it does not, and each shows its own map.
    Material& red = MakeMaterial("Red.png");
    Material& blue = MakeMaterial("Blue.png", true);
    DrawMesh(red, -0.75f);
    DrawMesh(blue, -0.25f, false);
    DrawMesh(red, 0.25f, false);
    DrawMesh(red, 0.75f);
    EXPECT_TRUE(d3d9test::ColorNear(Half(Red), At(-0.75f), 6));
    EXPECT_TRUE(d3d9test::ColorNear(Half(Blue), At(-0.25f), 6));
    EXPECT_EQ(Black, At(0.25f)) << "culled again after the two-sided material";
    EXPECT_TRUE(d3d9test::ColorNear(Half(Red), At(0.75f), 6));
}

TEST_F(MaterialSequenceTest, ValuesChangedBetweenTwoMeshesReachTheSecond)
{
    // The material's colour and the scene's ambient light feed the effect's
    // constants; each change shows in the next mesh only.
    Material& red = MakeMaterial("Red.png");
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    DrawMesh(red, -0.75f);
    red.m_D3DMaterial.Diffuse = {1, 1, 1, 1};
    DrawMesh(red, -0.25f);
    red.m_D3DMaterial.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    states->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    DrawMesh(red, 0.25f);
    states->SetRenderState(D3DRS_AMBIENT, 0);
    DrawMesh(red, 0.75f);
    EXPECT_TRUE(d3d9test::ColorNear(Half(Red), At(-0.75f), 6));
    EXPECT_TRUE(d3d9test::ColorNear(Red, At(-0.25f), 6));
    EXPECT_TRUE(d3d9test::ColorNear(Red, At(0.25f), 6)) << "ambient 0.5 and light 0.5";
    EXPECT_TRUE(d3d9test::ColorNear(Half(Red), At(0.75f), 6));
}

TEST_F(MaterialSequenceTest, ADrawSiteOutsideMaterialsFindsTheStatesItExpects)
{
    // After materials (one of them two-sided, both with filtered maps), a
    // site that draws straight on the device with its own shaders and map but
    // the render states as the state keeper holds them: point filtering keeps
    // the map's two texels apart, and culling drops the quad turned away.
    Material& red = MakeMaterial("Red.png");
    Material& blue = MakeMaterial("Blue.png", true);
    DrawMesh(red, -0.75f);
    DrawMesh(blue, -0.25f, false);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    ASSERT_EQ(DWORD(D3DTEXF_POINT), states->GetSamplerState(0, D3DSAMP_MAGFILTER));
    ASSERT_EQ(DWORD(D3DCULL_CCW), states->GetRenderState(D3DRS_CULLMODE));

    IDirect3DTexture9* halves = m_pTextures->Make("Halves", Red, Blue);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetTexture(0, halves);
    m_pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    struct Screen {
        float x, y, z, rhw, u, v;
    };
    // Across the lower quarter of the view, left texel then right one.
    const float top = 48, bottom = 64;
    const Screen facing[4] = {
        {0, top, 0.5f, 1, 0, 0}, {64, top, 0.5f, 1, 1, 0}, {0, bottom, 0.5f, 1, 0, 1}, {64, bottom, 0.5f, 1, 1, 1}};
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, facing, sizeof(Screen));
    // The upper quarter, wound the other way.
    const Screen away[4] = {
        {64, 0, 0.5f, 1, 0, 0}, {0, 0, 0.5f, 1, 1, 0}, {64, 16, 0.5f, 1, 0, 1}, {0, 16, 0.5f, 1, 1, 1}};
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, away, sizeof(Screen));
    m_pDevice->EndScene();
    m_Pixels = ReadTarget();
    // Next to the middle a linear filter would blend the two texels.
    EXPECT_TRUE(d3d9test::ColorNear(Red, Pixel(m_Pixels, 30, 56), 2));
    EXPECT_TRUE(d3d9test::ColorNear(Blue, Pixel(m_Pixels, 34, 56), 2));
    EXPECT_EQ(Black, Pixel(m_Pixels, 32, 8)) << "the quad turned away is culled";
    EXPECT_TRUE(d3d9test::ColorNear(Half(Blue), At(-0.25f), 6)) << "the two-sided material's own quad";
}

} // namespace
