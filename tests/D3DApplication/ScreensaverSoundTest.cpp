// The application's sound set-up on OpenAL Soft's null output: sound and music
// switched off apart, the volumes after the settings and the monitor's power,
// and the listener following the camera.
#include "ScreensaverTestApp.h"

#include "SceneTestSupport.h"
#include "SoundFixtures.h"
#include "TempFolder.h"

#include "MusicPlayer.h"
#include "Scene/Camera.h"
#include "SoundDevice.h"
#include "SoundVolume.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using screensavertest::TestScreensaver;

// The tests set entries in m_App's settings, run InitSounds inside the test process, and then look
// at the application's flags, its sound objects and the DirectSound globals. The order matters:
// settings are changed after SetUp has read them and before InitSounds acts on them. The
// DirectSound device and the listener data are global and would outlive a test, so TearDown
// releases the device. One case needs a process of its own and reports back through stderr.
class ScreensaverSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SoundFixtures::kNullOutput);
        setenv("QUELLMOOR_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        // m_App was constructed before SetUp ran, so the settings are read here, once the registry
        // folder is in place.
        m_App.ReadSettings();
    }
    void TearDown() override
    {
        // The sounds go first because their buffers belong to the DirectSound device, which is
        // released last.
        m_App.FreeSounds();
        m_App.m_pMainScene.reset();
        ReleaseDirectSound();
    }
    // A second of a quiet mono tone as a wave file.
    std::string WaveFile()
    {
        // One second of mono at 44100 samples of 2 bytes each makes 88200 bytes.
        std::vector<uint8_t> samples(44100 * 2);
        // The cast keeps the low byte, so the pattern wraps: byte 19 is 247, byte 20 is 260 - 256
        // = 4.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<uint8_t>(i * 13);
        return SoundFixtures::Write("screensaver-sound.wav",
                                    SoundFixtures::Wave(SoundFixtures::PcmFormat(1, 44100, 16), samples));
    }

    // Declared before m_App and so destroyed after it: the folder outlives the application.
    TempFolder m_Registry{"screensaver-sound"};
    TestScreensaver m_App;
};

TEST_F(ScreensaverSoundTest, SoundOffKeepsTheMusicAndSilentSoundObjects)
{
    m_App.m_Settings.Get("DisableSound") = CSettingsValue(1);
    m_App.InitSounds();
    EXPECT_FALSE(m_App.m_bSoundReady);
    EXPECT_TRUE(m_App.m_bMusicReady) << "DirectSound started for the music alone";
    ASSERT_NE(nullptr, m_App.m_pMusicPlayer);
    // With sound off LoadSound still returns an object, only without a buffer behind it.
    SoundObject* sound = m_App.LoadSound(WaveFile().c_str(), true, false);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(nullptr, sound->m_pDSBuffer);
    m_App.InitSounds();
    // The one entry is the sound loaded above; a repeated set-up must neither drop it nor add to
    // it.
    EXPECT_EQ(1u, m_App.m_Sounds.size()) << "a second set-up does nothing";
}

// Without a sound device the set-up fails once, is logged once, and switches both off.
TEST_F(ScreensaverSoundTest, WithoutASoundDeviceDirectSoundIsTriedOnce)
{
    // OpenAL reads its drivers once a process: the check runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so its changes to the environment and to m_App never
    // reach this one. It therefore prints its findings to stderr, where they are matched against
    // the last argument. Only log text written after the mark is counted, which leaves out
    // anything logged before InitSounds.
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            const size_t mark = MainLog.GetText().size();
            m_App.InitSounds();
            const std::string log = MainLog.GetText().substr(mark);
            int attempts = 0;
            for (size_t at = log.find("DirectSoundCreate8"); at != std::string::npos;
                 at = log.find("DirectSoundCreate8", at + 1))
                ++attempts;
            std::fprintf(stderr, "attempts %d, sound off %d, music off %d, music ready %d\n", attempts,
                         m_App.GetIntSetting("DisableSound"), m_App.GetIntSetting("DisableMusic"),
                         int(m_App.m_bMusicReady));
            // _Exit skips the fixture's clean-up: the fresh process's registry folder goes here.
            std::filesystem::remove_all(m_Registry.Path());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "attempts 1, sound off 1, music off 1, music ready 0");
}

TEST_F(ScreensaverSoundTest, SoundAndMusicOffStartNothing)
{
    m_App.m_Settings.Get("DisableSound") = CSettingsValue(1);
    m_App.m_Settings.Get("DisableMusic") = CSettingsValue(1);
    m_App.InitSounds();
    EXPECT_FALSE(m_App.m_bSoundReady);
    EXPECT_FALSE(m_App.m_bMusicReady);
    // With music off as well, nothing needs the device, unlike the case with only sound off, where
    // music alone starts it.
    EXPECT_EQ(nullptr, g_pDS);
    EXPECT_NE(nullptr, m_App.m_pMusicPlayer) << "the player exists and stays silent";
}

TEST_F(ScreensaverSoundTest, VolumesFollowTheSettingAndTheMonitorPower)
{
    m_App.m_Settings.Get("SoundsVolumePercentage") = CSettingsValue(50);
    m_App.InitSounds();
    ASSERT_TRUE(m_App.m_bSoundReady);
    SoundObject* sound = m_App.LoadSound(WaveFile().c_str(), false, false);
    ASSERT_NE(nullptr, sound->m_pDSBuffer) << "the wave file was read";
    EXPECT_EQ(50u, sound->m_uVolume) << "loaded at the setting, after the silent first play";
    // Pairs of the percentage passed in and the resulting volume, which is scaled by the setting
    // of 50: 33 * 50 / 100 = 16.5 is cut to 16.
    const std::pair<int, unsigned> cases[] = {{100, 50}, {33, 16}, {0, 0}};
    for (const auto& [percent, expected] : cases) {
        m_App.SetSoundsVolume(percent, false);
        EXPECT_EQ(expected, sound->m_uVolume) << percent;
        LONG volume = 0;
        sound->m_pDSBuffer->GetVolume(&volume);
        // DirectSound keeps volumes in hundredths of a decibel, so the percentage is converted
        // before it is compared with the buffer's own value.
        EXPECT_EQ(PercentToVolume(expected), volume) << percent;
    }
    // The volume is still 0 from the last case; had this call applied to the sound, it would now
    // be 50.
    m_App.SetSoundsVolume(100, true);
    EXPECT_EQ(0u, sound->m_uVolume) << "a sound without 3D is skipped for 3D only";

    m_App.OnHotKey('M');
    EXPECT_TRUE(sound->m_bMuted) << "M mutes every sound";
    m_App.OnHotKey('M');
    EXPECT_FALSE(sound->m_bMuted) << "and M again brings them back";

    m_App.OnMonitorPower(nullptr, WM_USER, 1, 0);
    EXPECT_EQ(0u, sound->m_uVolume);
    // A third argument of 0 brings the volume back to the setting, although it stood at 0 before.
    m_App.OnMonitorPower(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(50u, sound->m_uVolume);
}

TEST_F(ScreensaverSoundTest, TheListenerStandsAtTheCameraInDirectSoundAxes)
{
    m_App.InitSounds();
    ASSERT_TRUE(m_App.m_bSoundReady);
    ScenePack::Camera pack;
    D3DXMATRIX projection;
    PackWriter::SetMatrix(pack.mutable_projectionmatrix(),
                          *D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1, 100));
    // Turned so that its up is the scene's z (z up), standing at (1, 2, 3).
    D3DXMATRIX upright;
    // D3DX multiplies row vectors, so y goes to the matrix's second row, (0, cos 90°, sin 90°) =
    // (0, 0, 1). The translation comes second in the product below, which keeps the position at
    // (1, 2, 3) unturned.
    D3DXMatrixRotationX(&upright, D3DX_PI / 2);
    *pack.mutable_object() = MakeProperties("Camera01", {{0, upright * Translation(1, 2, 3)}});
    auto* camera = new Camera(pack);
    camera->UpdateTransform(Identity());
    m_App.m_pMainScene = std::make_unique<Scene>();
    ASSERT_TRUE(m_App.m_pMainScene->AddObject(camera));
    m_App.m_pMainScene->m_pCurrentCamera = camera;
    camera->m_bSwapYZ = false;

    m_App.UpdateSoundListener();
    ExpectVectorNear(camera->m_vUp, D3DXVECTOR3(0, 0, 1));
    const DS3DLISTENER& listener = g_dsListenerParams;
    // The listener gets y and z exchanged, so (1, 2, 3) becomes (1, 3, 2), while the camera's own
    // up vector stays in scene axes.
    EXPECT_FLOAT_EQ(1, listener.vPosition.x);
    EXPECT_FLOAT_EQ(3, listener.vPosition.y) << "scene z is DirectSound's y";
    EXPECT_FLOAT_EQ(2, listener.vPosition.z);
    EXPECT_NEAR(0, listener.vOrientTop.x, 1e-5f);
    EXPECT_NEAR(1, listener.vOrientTop.y, 1e-5f) << "the scene's up is DirectSound's y";
    EXPECT_NEAR(0, listener.vOrientTop.z, 1e-5f);
    // The third column of the view matrix is the viewing direction in scene axes; its z part, _33,
    // becomes the listener's y.
    EXPECT_FLOAT_EQ(camera->m_mView._13, listener.vOrientFront.x);
    EXPECT_FLOAT_EQ(camera->m_mView._33, listener.vOrientFront.y);
    // A factor of 0 switches the Doppler effect off.
    EXPECT_FLOAT_EQ(0, listener.flDopplerFactor);
    EXPECT_FLOAT_EQ(1, g_vListenerPosition.x);
    // Unlike the listener parameters, this global keeps the scene's axes, so the height 3 is in z.
    EXPECT_FLOAT_EQ(3, g_vListenerPosition.z);
}

} // namespace
