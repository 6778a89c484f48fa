// The starry sky's tuning keys and setters, its set-up on a scene (material,
// catalogue, space spheres, buffers) and its per-frame turn and twinkle.
#include "SkyDome.h"
#include "SkyFixture.h"
#include "SkyFrame.h"
#include "SpaceSphere.h"
#include "StarField.h"
#include "StarrySky.h"

#include "AstronomicalClock.h"
#include "CelestialFrame.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace {
// A change as the panel makes it: the stored value, then the callbacks.
void Change(TuningControl& tuning, const char* name, float value)
{
    *tuning.GetValuePtr(name) = value;
    tuning.SetValue(name, value);
}

struct KeyDefault {
    const char* name;
    float value;
};

// The sky's own keys and the values it gives them when the file has none.
const KeyDefault kSkyKeys[] = {
    {"StarrySky.Stars.EarthMode.MinVisibleMagnitude", 7.0f},
    {"StarrySky.Stars.EarthMode.MinVisibleScale", 0.5f},
    {"StarrySky.Stars.EarthMode.MaxVisibleScale", 2.0f},
    {"StarrySky.Stars.EarthMode.AlphaBegin", 0.2f},
    {"StarrySky.Stars.EarthMode.AlphaEnd", 0.8f},
    {"StarrySky.Stars.TwinkleSpeed", 1.0f},
    {"StarrySky.Stars.TwinkleAmbient", 0.5f},
    {"StarrySky.Space.Roll", -0.19f},
    {"StarrySky.Space.Pitch", 0.46f},
    {"StarrySky.Space.Yaw", -1.02f},
    {"StarrySky.Space.Scale", 1.0f},
    {"StarrySky.Space.Offset", 0.0f},
    {"StarrySky.Space.Visible", 1.0f},
    {"StarrySky.Stars.Visible", 1.0f},
    {"StarrySky.GeoLocation.Latitude", 37.0105552673f},
    {"StarrySky.GeoLocation.Longitude", -110.2427749634f},
    {"StarrySky.ScalePowerFactor", 1.0f},
    {"StarrySky.MipMapLodBias", -0.5f},
    {"StarrySky.Stars.DrawNames", 0.0f},
};

TEST(StarrySkyTuning, MissingKeysGetTheirDefaultsAndAreShown)
{
    TuningControl tuning;
    CStarrySky sky;
    sky.SetupTuning(&tuning);
    for (const KeyDefault& key : kSkyKeys) {
        ASSERT_TRUE(tuning.Exists(key.name)) << key.name;
        EXPECT_FLOAT_EQ(*tuning.GetValuePtr(key.name), key.value) << key.name;
        EXPECT_FALSE(tuning.GetPath().GetLeaf(key.name)->IsHidden()) << key.name;
    }
    EXPECT_FLOAT_EQ(sky.m_fMinVisibleMagnitude, 7.0f);
    EXPECT_FLOAT_EQ(sky.m_fMinVisibleScale, 0.5f);
    EXPECT_FLOAT_EQ(sky.m_fMaxVisibleScale, 2.0f);
    EXPECT_FLOAT_EQ(sky.m_fAlphaBegin, 0.2f);
    EXPECT_FLOAT_EQ(sky.m_fAlphaEnd, 0.8f);
    EXPECT_FLOAT_EQ(sky.m_fTwinkleSpeed, 1.0f);
    EXPECT_FLOAT_EQ(sky.m_fTwinkleAmbient, 0.5f);
    EXPECT_FLOAT_EQ(sky.m_fLatitude, 37.0105552673f);
    EXPECT_FLOAT_EQ(sky.m_fLongitude, -110.2427749634f);
    EXPECT_FLOAT_EQ(sky.m_fMipMapLodBias, -0.5f);
    EXPECT_TRUE(sky.m_bSpaceVisible);
    EXPECT_TRUE(sky.m_bStarsVisible);
    EXPECT_FALSE(sky.m_bDrawNames);
    // The space rotation is Direct3D's yaw, pitch and roll of the three keys.
    D3DXMATRIX expected;
    D3DXMatrixRotationYawPitchRoll(&expected, -1.02f, 0.46f, -0.19f);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(sky.GetSpaceRotation()[i], expected[i], 1e-6f) << i;
}

// The shipped parameter file holds every key of the sky at the value the sky
// would give it, and a standing sky clock.
TEST(StarrySkyTuning, TheShippedFileHoldsTheSkysOwnValues)
{
    const char* source = std::getenv("QUELLMOOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/resources/Tuning/TuningControl.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TuningControl shipped;
    ASSERT_TRUE(shipped.LoadFromText(text));
    for (const KeyDefault& key : kSkyKeys) {
        ASSERT_TRUE(shipped.Exists(key.name)) << key.name;
        EXPECT_FLOAT_EQ(*shipped.GetValuePtr(key.name), key.value) << key.name;
    }
    ASSERT_TRUE(shipped.Exists("StarrySky.SpeedUpFactor"));
    EXPECT_FLOAT_EQ(*shipped.GetValuePtr("StarrySky.SpeedUpFactor"), 0.0f);
}

TEST(StarrySkyTuning, TheTuningFileWinsOverTheDefaults)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("StarrySky.GeoLocation.Latitude -33.5\nStarrySky.GeoLocation.Longitude 18.25\n"
                                    "StarrySky.Stars.TwinkleSpeed 3\nStarrySky.Stars.DrawNames 1\n"));
    CStarrySky sky;
    sky.SetupTuning(&tuning);
    EXPECT_FLOAT_EQ(sky.m_fLatitude, -33.5f);
    EXPECT_FLOAT_EQ(sky.m_fLongitude, 18.25f);
    EXPECT_FLOAT_EQ(sky.m_fTwinkleSpeed, 3.0f);
    EXPECT_TRUE(sky.m_bDrawNames);
    EXPECT_FLOAT_EQ(*tuning.GetValuePtr("StarrySky.GeoLocation.Latitude"), -33.5f);
}

TEST(StarrySkyTuning, SettersKeepTheirValuesInRange)
{
    TuningControl tuning;
    CStarrySky sky;
    sky.SetupTuning(&tuning);
    struct Case {
        float minScale, maxScale, expectedMin, expectedMax;
    } scales[] = {{0.5f, 2, 0.5f, 2}, {-1, 2, 0, 2}, {3, 2, 2, 2}, {1, -2, 0, 0}};
    for (const Case& c : scales) {
        Change(tuning, "StarrySky.Stars.EarthMode.MinVisibleScale", c.minScale);
        Change(tuning, "StarrySky.Stars.EarthMode.MaxVisibleScale", c.maxScale);
        EXPECT_FLOAT_EQ(sky.m_fMinVisibleScale, c.expectedMin) << c.minScale << " " << c.maxScale;
        EXPECT_FLOAT_EQ(sky.m_fMaxVisibleScale, c.expectedMax) << c.minScale << " " << c.maxScale;
    }
    Change(tuning, "StarrySky.Stars.EarthMode.AlphaBegin", -0.5f);
    Change(tuning, "StarrySky.Stars.EarthMode.AlphaEnd", 1.5f);
    EXPECT_FLOAT_EQ(sky.m_fAlphaBegin, 0);
    EXPECT_FLOAT_EQ(sky.m_fAlphaEnd, 1);
    // Visible strictly above one half.
    for (float value : {0.4f, 0.5f, 0.6f}) {
        Change(tuning, "StarrySky.Stars.Visible", value);
        Change(tuning, "StarrySky.Space.Visible", value);
        EXPECT_EQ(sky.m_bStarsVisible, value > 0.5f) << value;
        EXPECT_EQ(sky.m_bSpaceVisible, value > 0.5f) << value;
    }
}

// A star's direction turned back into a space sphere's frame shows the star's own
// right ascension and declination there.
TEST(SpaceSphere, ShowsTheEquatorialPlaceOfEachDirection)
{
    D3DXMATRIX rotation, inverse;
    D3DXMatrixRotationYawPitchRoll(&rotation, -1.02f, 0.46f, -0.19f);
    D3DXMatrixInverse(&inverse, nullptr, &rotation);
    const double places[][2] = {{0, 0}, {88.79, 7.41}, {279.23, 38.78}, {101.29, -16.72}, {359.5, -89}, {37.95, 89.26}};
    for (const auto& place : places) {
        float hourAngle, declination;
        ApplyEarthRotation(place[0], place[1], 0, &hourAngle, &declination);
        const D3DXVECTOR3 celestial = CelestialDirection(declination, hourAngle);
        D3DXVECTOR3 local;
        D3DXVec3TransformNormal(&local, &celestial, &inverse);
        double ra, dec;
        SpaceSphere::Equatorial(local, rotation, &ra, &dec);
        EXPECT_NEAR(dec, place[1], 1e-3) << place[0];
        if (std::fabs(place[1]) < 89) {
            EXPECT_NEAR(std::fmod(ra - place[0] + 540, 360) - 180, 0, 2e-3) << place[0];
        }
    }
}

class StarrySkyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Environment.HasDevice());
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetTime(0);
    }
    void TearDown() override
    {
        m_pScene.reset();
        Camera::CurrentCamera = nullptr;
        GlobalTimerKind = GlobalTimerReal;
    }

    // The sky of a fixture scene, tuned from text and created.
    void Create(const SkyFixture::Options& options, const char* tuningText = "")
    {
        m_pScene = m_Environment.Load(SkyFixture::MakePack(options));
        ASSERT_TRUE(m_Tuning.LoadFromText(tuningText));
        m_Sky.SetupTuning(&m_Tuning);
        m_Sky.Create(m_pScene.get());
    }

    SkyFixture::Environment m_Environment;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    CStarrySky m_Sky;
};

TEST_F(StarrySkyTest, CreateReadsTheCatalogueAndBuildsTheVisibleStars)
{
    Create({});
    ASSERT_GT(m_Sky.GetStars().size(), 40000u);
    size_t visible = 0;
    for (const Star& star : m_Sky.GetStars())
        visible += star.apparentMagnitude <= 7.0f;
    EXPECT_EQ(m_Sky.GetVisibleStarCount(), int(visible));
    EXPECT_EQ(m_Sky.GetStarVertexCount(), int(4 * visible));
    ASSERT_NE(m_Sky.GetVertexBuffer(), nullptr);
    EXPECT_EQ(m_Sky.GetVertexBuffer()->GetSize(), 128 * visible);
    EXPECT_EQ(m_Sky.GetVertexBuffer()->GetFormat(), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    EXPECT_EQ(m_Sky.GetVertexBuffer()->GetName(), "Stars");
    ASSERT_NE(m_Sky.GetIndexBuffer(), nullptr);
    EXPECT_EQ(m_Sky.GetIndexBuffer()->GetSize(), 24 * visible);
    EXPECT_EQ(m_Sky.GetIndexBuffer()->GetFormat(), D3DFMT_INDEX32);

    // The material draws the sprite through the star effect, whose twinkle it feeds.
    Material* material = m_Sky.GetStarMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_Effect.m_Effect.GetName(), "StarsEffect");
    ASSERT_NE(material->m_Effect.GetTechnique(), nullptr);
    EXPECT_EQ(material->m_Effect.GetTechnique()->GetName(), "Stars");
    EXPECT_TRUE(material->m_Effect.m_DiffuseAlpha.HasFrames());
    EXPECT_NE(m_Sky.GetStarsParams(), nullptr);
}

// Missing content is outside trouble: no catalogue gives a sky without stars, no
// sprite is logged; neither stops the sky.
TEST_F(StarrySkyTest, MissingCatalogueOrSpriteLeavesASkyThatStillRuns)
{
    m_Environment.Storage().m_Files.erase("stars.bin");
    m_Environment.Storage().m_Files.erase("Star01.dds");
    const size_t mark = MainLog.GetText().size();
    Create({.space = true});
    EXPECT_TRUE(m_Sky.GetStars().empty());
    EXPECT_EQ(m_Sky.GetVisibleStarCount(), 0);
    EXPECT_EQ(m_Sky.GetVertexBuffer(), nullptr);
    EXPECT_NE(MainLog.GetText().find("FAILED to load the star texture Star01.dds", mark), std::string::npos);
    m_pScene->m_pCurrentCamera = m_pScene->FindCamera("CameraZenith");
    m_pScene->m_pCurrentCamera->Apply();
    m_Sky.Render();
    EXPECT_EQ(m_Sky.GetSpaceObjects().size(), 1u);
}

TEST_F(StarrySkyTest, OnlyTheMagnitudeLimitAlphasAmbientAndPowerRebuildTheStars)
{
    Create({});
    const auto first = m_Sky.GetVertexBuffer();
    const int count = m_Sky.GetVisibleStarCount();
    Change(m_Tuning, "StarrySky.Stars.EarthMode.MaxVisibleScale", 3);
    Change(m_Tuning, "StarrySky.Stars.EarthMode.MinVisibleScale", 0.1f);
    EXPECT_EQ(m_Sky.GetVertexBuffer(), first);

    Change(m_Tuning, "StarrySky.Stars.EarthMode.MinVisibleMagnitude", 7.5f);
    EXPECT_NE(m_Sky.GetVertexBuffer(), first);
    EXPECT_GT(m_Sky.GetVisibleStarCount(), count);
    for (const char* key : {"StarrySky.Stars.EarthMode.AlphaBegin", "StarrySky.Stars.EarthMode.AlphaEnd",
                            "StarrySky.Stars.TwinkleAmbient", "StarrySky.ScalePowerFactor"}) {
        const auto before = m_Sky.GetVertexBuffer();
        Change(m_Tuning, key, 0.7f);
        EXPECT_NE(m_Sky.GetVertexBuffer(), before) << key;
        const auto same = m_Sky.GetVertexBuffer();
        Change(m_Tuning, key, 0.7f);
        EXPECT_EQ(m_Sky.GetVertexBuffer(), same) << key;
    }
    // No star is that bright: nothing to draw, and nothing breaks.
    Change(m_Tuning, "StarrySky.Stars.EarthMode.MinVisibleMagnitude", -5);
    EXPECT_EQ(m_Sky.GetVisibleStarCount(), 0);
    m_Sky.Render();
}

TEST_F(StarrySkyTest, SpaceSpheresAreTakenOutOfTheSceneAndSetToReplaceTheSky)
{
    Create({.space = true});
    ASSERT_EQ(m_Sky.GetSpaceObjects().size(), 1u);
    GeomObject* space = m_pScene->FindGeomObject("Space01");
    EXPECT_EQ(m_Sky.GetSpaceObjects()[0], space);
    EXPECT_FALSE(space->IsVisible());
    EXPECT_EQ(space->m_dwZWrite, DWORD(FALSE));
    EXPECT_TRUE(space->m_SrcBlend.bEnabled);
    EXPECT_EQ(space->m_SrcBlend.dwValue, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(space->m_DestBlend.dwValue, DWORD(D3DBLEND_ZERO));
    EXPECT_EQ(space->m_AlphaBlend.dwValue, DWORD(TRUE));
    EXPECT_EQ(space->m_FogEnable.dwValue, DWORD(FALSE));
    EXPECT_TRUE(space->m_FogEnable.bEnabled);
    EXPECT_EQ(space->m_CustomRenderStates.at(D3DRS_COLORWRITEENABLE), 0xFFFFFFFFu);
    EXPECT_FALSE(space->m_Meshes.at(0)->m_bCulling);
    // The normal pass never draws it; the sky's own pass leaves it hidden again.
    EXPECT_FALSE(space->RenderMesh(0));
    m_pScene->m_pCurrentCamera = m_pScene->FindCamera("CameraSouth");
    m_pScene->m_pCurrentCamera->Apply();
    m_Sky.Render();
    EXPECT_FALSE(space->IsVisible());
}

TEST_F(StarrySkyTest, TheSkyTurnsWithTheClockAndFollowsTheCamera)
{
    Create({.space = true});
    Camera* camera = m_pScene->FindCamera("CameraSouth");
    camera->m_mWorld._41 = 12;
    camera->m_mWorld._42 = -7;
    camera->m_mWorld._43 = 3;
    camera->Apply();
    m_Sky.Update(0.04f);
    const double julianDay = CAstronomicalClock::GetInstance()->GetJulianDay();
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 12, -7, 3);
    const D3DXMATRIX expected = SkyFrame::SkyRotation(julianDay, m_Sky.m_fLatitude, m_Sky.m_fLongitude) * move;
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m_Sky.GetSkyMatrix()[i], expected[i], 1e-4f) << i;

    // The space sphere: its rotation, blown up, then the sky's turn.
    GeomObject* space = m_Sky.GetSpaceObjects().at(0);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 10000, 10000, 10000);
    const D3DXMATRIX world = m_Sky.GetSpaceRotation() * scale * m_Sky.GetSkyMatrix();
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(space->m_mWorld[i], world[i], 1e-2f) << i;
    EXPECT_FALSE(space->m_bStatic);

    // The same moment gives the same sky whatever the frame time.
    const D3DXMATRIX before = m_Sky.GetSkyMatrix();
    m_Sky.Update(0.5f);
    EXPECT_EQ(m_Sky.GetSkyMatrix(), before);
    // A sidereal hour later the sky has turned 15 degrees about the pole.
    GetGlobalTimer()->SetTime(3600 / 1.0027379);
    m_Sky.Update(0.04f);
    const D3DXVECTOR3 pole(-std::cos(m_Sky.m_fLatitude * 0.017453292f), 0, std::sin(m_Sky.m_fLatitude * 0.017453292f));
    D3DXVECTOR3 polaris(0, 0, 1), a, b;
    D3DXVec3TransformNormal(&a, &polaris, &before);
    D3DXVec3TransformNormal(&b, &polaris, &m_Sky.GetSkyMatrix());
    EXPECT_NEAR(D3DXVec3Dot(&a, &pole), 1, 1e-5f);
    EXPECT_NEAR(D3DXVec3Dot(&b, &pole), 1, 1e-5f);
    D3DXVECTOR3 equator(1, 0, 0);
    D3DXVec3TransformNormal(&a, &equator, &before);
    D3DXVec3TransformNormal(&b, &equator, &m_Sky.GetSkyMatrix());
    EXPECT_NEAR(std::acos(D3DXVec3Dot(&a, &b)) / 0.017453292f, 15, 0.05f);
}

TEST_F(StarrySkyTest, TwinkleValuesReachTheEffect)
{
    Create({}, "StarrySky.Stars.TwinkleAmbient 0.25\nStarrySky.Stars.TwinkleSpeed 2\n");
    const EffectVariablePtr params = m_Sky.GetStarsParams();
    ASSERT_NE(params, nullptr);
    m_Sky.Update(0);
    const EffectVector4 first = params->GetVector();
    EXPECT_EQ(params->GetType(), TVVector);
    EXPECT_FLOAT_EQ(first.x, 0.25f);
    EXPECT_FLOAT_EQ(first.w, 1.0f);
    // Phase 1 runs at the twinkle speed, phase 2 between one and two times as fast.
    m_Sky.Update(0.5f);
    const EffectVector4 second = params->GetVector();
    EXPECT_NEAR(second.y - first.y, 1.0f, 1e-4f);
    EXPECT_GE(second.z - first.z, 1.0f - 1e-4f);
    EXPECT_LE(second.z - first.z, 2.0f + 1e-4f);
}

TEST_F(StarrySkyTest, ASceneWithoutSpaceSpheresDrawsOnlyTheStars)
{
    Create({.dome = false});
    EXPECT_TRUE(m_Sky.GetSpaceObjects().empty());
    m_pScene->m_pCurrentCamera = m_pScene->FindCamera("CameraZenith");
    m_pScene->Update();
    m_pScene->m_pCurrentCamera->Apply();
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    const D3DMATRIX far = FarPlaneProjection(*states->GetTransform(D3DTS_PROJECTION));
    states->SetTransform(D3DTS_PROJECTION, &far);
    m_Environment.Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    m_Environment.Device()->BeginScene();
    m_Sky.Render();
    m_Environment.Device()->EndScene();
    const FirstPicture::Frame frame = m_Environment.ReadBackBuffer();
    int lit = 0;
    for (uint32_t pixel : frame.pixels)
        lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 100);
}

// A sphere paints the whole sky only when nothing can leave a pixel of it out or blend
// it with what lies behind.
TEST_F(StarrySkyTest, ASpaceSphereCoversTheSkyOnlyWhenNothingLeavesPixelsOut)
{
    struct Case {
        const char* name;
        std::function<void(CDeviceStateManager&, GeomObject&, TuningControl&)> change;
        bool covers;
    };
    const Case cases[] = {
        {"as set up", [](CDeviceStateManager&, GeomObject&, TuningControl&) {}, true},
        {"alpha test that passes everything",
         [](CDeviceStateManager& states, GeomObject&, TuningControl&) {
             states.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             states.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
         },
         true},
        {"alpha test that may discard",
         [](CDeviceStateManager& states, GeomObject&, TuningControl&) {
             states.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             states.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
         },
         false},
        {"the sphere's own alpha test off",
         [](CDeviceStateManager& states, GeomObject& space, TuningControl&) {
             states.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             states.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
             space.m_AlphaTest = {true, FALSE};
         },
         true},
        {"stencil test",
         [](CDeviceStateManager& states, GeomObject&, TuningControl&) {
             states.SetRenderState(D3DRS_STENCILENABLE, TRUE);
         },
         false},
        {"blending with what lies behind",
         [](CDeviceStateManager&, GeomObject& space, TuningControl&) {
             space.m_DestBlend = {true, D3DBLEND_INVSRCALPHA};
         },
         false},
        {"colour writes masked",
         [](CDeviceStateManager&, GeomObject& space, TuningControl&) {
             space.m_CustomRenderStates[D3DRS_COLORWRITEENABLE] = D3DCOLORWRITEENABLE_RED;
         },
         false},
        {"frustum test on its mesh",
         [](CDeviceStateManager&, GeomObject& space, TuningControl&) { space.m_Meshes.at(0)->m_bCulling = true; },
         false},
        {"space hidden",
         [](CDeviceStateManager&, GeomObject&, TuningControl& tuning) { Change(tuning, "StarrySky.Space.Visible", 0); },
         false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Scene> scene = m_Environment.Load(SkyFixture::MakePack({.space = true}));
        TuningControl tuning;
        CStarrySky sky;
        sky.SetupTuning(&tuning);
        sky.Create(scene.get());
        GeomObject* space = scene->FindGeomObject("Space01");
        ASSERT_NE(space, nullptr);
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        states->PushStates();
        states->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        states->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        c.change(*states, *space, tuning);
        EXPECT_EQ(sky.CoversSky(), c.covers) << c.name;
        states->PopStates();
    }
}
} // namespace
