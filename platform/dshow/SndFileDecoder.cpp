#include "AudioDecoder.h"

#include <sndfile.h>

namespace {

class CSndFileDecoder final : public CAudioDecoder {
public:
    explicit CSndFileDecoder(int fd)
        : CAudioDecoder(fd)
    {
    }
    bool Open()
    {
        SF_INFO info{};
        m_file = sf_open_fd(m_fd, SFM_READ, &info, SF_FALSE);
        if (!m_file)
            return false;
        m_channels = info.channels;
        m_rate = info.samplerate;
        m_frames = info.frames;
        return true;
    }
    ~CSndFileDecoder() override
    {
        if (m_file)
            sf_close(m_file);
    }
    size_t Read(int16_t* frames, size_t count) override
    {
        sf_count_t got = sf_readf_short(m_file, frames, static_cast<sf_count_t>(count));
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    bool Seek(double seconds) override
    {
        return sf_seek(m_file, static_cast<sf_count_t>(seconds * m_rate), SEEK_SET) >= 0;
    }
    double GetDuration() override { return m_rate ? static_cast<double>(m_frames) / m_rate : 0; }

private:
    SNDFILE* m_file = nullptr;
    sf_count_t m_frames = 0;
};

} // namespace

std::unique_ptr<CAudioDecoder> OpenSndFileDecoder(int fd)
{
    auto decoder = std::make_unique<CSndFileDecoder>(fd);
    if (!decoder->Open())
        return nullptr;
    return decoder;
}
