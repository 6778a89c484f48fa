#include "SoundFixtures.h"

#include "OggSoundRead.h"
#include "OggVorbisEncoder.h"
#include "WaveSoundRead.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace SoundFixtures;

namespace {

bool LogHas(const std::string& text) { return MainLog.GetText().find(text) != std::string::npos; }

TEST(OggSoundRead, FormatAndSizeComeFromTheStream)
{
    const size_t frames = 44100;
    std::string path = Path("stereo.ogg");
    ASSERT_TRUE(WriteOggVorbis(path, Tone(frames, 2, 44100), 2, 44100, 0.1f));
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    WAVEFORMATEX format = reader.GetFormat();
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(reader.GetSize(), 4 * frames);
    EXPECT_EQ(reader.GetRemaining(), frames);
}

TEST(OggSoundRead, ShortReadOnlyAtTheEndThenNothing)
{
    std::string path = Path("mono.ogg");
    ASSERT_TRUE(WriteOggVorbis(path, Tone(40000, 1, 22050), 1, 22050, 0.1f));
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    const unsigned size = reader.GetSize();
    ASSERT_EQ(size, 80000u);
    std::vector<BYTE> data(100000);
    unsigned got = 0;
    ASSERT_EQ(reader.Read(size - 30000, data.data(), &got), S_OK);
    EXPECT_EQ(got, size - 30000);
    ASSERT_EQ(reader.Read(100000, data.data(), &got), S_OK);
    EXPECT_EQ(got, 30000u);
    ASSERT_EQ(reader.Read(100000, data.data(), &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    // Reset goes back to the first sample.
    ASSERT_EQ(reader.Reset(), S_OK);
    EXPECT_EQ(reader.GetRemaining(), 40000u);
    ASSERT_EQ(reader.Read(100000, data.data(), &got), S_OK);
    EXPECT_EQ(got, size);
}

TEST(OggSoundRead, RefusesMissingAndBrokenSources)
{
    std::vector<uint8_t> garbage = Pattern(5000);
    std::memcpy(garbage.data(), "OggS", 4);
    const std::string broken = Write("garbage.ogg", garbage);
    COggSoundRead reader;
    EXPECT_EQ(reader.Open(0, ""), E_FAIL);
    EXPECT_TRUE(LogHas("  CCOggSoundRead::Open error: fopen call failed\n"));
    EXPECT_EQ(reader.Open(0, Path("nothing-here.ogg").c_str()), E_FAIL);
    EXPECT_EQ(reader.Open(0, broken.c_str()), E_FAIL);
    EXPECT_TRUE(LogHas("  CCOggSoundRead::Open error: ov_open_callbacks returned -"));
    EXPECT_EQ(reader.GetSize(), 0u);
    unsigned got = 1;
    BYTE byte;
    EXPECT_EQ(reader.Read(1, &byte, &got), E_FAIL);
    EXPECT_EQ(got, 0u);
}

TEST(OggSoundRead, CloseTwiceReleasesOnce)
{
    std::string path = Path("close.ogg");
    ASSERT_TRUE(WriteOggVorbis(path, Tone(2000, 1, 22050), 1, 22050, 0.1f));
    auto reader = std::make_unique<COggSoundRead>();
    ASSERT_EQ(reader->Open(0, path.c_str()), S_OK);
    EXPECT_EQ(reader->Close(), S_OK);
    EXPECT_EQ(reader->Close(), S_OK);
    EXPECT_EQ(reader->GetRemaining(), 0u);
    reader.reset(); // the destructor closes nothing a second time
}

TEST(OggSoundRead, LostPageLeavesAGapAndReadingGoesOn)
{
    // Twenty seconds make about ten pages; one in the middle is lost.
    const size_t frames = 20 * 22050;
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(frames, 1, 22050), 1, 22050, 0.1f);
    DamagePage(ogg, 5);
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, WriteOgg("lost-page.ogg", ogg).c_str()), S_OK);
    std::vector<BYTE> data(2 * frames);
    unsigned got = 0;
    ASSERT_EQ(reader.Read(static_cast<unsigned>(data.size()), data.data(), &got), S_OK);
    EXPECT_GT(got, data.size() / 2) << "the sound behind the gap is read";
    EXPECT_LT(got, data.size());
    EXPECT_TRUE(LogHas("  COggSoundRead::Read warning: a piece of the stream is missing\n"));
}

TEST(OggSoundRead, StreamLongerThanABufferOpens)
{
    // Two and a half hours of mono, 400 MB of samples: more than one buffer may hold.
    std::vector<unsigned char> ogg = EncodeOggVorbis(Tone(5 * 22050, 1, 22050), 1, 22050, 0.1f);
    ClaimFrames(ogg, 200000000);
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, WriteOgg("long-stream.ogg", ogg).c_str()), S_OK);
    EXPECT_EQ(reader.GetRemaining(), 200000000u);
    EXPECT_EQ(reader.GetSize(), 400000000u);
}

TEST(WaveSoundRead, ReadsTheDataChunkAndResets)
{
    const std::vector<uint8_t> data = Pattern(1000);
    std::string path = Write("pattern.wav", Wave(PcmFormat(2, 8000, 16), data));
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    WAVEFORMATEX format = reader.GetFormat();
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 32000u);
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_EQ(reader.GetSize(), 1000u);
    std::vector<BYTE> out(4000, 0xEE);
    unsigned got = 0;
    ASSERT_EQ(reader.Read(600, out.data(), &got), S_OK);
    EXPECT_EQ(got, 600u);
    ASSERT_EQ(reader.Read(4000, out.data() + 600, &got), S_OK);
    EXPECT_EQ(got, 400u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 1000), data);
    EXPECT_EQ(out[1000], 0xEE) << "nothing past the data";
    EXPECT_EQ(reader.GetSize(), 0u);
    ASSERT_EQ(reader.Read(10, out.data(), &got), S_OK);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(reader.Reset(), S_OK);
    EXPECT_EQ(reader.GetSize(), 1000u);
}

TEST(WaveSoundRead, KeepsTheExtraBytesOfOtherFormats)
{
    std::vector<uint8_t> fmt = PcmFormat(1, 8000, 4);
    fmt[0] = 0x11; // an ADPCM tag
    Put16(fmt, 2);
    fmt.push_back(0xAB);
    fmt.push_back(0xCD);
    std::string path = Write("adpcm.wav", Wave(fmt, Pattern(64)));
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    EXPECT_EQ(reader.GetFormat().wFormatTag, 0x11);
    EXPECT_EQ(reader.GetFormat().cbSize, 2);
    const std::vector<BYTE>& bytes = reader.GetFormatBytes();
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes[18], 0xAB);
    EXPECT_EQ(bytes[19], 0xCD);
}

struct BadWave {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
};

TEST(WaveSoundRead, RefusesBrokenFilesWithTheirMessage)
{
    std::vector<uint8_t> shortFmt = PcmFormat(1, 8000, 8);
    shortFmt.resize(14);
    std::vector<uint8_t> bigExtra = PcmFormat(1, 8000, 4);
    bigExtra[0] = 0x11;
    Put16(bigExtra, 5000); // more extra bytes than the chunk holds
    std::vector<uint8_t> noData = {'W', 'A', 'V', 'E'};
    PutChunk(noData, "fmt ", PcmFormat(1, 8000, 8));
    std::vector<uint8_t> noDataFile;
    PutChunk(noDataFile, "RIFF", noData);
    std::vector<uint8_t> hugeChunk = {'W', 'A', 'V', 'E'};
    PutChunk(hugeChunk, "junk", {1, 2, 3, 4}, 0xFFFFFFF0u);
    std::vector<uint8_t> hugeFile;
    PutChunk(hugeFile, "RIFF", hugeChunk);

    const BadWave cases[] = {
        {"empty.wav", {}, "  ReadMMIO error: mmioDescend returned 109\n"},
        {"text.wav", Pattern(64), "  ReadMMIO error: not RIFF/WAVE format\n"},
        {"short-fmt.wav", Wave(shortFmt, Pattern(8)), "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n"},
        {"big-extra.wav", Wave(bigExtra, Pattern(8)), "  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n"},
        {"no-data.wav", noDataFile, "  WaveStartDataRead error: mmioDescend returned 109\n"},
        {"huge-chunk.wav", hugeFile, "  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned 109\n"},
    };
    for (const BadWave& bad : cases) {
        std::string path = Write(bad.name, bad.bytes);
        CWaveSoundRead reader;
        EXPECT_EQ(reader.Open(0, path.c_str()), E_FAIL) << bad.name;
        EXPECT_TRUE(LogHas(bad.message)) << bad.name;
    }
    CWaveSoundRead reader;
    EXPECT_EQ(reader.Open(0, ""), E_FAIL);
    EXPECT_TRUE(LogHas("  WaveOpenFile error: mmioOpen returned NULL\n"));
}

TEST(SoundRead, FindsEmbeddedResourcesByNameAndById)
{
    COggSoundRead byName;
    ASSERT_EQ(byName.Open(0, "owl_1.ogg"), S_OK) << "names are matched without regard to case";
    EXPECT_EQ(byName.GetFormat().nChannels, 1);
    EXPECT_GT(byName.GetSize(), 0u);
    COggSoundRead byId;
    ASSERT_EQ(byId.Open(7, ""), S_OK);
    EXPECT_GT(byId.GetRemaining(), 0u);
    COggSoundRead missing;
    EXPECT_EQ(missing.Open(9999, ""), E_FAIL);
}

} // namespace
