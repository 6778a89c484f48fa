// Music decoding reads the one file that was checked: a FIFO, a folder or an
// oversized file is refused at once and logged by name, and a name made to point
// elsewhere after the check does not change what plays.
#include "AudioDecoder.h"

#include "AudioFixtures.h"
#include "OutsideFile.h"
#include "PlatformLog.h"
#include "RefusedFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_log;

std::vector<int16_t> Decode(CAudioDecoder& decoder)
{
    std::vector<int16_t> frames(44100 * decoder.GetChannels());
    frames.resize(decoder.Read(frames.data(), 44100) * decoder.GetChannels());
    return frames;
}

// What libsndfile itself reads from the file, to compare with.
std::vector<int16_t> DecodeDirectly(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    std::vector<int16_t> frames(static_cast<size_t>(info.frames * info.channels));
    frames.resize(static_cast<size_t>(sf_readf_short(file, frames.data(), info.frames) * info.channels));
    sf_close(file);
    return frames;
}

TEST(AudioDecoderTest, OnlyARegularFileOfATracksSizeIsDecodedAndEveryRefusalIsLogged)
{
    TempFolder folder("audio-decoder");
    const std::string path = folder / "track.flac";
    QmSetPlatformLogHook([](const char* message) { g_log += message; });
    ForEachRefusedFile(path, QmOutsideFile::Kind::Music, [&](const std::string& reason) {
        g_log.clear();
        EXPECT_EQ(OpenAudioDecoder(path), nullptr);
        EXPECT_NE(g_log.find("Error: the music track \"" + path + "\" " + reason), std::string::npos) << g_log;
    });
    QmSetPlatformLogHook(nullptr);

    // A regular file decodes as libsndfile reads it from its name.
    g_log.clear();
    WriteTone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(path);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(decoder->GetChannels(), 2);
    EXPECT_EQ(decoder->GetRate(), 22050);
    EXPECT_EQ(Decode(*decoder), DecodeDirectly(path));
}

TEST(AudioDecoderTest, EachDecoderReadsTheFileThatWasCheckedWhateverTheNameNowNames)
{
    TempFolder folder("audio-decoder-swap");
    const struct {
        const char* extension;
        int format;
    } kinds[] = {{"ogg", 0},
                 {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                 {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        const std::string checked = WriteTone(folder / (std::string("checked.") + kind.extension), kind.format);
        const std::string other =
            WriteTone(folder / (std::string("other.") + kind.extension), kind.format, 0.8f, 1, 44100);
        QmOutsideFile::Status status = QmOutsideFile::Status::Refused;
        std::string reason;
        const int fd = QmOutsideFile::Open(checked, QmOutsideFile::Kind::Music, &status, &reason);
        ASSERT_GE(fd, 0) << reason;
        // Between the check and the decoding, the name comes to stand for another file.
        fs::rename(other, checked);
        const std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(fd);
        close(fd);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->GetChannels(), 2);
        EXPECT_EQ(decoder->GetRate(), 22050);
        EXPECT_NEAR(decoder->GetDuration(), 0.3, 0.06);
        // The decoder holds a descriptor of its own: it plays on after the caller's is closed.
        EXPECT_GT(Decode(*decoder).size(), 2u * 22050 / 4);
    }
}

} // namespace
