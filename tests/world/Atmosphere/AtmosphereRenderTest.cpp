// The valley's air drawn headless on llvmpipe with the authored effects,
// lists and textures: the fixture valley (AtmosphereScene) with its fog
// groups, ground fog and cloud order, the cauldron's steam rising from its
// first puff over a few seconds of fixed-step time, the steam's buffer limit
// and device resets, and the environment pass. The pictures kept here show
// what the generated valley cannot (three clouds overlapping by design, steam
// without its warm-up); they are compared with reference/ (rewrite them with
// QUELLMOOR_UPDATE_REFERENCES=1 and look at them before committing).
#include "TuningTestSupport.h"
#include "AtmosphereScene.h"
#include "FirstPictureScene.h"
#include "MemoryStorage.h"
#include "OverlayTestDevice.h"

#include "Atmosphere/CloudOrder.h"
#include "Atmosphere/EnvironmentPass.h"
#include "Atmosphere/FogGroups.h"
#include "Atmosphere/LayeredFog.h"
#include "Atmosphere/MaterialRules.h"
#include "Atmosphere/SteamParticleSimpleList.h"
#include "Atmosphere/SteamSources.h"

#include "Graphics/DXUtil.h"
#include "Graphics/EffectManager.h"
#include "Graphics/LuaMetaText.h"
#include "Graphics/Material.h"
#include "Graphics/TextureCache.h"
#include "PackWriter.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/ObjectList.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <Random.h>

#include <fstream>
#include <sstream>

namespace {

using namespace AtmosphereScene;
using FirstPicture::Frame;
using FirstPicture::Rgb;

// The fixed-step timer moves on by this much at each Update, in seconds, so 25 frames make one
// second. The frame counts in the steam test and the names of its references rest on it.
constexpr float kStep = 0.04f;
constexpr D3DCOLOR kNightSky = 0xFF28374F; // the sky at the horizon

// Reads the tuning text from the source tree, so QUELLMOOR_SOURCE_DIR has to be set before a test
// starts. A file that can't be opened gives an empty string here, not an error.
std::string ShippedTuning()
{
    std::ifstream in(std::string(std::getenv("QUELLMOOR_SOURCE_DIR")) + "/resources/Tuning/TuningControl.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An unweighted sum from 0 to 765. A limit of 30 on it is therefore an average change of 10 levels
// in each channel.
int Brightness(const Rgb& c) { return c.r + c.g + c.b; }

// Gives each test a small valley of its own, built in memory and loaded through the engine. SetUp
// stops after the scene and its lights, so a test chooses whether to call SetUpAtmosphere for the
// complete air or to build just the part it checks. The timer, the effect manager, the main
// storage and Scene::Materials are shared by the whole process, which is why TearDown puts them
// back.
class AtmosphereRenderTest : public overlaytest::OverlayDeviceTest {
protected:
    // ToScreen converts to pixels with the same two constants, so the size of the device and that
    // conversion have to change together.
    UINT Width() const override { return AtmosphereScene::kWidth; }
    UINT Height() const override { return AtmosphereScene::kHeight; }

    // The order matters: the device comes first, then the clock, then the files are mounted, and
    // only then the effects, the materials and the scene that read them. An ASSERT that fails here
    // keeps the test body from running.
    void SetUp() override
    {
        overlaytest::OverlayDeviceTest::SetUp();
        ASSERT_NE(m_pDevice, nullptr);
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(kStep);
        GetGlobalTimer()->SetTime(0);
        // The pictures are compared with stored references, so the random sequence has to begin at
        // the same place in each run.
        srand(26);
        // This variable lives outside the fixture. A remainder left by an earlier test would shift
        // the steam's steps and make the result depend on the order of the tests.
        SteamStepRemainder = 0;
        std::string pack;
        ASSERT_TRUE(PackWriter::SerializePack(MakeScene(), &pack));
        m_Storage.m_Files[kPackName] = pack;
        m_Storage.m_Files["LayeredFog.txt"] = "Ground\nCauldron";
        // Cumulus_1_plane is last on purpose: the cloud order test expects it on top where the
        // three clouds overlap.
        m_Storage.m_Files["Clouds_Render_Order.txt"] = "Cumulus_2_plane\ncirrostratus_10_plane\nCumulus_1_plane";
        // The storage is mounted by pointer and the fixture keeps ownership, so TearDown has to
        // unmount it before the fixture goes. Scene::Load below finds the pack through this mount.
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        // Drops the manager an earlier test may have used and makes a new one on the main storage,
        // so effects changed there don't carry over. Later calls of Instance pass no storage and
        // rely on this one.
        EffectManager::DeleteInstance();
        EffectManager::Instance(Storage::CMainStorage::GetInstance());
        InstallSceneMaterials();
        ASSERT_TRUE(m_Tuning.LoadFromText(ShippedTuning()));
        m_pScene = std::make_unique<Scene>();
        m_pScene->Load(kPackName, nullptr);
        ASSERT_NE(m_pScene->FindGeomObject("Ground"), nullptr);
        // With the depth test off, the order of drawing alone decides which cloud shows where they
        // overlap, and that is what the order test measures.
        for (int i = 0; i < 3; ++i)
            m_pScene->FindGeomObject(kCloudNames[i])->m_CustomRenderStates[D3DRS_ZENABLE] = FALSE;
        // A first pass puts the scene's lights on the device, as every frame of a run finds them.
        m_pScene->Update();
    }

    // Works backwards through the set-up. The steam and the fog list point into the scene, so they
    // go before it, and the base class comes last because the device has to outlive what was made
    // on it.
    void TearDown() override
    {
        m_Steam.reset();
        m_FogObjects.reset();
        m_pScene.reset();
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        EffectManager::DeleteInstance();
        Scene::Materials = {};
        GlobalTimerKind = GlobalTimerReal;
        overlaytest::OverlayDeviceTest::TearDown();
    }

    // The scene's share of the set-up: fog groups, ground fog, clouds, steam.
    void SetUpAtmosphere()
    {
        m_Fog.Setup(*m_pScene, m_Tuning);
        // The ground fog as the world sets it up: its texture, its list's objects, its tuning.
        m_LayeredFog.LoadFogTexture(*m_pScene);
        // The handler has to be in place before Load, which passes the listed objects to it.
        // ApplyTuning follows because it works on the materials that AddObject has collected by
        // then.
        m_FogObjects = std::make_unique<CObjectList>(m_pScene.get());
        m_FogObjects->SetHandler([this](GeomObject* object) { return m_LayeredFog.AddObject(object); });
        m_FogObjects->Load(LayeredFog::ListName);
        m_LayeredFog.ApplyTuning(m_Tuning);
        m_Clouds.Setup(*m_pScene);
        // Setup also runs the steam's warm-up, so the cauldron is already steaming in the first
        // frame. The test that needs the first puff builds its renderer by hand instead.
        m_Steam = std::make_unique<SteamSources>();
        m_Steam->Setup(*m_pScene, m_Tuning);
    }

    // Moves the current camera in place, so choose the camera first; it stays moved for the rest
    // of the test. The world matrix is copied by hand so that the next frame uses the new place
    // without waiting for the scene to work it out.
    void PlaceCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
    {
        Camera* camera = m_pScene->m_pCurrentCamera;
        camera->SetLocalMatrix(FirstPicture::CameraPlacement(eye, at));
        camera->m_mWorld = camera->m_mLocal;
    }
    // The valley camera turned round: at the meadow's north end, looking south.
    void LookSouth() { PlaceCamera(D3DXVECTOR3(17, 95, 1.8f), D3DXVECTOR3(17, 20, 4)); }

    void UseCamera(const char* name)
    {
        m_pScene->m_pCurrentCamera = m_pScene->FindCamera(name);
        ASSERT_NE(m_pScene->m_pCurrentCamera, nullptr) << name;
    }

    // One frame as the scene class draws it: the default fog, the clouds,
    // the scene with the groups' fog, the steam.
    Frame DrawFrame()
    {
        // The clock moves once, before anything is drawn, so all parts of the frame see the same
        // time. With a speed of 0 the frame is drawn again at the same moment.
        GetGlobalTimer()->Update();
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        ClearTo(kNightSky);
        Camera* camera = m_pScene->m_pCurrentCamera;
        // m_Fog needs its Setup before this point. The default controller then gets the camera's
        // heading and pitch, and its Update leaves the colour and density for the render states
        // below.
        m_Fog.Update(camera);
        FogController& fog = m_Fog.m_DefaultController;
        float heading = 0, pitch = 0;
        fog.GetCameraAngles(&heading, &pitch);
        fog.Update(heading, pitch);
        states->SetRenderState(D3DRS_FOGENABLE, TRUE);
        // Table fog is worked out per pixel, with vertex fog off. In the EXP mode the share of the
        // scene that remains is 1 / e^(distance * density): at density 0.01 and distance 100 that
        // is about 0.37.
        states->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
        states->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        states->SetRenderState(D3DRS_FOGCOLOR, FogColorToD3D(fog.m_ResultColor));
        DWORD density;
        // The render state takes a DWORD that holds the bits of the float. A plain conversion
        // would turn a density such as 0.001 into 0, while its bits are 0x3A83126F.
        std::memcpy(&density, &fog.m_fResultDensity, sizeof(density));
        states->SetRenderState(D3DRS_FOGDENSITY, density);
        camera->Apply();
        // The clouds ignore depth, so they are drawn before the scene, which then covers them
        // where hills or ground stand in front. The steam comes after the scene for the opposite
        // reason. Tests without steam leave m_Steam null.
        m_Clouds.Render();
        m_pScene->Update();
        if (m_Steam)
            m_Steam->Render(camera);
        return ReadBack();
    }

    // Projects a world point with the matrices of the current camera. After the division by w, x
    // and y run from -1 to 1, and y is turned over because rows count downwards: (0.5, 0.5) lands
    // at three quarters of the width and one quarter of the height. It is meant for points in
    // front of the camera.
    D3DXVECTOR2 ToScreen(const D3DXVECTOR3& point) const
    {
        const Camera& camera = *m_pScene->m_pCurrentCamera;
        const D3DXMATRIX viewProjection = camera.m_mView * camera.m_mProjection;
        D3DXVECTOR3 projected;
        D3DXVec3TransformCoord(&projected, &point, &viewProjection);
        return D3DXVECTOR2((projected.x + 1) * 0.5f * float(AtmosphereScene::kWidth),
                           (1 - projected.y) * 0.5f * float(AtmosphereScene::kHeight));
    }

    // The point is projected with the camera as it is now, not as it was when the frame was drawn.
    // Measure a frame before moving the camera; the steam test can measure its first frame late
    // because its camera stands still.
    Rgb MeanAt(const Frame& frame, const D3DXVECTOR3& point, int radius = 1) const
    {
        const D3DXVECTOR2 at = ToScreen(point);
        return FirstPicture::MeanAround(frame, int(at.x), int(at.y), radius);
    }

    // Members are destroyed in reverse order, so the storage and the tuning, which others hold by
    // pointer, are declared first and go last.
    CMemoryStorage m_Storage;
    TuningControl m_Tuning;
    std::unique_ptr<Scene> m_pScene;
    FogGroups m_Fog;
    LayeredFog m_LayeredFog;
    std::unique_ptr<CObjectList> m_FogObjects;
    CloudOrder m_Clouds;
    std::unique_ptr<SteamSources> m_Steam;
};

// Heights are along z. Taking them from the terrain's own function puts the sample on the meadow
// and not in the air above it or below the surface.
D3DXVECTOR3 OnGround(float x, float y) { return D3DXVECTOR3(x, y, GroundHeight(x, y)); }

// The generated valley's pictures of its fog are in AtmosphereValleyTest.
TEST_F(AtmosphereRenderTest, TheValleyInItsFogDrawsWithoutComplaint)
{
    SetUpAtmosphere();
    // The mark is set after the set-up, so only what the two drawn frames write to the log counts.
    CLogMark mark;
    UseCamera("Camera_valley");
    DrawFrame();
    LookSouth();
    DrawFrame();
    EXPECT_EQ(mark.Text().find("FAILED"), std::string::npos) << mark.Text();
    EXPECT_EQ(mark.Text().find("Error"), std::string::npos) << mark.Text();
    Material* meadow = m_pScene->FindMaterial("Meadow");
    ASSERT_TRUE(meadow->m_Effect.IsReady());
    // The prefix shows that the meadow found its ground fog variant; a material left unconverted
    // would have ended with plain Basic_Diffuse.
    EXPECT_EQ(meadow->m_Effect.m_Effect.GetName(), "LayeredFog.Basic_Diffuse");
}

TEST_F(AtmosphereRenderTest, FarHillsTakeTheirGroupsFogByDirection)
{
    SetUpAtmosphere();
    // Thick fog for the far ring: red towards heading 270 (+y), blue towards 90 (-y).
    for (int i = 0; i < 8; ++i) {
        const std::string point = "Fog.Controller.Points." + std::to_string(45 * i) + ".";
        // The sine is -1 at heading 270, so red is 1 and blue 0 there. At 225 and 315 red is about
        // 0.71, and from 0 to 180 it is practically 0, which leaves those headings blue.
        const float red = std::max(0.0f, -std::sin(45 * i * 0.017453292f));
        // m_Fog was given the tuning at Setup and follows these changes without a further call.
        // The ground fog differs: it takes new values only when ApplyTuning runs.
        SetTuning(m_Tuning, point + "Color_Panorama_far.R", red);
        SetTuning(m_Tuning, point + "Color_Panorama_far.G", 0);
        SetTuning(m_Tuning, point + "Color_Panorama_far.B", 1 - red);
        SetTuning(m_Tuning, point + "Density_Panorama_far", 0.01f);
    }
    UseCamera("Camera_valley");
    const D3DXVECTOR3 northHill(417, 40 + kFarRadius, 110);
    // DrawFrame is an argument, so it has finished before MeanAt projects the point, and the
    // camera's matrices belong to this frame.
    const Rgb north = MeanAt(DrawFrame(), northHill, 2);
    EXPECT_GT(north.r, 200) << north.r << " " << north.g << " " << north.b;
    EXPECT_LT(north.b, 40);
    LookSouth();
    const D3DXVECTOR3 southHill(417, 40 - kFarRadius, 110);
    const Rgb south = MeanAt(DrawFrame(), southHill, 2);
    EXPECT_GT(south.b, 200) << south.r << " " << south.g << " " << south.b;
    EXPECT_LT(south.r, 40);
}

TEST_F(AtmosphereRenderTest, TheGroundFogVeilsTheMeadow)
{
    SetUpAtmosphere();
    UseCamera("Camera_valley");
    const D3DXVECTOR3 meadow = OnGround(0, 15);
    auto distance = [](const Rgb& a, const Rgb& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    // At opacity 0 the ground fog adds nothing, which gives the meadow's own colour under the
    // ordinary distance fog as the base for the comparison.
    SetTuning(m_Tuning, "Fog.LayeredFog.Opacity", 0);
    m_LayeredFog.ApplyTuning(m_Tuning);
    const Rgb clear = MeanAt(DrawFrame(), meadow, 2);
    // The controller's result is filled in by DrawFrame, so it is read only after the first frame.
    const Rgb fog = FirstPicture::ToRgb(FogColorToD3D(m_Fog.m_DefaultController.m_ResultColor));
    SetTuning(m_Tuning, "Fog.LayeredFog.Opacity", 1);
    SetTuning(m_Tuning, "Fog.LayeredFog.Density", 0.2f);
    m_LayeredFog.ApplyTuning(m_Tuning);
    const Rgb foggy = MeanAt(DrawFrame(), meadow, 2);
    // Thick ground fog turns the meadow to the fog colour.
    EXPECT_GT(distance(clear, fog), 25) << clear.r << " " << clear.g << " " << clear.b;
    // This limit of 12 over three channels, about 4 levels each, means something only because the
    // check before it shows that the clear meadow is well away from the fog colour.
    EXPECT_LT(distance(foggy, fog), 12) << foggy.r << " " << foggy.g << " " << foggy.b;
}

TEST_F(AtmosphereRenderTest, TheLayeredFogSetConvertsSharedMaterialsOnceAndTakesTheTuning)
{
    SetUpAtmosphere();
    // "Ground" and "Cauldron" are listed: two materials.
    EXPECT_EQ(m_LayeredFog.m_Materials.size(), 2u);
    Material* meadow = m_pScene->FindMaterial("Meadow");
    EXPECT_EQ(meadow->m_Effect.m_sEffectPattern, "LayeredFog.Basic.*");
    // The conversion adds the fog texture as a projection map besides changing the pattern. The
    // maps present choose the effect variant, so both parts are needed.
    EXPECT_TRUE(meadow->m_Effect.m_Slots[MaterialEffect::SlotProjection].present);
    EXPECT_EQ(meadow->m_Effect.m_Projection.m_Frames.size(), 1u);
    // Objects can share a material, so AddObject has to recognise one it has already converted. A
    // prefix put on again would read LayeredFog.LayeredFog.Basic.*.
    m_LayeredFog.AddObject(m_pScene->FindGeomObject("Ground"));
    EXPECT_EQ(meadow->m_Effect.m_sEffectPattern, "LayeredFog.Basic.*") << "converted once";

    SetTuning(m_Tuning, "Fog.LayeredFog.SceneSize.y", 100);
    m_LayeredFog.ApplyTuning(m_Tuning);
    Technique* technique = meadow->m_Effect.GetTechnique();
    ASSERT_NE(technique, nullptr);
    const EffectVector4& size = technique->GetVariable("SceneSize")->GetVector();
    EXPECT_FLOAT_EQ(size.x, 240);
    // The tuning value 100 reaches the effect as -100, since ApplyTuning turns the sign of y. The
    // other numbers checked here are not set by this test, so a change of the shipped tuning can
    // move them.
    EXPECT_FLOAT_EQ(size.y, -100);
    EXPECT_FLOAT_EQ(size.z, 17);
    EXPECT_FLOAT_EQ(technique->GetVariable("FogParams2")->GetVector().x, 0.72f);

    // A fogged material whose effect lacks the variables is told so by name.
    Material* hills = m_pScene->FindMaterial("Hills");
    // Put into the set directly, past AddObject, so the material keeps its unconverted effect and
    // ApplyTuning meets one without the fog variables.
    m_LayeredFog.m_Materials.insert(hills);
    CLogMark mark;
    m_LayeredFog.ApplyTuning(m_Tuning);
    EXPECT_NE(mark.Text().find("Error: Can't find variable \"FogParams2\" in effect \"Basic_Diffuse\""),
              std::string::npos)
        << mark.Text();
}

TEST_F(AtmosphereRenderTest, EveryGroundFogVariantCompilesWithItsFogFunction)
{
    struct Case {
        std::vector<std::string> maps;
        const char* name;
        size_t pixelShaders;
    };
    const Case cases[] = {
        {{"Diffuse", "Projection"}, "LayeredFog.Basic_Diffuse", 1},
        {{"Diffuse", "Light", "Projection"}, "LayeredFog.Basic_Diffuse_Light", 3},
        {{"Bump", "Diffuse", "Projection"}, "LayeredFog.Basic_Diffuse_Bump", 1},
    };
    for (const Case& c : cases) {
        Effect* meta = EffectManager::Instance()->FindEffectForMaps(c.maps, "LayeredFog.Basic.*");
        ASSERT_NE(meta, nullptr) << c.name;
        EXPECT_EQ(meta->GetName(), c.name);
        ASSERT_TRUE(meta->IsMeta()) << c.name;
        // The variant is compiled on a copy, so the manager's own effect stays as it was for later
        // lookups.
        Effect copy = *meta;
        std::map<std::string, int32_t> values;
        CLogMark mark;
        EXPECT_TRUE(CompileMetaText(copy.GetMetaText(), values, copy.GetFileName())) << c.name;
        copy.LoadCompiledMetaEffect();
        // Stricter than a search for FAILED: any line in the log, even a warning, fails the
        // variant.
        EXPECT_EQ(mark.Text(), "") << c.name;
        ASSERT_EQ(copy.GetTechniques().size(), 1u) << c.name;
        const Technique& technique = copy.GetTechniques()[0];
        EXPECT_EQ(technique.GetPasses()[0].m_PixelShaders.size(), c.pixelShaders) << c.name;
        for (const char* variable : {"FogParams2", "Wave1Params", "Wave2Params", "SceneSize", "Projection"})
            EXPECT_TRUE(technique.HasVariable(variable)) << c.name << " " << variable;
    }
}

TEST_F(AtmosphereRenderTest, CloudsAreDrawnInTheirListedOrder)
{
    SetUpAtmosphere();
    UseCamera("Camera_valley");
    PlaceCamera(D3DXVECTOR3(17, -15, 3.5f), kCloudOverlap);
    const Frame frame = DrawFrame();
    // Cumulus_1_plane comes last in the list, so where the three overlap it shows as it
    // does where it is alone, and not as the others do.
    const Rgb overlap = MeanAt(frame, kCloudOverlap + D3DXVECTOR3(0, 0, -20), 1);
    // Offsets from the overlap to places where one cloud is alone, with Cumulus_1_plane at index
    // 0. If a cloud in the fixture scene is moved, these have to move with it.
    const D3DXVECTOR3 alone[3] = {{-350, 0, -140}, {-170, 1, 90}, {323, 2, 70}};
    int distances[3];
    for (int i = 0; i < 3; ++i) {
        const Rgb c = MeanAt(frame, kCloudOverlap + alone[i], 1);
        distances[i] = std::abs(c.r - overlap.r) + std::abs(c.g - overlap.g) + std::abs(c.b - overlap.b);
    }
    EXPECT_LT(distances[0], distances[1]) << distances[0] << " " << distances[1] << " " << distances[2];
    EXPECT_LT(distances[0], distances[2]) << distances[0] << " " << distances[1] << " " << distances[2];
    ExpectMatchesReference(frame, "clouds-in-order");
}

TEST_F(AtmosphereRenderTest, TheCauldronsSteamRisesOverAFewSeconds)
{
    // Without the warm-up: the steam starts at the first frame.
    m_Fog.Setup(*m_pScene, m_Tuning);
    // Builds by hand what SteamSources::Setup would build, but without the warm-up.
    m_Steam = std::make_unique<SteamSources>();
    Object* dummy = m_pScene->FindObject("Dummy_cauldron01", Object::TYPE_OBJECT);
    ASSERT_NE(dummy, nullptr);
    m_Steam->m_pTexture = DXUtil::LoadTextureFromStorage("SteamParticle.tga");
    ASSERT_NE(m_Steam->m_pTexture, nullptr);
    auto renderer = std::make_unique<CSteamParticleRenderer>();
    renderer->m_pTexture = m_Steam->m_pTexture;
    renderer->m_Emitter.m_pDummy = dummy;
    renderer->m_Params.SetupTuning("Steam.Dummy_cauldron01", &m_Tuning);
    renderer->SetupTuning("Steam.Dummy_cauldron01", &m_Tuning);
    // The emitter's prefix ends with a dot, unlike the two above.
    renderer->m_Emitter.SetupTuning("Steam.Dummy_cauldron01.Emitter.", &m_Tuning);
    m_Steam->m_Renderers["Dummy_cauldron01"] = std::move(renderer);
    UseCamera("Camera_cauldron");
    CLogMark mark;
    const D3DXVECTOR3 above = kSteamDummy + D3DXVECTOR3(0, 0, 1.0f);
    const D3DXVECTOR3 beside = kSteamDummy + D3DXVECTOR3(2.5f, 0, 1.5f);
    const Frame first = DrawFrame();
    const Rgb emptyAbove = MeanAt(first, above, 3);
    Frame frame;
    // With the first frame these make 26 steps, or 1.04 s. The 75 frames after them bring the
    // total to 101 steps and 4.04 s.
    for (int i = 0; i < 25; ++i)
        frame = DrawFrame();
    ExpectMatchesReference(frame, "steam-1s");
    for (int i = 0; i < 75; ++i)
        frame = DrawFrame();
    ExpectMatchesReference(frame, "steam-4s");
    const Rgb steamAbove = MeanAt(frame, above, 3);
    EXPECT_GT(Brightness(steamAbove), Brightness(emptyAbove) + 30)
        << Brightness(steamAbove) << " " << Brightness(emptyAbove);
    // The control sample: steam has to rise above the cauldron and leave the air beside it nearly
    // unchanged.
    EXPECT_LT(std::abs(Brightness(MeanAt(frame, beside, 2)) - Brightness(MeanAt(first, beside, 2))), 15);
    EXPECT_EQ(mark.Text().find("Error"), std::string::npos) << mark.Text();
    // 4 s at 100 births a second, 6 to 7 s of life: about 400 slots.
    const unsigned count = m_Steam->m_Renderers.begin()->second->m_pCollection->GetCount();
    EXPECT_GT(count, 350u);
    EXPECT_LT(count, 450u);
}

TEST_F(AtmosphereRenderTest, MoreParticlesThanTheBufferHoldsAreCappedAndLoggedOnce)
{
    UseCamera("Camera_cauldron");
    CSteamParticleRenderer steam;
    steam.m_Emitter.m_pDummy = m_pScene->FindObject("Dummy_cauldron01", Object::TYPE_OBJECT);
    steam.m_pCamera = m_pScene->m_pCurrentCamera;
    // A life of 100 s keeps slots from becoming free during the two steps, so the count only
    // grows.
    steam.m_Params.m_fLifeTimeFrom = steam.m_Params.m_fLifeTimeTo = 100;
    steam.m_Params.m_fEmitIntervalFrom = steam.m_Params.m_fEmitIntervalTo = 1e-6f; // 30,000 a step
    steam.Step();
    // One step gives about 30,000 births, which is just the limit; the second puts the count
    // clearly above it.
    steam.Step();
    ASSERT_GT(steam.m_pCollection->GetCount(), CSteamParticleRenderer::MaxParticles);
    CLogMark mark;
    steam.Draw();
    steam.Draw();
    const std::string log = mark.Text();
    const size_t first = log.find("only the first 30000 are drawn");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("only the first 30000 are drawn", first + 1), std::string::npos) << "logged once";
    EXPECT_FALSE(steam.m_bFailed);
}

// The vertex buffer has room for the slots in use, doubling from 1,024 particles
// up to the 30,000 drawn; it never shrinks.
TEST_F(AtmosphereRenderTest, TheSteamsBufferGrowsWithItsParticlesUpToTheCap)
{
    UseCamera("Camera_cauldron");
    CSteamParticleRenderer steam;
    steam.m_Emitter.m_pDummy = m_pScene->FindObject("Dummy_cauldron01", Object::TYPE_OBJECT);
    steam.m_pCamera = m_pScene->m_pCurrentCamera;
    for (int i = 0; i < 10; ++i)
        steam.Step();
    auto& particles = static_cast<CSteamParticleSimpleList*>(steam.m_pCollection)->m_Particles;
    ASSERT_FALSE(particles.empty());
    // A copy, not a reference: the assign in the loop replaces the vector's contents and must not
    // read from an element of it.
    const SteamParticleData living = particles.front();
    // The cases run in this order on one renderer, and each finds the buffer the last one left.
    // 1,025 slots need 2,048, and 40,000 would double past the cap and stop at 30,000. The 500 at
    // the end keep that room, which shows that it doesn't shrink.
    const struct {
        size_t slots;
        unsigned room;
    } cases[] = {{10, 1024}, {1024, 1024}, {1025, 2048}, {3000, 4096}, {40000, 30000}, {500, 30000}};
    for (const auto& c : cases) {
        particles.assign(c.slots, living);
        steam.Draw();
        ASSERT_NE(steam.m_pVertexBuffer, nullptr) << c.slots;
        D3DVERTEXBUFFER_DESC desc = {};
        ASSERT_EQ(D3D_OK, steam.m_pVertexBuffer->GetDesc(&desc));
        EXPECT_EQ(desc.Size, c.room * 4 * sizeof(SteamParticleVertex)) << c.slots;
        EXPECT_EQ(steam.m_pCollection->m_uWritten, std::min<unsigned>(unsigned(c.slots), 30000)) << c.slots;
    }
    EXPECT_FALSE(steam.m_bFailed);
}

TEST_F(AtmosphereRenderTest, AfterADeviceResetTheSameParticlesAreDrawnAgain)
{
    SetUpAtmosphere();
    UseCamera("Camera_cauldron");
    CSteamParticleRenderer& steam = *m_Steam->m_Renderers.at("Dummy_cauldron01");
    GetGlobalTimer()->SetSpeed(0); // a still frame: no steps, no drifting fog
    const Frame before = DrawFrame();
    // Buffers in the default pool have to be released before a device can be reset. The particles
    // are kept outside the buffer, so the next Draw can make it again and fill it with the same
    // ones.
    steam.ReleaseDeviceResources();
    EXPECT_EQ(steam.m_pVertexBuffer, nullptr);
    const Frame after = DrawFrame();
    EXPECT_NE(steam.m_pVertexBuffer, nullptr);
    EXPECT_LE(FirstPicture::Compare(after, before, 2).differingShare, 0.001);
}

TEST_F(AtmosphereRenderTest, OnlyAReloadOfTheSteamEffectRefreshesTheSteamsCopy)
{
    CSteamParticleRenderer steam;
    auto other = std::make_shared<Effect>();
    // A name that begins with the steam effect's own name, so a comparison of the beginning alone
    // would wrongly accept it.
    other->SetName("SteamParticle2");
    steam.OnEffectsUpdated(other);
    EXPECT_FALSE(steam.m_bEffectLoaded);
    auto reloaded = std::make_shared<Effect>();
    reloaded->SetName("SteamParticle");
    // The effect passed in was given nothing but a name, so the technique checked below has to
    // come from the renderer's own loading and not from this object.
    steam.OnEffectsUpdated(reloaded);
    EXPECT_TRUE(steam.m_bEffectLoaded);
    EXPECT_EQ(steam.m_Technique.GetName(), "SteamParticleTechnique");
}

TEST_F(AtmosphereRenderTest, AnAtlasLargerThanTwoByTwoStaysInsideTheTexture)
{
    UseCamera("Camera_cauldron");
    CSteamParticleRenderer steam;
    steam.m_Emitter.m_pDummy = m_pScene->FindObject("Dummy_cauldron01", Object::TYPE_OBJECT);
    steam.m_uAtlasColumns = 4;
    steam.m_uAtlasRows = 3;
    steam.m_uAtlasCells = 12;
    for (int i = 0; i < 40; ++i)
        steam.Step();
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(steam.m_pCollection->GetCount() * 4 * 44, D3DUSAGE_DYNAMIC,
                                                    SteamParticleFVF, D3DPOOL_DEFAULT, &buffer, nullptr));
    ASSERT_EQ(D3D_OK, steam.m_pCollection->FillVertexBuffer(buffer));
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, D3DLOCK_READONLY));
    const auto* vertices = static_cast<const SteamParticleVertex*>(data);
    bool sawLastCell = false;
    for (unsigned i = 0; i < steam.m_pCollection->GetCount() * 4; ++i) {
        if (vertices[i].m_fSize == 0)
            continue;
        ASSERT_GE(vertices[i].m_TexCoord[0], 0);
        ASSERT_LE(vertices[i].m_TexCoord[0], 1);
        ASSERT_LE(vertices[i].m_TexCoord[1], 1);
        // The last of 4 columns spans u from 0.75 to 1 and the last of 3 rows v from 2/3 to 1, so
        // only a particle in the twelfth cell has a corner at (1, 1). Without one, the range
        // checks above would not have reached the atlas's edge.
        sawLastCell = sawLastCell || (vertices[i].m_TexCoord[0] == 1 && vertices[i].m_TexCoord[1] == 1);
    }
    EXPECT_TRUE(sawLastCell);
    buffer->Unlock();
    buffer->Release();
}

// Dead slots draw nothing, so the fill writes the living particles alone, in slot
// order from the buffer's start, and only among the slots the buffer holds.
TEST_F(AtmosphereRenderTest, OnlyLivingSteamParticlesAreWrittenInSlotOrder)
{
    UseCamera("Camera_cauldron");
    CSteamParticleRenderer steam;
    steam.m_Emitter.m_pDummy = m_pScene->FindObject("Dummy_cauldron01", Object::TYPE_OBJECT);
    for (int i = 0; i < 40; ++i)
        steam.Step();
    auto& particles = static_cast<CSteamParticleSimpleList*>(steam.m_pCollection)->m_Particles;
    ASSERT_GT(particles.size(), 6u);
    for (SteamParticleData& particle : particles)
        particle.m_bDead = false;
    particles[0].m_bDead = particles[2].m_bDead = true;
    struct Case {
        unsigned slots; // the buffer's room
        std::vector<unsigned> written;
    };
    const unsigned all = unsigned(particles.size());
    std::vector<unsigned> living;
    for (unsigned i = 1; i < all; ++i)
        if (i != 2)
            living.push_back(i);
    // The buffer's room limits the slots looked at, not the particles written. Room for 4 covers
    // slots 0 to 3, where 0 and 2 are dead, so 1 and 3 are written although more are alive further
    // on. Room for 1 covers only dead slot 0 and writes nothing.
    for (const Case& c : {Case{all, living}, Case{4, {1, 3}}, Case{1, {}}}) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(c.slots * 4 * sizeof(SteamParticleVertex), D3DUSAGE_DYNAMIC,
                                                        SteamParticleFVF, D3DPOOL_DEFAULT, &buffer, nullptr));
        ASSERT_EQ(D3D_OK, steam.m_pCollection->FillVertexBuffer(buffer));
        EXPECT_EQ(steam.m_pCollection->m_uWritten, unsigned(c.written.size())) << c.slots;
        void* data = nullptr;
        ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, D3DLOCK_READONLY));
        const auto* vertices = static_cast<const SteamParticleVertex*>(data);
        for (size_t k = 0; k < c.written.size(); ++k) {
            const SteamParticleData& particle = particles[c.written[k]];
            for (unsigned corner = 0; corner < 4; ++corner) {
                // The k-th particle written takes vertices 4k to 4k + 3, whatever its slot was.
                // All four corners carry the same position and size.
                const SteamParticleVertex& vertex = vertices[4 * k + corner];
                EXPECT_EQ(vertex.m_Position[0], particle.m_vDrawPosition.x) << c.slots << " " << k;
                EXPECT_EQ(vertex.m_Position[2], particle.m_vDrawPosition.z) << c.slots << " " << k;
                EXPECT_EQ(vertex.m_fSize, particle.m_fSize) << c.slots << " " << k;
            }
        }
        buffer->Unlock();
        buffer->Release();
    }
}

TEST_F(AtmosphereRenderTest, TheEnvironmentPassLeavesCameraAndFogAsItFoundThem)
{
    UseCamera("Camera_valley");
    Camera* camera = m_pScene->m_pCurrentCamera;
    camera->Apply();
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetRenderState(D3DRS_FOGENABLE, TRUE);
    states->SetRenderState(D3DRS_FOGDENSITY, 0x3A83126F); // 0.001
    // A view of its own on the device, as for a cube face.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, 10), at(1, 0, 10), up(0, 0, 1);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    states->SetTransform(D3DTS_VIEW, &view);
    std::vector<std::string> calls;
    // Starts as TRUE, and passEye below as zero, so a callback that isn't called can't pass the
    // checks by accident.
    DWORD fogDuringScene = TRUE;
    D3DXVECTOR3 passEye(0, 0, 0);
    RenderEnvironmentPass(
        *m_pScene,
        [&] {
            calls.push_back("sky");
            // Copied while the pass runs, because the pass has its own camera in place only until
            // it returns. The view looks out from (0, 0, 10), so the length of this vector is 10.
            passEye = *m_pScene->m_pCurrentCamera->GetPosition();
        },
        [&] {
            calls.push_back("leaves");
            fogDuringScene = states->GetRenderState(D3DRS_FOGENABLE);
        });
    EXPECT_EQ(calls, (std::vector<std::string>{"sky", "leaves"}));
    EXPECT_EQ(fogDuringScene, DWORD(FALSE));
    EXPECT_NEAR(D3DXVec3Length(&passEye), 10, 1e-3f) << "the pass's eye comes from the device's view";
    EXPECT_EQ(m_pScene->m_pCurrentCamera, camera);
    EXPECT_EQ(Camera::CurrentCamera, camera);
    EXPECT_EQ(states->GetRenderState(D3DRS_FOGENABLE), DWORD(TRUE));
    EXPECT_EQ(states->GetRenderState(D3DRS_FOGDENSITY), DWORD(0x3A83126F));
}

TEST_F(AtmosphereRenderTest, OnlyTheWindowEffectsReloadBringsTheTuningBack)
{
    int calls = 0;
    // Register calls the function at once with the present value, which is the first of the two
    // calls expected. Of the three names, those with a trailing space or in lower case must not
    // match.
    m_Tuning.Register("Materials.Window.BumpFactor", [&](float) { ++calls; });
    auto effect = std::make_shared<Effect>();
    for (const char* name : {"BasicDiffuseBumpLightEnvironment2.0 ", "basicdiffusebumplightenvironment2.0",
                             "BasicDiffuseBumpLightEnvironment2.0"})
        effect->SetName(name), ReapplyTuningForEffect(effect, m_Tuning);
    EXPECT_EQ(calls, 2) << "registration and the exact name only";
}

TEST_F(AtmosphereRenderTest, WindowAndBladeMaterialsGetTheirRules)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    // The scene's map keeps the material alive, so the plain pointer returned is valid until the
    // map is cleared at the end.
    auto add = [&](const std::string& name) {
        auto material = std::make_shared<Material>();
        material->m_sName = name;
        m_pScene->m_Materials[name] = material;
        return material.get();
    };
    Material* window = add("Window_glass");
    // Window stands at the end of this name, not at its start, so the window rule must pass it by
    // and leave its pattern alone.
    Material* houseWindow = add("House_Window");
    Material* blade = add("Lightmap_front_01");
    MaterialRules rules;
    rules.InitEffects(*m_pScene, cube);
    EXPECT_EQ(window->m_Effect.m_sEffectPattern, ".*");
    EXPECT_TRUE(window->m_Effect.m_Slots[MaterialEffect::SlotEnvironment].present);
    EXPECT_EQ(window->m_Effect.m_Environment.m_pCube, cube);
    EXPECT_EQ(houseWindow->m_Effect.m_sEffectPattern, "Basic.*");
    EXPECT_EQ(blade->m_Effect.m_sEffectPattern, "MatDiffMix_MillBlades");
    EXPECT_FALSE(blade->m_Effect.m_Slots[MaterialEffect::SlotEnvironment].present);
    EXPECT_EQ(rules.m_Groups["Window"].size(), 1u);
    // A second run leaves grouped materials alone.
    window->m_Effect.m_sEffectPattern = "Kept";
    rules.InitEffects(*m_pScene, cube);
    EXPECT_EQ(window->m_Effect.m_sEffectPattern, "Kept");
    // The window material still points to the cube texture, so the materials go before the test
    // gives up its reference.
    m_pScene->m_Materials.clear();
    cube->Release();
}

} // namespace
