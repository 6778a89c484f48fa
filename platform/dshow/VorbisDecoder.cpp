#include "AudioDecoder.h"

#include <vorbis/vorbisfile.h>

namespace {

class CVorbisDecoder final : public CAudioDecoder {
public:
    bool Open(const std::string& path)
    {
        if (ov_fopen(path.c_str(), &m_file) < 0)
            return false;
        m_bOpen = true;
        vorbis_info* info = ov_info(&m_file, -1);
        if (!info)
            return false;
        m_channels = info->channels;
        m_rate = info->rate;
        return true;
    }
    ~CVorbisDecoder() override
    {
        if (m_bOpen)
            ov_clear(&m_file);
    }
    size_t Read(int16_t* frames, size_t count) override
    {
        char* out = reinterpret_cast<char*>(frames);
        size_t wanted = count * m_channels * 2, got = 0;
        while (got < wanted) {
            int section = 0;
            long n = ov_read(&m_file, out + got, static_cast<int>(wanted - got), 0, 2, 1, &section);
            if (n == OV_HOLE)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        return got / (m_channels * 2);
    }
    bool Seek(double seconds) override { return ov_time_seek(&m_file, seconds) == 0; }
    double GetDuration() override { return ov_time_total(&m_file, -1); }

private:
    OggVorbis_File m_file{};
    bool m_bOpen = false;
};

} // namespace

std::unique_ptr<CAudioDecoder> OpenVorbisDecoder(const std::string& path)
{
    auto decoder = std::make_unique<CVorbisDecoder>();
    if (!decoder->Open(path))
        return nullptr;
    return decoder;
}
