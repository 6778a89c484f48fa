// One decoded audio file: 16-bit interleaved frames at the file's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CAudioDecoder {
public:
    virtual ~CAudioDecoder() = default;
    int GetChannels() const { return m_channels; }
    long GetRate() const { return m_rate; }
    // Frames delivered; 0 at the end of the stream or on an error.
    virtual size_t Read(int16_t* frames, size_t count) = 0;
    virtual bool Seek(double seconds) = 0;
    virtual double GetDuration() = 0;

protected:
    int m_channels = 0;
    long m_rate = 0;
};

// Picks the decoder by the file's first bytes; null when none can read it (mono and
// stereo only).
std::unique_ptr<CAudioDecoder> OpenAudioDecoder(const std::string& path);
std::unique_ptr<CAudioDecoder> OpenVorbisDecoder(const std::string& path);
std::unique_ptr<CAudioDecoder> OpenMpg123Decoder(const std::string& path);
std::unique_ptr<CAudioDecoder> OpenSndFileDecoder(const std::string& path);
