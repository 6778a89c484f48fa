// A pack with a lit, textured panel loaded into a scene and drawn by one
// Scene::Update on a headless device (llvmpipe): the read-back pixels show
// the panel where the camera sees it, lit where it faces the light, and the
// same again after a device reset.
#include "D3D9TestDevice.h"
#include "DdsFixture.h"
#include "DrawTestSupport.h"
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Graphics/Material.h"
#include "Graphics/TexMap.h"
#include "Graphics/TextureCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/LightList.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr D3DCOLOR kBackground = 0xFF203040;
constexpr float kAmbient = 0.2f;
constexpr float kSunlight = 0.6f;
const D3DXCOLOR kTexel(0.8f, 0.6f, 0.4f, 1.0f);

// A 2x2 uniform texture as an uncompressed DDS file.
std::string UniformDds(BYTE r, BYTE g, BYTE b)
{
    DdsFixture dds;
    dds.width = dds.height = 2;
    dds.pixelFlags = 0x41; // RGB with alpha
    dds.bits = 32;
    dds.masks[0] = 0x00FF0000;
    dds.masks[1] = 0x0000FF00;
    dds.masks[2] = 0x000000FF;
    dds.masks[3] = 0xFF000000;
    for (int i = 0; i < 4; ++i)
        dds.pixels.insert(dds.pixels.end(), {b, g, r, 0xFF});
    const std::vector<BYTE> bytes = dds.Build();
    return std::string(bytes.begin(), bytes.end());
}

// Texel colour times the lighting factor, as the diffuse effects compute it.
DWORD Shaded(float factor)
{
    factor = std::clamp(factor, 0.0f, 1.0f);
    return D3DCOLOR(D3DXCOLOR(kTexel.r * factor, kTexel.g * factor, kTexel.b * factor, 1.0f));
}

// Two quads side by side in the z = 0 plane, from -5 to 5: the left one's
// normals face +z, the right one's face -z.
ScenePack::Mesh Panel()
{
    std::vector<PlainVertex> vertices;
    for (float side : {-1.0f, 1.0f}) {
        const float x0 = side < 0 ? -5.0f : 0.0f, nz = -side;
        vertices.insert(vertices.end(), {{x0, -5, 0, 0, 0, nz, 0, 0},
                                         {x0 + 5, -5, 0, 0, 0, nz, 1, 0},
                                         {x0 + 5, 5, 0, 0, 0, nz, 1, 1},
                                         {x0, 5, 0, 0, 0, nz, 0, 1}});
    }
    return MakePackMesh(vertices, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, kPlainFvf, "Paint");
}

class SceneDrawTest : public d3d9test::DeviceTest {
protected:
    SceneDrawTest()
        : m_Folder("scene-draw")
        , m_Packs(m_Folder.WindowsPath())
    {
    }

    void SetUp() override
    {
        d3d9test::DeviceTest::SetUp();
        ASSERT_NE(m_pDevice, nullptr);
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        UseAuthoredEffects(m_Effects);
        InstallSceneMaterials();
        Storage::CMainStorage::GetInstance()->Mount(&m_Packs, true);
    }

    void TearDown() override
    {
        m_pScene.reset();
        Scene::Materials = {};
        Storage::CMainStorage::GetInstance()->Unmount(&m_Packs);
        EffectManager::DeleteInstance();
        ReleaseTestDevice();
        d3d9test::DeviceTest::TearDown();
    }

    // The panel under a directional sun placed by sunWorld (it shines along
    // its local -z), a camera at z = 10 looking down -z, and the ambient light.
    static ScenePack::Scene MakePack(const std::vector<std::string>& maps, const D3DXMATRIX& sunWorld,
                                     const ScenePack::Mesh& mesh = Panel())
    {
        ScenePack::Scene pack;
        PackWriter::AddTextureImage(pack, "Paint.dds",
                                    UniformDds(BYTE(kTexel.r * 255), BYTE(kTexel.g * 255), BYTE(kTexel.b * 255)));
        PackWriter::AddTextureImage(pack, "Flat.dds", UniformDds(128, 128, 255));
        ScenePack::Material* material =
            PackWriter::AddMaterial(pack, "Paint", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(0, 0, 0, 1),
                                    D3DXCOLOR(0, 0, 0, 1), 1, true);
        for (const std::string& map : maps)
            PackWriter::AddTextureMap(*material, map, 0, {map == "Bump" ? "Flat.dds" : "Paint.dds"});

        auto* object = PackWriter::AddGeomObject(pack, "Panel", "");
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0, Identity());
        *PackWriter::AddMeshFrame(*object, 0)->add_mesh() = mesh;

        const D3DXCOLOR sun(kSunlight, kSunlight, kSunlight, 1);
        auto* light = PackWriter::AddLight(pack, "Sun", ScenePack::Light::DIRECTIONAL, sun, D3DXCOLOR(0, 0, 0, 1),
                                           D3DXCOLOR(0, 0, 0, 1));
        PackWriter::AddMatrixFrame(*light->mutable_object(), 0, sunWorld);

        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1, 100);
        auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, Translation(0, 0, 10));

        PackWriter::SetColor(pack.mutable_environment()->mutable_ambient(), D3DXCOLOR(kAmbient, kAmbient, kAmbient, 1));
        return pack;
    }

    void Load(const ScenePack::Scene& pack)
    {
        ASSERT_TRUE(PackWriter::WritePack(pack, (m_Folder.Path() / "Panel.SSS").string()));
        m_pScene = std::make_unique<Scene>();
        m_pScene->Load("Panel.SSS", nullptr);
        ASSERT_NE(m_pScene->FindGeomObject("Panel"), nullptr);
        ASSERT_NE(m_pScene->m_pCurrentCamera, nullptr);
    }

    std::vector<DWORD> DrawFrame()
    {
        EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0));
        EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
        m_pScene->Update();
        EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
        return ReadTarget();
    }

    // The panel spans pixels 16 to 47 of the 64 x 64 target; x 24 is on its
    // left half, x 40 on its right half.
    void ExpectPanel(const std::vector<DWORD>& pixels, DWORD left, DWORD right)
    {
        for (UINT corner : {4u, 59u}) {
            EXPECT_TRUE(d3d9test::ColorNear(kBackground, Pixel(pixels, corner, corner), 0)) << corner;
            EXPECT_TRUE(d3d9test::ColorNear(kBackground, Pixel(pixels, corner, 63 - corner), 0)) << corner;
        }
        for (UINT y : {20u, 32u, 43u}) {
            EXPECT_TRUE(d3d9test::ColorNear(left, Pixel(pixels, 24, y), 3)) << y;
            EXPECT_TRUE(d3d9test::ColorNear(right, Pixel(pixels, 40, y), 3)) << y;
        }
    }

    TempFolder m_Folder;
    Storage::CDiskStorage m_Packs;
    Storage::CDiskStorage m_Effects;
    std::unique_ptr<Scene> m_pScene;
};

TEST_F(SceneDrawTest, LitTexturedPanelShowsWhereTheCameraLooks)
{
    Load(MakePack({"Diffuse"}, Identity()));
    const std::vector<DWORD> pixels = DrawFrame();
    // Facing the sun: ambient plus the full sunlight; facing away: ambient.
    ExpectPanel(pixels, Shaded(kAmbient + kSunlight), Shaded(kAmbient));
}

TEST_F(SceneDrawTest, FrameHandsCameraAndLightsToTheDeviceState)
{
    Load(MakePack({"Diffuse"}, Identity()));
    DrawFrame();
    Camera* camera = m_pScene->m_pCurrentCamera;
    EXPECT_EQ(Camera::CurrentCamera, camera);
    EXPECT_EQ(Object::BillboardCamera, camera);
    EXPECT_EQ(Map::ViewCamera, camera);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    ExpectMatrixNear(*static_cast<D3DXMATRIX*>(states->GetTransform(D3DTS_VIEW)), camera->m_mView);
    EXPECT_EQ(states->m_uEnabledLights, 1u);
    EXPECT_TRUE(states->IsLightEnabled(0));
    EXPECT_EQ(states->m_Lights[0].light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(states->m_Lights[0].light.Direction.z, -1.0f);
    EXPECT_EQ(states->m_pCurrentLightList, m_pScene->m_pLightList.get());

    // The slots never outlive the camera they name.
    m_pScene.reset();
    EXPECT_EQ(Camera::CurrentCamera, nullptr);
    EXPECT_EQ(Object::BillboardCamera, nullptr);
    EXPECT_EQ(Map::ViewCamera, nullptr);
}

TEST_F(SceneDrawTest, DrawsAgainAfterTheDeviceIsReset)
{
    Load(MakePack({"Diffuse"}, Identity()));
    const std::vector<DWORD> before = DrawFrame();

    QmD3D9SimulateDeviceLost(m_pDevice);
    EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
    D3DPRESENT_PARAMETERS params = DefaultParams();
    ASSERT_TRUE(CDeviceStateManager::Instance()->ResetDevice(&params));

    const std::vector<DWORD> after = DrawFrame();
    ExpectPanel(after, Shaded(kAmbient + kSunlight), Shaded(kAmbient));
    EXPECT_EQ(before, after);
}

TEST_F(SceneDrawTest, BumpMappedPanelIsLitThroughItsTangentFrames)
{
    // The sun leans 60 degrees from the panel's normal towards -y. A flat
    // normal map then gives half the sunlight, which only a tangent frame
    // on stream 1 yields: without one the light would seem to come straight
    // along the normal.
    D3DXMATRIX lean;
    D3DXMatrixRotationX(&lean, D3DX_PI / 3);
    Load(MakePack({"Diffuse", "Bump"}, lean));
    const std::vector<DWORD> pixels = DrawFrame();
    const Mesh& mesh = *m_pScene->FindGeomObject("Panel")->m_Meshes[0];
    ASSERT_NE(mesh.m_pTangentBuffer, nullptr);
    for (UINT y : {20u, 32u, 43u})
        EXPECT_TRUE(d3d9test::ColorNear(Shaded(kAmbient + 0.5f * kSunlight), Pixel(pixels, 24, y), 4)) << y;
}

TEST_F(SceneDrawTest, MeshWhoseMaterialIsMissingDrawsNothing)
{
    ScenePack::Mesh mesh = Panel();
    mesh.set_materialname("Lost");
    Load(MakePack({"Diffuse"}, Identity(), mesh));
    const Mesh& loaded = *m_pScene->FindGeomObject("Panel")->m_Meshes[0];
    ASSERT_NE(loaded.m_pMaterial, nullptr);
    EXPECT_EQ(loaded.m_pMaterial->m_sName, "Lost");
    EXPECT_EQ(m_pScene->FindMaterial("Lost"), nullptr);
    const std::vector<DWORD> pixels = DrawFrame();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBackground), std::ptrdiff_t(pixels.size()));
}

TEST_F(SceneDrawTest, TexturesTheSceneLoadedGoWithIt)
{
    Load(MakePack({"Diffuse"}, Identity()));
    ASSERT_GT(m_pScene->m_Textures.GetCount(), 0u);
    IDirect3DBaseTexture9* texture = m_pScene->FindMaterial("Paint")->m_Effect.m_Diffuse.m_Frames.at(0);
    texture->AddRef();
    m_pScene.reset();
    EXPECT_EQ(texture->Release(), 0u); // ours was the last reference
}

// A wing quad from x0 to x0 + 4 across the panel's height, facing the camera.
ScenePack::Mesh Wing(float x0)
{
    return MakePackMesh({{x0, -5, 0, 0, 0, 1, 0, 0},
                         {x0 + 4, -5, 0, 0, 0, 1, 1, 0},
                         {x0 + 4, 5, 0, 0, 0, 1, 1, 1},
                         {x0, 5, 0, 0, 0, 1, 0, 1}},
                        {0, 1, 2, 0, 2, 3}, kPlainFvf, "Paint");
}

TEST_F(SceneDrawTest, CloneOfAMeshAnimatedObjectFlapsItsWings)
{
    // The wing beats from the left half (x -5 to -1) to the right half (1 to
    // 5) over a second. The scene draws a copy of the creature, as each bat
    // is; the creature itself is hidden.
    ManualSceneClock clock;
    ScenePack::Scene pack = MakePack({"Diffuse"}, Identity(), Wing(-5));
    *PackWriter::AddMeshFrame(*pack.mutable_geomobject(0), 1000)->add_mesh() = Wing(1);
    Load(pack);
    GeomObject* bird = m_pScene->FindGeomObject("Panel");
    GeomObject* bat = bird->Clone("_bat0", m_pScene.get(), nullptr, true, true, false);
    bird->SetVisible(false, false);
    clock.Set(5);
    bat->StartMeshAnimation(0, 1000, 0, 1.0f, -1, false);

    const DWORD wing = Shaded(kAmbient + kSunlight);
    const struct {
        double at;
        DWORD left, right;
    } cases[] = {{0.0, wing, kBackground}, {0.999, kBackground, wing}, {1.0, wing, kBackground}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        clock.Set(5 + c.at);
        const std::vector<DWORD> pixels = DrawFrame();
        for (UINT y : {20u, 32u, 43u}) {
            EXPECT_TRUE(d3d9test::ColorNear(c.left, Pixel(pixels, 24, y), 3)) << y;
            EXPECT_TRUE(d3d9test::ColorNear(c.right, Pixel(pixels, 40, y), 3)) << y;
        }
    }
    EXPECT_EQ(bird->m_Meshes[0]->GetPosition(0).x, -5.0f);
}

TEST_F(SceneDrawTest, LargeMeshDrawsItsVerticesBeyondTheSixteenBitRange)
{
    // 70000 vertices, the panel's eight at the far end; the pack's 16-bit
    // indices cannot reach them, so the indices are set as a tangent split
    // leaves them. Cut to 16 bits they would name the first vertices, which
    // all sit behind the camera.
    std::vector<PlainVertex> vertices(70000, PlainVertex{0, 0, 50, 0, 0, 1, 0, 0});
    const ScenePack::Mesh panel = Panel();
    std::memcpy(&vertices[70000 - 8], panel.vertices().data(), 8 * sizeof(PlainVertex));
    ScenePack::Mesh mesh = MakePackMesh(vertices, {0, 1, 2}, kPlainFvf, "Paint");
    // Two mesh frames: the mesh keeps its vertex order.
    ScenePack::Scene pack = MakePack({"Diffuse"}, Identity(), mesh);
    *PackWriter::AddMeshFrame(*pack.mutable_geomobject(0), 1000)->add_mesh() = mesh;
    Load(pack);

    Mesh& loaded = *m_pScene->FindGeomObject("Panel")->m_Meshes[0];
    ASSERT_EQ(loaded.m_dwVertexCount, 70000u);
    *loaded.m_pIndexData = {69992, 69993, 69994, 69992, 69994, 69995, 69996, 69997, 69998, 69996, 69998, 69999};
    loaded.m_dwTriangleCount = 4;
    // The mesh's box reaches from the panel to the points behind the camera,
    // so it stays in the view frustum.
    const std::vector<DWORD> pixels = DrawFrame();
    ExpectPanel(pixels, Shaded(kAmbient + kSunlight), Shaded(kAmbient));
}

} // namespace
