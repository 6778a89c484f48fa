// The lake drawn headless: the mirror picture, the under-water picture with
// its depth tint, the ripples' motion, and the water's mended faults (a lake
// off screen, lakes of more than 65535 vertices, the stencil states, a
// missing effect, "_clone" materials made once).
#include "LakeScene.h"

#include "Atmosphere/LayeredFog.h"
#include "Graphics/Material.h"
#include "ShallowWater.h"
#include "WaterSetup.h"

#include <d3dx9tex.h>

#include <cfloat>
#include <set>
#include <fstream>
#include <iterator>

namespace {
using namespace laketest;

constexpr UINT kWidth = 320, kHeight = 240;

class LakeRenderTest : public LakeDeviceTest {
protected:
    LakeRenderTest()
        : LakeDeviceTest(kWidth, kHeight)
    {
    }

    void ReleaseWorld() override
    {
        m_Layers.clear();
        m_pWater.reset();
        m_Setup.reset();
        m_pLayeredFog.reset();
        if (m_pFogTexture)
            m_pFogTexture->Release();
        m_pFogTexture = nullptr;
        if (m_pEnvironment)
            m_pEnvironment->Release();
        m_pEnvironment = nullptr;
    }

    // Loads the lake and sets the water up as the world scene does, with the
    // tuning text's values.
    void SetUpLake(const std::string& tuningText, const LakeOptions& options = {})
    {
        WriteFile("AbovewaterObjects.txt", "RedBox\nBoat01\n");
        WriteFile("UnderwaterObjects.txt", "NoSuchObject\n");
        ASSERT_TRUE(m_Tuning.LoadFromText(tuningText + "\n"));
        LoadScene(LakePack(options));
        std::ifstream cube(std::string(QUELLMOOR_WATER_MAPS) + "/Environment.dds", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(cube)), std::istreambuf_iterator<char>());
        ASSERT_EQ(D3D_OK,
                  D3DXCreateCubeTextureFromFileInMemory(m_pDevice, bytes.data(), UINT(bytes.size()), &m_pEnvironment));
        m_pWater = std::make_unique<ShallowWater>();
        m_Setup = std::make_unique<CWaterSetup>();
        if (options.waterShadow) {
            // The overlays over the water, the fog layer in the ground fog's set.
            ASSERT_EQ(D3D_OK,
                      m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pFogTexture, nullptr));
            m_pLayeredFog = std::make_unique<LayeredFog>();
            m_pLayeredFog->m_pFogTexture = m_pFogTexture;
            m_Setup->SetupWaterObjects(*m_pScene, m_Tuning, m_pFogTexture, m_pLayeredFog->m_Materials);
        }
        ASSERT_TRUE(m_Setup->SetupWater(*m_pScene, *m_pWater, m_Tuning, m_pEnvironment, nullptr));
        ASSERT_EQ(m_pWater->m_iMode, 2) << NewLog();
        if (m_pLayeredFog)
            m_pLayeredFog->ApplyTuning(m_Tuning);
        DrawFrame(); // every object placed and every effect chosen
    }

    std::vector<DWORD> DrawFrame()
    {
        GetGlobalTimer()->Update();
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1, 0);
        m_pDevice->BeginScene();
        Camera* camera = m_pScene->m_pCurrentCamera;
        camera->Apply();
        m_pWater->RenderTextures(camera);
        m_pScene->Update();
        CDeviceStateManager::Instance()->SetRenderState(D3DRS_FOGENABLE, FALSE);
        m_pWater->Render();
        for (GeomObject* layer : m_Layers)
            layer->RenderMesh(0);
        m_pDevice->EndScene();
        return ReadTarget();
    }

    DWORD At(const std::vector<DWORD>& pixels, const D3DXVECTOR3& point)
    {
        int x = 0, y = 0;
        EXPECT_TRUE(ScreenOf(point, &x, &y)) << point.x << " " << point.y << " " << point.z;
        return Pixel(pixels, x, y);
    }

    TuningControl m_Tuning;
    IDirect3DCubeTexture9* m_pEnvironment = nullptr;
    std::unique_ptr<ShallowWater> m_pWater;
    std::unique_ptr<CWaterSetup> m_Setup;
    IDirect3DTexture9* m_pFogTexture = nullptr;
    std::unique_ptr<LayeredFog> m_pLayeredFog;
    // Drawn after the water, as the world scene draws its overlays.
    std::vector<GeomObject*> m_Layers;

    // Draws the lake with and without the glint overlay, the moon in the given
    // direction; (8, 4, 0) lies on the mask's lit half, (-8, 4, 0) on its shaded half.
    void CheckGlint(const D3DXVECTOR3& moon, bool glint);
    // Draws the lake with and without the fog layer under the tuning text.
    void CheckFogLayer(const char* tuning, int least, int most);
};

// Only the planar reflection: a mirror without ripples.
const char* kMirror = "Water.Reflection.FresnelPow 0\nWater.Reflection.Intensity 0\n"
                      "Water.Reflection.Color.R 1\nWater.Reflection.Color.G 1\nWater.Reflection.Color.B 1\n"
                      "Water.Reflection.PlanarVsCubemapFactor 2\n"
                      "Water.ReflectionTexture.BackgroundColor.r 0.1\nWater.ReflectionTexture.BackgroundColor.g 0.1\n"
                      "Water.ReflectionTexture.BackgroundColor.b 0.3\nFog.WaterDensity 0";

// Only the refraction, fogged blue by depth.
const char* kClear = "Water.Reflection.FresnelPow 60\nWater.Refraction.Intensity 0\n"
                     "Water.Refraction.ShadeColor.R 1\nWater.Refraction.ShadeColor.G 1\n"
                     "Water.Refraction.ShadeColor.B 1\nWater.Refraction.FogColor.R 0\n"
                     "Water.Refraction.FogColor.G 0\nWater.Refraction.FogColor.B 1\n"
                     "Water.Refraction.DepthFactor 0.05\nWater.Refraction.Attenuation 1\n"
                     "Water.ClipPlaneShift 0\nFog.WaterDensity 0";

TEST_F(LakeRenderTest, RedBoxAboveTheWaterAppearsMirroredInIt)
{
    SetUpLake(kMirror);
    const std::vector<DWORD> pixels = DrawFrame();
    Save("lake-mirror.png", pixels);
    // The box's front face and its mirror image below the waterline.
    const DWORD box = At(pixels, {0, 10, 3});
    const DWORD mirrored = At(pixels, {0, 10, -3});
    EXPECT_GT(Red(box), 150);
    EXPECT_GT(Red(mirrored), 150) << std::hex << mirrored << NewLog();
    EXPECT_LT(Green(mirrored), 80);
    // Beside the mirror image the water shows the mirror picture's background.
    const DWORD water = At(pixels, {12, 10, 0});
    EXPECT_TRUE(d3d9test::ColorNear(0xFF1A1A4D, water, 12)) << std::hex << water;
}

TEST_F(LakeRenderTest, BoxesUnderTheWaterShowThroughTintedByTheirDepth)
{
    SetUpLake(kClear);
    const std::vector<DWORD> pixels = DrawFrame();
    Save("lake-refraction.png", pixels);
    const DWORD shallow = At(pixels, {-6, 4, -1});
    const DWORD deep = At(pixels, {6, 4, -7.5f});
    // About 3 m of water over the shallow box, 15 m over the deep one.
    EXPECT_GT(Green(shallow), 130) << std::hex << shallow;
    EXPECT_GT(Green(shallow), Blue(shallow));
    EXPECT_GT(Blue(deep), 150) << std::hex << deep;
    EXPECT_LT(Green(deep), 90);
    // Where nothing lies under the water, its fog colour alone.
    const DWORD empty = At(pixels, {12, 20, 0});
    EXPECT_GT(Blue(empty), 240) << std::hex << empty;
    // Under-water objects are seen only through the water.
    EXPECT_EQ(std::find(m_pScene->m_RenderQueue.begin(), m_pScene->m_RenderQueue.end(),
                        m_pScene->FindGeomObject("Underwater_Shallow")->GetPart(0)),
              m_pScene->m_RenderQueue.end());
}

TEST_F(LakeRenderTest, PicturesFittedToTheLakesRectangleLandWhereTheWholeViewPutsThem)
{
    SetUpLake(std::string(kMirror) + "\nWater.UseTextureSpaceOptimization 1");
    ASSERT_TRUE(m_pWater->m_bUseTextureSpaceOptimization);
    std::vector<DWORD> pixels = DrawFrame();
    // The lake fills the lower part of the view only: the pictures are
    // stretched upright to it, and across to the view and its margins.
    EXPECT_GT(m_pWater->m_Pond.m_ProjectionScale.y, 1.5f);
    EXPECT_NEAR(m_pWater->m_Pond.m_ProjectionScale.x, 1 / 1.08f, 1e-4f);
    EXPECT_GT(Red(At(pixels, {0, 10, -3})), 150);
    EXPECT_LT(Red(At(pixels, {12, 10, 0})), 60);

    m_Tuning.SetValue("Water.UseTextureSpaceOptimization", 0);
    EXPECT_FLOAT_EQ(m_pWater->m_Pond.m_ProjectionScale.x, 1.0f);
    EXPECT_FLOAT_EQ(m_pWater->m_Pond.m_ProjectionShift.y, 0.0f);
    pixels = DrawFrame();
    EXPECT_GT(Red(At(pixels, {0, 10, -3})), 150);
}

TEST_F(LakeRenderTest, UnderWaterPictureFittedToTheLakeKeepsTheDepthTint)
{
    SetUpLake(std::string(kClear) + "\nWater.UseTextureSpaceOptimization 1");
    const std::vector<DWORD> pixels = DrawFrame();
    const DWORD shallow = At(pixels, {-6, 4, -1});
    const DWORD deep = At(pixels, {6, 4, -7.5f});
    EXPECT_GT(Green(shallow), Blue(shallow)) << std::hex << shallow;
    EXPECT_GT(Blue(deep), Green(deep) + 60) << std::hex << deep;
}

TEST_F(LakeRenderTest, OptimisationMissingFromTheTuningIsCreatedOff)
{
    SetUpLake(kMirror);
    EXPECT_TRUE(m_Tuning.Exists("Water.UseTextureSpaceOptimization"));
    EXPECT_FALSE(m_pWater->m_bUseTextureSpaceOptimization);
    // The "Low" sizes of quality mode 1 are made with 0: the back buffer's size.
    TuningControl tuning;
    ShallowWater low;
    low.m_iMode = 1;
    low.m_bRefraction = false;
    low.Setup(tuning, "Lowwater");
    EXPECT_TRUE(tuning.Exists("Lowwater.ReflectionTexture.Low.Width"));
    EXPECT_EQ(low.m_Reflection.m_uWidth, kWidth);
    EXPECT_EQ(low.m_Reflection.m_uHeight, kHeight);
}

TEST_F(LakeRenderTest, WaterShadowAndFogLayerAreTakenOutForTheSceneToDrawAfterTheWater)
{
    LakeOptions options;
    options.waterShadow = true;
    WriteFile("AbovewaterObjects.txt", "RedBox\n");
    WriteFile("UnderwaterObjects.txt", "NoSuchObject\n");
    LoadScene(LakePack(options));
    IDirect3DTexture9* fogTexture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fogTexture, nullptr));
    std::set<Material*> layeredFog;
    m_Setup = std::make_unique<CWaterSetup>();
    m_Setup->SetupWaterObjects(*m_pScene, m_Tuning, fogTexture, layeredFog);
    ASSERT_NE(m_Setup->m_pWaterShadow, nullptr);
    ASSERT_NE(m_Setup->m_pWaterFog, nullptr);
    EXPECT_EQ(m_Setup->m_pWaterFog->m_sName, "Water01Fog");
    const RenderQueue& queue = m_pScene->m_RenderQueue;
    for (GeomObject* object : {m_Setup->m_pWaterShadow, m_Setup->m_pWaterFog})
        EXPECT_EQ(std::find(queue.begin(), queue.end(), object->GetPart(0)), queue.end()) << object->m_sName;
    Material* fog = m_Setup->m_pWaterFog->m_Meshes[0]->m_pMaterial;
    EXPECT_EQ(fog->m_sName, "WaterFog");
    EXPECT_TRUE(fog->m_Effect.m_Slots[MaterialEffect::SlotProjection].present);
    ASSERT_FALSE(fog->m_Effect.m_Projection.m_Frames.empty());
    EXPECT_EQ(fog->m_Effect.m_Projection.m_Frames.back(), fogTexture);
    EXPECT_EQ(fog->m_Effect.m_sEffectPattern, "WaterFog");
    EXPECT_EQ(layeredFog.count(fog), 1u);
    EXPECT_EQ(m_Setup->m_pWaterShadow->m_Meshes[0]->m_pMaterial->m_Effect.m_sEffectPattern, "WaterSpecular");

    // The lake itself then leaves the scene for the water.
    m_pWater = std::make_unique<ShallowWater>();
    ASSERT_TRUE(m_Setup->SetupWater(*m_pScene, *m_pWater, m_Tuning, nullptr, nullptr));
    EXPECT_EQ(m_pScene->FindGeomObject("Water01"), nullptr);
    EXPECT_NE(m_pScene->FindGeomObject("Water01Fog"), nullptr);
    m_pWater.reset();
    m_Setup.reset();
    fogTexture->Release();
}

// The moon's glint with flat water: where the view ray mirrored on the water
// meets the moon, on the lit half of the shadow mask only.
const char* kGlint = "Water.Specular.Color.R 1\nWater.Specular.Color.G 0.9\nWater.Specular.Color.B 0.7\n"
                     "Water.Specular.Power 20\nWater.Specular.Intensity 1\nWater.Specular.RippleSlope 0\n"
                     "Water.Specular.RippleScale 1\nWater.Specular.RippleSpeed 1";

void LakeRenderTest::CheckGlint(const D3DXVECTOR3& moon, bool glint)
{
    LakeOptions options;
    options.waterShadow = true;
    options.moon = moon;
    SetUpLake(std::string(kMirror) + "\n" + kGlint, options);
    Material* material = m_Setup->m_pWaterShadow->m_Meshes[0]->m_pMaterial;
    ASSERT_NE(material->m_Effect.GetTechnique(), nullptr) << NewLog();
    EXPECT_EQ(material->m_Effect.m_Effect.GetName(), "WaterSpecular");
    const std::vector<DWORD> water = DrawFrame();
    m_Layers = {m_Setup->m_pWaterShadow};
    const std::vector<DWORD> glinting = DrawFrame();
    Save(std::string("lake-glint-") + (glint ? "on" : "off") + ".png", glinting);
    const DWORD lit = At(glinting, {8, 4, 0}), shaded = At(glinting, {-8, 4, 0});
    // Shaded water, and water away from the moon, stay as the water drew them.
    EXPECT_TRUE(d3d9test::ColorNear(At(water, {-8, 4, 0}), shaded, 3)) << std::hex << shaded;
    if (glint) {
        const DWORD below = At(water, {8, 4, 0});
        EXPECT_GT(Red(lit), Red(below) + 80) << std::hex << lit;
        EXPECT_GT(Red(lit) - Red(below), Blue(lit) - Blue(below)); // the glint's warm tint
    } else {
        EXPECT_TRUE(d3d9test::ColorNear(At(water, {8, 4, 0}), lit, 3)) << std::hex << lit;
    }
    // Added without writing depth: the state is the scene's again afterwards.
    EXPECT_EQ(CDeviceStateManager::Instance()->GetRenderState(D3DRS_ZWRITEENABLE), DWORD(TRUE));
}

TEST_F(LakeRenderTest, MoonGlintLightsTheWaterWhereTheMaskLetsTheMoonThrough)
{
    // The moon where the view ray to (0, 4, 0) goes once mirrored on the water.
    CheckGlint({0, 28, 9}, true);
}

TEST_F(LakeRenderTest, MoonBehindTheCameraLeavesTheWaterAsItWas) { CheckGlint({0, -1, 0.3f}, false); }

TEST_F(LakeRenderTest, MoonGlintRipplesMoveBetweenTwoFrames)
{
    LakeOptions options;
    options.waterShadow = true;
    options.moon = D3DXVECTOR3(0, 28, 9);
    SetUpLake(std::string(kMirror) + "\n" + kGlint + "\nWater.Specular.RippleSlope 0.15", options);
    m_Layers = {m_Setup->m_pWaterShadow};
    const std::vector<DWORD> first = DrawFrame();
    for (int i = 0; i < 10; ++i)
        GetGlobalTimer()->Update();
    const std::vector<DWORD> second = DrawFrame();
    Save("lake-glint-ripples.png", second);
    int changed = 0, shadedChanged = 0;
    for (int step = 0; step < 40; ++step) {
        const float y = -4 + float(step) * 0.5f;
        changed += !d3d9test::ColorNear(At(first, {8, y, 0}), At(second, {8, y, 0}), 6);
        shadedChanged += !d3d9test::ColorNear(At(first, {-8, y, 0}), At(second, {-8, y, 0}), 3);
    }
    EXPECT_GT(changed, 5);
    EXPECT_EQ(shadedChanged, 0);
}

// The ground fog over the water: 1 m of slab under the eye at 9 m.
const char* kGroundFog = "Fog.LayeredFog.Opacity 1\nFog.LayeredFog.HeightMin -1\nFog.LayeredFog.HeightMax 1\n"
                         "Fog.LayeredFog.SceneSize.x 40\nFog.LayeredFog.SceneSize.y 40\n"
                         "Fog.LayeredFog.SceneDispl.x 0\nFog.LayeredFog.SceneDispl.y 10";

void LakeRenderTest::CheckFogLayer(const char* tuning, int least, int most)
{
    LakeOptions options;
    options.waterShadow = true;
    SetUpLake(std::string(kMirror) + "\n" + kGroundFog + "\n" + tuning, options);
    Material* material = m_Setup->m_pWaterFog->m_Meshes[0]->m_pMaterial;
    ASSERT_NE(material->m_Effect.GetTechnique(), nullptr) << NewLog();
    EXPECT_EQ(material->m_Effect.m_Effect.GetName(), "WaterFog");
    CDeviceStateManager::Instance()->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
    const std::vector<DWORD> water = DrawFrame();
    m_Layers = {m_Setup->m_pWaterFog};
    const std::vector<DWORD> fogged = DrawFrame();
    Save(std::string("lake-fog-") + std::to_string(most) + ".png", fogged);
    const DWORD before = At(water, {12, 10, 0}), after = At(fogged, {12, 10, 0});
    const int share = (Green(after) - Green(before)) * 255 / std::max(1, 255 - Green(before));
    EXPECT_GE(share, least) << std::hex << before << " " << after;
    EXPECT_LE(share, most) << std::hex << before << " " << after;
    // The red box above the slab keeps its colour.
    EXPECT_TRUE(d3d9test::ColorNear(At(water, {0, 10, 4}), At(fogged, {0, 10, 4}), 3));
}

// (12, 10, 0) on the water: about 4.1 m of the view ray inside the slab. The
// share of the fog colour (green) there lies in [least, most] of 255.
TEST_F(LakeRenderTest, DenseGroundFogCoversTheWater) { CheckFogLayer("Fog.LayeredFog.Density 2", 230, 255); }
TEST_F(LakeRenderTest, ThinGroundFogTintsTheWater) { CheckFogLayer("Fog.LayeredFog.Density 0.1", 60, 170); }
TEST_F(LakeRenderTest, TransparentGroundFogLeavesTheWater)
{
    CheckFogLayer("Fog.LayeredFog.Density 2\nFog.LayeredFog.Opacity 0", 0, 0);
}

TEST_F(LakeRenderTest, RipplesMoveBetweenTwoFrames)
{
    LakeOptions options;
    options.ripples = std::string(QUELLMOOR_WATER_MAPS) + "/Water_ripples.png";
    SetUpLake("Water.Reflection.FresnelPow 1\nWater.Reflection.PlanarVsCubemapFactor 1\n"
              "Water.Reflection.Intensity 0.3\nWater.Bump.TexCoord.Tile 0.1\nFog.WaterDensity 0",
              options);
    const std::vector<DWORD> first = DrawFrame();
    Save("lake-ripples-1.png", first);
    for (int i = 0; i < 5; ++i)
        GetGlobalTimer()->Update();
    const std::vector<DWORD> second = DrawFrame();
    Save("lake-ripples-2.png", second);
    int changed = 0;
    for (int x = 20; x < int(kWidth) - 20; x += 4) {
        int y = 0, unused = 0;
        ASSERT_TRUE(ScreenOf({0, -5, 0}, &unused, &y));
        changed += Pixel(first, x, y) != Pixel(second, x, y);
    }
    EXPECT_GT(changed, 10);
}

TEST_F(LakeRenderTest, MissingWaterEffectIsLoggedAndTheSceneGoesOn)
{
    SetUpLake(kMirror);
    m_pWater->m_Pond.ReleaseDeviceResources();
    m_pWater->m_Pond.m_sEffectFileName = "Missing.fx";
    const std::vector<DWORD> pixels = DrawFrame();
    EXPECT_NE(NewLog().find("FAILED to compile effect Missing.fx"), std::string::npos) << NewLog();
    EXPECT_GT(Red(At(pixels, {0, 10, 3})), 150);
    EXPECT_EQ(m_pWater->m_Pond.m_pEffect, nullptr);
    DrawFrame(); // no second message, no crash
    EXPECT_EQ(NewLog().find("FAILED", NewLog().find("Missing.fx") + 1), std::string::npos);
}

TEST_F(LakeRenderTest, DeviceResetCompilesAgainAndWritesEveryValue)
{
    SetUpLake(kClear);
    const std::vector<DWORD> before = DrawFrame();
    QmD3D9SimulateDeviceLost(m_pDevice);
    EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->TestCooperativeLevel());
    ASSERT_TRUE(CDeviceStateManager::Instance()->ResetDevice(&m_Params));
    EXPECT_TRUE(m_pWater->m_Pond.m_bNeedsInitialisation);
    DrawFrame();
    const std::vector<DWORD> after = DrawFrame();
    EXPECT_TRUE(d3d9test::ColorNear(At(before, {-6, 4, -1}), At(after, {-6, 4, -1}), 3));
    // A value changed after the reset reaches the water once.
    m_Tuning.SetValue("Water.Refraction.Intensity", 0.5f);
    EXPECT_FLOAT_EQ(m_pWater->m_Pond.m_fRefractIntensityPixel, 0.5f);
}

TEST_F(LakeRenderTest, StencilStatesTheWaterChangesAreRestored)
{
    SetUpLake(kMirror);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    states->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    states->SetRenderState(D3DRS_STENCILREF, 7);
    DrawFrame();
    EXPECT_EQ(states->GetRenderState(D3DRS_STENCILFUNC), DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(states->GetRenderState(D3DRS_STENCILREF), 7u);
    states->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

TEST_F(LakeRenderTest, CloneMaterialsAreMadeOncePerWater)
{
    SetUpLake(kMirror);
    GeomObject* boat = m_pScene->FindGeomObject("Boat01");
    ASSERT_NE(boat, nullptr);
    ASSERT_EQ(m_pWater->m_MaterialClones.size(), 1u);
    const Material* clone = m_pWater->m_MaterialClones.begin()->second.get();
    EXPECT_EQ(clone->m_sName, "Shiny_clone");
    EXPECT_FALSE(clone->m_Effect.m_Slots[MaterialEffect::SlotBump].present);
    EXPECT_TRUE(clone->m_Effect.m_Slots[MaterialEffect::SlotDiffuse].present);
    EXPECT_EQ(clone->m_Effect.m_sEffectPattern, "Basic.*");
    // The same object again, as a second set-up does: the same copy.
    m_pWater->AddAboveWaterObject(boat);
    EXPECT_EQ(m_pWater->m_MaterialClones.size(), 1u);
    EXPECT_EQ(m_pWater->m_AboveWaterEntries.back().m_ReplacementMaterials[0], clone);
    // Its own material again once the mirror picture is drawn.
    DrawFrame();
    EXPECT_EQ(boat->m_Meshes[0]->m_pMaterial->m_sName, "Shiny");
}

TEST_F(LakeRenderTest, LakeOfMoreThan65535VerticesKeepsEveryVertex)
{
    SetUpLake(kMirror);
    GeomObject lake("BigLake");
    ScenePack::Mesh pack;
    std::vector<Vertex> vertices(70000, Vertex{0, 0, 0, 0, 0, 1, 0, 0});
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].x = float(i);
    pack.set_vertexformat(int32_t(kFvf));
    pack.set_numvertices(int32_t(vertices.size()));
    pack.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(Vertex)));
    const uint16_t indices[3] = {0, 1, 2};
    pack.set_numindices(3);
    pack.set_indices(std::string(reinterpret_cast<const char*>(indices), sizeof(indices)));
    Mesh* mesh = new Mesh(pack, "BigLake", 0, false, false);
    mesh->AddRef();
    (*mesh->m_pIndexData)[2] = 69999; // a triangle that reaches the last vertex
    lake.m_Meshes.push_back(mesh);
    D3DXMatrixTranslation(&lake.m_mWorld, 0, 0, 2);

    WaterSurfaceObject surface;
    ASSERT_EQ(surface.Create(&lake), S_OK);
    EXPECT_EQ(surface.m_iVertexCount, 70000);
    EXPECT_EQ(surface.m_pIndices->GetFormat(), D3DFMT_INDEX32);
    const auto* copied = static_cast<const uint32_t*>(surface.m_pIndices->Lock(false));
    EXPECT_EQ(copied[2], 69999u);
    const auto* last = reinterpret_cast<const Vertex*>(static_cast<const BYTE*>(surface.m_pVertices->Lock(false)) +
                                                       69999 * sizeof(Vertex));
    EXPECT_FLOAT_EQ(last->x, 69999.0f);
    EXPECT_FLOAT_EQ(last->z, 2.0f); // in world space
    EXPECT_FLOAT_EQ(last->nz, 1.0f);
}

struct TextureSpaceCase {
    const char* name;
    float left, top, right, bottom;
    D3DXVECTOR4 scale, offset;
};

TEST(TextureSpace, FitsThePicturesToTheLakesScreenRectangle)
{
    const float full = 1 / 1.08f;
    const TextureSpaceCase cases[] = {
        {"whole viewport", 0, 0, 200, 100, {full, full, 1, 1}, {0, 0, 0, 0}},
        {"left half", 0, 0, 100, 100, {1 / 0.58f, full, 1, 1}, {0.5f, 0, 0, 0}},
        {"partly off screen", -100, 50, 100, 150, {1 / 1.08f, 1 / 1.08f, 1, 1}, {1, -1, 0, 0}},
        {"behind the camera", FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"empty", 50, 50, 50 - 0.08f * 200, 50 - 0.08f * 100, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const TextureSpaceCase& c : cases) {
        D3DXVECTOR4 scale, offset;
        ShallowWater::ComputeTextureSpace(c.left, c.top, c.right, c.bottom, 200, 100, &scale, &offset);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(scale[i], c.scale[i], 1e-4f) << c.name << " scale " << i;
            EXPECT_NEAR(offset[i], c.offset[i], 1e-4f) << c.name << " offset " << i;
        }
    }
}
} // namespace
