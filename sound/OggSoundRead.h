// Ogg Vorbis data decoded by vorbisfile to 16-bit signed little-endian PCM.
#pragma once

#include "SoundRead.h"
#include "SoundSource.h"

#include <vorbis/vorbisfile.h>

class COggSoundRead : public CSoundRead {
public:
    ~COggSoundRead() override { Close(); }

    HRESULT Open(unsigned resourceId, const char* name) override;
    HRESULT Reset() override;
    // Delivers fewer bytes than asked only at the end of the stream.
    HRESULT Read(unsigned size, BYTE* destination, unsigned* bytesRead) override;
    HRESULT Close() override;
    unsigned GetSize() override { return m_dwTotalBytes; }
    WAVEFORMATEX GetFormat() override { return m_format; }
    unsigned GetRemaining() override;
    // Seconds decoded so far and in the whole stream; 0 without a stream.
    double GetTime();
    double GetTotalTime();

private:
    OggVorbis_File m_decoder{};
    bool m_bDecoderOpen = false;
    CSoundSource m_source;
    DWORD m_dwTotalBytes = 0;
    WAVEFORMATEX m_format{};
};
