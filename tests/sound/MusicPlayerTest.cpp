#include "SoundFixtures.h"

#include "DirectShowObject.h"
#include "MusicPlayer.h"
#include "OggStream.h"
#include "OggVorbisEncoder.h"
#include "SoundDevice.h"
#include "SoundObject.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace SoundFixtures;

namespace {

int ThreadsOfTheProcess()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// A joined thread still counts for a moment after the join returns: the kernel
// wakes the joiner before it takes the thread out of the process.
bool ThreadsSettleAt(int count)
{
    for (int i = 0; i < 400 && ThreadsOfTheProcess() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ThreadsOfTheProcess() == count;
}

// The fades read this clock; the tests move it by hand.
class FakeClock : public CTimer {
public:
    double GetTime() override { return m_dTime; }
    double m_dTime = 100;
};

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
        m_player = std::make_unique<CMusicPlayer>(::testing::TempDir() + "no-library-here/", &m_clock);
    }
    void TearDown() override
    {
        m_player.reset();
        ReleaseDirectSound();
    }

    // A playlist entry played by a whole-buffer sound: a mono WAVE of the given length.
    CMusicPlayer::TrackDescription WaveTrack(const char* name, float seconds)
    {
        std::string path =
            Write(name, Wave(PcmFormat(1, 22050, 16), std::vector<uint8_t>(size_t(seconds * 22050) * 2)));
        return {path, 0, 0, 0, 100};
    }

    int VolumeOf(int track) { return m_player->GetTracks()[track]->m_iVolume; }

    // Runs frames until the condition holds, a frame every 5 ms.
    bool RunUntil(const std::function<bool()>& done, int frames = 800)
    {
        for (int i = 0; i < frames && !done(); ++i) {
            m_player->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    FakeClock m_clock;
    std::unique_ptr<CMusicPlayer> m_player;
};

TEST_F(MusicPlayerTest, WithoutTheLibraryTheOwnBackEndsPlay)
{
    EXPECT_FALSE(m_player->IsLibraryUsable());
    EXPECT_NE(MainLog.GetText().find("Loading bass library FAILED!\n"), std::string::npos);
    EXPECT_FALSE(m_player->AddTrack({Path("absent.ogg"), 0, 1, 0, 100}));
    EXPECT_TRUE(m_player->GetTracks().empty());
    m_player->Play(false, false);
    EXPECT_EQ(m_player->GetCurrent(), -1) << "nothing to play";
}

TEST_F(MusicPlayerTest, BuiltInTrackLoopsAndThePlayerGoesIdle)
{
    std::string ogg = Path("builtin.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(11025, 2, 22050), 2, 22050, 0.1f));
    ASSERT_TRUE(m_player->AddTrack({ogg, 0, 1, 0, 100}));
    EXPECT_EQ(VolumeOf(0), 0) << "every track starts silent";
    m_player->SetVolume(70);
    EXPECT_EQ(VolumeOf(0), 0) << "no track plays yet: only the music volume changes";
    m_player->Play(true, false);
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::Idle);
    EXPECT_TRUE(m_player->GetQueue().empty());
    EXPECT_EQ(m_player->GetPlaying(), 0);
    EXPECT_EQ(VolumeOf(0), 70);
    // The half-second track loops in its stream and never ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_TRUE(m_player->GetTracks()[0]->IsPlaying());
    // Stop ends the looped track even though no command waits on it.
    m_player->Stop();
    EXPECT_EQ(m_player->GetPlaying(), -1);
    EXPECT_FALSE(m_player->GetTracks()[0]->IsPlaying());
}

TEST_F(MusicPlayerTest, PlaylistPlaysTrackAfterTrackAndStartsOver)
{
    for (const char* name : {"list0.wav", "list1.wav", "list2.wav"})
        ASSERT_TRUE(m_player->AddTrack(WaveTrack(name, 0.05f)));
    m_player->Play(false, false);
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::WaitForEnd);
    EXPECT_EQ(VolumeOf(0), 100);
    std::vector<int> order = {m_player->GetPlaying()};
    ASSERT_TRUE(RunUntil([&] {
        int playing = m_player->GetPlaying();
        if (playing != -1 && playing != order.back())
            order.push_back(playing);
        return order.size() >= 5;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(MusicPlayerTest, StopWhileWaitingStopsTheTrackAtOnce)
{
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("long.wav", 2.0f)));
    m_player->Play(false, false);
    ASSERT_EQ(m_player->GetState(), CMusicPlayer::WaitForEnd);
    ASSERT_TRUE(m_player->GetTracks()[0]->IsPlaying());
    m_player->Stop();
    EXPECT_EQ(m_player->GetPlaying(), -1);
    EXPECT_FALSE(m_player->GetTracks()[0]->IsPlaying());
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::Idle);
}

TEST_F(MusicPlayerTest, FlushCutsOffTheCommandsBeforeIt)
{
    for (int command : {6, 4, 0, 8})
        m_player->PushCommand(command, false);
    m_player->PushCommand(CMusicPlayer::Idle, true);
    ASSERT_EQ(m_player->GetQueue().size(), 1u);
    EXPECT_EQ(m_player->GetQueue()[0], std::make_pair(11, 1));
}

TEST_F(MusicPlayerTest, TrackRangeMapsThePercent)
{
    CMusicPlayer::TrackDescription description = WaveTrack("range.wav", 0.05f);
    description.volumeLow = 20;
    description.volumeHigh = 80;
    ASSERT_TRUE(m_player->AddTrack(description));
    CMusicTrack* track = m_player->GetTracks()[0];
    track->SetVolume(50);
    EXPECT_EQ(track->m_iVolume, 50);
    track->SetVolume(100);
    EXPECT_EQ(track->m_iVolume, 80);
    EXPECT_EQ(track->m_pSound->GetVolume(), 80u);
}

TEST_F(MusicPlayerTest, FadesFollowTheClock)
{
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("fade.wav", 3.0f)));
    m_player->SetVolume(80);
    m_player->Play(true, true);
    ASSERT_EQ(m_player->GetState(), CMusicPlayer::FadeIn);
    m_clock.m_dTime += 0.5;
    m_player->Update();
    EXPECT_EQ(VolumeOf(0), 40);
    m_clock.m_dTime += 0.6;
    m_player->Update();
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::Idle);
    m_player->Update();
    EXPECT_EQ(VolumeOf(0), 80);
    // A whole-buffer track reports no position: its fade point is its end, and a
    // looped one never gets there.
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::WaitForFadePoint);
}

TEST_F(MusicPlayerTest, TrackPlayedOnceFadesOutAndMovesOn)
{
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("out0.wav", 0.3f)));
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("out1.wav", 0.3f)));
    m_player->Play(false, true);
    m_clock.m_dTime += 1.5; // through the fade-in
    m_player->Update();
    m_player->Update(); // music volume, then the fade point, passed at once by so short a track
    m_player->Update(); // the fade-out starts
    ASSERT_EQ(m_player->GetState(), CMusicPlayer::FadeOut);
    m_clock.m_dTime += 1.0;
    m_player->Update();
    EXPECT_EQ(VolumeOf(0), 50);
    m_clock.m_dTime += 1.5;
    m_player->Update();
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::Idle);
    m_player->Update(); // floor volume, stop, next track and its script
    EXPECT_EQ(m_player->GetCurrent(), 1);
    EXPECT_EQ(m_player->GetPlaying(), 1);
    EXPECT_FALSE(m_player->GetTracks()[0]->IsPlaying());
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::FadeIn);
}

TEST_F(MusicPlayerTest, MutingTwiceRestoresEveryBackEnd)
{
    std::string ogg = Path("mute.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(4410, 1, 22050), 1, 22050, 0.1f));
    ASSERT_TRUE(m_player->AddTrack({ogg, 0, 1, 0, 100}));
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("mute.wav", 0.1f)));
    for (CMusicTrack* track : m_player->GetTracks())
        track->SetVolume(60);
    m_player->ToggleMute();
    EXPECT_EQ(m_player->GetTracks()[0]->m_pOggStream->GetStream()->GetVolume(), 0);
    EXPECT_EQ(m_player->GetTracks()[1]->m_pSound->GetVolume(), 0u);
    m_player->ToggleMute();
    EXPECT_EQ(m_player->GetTracks()[0]->m_pOggStream->GetStream()->GetVolume(), 60);
    EXPECT_EQ(m_player->GetTracks()[1]->m_pSound->GetVolume(), 60u);
}

TEST_F(MusicPlayerTest, DirectShowTrackEndsAndTheListMovesOn)
{
    ASSERT_TRUE(m_player->AddTrack({WaveTrack("graph.wav", 0.15f).name, 0, 2, 0, 100}));
    EXPECT_FALSE(m_player->AddTrack({Path("no-such.mp3"), 0, 2, 0, 100}));
    m_player->Play(false, false);
    ASSERT_TRUE(m_player->GetTracks()[0]->IsPlaying());
    EXPECT_TRUE(RunUntil([&] { return !m_player->GetTracks()[0]->IsPlaying(); }));
    // The one track of the list starts again after its end.
    EXPECT_TRUE(RunUntil([&] { return m_player->GetTracks()[0]->IsPlaying(); }));
}

TEST_F(MusicPlayerTest, IdleTracksHoldNoThreads)
{
    const std::string ogg = Path("idle.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(4410, 1, 22050), 1, 22050, 0.1f));
    const int before = ThreadsOfTheProcess();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            m_player->AddTrack({WaveTrack(("idle" + std::to_string(i) + ".wav").c_str(), 0.2f).name, 0, 2, 0, 100}));
    ASSERT_TRUE(m_player->AddTrack({ogg, 0, 1, 0, 100}));
    EXPECT_EQ(ThreadsOfTheProcess(), before);
    EXPECT_FALSE(m_player->GetTracks()[0]->m_pDirectShow->HasGraph());
    // The graph exists while its track plays, and goes when the track is stopped.
    m_player->Play(false, false);
    EXPECT_TRUE(m_player->GetTracks()[0]->m_pDirectShow->HasGraph());
    EXPECT_FALSE(m_player->GetTracks()[1]->m_pDirectShow->HasGraph());
    EXPECT_GT(ThreadsOfTheProcess(), before);
    EXPECT_GT(m_player->GetTracks()[0]->GetDuration(), 0.1);
    m_player->Stop();
    EXPECT_FALSE(m_player->GetTracks()[0]->m_pDirectShow->HasGraph());
    EXPECT_TRUE(ThreadsSettleAt(before)) << ThreadsOfTheProcess() << " threads, " << before << " before";
}

TEST_F(MusicPlayerTest, LongFileNamesReachTheMediaLayerWhole)
{
    // A path of more than 260 characters, as deep music folders have.
    std::string folder = Path("long-names");
    while (folder.size() < 300)
        folder += "/a-folder-with-a-rather-long-name";
    std::filesystem::create_directories(folder);
    const std::string name = "long-names" + folder.substr(folder.find("long-names") + 10) + "/track.wav";
    const std::string path = WaveTrack(name.c_str(), 0.1f).name;
    ASSERT_GT(path.size(), 260u);
    ASSERT_TRUE(m_player->AddTrack({path, 0, 2, 0, 100}));
    m_player->Play(false, false);
    EXPECT_TRUE(m_player->GetTracks()[0]->IsPlaying());
}

TEST_F(MusicPlayerTest, StopEndsATrackThatIsFadingIn)
{
    ASSERT_TRUE(m_player->AddTrack(WaveTrack("fading.wav", 3.0f)));
    m_player->Play(false, true);
    ASSERT_EQ(m_player->GetState(), CMusicPlayer::FadeIn);
    m_player->Stop();
    EXPECT_FALSE(m_player->GetTracks()[0]->IsPlaying());
    EXPECT_EQ(m_player->GetPlaying(), -1);
    EXPECT_EQ(m_player->GetState(), CMusicPlayer::Idle);
}

TEST_F(MusicPlayerTest, DirectShowTrackAbortedByALostOutputPlaysAgain)
{
    ASSERT_TRUE(m_player->AddTrack({WaveTrack("aborted.wav", 0.3f).name, 0, 2, 0, 100}));
    CMusicTrack* track = m_player->GetTracks()[0];
    DirectSoundSetOutputRemoved(g_pDS, TRUE);
    track->Play(false);
    EXPECT_TRUE(RunUntil([&] { return !track->IsPlaying(); }));
    EXPECT_NE(MainLog.GetText().find("DirectShowObject: the stream was aborted (event 3)\n"), std::string::npos);
    DirectSoundSetOutputRemoved(g_pDS, FALSE);
    // Played again, it plays to its end and says so.
    track->Play(false);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_TRUE(RunUntil([&] { return !track->IsPlaying(); }));
    track->Stop();
}

} // namespace
