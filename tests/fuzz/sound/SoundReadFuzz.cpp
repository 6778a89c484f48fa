// Feeds arbitrary bytes to the WAVE and Ogg readers as a sound file and reads it all,
// twice, through a reset.
#include "OggSoundRead.h"
#include "WaveSoundRead.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void ReadAll(CSoundRead& reader, const std::string& path)
{
    if (FAILED(reader.Open(0, path.c_str())))
        return;
    std::vector<BYTE> block(65536);
    for (int pass = 0; pass < 2; ++pass) {
        unsigned got = 0;
        // A bounded number of pieces: a hostile header may claim a long stream.
        for (int piece = 0; piece < 64; ++piece)
            if (FAILED(reader.Read(static_cast<unsigned>(block.size()), block.data(), &got)) || got == 0)
                break;
        reader.Reset();
    }
    reader.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per process, removed when the run ends.
    static const struct FuzzFile {
        std::string path = "/tmp/quellmoor-sound-fuzz-" + std::to_string(getpid());
        ~FuzzFile() { std::remove(path.c_str()); }
    } input;
    const std::string& path = input.path;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CWaveSoundRead wave;
    ReadAll(wave, path);
    COggSoundRead ogg;
    ReadAll(ogg, path);
    return 0;
}
