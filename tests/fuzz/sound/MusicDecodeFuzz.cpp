// The playlist's music decoding over arbitrary bytes (MP3 through mpg123, FLAC and
// the rest through libsndfile, Ogg Vorbis): a file is decoded, sought and measured
// or refused, never read out of bounds.
#include "AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/quellmoor-music-fuzz-" + std::to_string(getpid());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(path)) {
        std::vector<int16_t> frames(4096 * 2);
        // A bounded number of reads: a stream may claim to go on for hours.
        for (int pass = 0; pass < 16 && decoder->Read(frames.data(), 4096) > 0; ++pass) { }
        decoder->GetDuration();
        if (decoder->Seek(0.01))
            decoder->Read(frames.data(), 4096);
    }
    std::remove(path.c_str());
    return 0;
}
