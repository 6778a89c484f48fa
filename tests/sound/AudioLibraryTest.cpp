#include "SoundFixtures.h"

#include "MusicPlayer.h"
#include "SoundDevice.h"

#include "Utils/Log.h"

#include "RefusedFiles.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace SoundFixtures;

namespace {

class AudioLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
        m_player = std::make_unique<CMusicPlayer>(FAKE_AUDIO_LIBRARY_DIR);
        m_module = dlopen(FAKE_AUDIO_LIBRARY_DIR "libbass.so", RTLD_NOW | RTLD_NOLOAD);
    }
    void TearDown() override
    {
        m_player.reset();
        if (m_module)
            dlclose(m_module);
        ReleaseDirectSound();
    }

    template <class F>
    F Inside(const char* name)
    {
        return reinterpret_cast<F>(dlsym(m_module, name));
    }

    std::unique_ptr<CMusicPlayer> m_player;
    void* m_module = nullptr;
};

TEST_F(AudioLibraryTest, PresentLibraryPlaysEvenTheBuiltInTrack)
{
    ASSERT_TRUE(m_player->IsLibraryUsable());
    ASSERT_NE(m_module, nullptr);
    EXPECT_NE(MainLog.GetText().find("Using bass library 2041000\n"), std::string::npos);
    EXPECT_NE(MainLog.GetText().find("Bass: FAILED to load libbasswma.so with error: 2!\n"), std::string::npos);
    ASSERT_TRUE(m_player->AddTrack({"music_in_resources.ogg", 0, 1, 0, 100}));
    CMusicTrack* track = m_player->GetTracks()[0];
    EXPECT_NE(track->m_hLibraryStream, 0u);
    EXPECT_EQ(track->m_pOggStream, nullptr);
    EXPECT_EQ(Inside<int (*)()>("FakeBass_MemoryStreams")(), 1) << "opened from the resource in memory";
    m_player->Play(true, false);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_EQ(Inside<uint32_t (*)(uint32_t)>("FakeBass_Flags")(track->m_hLibraryStream), 4u);
    EXPECT_DOUBLE_EQ(track->GetPosition(), 0.5);
    EXPECT_DOUBLE_EQ(track->GetDuration(), 2.0);
}

TEST_F(AudioLibraryTest, MuteTogglesTheOneGlobalStreamVolume)
{
    ASSERT_TRUE(m_player->AddTrack({"music_in_resources.ogg", 0, 1, 0, 100}));
    ASSERT_TRUE(m_player->AddTrack({"owl_1.ogg", 0, 1, 0, 100}));
    EXPECT_FALSE(m_player->AddTrack({"", 4242, 1, 0, 100})) << "no stream, and no resource for the stream back-end";
    m_player->GetTracks()[0]->SetVolume(60);
    EXPECT_EQ(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 6000u);
    m_player->ToggleMute();
    EXPECT_EQ(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 0u);
    m_player->ToggleMute();
    EXPECT_EQ(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 6000u) << "the volume before the mute comes back";
    // A volume asked for while muted is the one the unmute restores, whichever track asked.
    m_player->ToggleMute();
    m_player->GetTracks()[1]->SetVolume(30);
    EXPECT_EQ(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 0u);
    m_player->ToggleMute();
    EXPECT_EQ(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 3000u);
}

TEST_F(AudioLibraryTest, ATrackFileIsCheckedAndTheFileCheckedIsTheOneOpened)
{
    const std::string checked = Path("checked.ogg"), other = Path("other.ogg");
    std::ofstream(checked, std::ios::binary) << "OggS one";
    std::ofstream(other, std::ios::binary) << "OggS two";
    // The name is made to point at another file between the check and the library's open.
    Inside<void (*)(const char*, const char*)>("FakeBass_SwapBeforeOpen")(checked.c_str(), other.c_str());
    ASSERT_TRUE(m_player->AddTrack({checked, 0, 1, 0, 100}));
    const HSTREAM stream = m_player->GetTracks()[0]->m_hLibraryStream;
    ASSERT_NE(stream, 0u);
    EXPECT_STREQ(Inside<const char* (*)(uint32_t)>("FakeBass_Head")(stream), "OggS one");
}

TEST_F(AudioLibraryTest, ATrackThatIsNoRegularFileOfATracksSizeIsNeverHandedOver)
{
    const std::string path = Path("refused.ogg");
    ForEachRefusedFile(path, QmOutsideFile::Kind::Music, [&](const std::string& reason) {
        const size_t logged = MainLog.GetText().size();
        const int streams = Inside<int (*)()>("FakeBass_Streams")();
        // The stream back-end, tried next, refuses it too.
        EXPECT_FALSE(m_player->AddTrack({path, 0, 1, 0, 100}));
        EXPECT_EQ(Inside<int (*)()>("FakeBass_Streams")(), streams);
        const std::string log = MainLog.GetText().substr(logged);
        EXPECT_NE(log.find("Error: the music track \"" + path + "\" " + reason), std::string::npos) << log;
    });
}

} // namespace
