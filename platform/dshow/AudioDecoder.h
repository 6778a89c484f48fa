// One decoded audio file: 16-bit interleaved frames at the file's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CAudioDecoder {
public:
    virtual ~CAudioDecoder();
    int GetChannels() const { return m_channels; }
    long GetRate() const { return m_rate; }
    // Frames delivered; 0 at the end of the stream or on an error.
    virtual size_t Read(int16_t* frames, size_t count) = 0;
    virtual bool Seek(double seconds) = 0;
    virtual double GetDuration() = 0;

protected:
    // The decoder reads this descriptor and closes it when it goes.
    explicit CAudioDecoder(int fd)
        : m_fd(fd)
    {
    }

    const int m_fd;
    int m_channels = 0;
    long m_rate = 0;
};

// Picks the decoder by the file's first bytes; null when none can read it (mono and
// stereo only). The path is opened once, through the checks for files from outside
// (a FIFO, a device or an oversized file is refused and logged); the decoders read
// that descriptor and never open the path again.
std::unique_ptr<CAudioDecoder> OpenAudioDecoder(const std::string& path);
// The same for a file already open on fd, read from its start; the caller keeps fd
// (its file offset moves).
std::unique_ptr<CAudioDecoder> OpenAudioDecoder(int fd);
// Each reads the file on fd from where it stands and takes the descriptor, also when
// it fails.
std::unique_ptr<CAudioDecoder> OpenVorbisDecoder(int fd);
std::unique_ptr<CAudioDecoder> OpenMpg123Decoder(int fd);
std::unique_ptr<CAudioDecoder> OpenSndFileDecoder(int fd);
