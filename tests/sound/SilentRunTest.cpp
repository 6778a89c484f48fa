// Without any audio output the renderer logs it and runs silent: this process offers
// OpenAL Soft no output at all.
#include "MusicPlayer.h"
#include "SoundDevice.h"
#include "SoundObject.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const bool kNoOutput = (setenv("ALSOFT_DRIVERS", "no-such-output", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);

TEST(SilentRun, NoOutputIsLoggedAndEverythingStaysQuiet)
{
    ASSERT_TRUE(kNoOutput);
    EXPECT_TRUE(FAILED(InitDirectSound(nullptr)));
    EXPECT_NE(MainLog.GetText().find("  InitDirectSound error: DirectSoundCreate8 returned DSERR_NODRIVER\n"),
              std::string::npos);
    EXPECT_EQ(g_pDS, nullptr);

    SoundObject sound;
    EXPECT_EQ(sound.Create(0, "Owl_1.ogg", 1, true, false), E_FAIL);
    EXPECT_EQ(sound.PlayBuffer(true), E_FAIL);
    SoundObject::UpdateAll();
    SoundObject::ToggleMuteAll();

    CMusicPlayer player(::testing::TempDir());
    EXPECT_FALSE(player.AddTrack({"music01.ogg", 0, 1, 0, 100}));
    player.Play(true, false);
    player.Update();
    player.SetVolume(50);
    player.ToggleMute();
    ReleaseDirectSound();
}

} // namespace
