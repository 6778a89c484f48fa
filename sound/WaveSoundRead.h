// RIFF WAVE data: the 'fmt ' chunk (with any extra bytes of a non-PCM format) and
// the 'data' chunk, read in place from the source.
#pragma once

#include "SoundRead.h"
#include "SoundSource.h"

#include <vector>

class CWaveSoundRead : public CSoundRead {
public:
    HRESULT Open(unsigned resourceId, const char* name) override;
    HRESULT Reset() override;
    HRESULT Read(unsigned size, BYTE* destination, unsigned* bytesRead) override;
    HRESULT Close() override;
    // Bytes of sample data not yet read since the last reset.
    unsigned GetSize() override { return m_dwDataLeft; }
    WAVEFORMATEX GetFormat() override;
    unsigned GetRemaining() override { return 0; }
    // The whole format with its extra bytes; empty before Open.
    const std::vector<BYTE>& GetFormatBytes() const { return m_format; }

private:
    HRESULT ReadHeader();
    // Looks for a chunk inside the RIFF chunk; the source is left at its data.
    bool FindChunk(const char id[4], DWORD* size);

    std::vector<BYTE> m_format;
    CSoundSource m_source;
    DWORD m_dwRiffEnd = 0;
    DWORD m_dwDataLeft = 0;
};
