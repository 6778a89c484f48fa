#include "AudioDecoder.h"

#include "OutsideFile.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor of its own for one decoder's attempt, at the file's start: a decoder
// that fails closes it, and the next one starts afresh.
int FromStart(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && lseek(copy, 0, SEEK_SET) != 0) {
        close(copy);
        return -1;
    }
    return copy;
}

} // namespace

CAudioDecoder::~CAudioDecoder()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<CAudioDecoder> OpenAudioDecoder(const std::string& path)
{
    const int fd = QmOutsideFile::Open(path, QmOutsideFile::Kind::Music);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(fd);
    close(fd);
    return decoder;
}

std::unique_ptr<CAudioDecoder> OpenAudioDecoder(int fd)
{
    unsigned char head[4] = {};
    if (pread(fd, head, sizeof(head), 0) < static_cast<ssize_t>(sizeof(head)))
        return nullptr;
    const auto attempt = [fd](std::unique_ptr<CAudioDecoder> (*open)(int)) {
        const int copy = FromStart(fd);
        return copy >= 0 ? open(copy) : nullptr;
    };
    std::unique_ptr<CAudioDecoder> decoder;
    if (std::memcmp(head, "OggS", 4) == 0)
        decoder = attempt(OpenVorbisDecoder);
    if (!decoder && (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)))
        decoder = attempt(OpenMpg123Decoder);
    if (!decoder)
        decoder = attempt(OpenSndFileDecoder);
    if (decoder && (decoder->GetChannels() < 1 || decoder->GetChannels() > 2 || decoder->GetRate() < 100 ||
                    decoder->GetRate() > 200000))
        decoder.reset();
    return decoder;
}
