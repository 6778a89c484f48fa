#include "AudioDecoder.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <unistd.h>

namespace {

class CVorbisDecoder final : public CAudioDecoder {
public:
    explicit CVorbisDecoder(int fd)
        : CAudioDecoder(fd)
    {
    }
    bool Open()
    {
        // No close: the descriptor belongs to the base, which closes it.
        const ov_callbacks callbacks{ReadBytes, SeekTo, nullptr, Tell};
        if (ov_open_callbacks(this, &m_file, nullptr, 0, callbacks) < 0)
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
    static int DescriptorOf(void* source) { return static_cast<CVorbisDecoder*>(source)->m_fd; }
    static size_t ReadBytes(void* data, size_t size, size_t count, void* source)
    {
        ssize_t got = 0;
        do
            got = read(DescriptorOf(source), data, size * count);
        while (got < 0 && errno == EINTR);
        // vorbisfile asks for single bytes, so nothing is lost to the division.
        return got > 0 && size > 0 ? static_cast<size_t>(got) / size : 0;
    }
    static int SeekTo(void* source, ogg_int64_t offset, int whence)
    {
        return lseek(DescriptorOf(source), static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
    }
    static long Tell(void* source) { return static_cast<long>(lseek(DescriptorOf(source), 0, SEEK_CUR)); }

    OggVorbis_File m_file{};
    bool m_bOpen = false;
};

} // namespace

std::unique_ptr<CAudioDecoder> OpenVorbisDecoder(int fd)
{
    auto decoder = std::make_unique<CVorbisDecoder>(fd);
    if (!decoder->Open())
        return nullptr;
    return decoder;
}
