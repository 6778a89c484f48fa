// Writes the sound fuzz target's seeds into a folder: a short mono WAVE and a short
// Ogg Vorbis tone, small enough for the fuzzer's input limit.
#include "OggVorbisEncoder.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    const std::string folder = argv[1];
    std::vector<float> tone(1000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * std::sin(static_cast<float>(i) * 0.2f);

    std::vector<unsigned char> wave = {'R', 'I', 'F', 'F'};
    Put(wave, 36 + 2 * 200, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(wave, 16, 4);
    Put(wave, 1, 2); // PCM
    Put(wave, 1, 2); // mono
    Put(wave, 8000, 4); // samples per second
    Put(wave, 16000, 4); // bytes per second
    Put(wave, 2, 2); // block align
    Put(wave, 16, 2); // bits
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    Put(wave, 2 * 200, 4);
    for (size_t i = 0; i < 200; ++i)
        Put(wave, static_cast<uint16_t>(static_cast<int16_t>(tone[i] * 32767)), 2);
    Write(folder + "/tone.wav", wave);
    Write(folder + "/tone.ogg", EncodeOggVorbis(tone, 1, 8000, 0.1f));
    return 0;
}
