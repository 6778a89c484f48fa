#include "WaveSoundRead.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

namespace {

// The code a failed chunk search gives (MMIOERR_CHUNKNOTFOUND).
constexpr unsigned kChunkNotFound = 0x109;
constexpr DWORD kPcmWaveFormatSize = 16;

DWORD LittleEndian32(const BYTE* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | DWORD(bytes[3]) << 24; }

} // namespace

HRESULT CWaveSoundRead::Open(unsigned resourceId, const char* name)
{
    m_format.clear();
    if (!m_source.Open(resourceId, name ? name : "")) {
        LogPrintf(&MainLog, "  WaveOpenFile error: mmioOpen returned NULL\n");
        return E_FAIL;
    }
    HRESULT hr = ReadHeader();
    if (FAILED(hr)) {
        m_format.clear();
        m_source.Close();
        return hr;
    }
    return Reset();
}

HRESULT CWaveSoundRead::ReadHeader()
{
    BYTE riff[12];
    if (m_source.Read(riff, sizeof(riff)) != sizeof(riff)) {
        LogPrintf(&MainLog, "  ReadMMIO error: mmioDescend returned %x\n", kChunkNotFound);
        return E_FAIL;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        LogPrintf(&MainLog, "  ReadMMIO error: not RIFF/WAVE format\n");
        return E_FAIL;
    }
    // The RIFF chunk ends where its size says, or where the data ends if that is sooner.
    long end = m_source.Seek(0, SEEK_END);
    m_dwRiffEnd = static_cast<DWORD>(std::min<unsigned long long>(
        8ull + LittleEndian32(riff + 4), end < 0 ? 0ull : static_cast<unsigned long long>(end)));
    DWORD size = 0;
    if (!FindChunk("fmt ", &size)) {
        LogPrintf(&MainLog, "  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned %x\n", kChunkNotFound);
        return E_FAIL;
    }
    if (size < kPcmWaveFormatSize) {
        LogPrintf(&MainLog, "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    m_format.assign(sizeof(WAVEFORMATEX), 0);
    if (m_source.Read(m_format.data(), kPcmWaveFormatSize) != kPcmWaveFormatSize) {
        LogPrintf(&MainLog, "  ReadMMIO error: mmioRead returned != size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    WAVEFORMATEX header;
    std::memcpy(&header, m_format.data(), sizeof(header));
    if (header.wFormatTag == WAVE_FORMAT_PCM)
        return S_OK;
    WORD extra = 0;
    if (size < kPcmWaveFormatSize + sizeof(WORD) || m_source.Read(&extra, sizeof(extra)) != sizeof(extra)) {
        LogPrintf(&MainLog, "  ReadMMIO error: mmioRead returned != size of WORD\n");
        return E_FAIL;
    }
    // The extra bytes must lie inside the chunk.
    m_format.resize(sizeof(WAVEFORMATEX) + extra);
    header.cbSize = extra;
    std::memcpy(m_format.data(), &header, sizeof(header));
    if (extra > size - kPcmWaveFormatSize - sizeof(WORD) ||
        m_source.Read(m_format.data() + sizeof(WAVEFORMATEX), extra) != extra) {
        LogPrintf(&MainLog, "  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n");
        return E_FAIL;
    }
    return S_OK;
}

bool CWaveSoundRead::FindChunk(const char id[4], DWORD* size)
{
    long position = m_source.Seek(12, SEEK_SET);
    while (position >= 0 && static_cast<DWORD>(position) + 8 <= m_dwRiffEnd) {
        BYTE header[8];
        if (m_source.Read(header, sizeof(header)) != sizeof(header))
            return false;
        DWORD chunkSize = LittleEndian32(header + 4);
        DWORD start = static_cast<DWORD>(position) + 8;
        if (std::memcmp(header, id, 4) == 0) {
            *size = std::min(chunkSize, m_dwRiffEnd - start);
            return true;
        }
        // Chunks are padded to an even size.
        unsigned long long next = start + static_cast<unsigned long long>(chunkSize) + (chunkSize & 1);
        if (next >= m_dwRiffEnd)
            return false;
        position = m_source.Seek(static_cast<long>(next), SEEK_SET);
    }
    return false;
}

HRESULT CWaveSoundRead::Reset()
{
    if (m_source.Seek(12, SEEK_SET) < 0) {
        LogPrintf(&MainLog, "  WaveStartDataRead error: mmioSeek returned -1\n");
        return E_FAIL;
    }
    DWORD size = 0;
    if (!FindChunk("data", &size)) {
        LogPrintf(&MainLog, "  WaveStartDataRead error: mmioDescend returned %x\n", kChunkNotFound);
        m_dwDataLeft = 0;
        return E_FAIL;
    }
    m_dwDataLeft = size;
    return S_OK;
}

HRESULT CWaveSoundRead::Read(unsigned size, BYTE* destination, unsigned* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_source.IsOpen() || !destination || !bytesRead) {
        LogPrintf(&MainLog, "  WaveReadFile error: mmioGetInfo returned %x\n", 0x100u);
        return E_FAIL;
    }
    unsigned n = std::min<unsigned>(size, m_dwDataLeft);
    size_t got = m_source.Read(destination, n);
    m_dwDataLeft -= static_cast<DWORD>(got);
    *bytesRead = static_cast<unsigned>(got);
    if (got < n) {
        // The data chunk claims more than the source holds.
        m_dwDataLeft = 0;
        LogPrintf(&MainLog, "  WaveReadFile error: mmioinfoIn.pchNext == mmioinfoIn.pchEndRead\n");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CWaveSoundRead::Close()
{
    m_source.Close();
    return S_OK;
}

WAVEFORMATEX CWaveSoundRead::GetFormat()
{
    WAVEFORMATEX format{};
    if (!m_format.empty())
        std::memcpy(&format, m_format.data(), sizeof(format));
    return format;
}
