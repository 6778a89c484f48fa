#include "AudioDecoder.h"

#include "OutsideFile.h"
#include "PlatformLog.h"

#include <cstring>
#include <unistd.h>

std::unique_ptr<CAudioDecoder> OpenAudioDecoder(const std::string& path)
{
    unsigned char head[4] = {};
    // The decoders open the path again; this first look keeps a FIFO, a device or
    // an oversized file away from them.
    QmOutsideFile::Status status = QmOutsideFile::Status::Refused;
    std::string reason;
    const int fd = QmOutsideFile::Open(path, QmOutsideFile::Kind::Music, &status, &reason);
    if (fd < 0) {
        if (status == QmOutsideFile::Status::Refused)
            QmPlatformLog("Error: %s\n", reason.c_str());
        return nullptr;
    }
    const ssize_t got = pread(fd, head, sizeof(head), 0);
    close(fd);
    if (got < static_cast<ssize_t>(sizeof(head)))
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
