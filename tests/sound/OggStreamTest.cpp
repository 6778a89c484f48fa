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
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(&ogg[i], "OggS", 4) == 0)
            pages.push_back(i);
    ASSERT_GT(pages.size(), 4u);
    for (size_t i = pages[3] + 40; i < pages[3] + 50; ++i)
        ogg[i] ^= 0x5A;
    std::string path = Write("hole.ogg", std::vector<uint8_t>(ogg.begin(), ogg.end()));
    m_stream = std::make_unique<COggStream>();
    ASSERT_TRUE(m_stream->Init());
    ASSERT_TRUE(m_stream->Open(0, path.c_str()));
    m_stream->Play(true);
    EXPECT_TRUE(WaitUntil(
        [] { return MainLog.GetText().find("m_pOggStream->Read FAILED: 80004005\n") != std::string::npos; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(m_stream->IsPlaying());
    EXPECT_TRUE(m_stream->GetStream()->IsBufferPlaying());
    EXPECT_EQ(MainLog.GetText().find("OggStream::Run NumFails >= 10\n"), std::string::npos);
}

} // namespace
