#include "SoundFixtures.h"

#include "OggStream.h"
#include "OggVorbisEncoder.h"
#include "SoundDevice.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace SoundFixtures;

namespace {

class OggStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kNullOutput);
        ASSERT_EQ(InitDirectSound(nullptr), S_OK);
    }
    void TearDown() override
    {
        m_stream.reset();
        ReleaseDirectSound();
    }

    COggStream* Open(const char* name, size_t frames, int channels, long rate)
    {
        std::string path = Path(name);
        EXPECT_TRUE(WriteOggVorbis(path, Tone(frames, channels, rate), channels, rate, 0.1f));
        m_stream = std::make_unique<COggStream>();
        EXPECT_TRUE(m_stream->Init());
        EXPECT_TRUE(m_stream->Open(0, path.c_str()));
        return m_stream.get();
    }

    static bool WaitUntil(const std::function<bool()>& done, int milliseconds)
    {
        for (int waited = 0; waited < milliseconds && !done(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    std::unique_ptr<COggStream> m_stream;
};

TEST_F(OggStreamTest, RingHoldsThreeSecondsAndTheEndGetsATenthOfSilence)
{
    COggStream* stream = Open("tiny.ogg", 1000, 2, 44100);
    DirectSoundStream* ring = stream->GetStream();
    ASSERT_EQ(ring->GetRingSize(), 529200u);
    EXPECT_EQ(ring->GetAvailableSize(), 529200u);
    ASSERT_TRUE(stream->Fill());
    EXPECT_EQ(ring->GetAvailableSize(), 529200u - 4000);
    ASSERT_TRUE(stream->Fill());
    EXPECT_EQ(ring->GetAvailableSize(), 529200u - 4000 - 17640);
    EXPECT_EQ(stream->GetState(), COggStream::Draining);
}

TEST_F(OggStreamTest, RingTellsFullFromEmpty)
{
    std::recursive_mutex lock;
    DirectSoundStream ring(lock);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_TRUE(ring.Create(format));
    ASSERT_EQ(ring.GetRingSize(), 48000u);
    std::vector<BYTE> block(12000, 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ring.AddSoundData(block.data(), 12000));
    EXPECT_EQ(ring.GetAvailableSize(), 0u) << "a full ring is not an empty one";
    EXPECT_FALSE(ring.AddSoundData(block.data(), 2));
    EXPECT_NE(MainLog.GetText().find("DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n"),
              std::string::npos);
    EXPECT_FALSE(ring.AddSoundData(block.data(), 0));
}

TEST_F(OggStreamTest, FillWithoutRoomLeavesTheReaderAlone)
{
    COggStream* stream = Open("long.ogg", 4 * 44100, 2, 44100);
    int pieces = 0;
    while (stream->Fill())
        ++pieces;
    EXPECT_EQ(pieces, 12);
    EXPECT_LT(stream->GetStream()->GetAvailableSize(), COggStream::kPieceBytes);
    double position = stream->GetPosition();
    EXPECT_FALSE(stream->Fill());
    EXPECT_DOUBLE_EQ(stream->GetPosition(), position);
}

TEST_F(OggStreamTest, LoopedTrackStartsOverWithoutEnding)
{
    COggStream* stream = Open("loop.ogg", 2205, 1, 22050);
    stream->Play(true);
    ASSERT_EQ(stream->GetState(), COggStream::PlayingLooped);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(stream->GetState(), COggStream::PlayingLooped);
    EXPECT_TRUE(stream->GetStream()->IsBufferPlaying());
    stream->Stop();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_DOUBLE_EQ(stream->GetPosition(), 0.0) << "stopping rewinds the reader";
}

TEST_F(OggStreamTest, TrackPlayedOnceEndsAfterItsClosingSilence)
{
    COggStream* stream = Open("once.ogg", 2205, 1, 22050);
    stream->Play(false);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(WaitUntil([&] { return !stream->IsPlaying(); }, 8000));
    EXPECT_EQ(stream->GetState(), COggStream::Stopped);
    EXPECT_TRUE(stream->GetStream()->HasEnded());
    // It plays again from the start.
    stream->Play(false);
    EXPECT_TRUE(stream->IsPlaying());
}

TEST_F(OggStreamTest, DamagedStretchDoesNotEndAStream)
{
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(10 * 22050, 1, 22050), 1, 22050, 0.1f);
    // One page, a second or two into the track, fails its checksum and is lost.
    ASSERT_GT(OggPages(ogg).size(), 4u);
    DamagePage(ogg, 3);
    std::string path = WriteOgg("hole.ogg", ogg);
    m_stream = std::make_unique<COggStream>();
    ASSERT_TRUE(m_stream->Init());
    ASSERT_TRUE(m_stream->Open(0, path.c_str()));
    m_stream->Play(true);
    // The lost page is a gap the decoder reads past, not a failed piece.
    EXPECT_TRUE(WaitUntil(
        [] {
            return MainLog.GetText().find("  COggSoundRead::Read warning: a piece of the stream is missing\n") !=
                   std::string::npos;
        },
        5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(m_stream->IsPlaying());
    EXPECT_TRUE(m_stream->GetStream()->IsBufferPlaying());
    EXPECT_EQ(MainLog.GetText().find("m_pOggStream->Read FAILED"), std::string::npos);
    EXPECT_EQ(MainLog.GetText().find("OggStream::Run NumFails >= 10\n"), std::string::npos);
}

TEST_F(OggStreamTest, TrackStoppedByFailuresPlaysAgain)
{
    // Long enough that ten failed pieces in a row come before the end of the data.
    COggStream* stream = Open("failing.ogg", 30 * 22050, 1, 22050);
    // With the output away every piece fails, and the track gives up.
    DirectSoundSetOutputRemoved(g_pDS, TRUE);
    stream->Play(false);
    EXPECT_TRUE(WaitUntil([&] { return !stream->IsPlaying(); }, 5000));
    EXPECT_NE(MainLog.GetText().find("OggStream::Run NumFails >= 10\n"), std::string::npos);
    DirectSoundSetOutputRemoved(g_pDS, FALSE);
    // Played again, its thread decodes ahead beyond the two pieces Play itself adds.
    stream->Play(false);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(WaitUntil([&] { return stream->GetPosition() > 2.5; }, 5000));
    EXPECT_TRUE(stream->IsPlaying());
    stream->Stop();
}

} // namespace
