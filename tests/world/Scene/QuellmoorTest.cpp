// The world scene class without a window: its names, loading from fixture
// packs (the order of its steps, the loading total, the clear colour, the
// cameras), the settings defaults, tuning changes and the fade-in of the
// first three seconds on the fixed-step clock.
#include "SceneTestSupport.h"

#include "TempFolder.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/ObjectList.h"
#include "Scene/Quellmoor.h"
#include "Utils/DiskStorage.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <cmath>

namespace {

// Two shot cameras that each move 8 units along x between keys 0 and 4000, a projector camera that
// must not become a shot, and two geometry objects. The tests below look up "Camera_01_01" and
// "House_01" by name.
ScenePack::Scene ValleyPack()
{
    ScenePack::Scene pack;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 0.5f, 7000);
    for (const char* name : {"Camera_01_01", "Camera_02_01", "Camera_shadow_projector_01"}) {
        auto* camera = PackWriter::AddCamera(pack, name, projection);
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, Translation(0, 0, 2));
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 4000, Translation(8, 0, 2));
    }
    for (const char* name : {"Terrain_01", "House_01"})
        PackWriter::AddMatrixFrame(*PackWriter::AddGeomObject(pack, name, "")->mutable_object(), 0, Identity());
    return pack;
}

ScenePack::Scene BatPack()
{
    ScenePack::Scene pack;
    PackWriter::AddMatrixFrame(*PackWriter::AddGeomObject(pack, "Bird01", "")->mutable_object(), 0, Identity());
    return pack;
}

class QuellmoorTest : public testing::Test {
protected:
    QuellmoorTest()
        : m_Folder("quellmoor")
        , m_Storage(m_Folder.WindowsPath())
    {
        // The files are written before the folder is mounted, so a world made in a test body finds
        // the whole set. Both groups in the camera list are fade groups, which the loading test
        // checks as {1, 2}.
        std::string bytes;
        EXPECT_TRUE(PackWriter::SerializePack(ValleyPack(), &bytes));
        m_Folder.Write("Quellmoor.SSS", bytes);
        EXPECT_TRUE(PackWriter::SerializePack(BatPack(), &bytes));
        m_Folder.Write("Bat01.SSS", bytes);
        m_Folder.Write("CameraGroups.txt", "Start groups: 1\nGroups with fade: 1, 2\nReversive groups: 1, 2\n");
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        // A fixed seed gives each test the same run of rand() values, whichever tests ran before
        // it.
        srand(1);
    }
    // Unmounting in the destructor's body comes before the members go: m_Storage is destroyed
    // next, then m_Folder, in reverse order of declaration.
    ~QuellmoorTest() override { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    ManualSceneClock m_Clock;
    TempFolder m_Folder;
    Storage::CDiskStorage m_Storage;
};

TEST_F(QuellmoorTest, TheProductNamesItself)
{
    CQuellmoor world("/TESTINGMODE=1,1,1");
    EXPECT_STREQ(world.GetProductName(), "Quellmoor");
    EXPECT_EQ(world.m_strAppName, "Quellmoor 3D Screensaver");
    EXPECT_EQ(world.m_strWallpaperAppName, "Quellmoor 3D Animated Wallpaper");
    EXPECT_STREQ(world.GetShortName(), "quellmoor");
    EXPECT_STREQ(world.GetVersion(), "1.0");
}

TEST_F(QuellmoorTest, LoadingRunsItsStepsInOrder)
{
    CQuellmoor world("");
    // Quality and colour are set before LoadScene because the checks below read what loading made
    // of them.
    world.m_Settings.Get("GraphicsQuality") = CSettingsValue(2);
    *world.m_Tuning.GetValuePtr("BackgroundColor.R") = 0.1635428369f;
    *world.m_Tuning.GetValuePtr("BackgroundColor.G") = 0.1665387899f;
    *world.m_Tuning.GetValuePtr("BackgroundColor.B") = 0.2009803653f;
    // The log is shared by the whole process, so only the text added from here on is searched.
    const size_t start = MainLog.GetText().size();
    world.LoadScene();
    const std::string log = MainLog.GetText().substr(start);

    size_t at = 0;
    for (const char* line :
         {"Loading scene...\n", "Init cameras\n", "Init skybox\n", "Init starry sky\n", "Init boat\n",
          "Init fog controller\n", "Init noise objects\n", "Init water\n", "Init rotation objects\n", "Init clouds\n",
          "Init birds\n", "Init fireflies\n", "InitEffects\n", "Init volumetric fog\n", "Init leaves\n", "Init steam\n",
          "Init projection shadows\n", "Init flames\n"}) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << log;
        // Each search starts just past the previous match, so a line that was logged too early is
        // not found. Other lines may stand in between.
        at = found + 1;
    }
    EXPECT_EQ(log.find("FAILED to match camera name"), std::string::npos) << "the projector is no failed shot";

    EXPECT_TRUE(world.m_bHighQuality);
    EXPECT_TRUE(world.m_bHighQualityTextures);
    // Channels are cut to whole numbers, not rounded: 0.16354 * 255 = 41.70 gives 41, 0.16654 *
    // 255 = 42.47 gives 42 and 0.20098 * 255 = 51.25 gives 51. Rounding would make the red 42.
    EXPECT_EQ(world.m_ClearColor, D3DCOLOR_ARGB(255, 41, 42, 51));
    // Three cameras are in the pack, but the shadow projector is left out of the sequence.
    EXPECT_EQ(world.m_CameraControl.m_Sequence.size(), 2u);
    EXPECT_EQ(world.m_CameraControl.m_FadeGroups, (std::set<int>{1, 2}));
    ASSERT_NE(world.m_pMainScene, nullptr);
    EXPECT_NE(world.m_pMainScene->FindGeomObject("House_01"), nullptr);
    EXPECT_EQ(world.m_pVolumetricFogObjects->m_pScene, world.m_pMainScene.get());
    world.ReleaseScene();
}

TEST_F(QuellmoorTest, TheSoundsShareOfTheLoadingTotalFollowsDisableSound)
{
    // Indexed by the DisableSound value, so totals[0] is the load with sounds, which has to count
    // 40 more than the one without.
    unsigned totals[2] = {};
    for (int disable : {0, 1}) {
        CQuellmoor world("");
        world.m_Settings.Get("DisableSound") = CSettingsValue(disable);
        world.LoadScene();
        totals[disable] = world.m_uLoadingTotal;
        world.ReleaseScene();
    }
    EXPECT_EQ(totals[0], totals[1] + 40);
}

TEST_F(QuellmoorTest, TuningChangesReachTheirPartOfTheScene)
{
    CQuellmoor world("");
    world.LoadScene();
    GeomObject* house = world.m_pMainScene->FindGeomObject("House_01");
    // Any "Debug" row applies both display switches to every geometry object.
    const struct {
        const char* row;
        float value;
        int32_t bits;
    } displays[] = {
        {"Debug.DrawLabels", 1, GeomObject::DEBUG_AXES | GeomObject::DEBUG_LABEL},
        {"Debug.DrawNormals", 1, GeomObject::DEBUG_AXES | GeomObject::DEBUG_LABEL | GeomObject::DEBUG_MESH},
        {"Debug.DrawLabels", 0, GeomObject::DEBUG_MESH},
        {"Debug.DrawNormals", 0, 0},
    };
    // This bit belongs to neither display switch. Set beforehand, it shows that a change replaces
    // only the axes, label and mesh bits and keeps the others.
    house->m_iDebugBits = GeomObject::DEBUG_BOX;
    // The rows build on each other, so their order matters: the third turns labels off while
    // normals are still on from the second, which leaves only the mesh bit.
    for (const auto& d : displays) {
        *world.m_Tuning.GetValuePtr(d.row) = d.value;
        world.OnChange("Debug.Console.x", 0);
        EXPECT_EQ(house->m_iDebugBits, d.bits | GeomObject::DEBUG_BOX) << d.row << " " << d.value;
    }

    // A camera change binds the near and far planes again.
    *world.m_Tuning.GetValuePtr("ControlledCamera.NearPlane") = 0.25f;
    // No tunable of this name is set here; the name's beginning is enough to have the new near
    // plane taken up.
    world.OnChange("CameraSelectorAnything", 0);
    EXPECT_FLOAT_EQ(world.m_pMainScene->FindCamera("Camera_01_01")->m_fNear, 0.25f);
    // A sounds change sets the schedules again.
    *world.m_Tuning.GetValuePtr("Sounds.Owl.NumSimultaneousSounds") = 2;
    world.OnChange("Sounds.Owl.NumSimultaneousSounds", 2);
    EXPECT_EQ(world.m_WorldSounds.m_OwlSounds.m_VoiceTimers.size(), 2u);
    world.OnChange("Sound", 0);
    world.ReleaseScene();
}

TEST_F(QuellmoorTest, DefaultsFollowTheDeviceOnceItIsKnown)
{
    CQuellmoor world("");
    // The device caps are still unset here, so no quality may be stored yet; a default written now
    // would be chosen without knowing the device.
    world.ApplySettings();
    EXPECT_FALSE(world.m_Settings.Exists("GraphicsQuality", CSettingsValue::TypeInt));
    // No device is made in this test, so the caps are filled in by hand before settings are
    // applied again. With pixel shader 2.0 the quality default comes out as 0.
    world.m_DeviceCaps.Caps = 0x20000;
    world.m_DeviceCaps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    world.ApplySettings();
    EXPECT_EQ(world.m_Settings.Get("GraphicsQuality").GetInt(), 0);
    EXPECT_EQ(world.m_Settings.Get("SoundsVolumePercentage").GetInt(), 50);
}

TEST_F(QuellmoorTest, ThePictureFadesInOverTheFirstThreeSeconds)
{
    CQuellmoor world("");
    // The first two updates run without a loaded scene, so the fade-in must not depend on one.
    world.UpdateFrame();
    EXPECT_FLOAT_EQ(world.m_fFade, 0.0f);
    m_Clock.Advance(1.5);
    world.UpdateFrame();
    // Half of the three seconds gives the square root of 0.5, not 0.5, so a linear fade would fail
    // here.
    EXPECT_NEAR(world.m_fFade, 0.70710678f, 1e-5f);
    m_Clock.Advance(1.5);
    world.LoadScene();
    // A marker value that the finished fade-in would not produce at three seconds; if UpdateFrame
    // still wrote the fade, the 0.5 would be lost.
    world.m_fFade = 0.5f;
    world.UpdateFrame();
    // After three seconds the camera control owns the fade: taken at the next camera step.
    EXPECT_FLOAT_EQ(world.m_fFade, 0.5f);
    world.ReleaseScene();
}

} // namespace
