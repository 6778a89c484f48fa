// The playlist's music decoding over arbitrary bytes (MP3 through mpg123, FLAC and
// the rest through libsndfile, Ogg Vorbis): a file is decoded, sought and measured
// or refused, never read out of bounds. The bytes are a file in memory, handed to
// the decoders as the descriptor they read.
#include "AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("music-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    if (std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(fd)) {
        std::vector<int16_t> frames(4096 * 2);
        // A bounded number of reads: a stream may claim to go on for hours.
        for (int pass = 0; pass < 16 && decoder->Read(frames.data(), 4096) > 0; ++pass) { }
        decoder->GetDuration();
        if (decoder->Seek(0.01))
            decoder->Read(frames.data(), 4096);
    }
    return 0;
}
