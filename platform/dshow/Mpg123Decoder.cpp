#include "AudioDecoder.h"

#include <mpg123.h>

namespace {

class CMpg123Decoder final : public CAudioDecoder {
public:
    explicit CMpg123Decoder(int fd)
        : CAudioDecoder(fd)
    {
    }
    bool Open()
    {
        m_handle = mpg123_new(nullptr, nullptr);
        if (!m_handle)
            return false;
        // 16-bit output at the stream's own rate, and exact lengths for seeking.
        mpg123_param(m_handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        if (mpg123_open_fd(m_handle, m_fd) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            return false;
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, MPG123_ENC_SIGNED_16);
        mpg123_scan(m_handle);
        m_channels = channels;
        m_rate = rate;
        return true;
    }
    ~CMpg123Decoder() override
    {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }
    size_t Read(int16_t* frames, size_t count) override
    {
        unsigned char* out = reinterpret_cast<unsigned char*>(frames);
        size_t wanted = count * m_channels * 2, got = 0;
        while (got < wanted) {
            size_t done = 0;
            int result = mpg123_read(m_handle, out + got, wanted - got, &done);
            got += done;
            if (result == MPG123_NEW_FORMAT)
                continue;
            if (result != MPG123_OK || done == 0)
                break;
        }
        return got / (m_channels * 2);
    }
    bool Seek(double seconds) override
    {
        return mpg123_seek(m_handle, static_cast<off_t>(seconds * m_rate), SEEK_SET) >= 0;
    }
    double GetDuration() override
    {
        off_t frames = mpg123_length(m_handle);
        return frames > 0 && m_rate ? static_cast<double>(frames) / m_rate : 0;
    }

private:
    mpg123_handle* m_handle = nullptr;
};

} // namespace

std::unique_ptr<CAudioDecoder> OpenMpg123Decoder(int fd)
{
    auto decoder = std::make_unique<CMpg123Decoder>(fd);
    if (!decoder->Open())
        return nullptr;
    return decoder;
}
