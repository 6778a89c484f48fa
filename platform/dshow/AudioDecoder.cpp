#include "AudioDecoder.h"

#include <cstdio>
#include <cstring>

std::unique_ptr<CAudioDecoder> OpenAudioDecoder(const std::string& path)
{
    unsigned char head[4] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    if (got < sizeof(head))
        return nullptr;
    std::unique_ptr<CAudioDecoder> decoder;
    if (std::memcmp(head, "OggS", 4) == 0)
        decoder = OpenVorbisDecoder(path);
    if (!decoder && (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)))
        decoder = OpenMpg123Decoder(path);
    if (!decoder)
        decoder = OpenSndFileDecoder(path);
    if (decoder && (decoder->GetChannels() < 1 || decoder->GetChannels() > 2 || decoder->GetRate() < 100 ||
                    decoder->GetRate() > 200000))
        decoder.reset();
    return decoder;
}
