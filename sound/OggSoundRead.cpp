#include "OggSoundRead.h"

#include "Utils/Log.h"

#include <algorithm>
#include <climits>

namespace {

size_t ReadSource(void* destination, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    return static_cast<CSoundSource*>(source)->Read(destination, size * count) / size;
}

int SeekSource(void* source, ogg_int64_t offset, int whence)
{
    if (offset < LONG_MIN || offset > LONG_MAX)
        return -1;
    return static_cast<CSoundSource*>(source)->Seek(static_cast<long>(offset), whence) < 0 ? -1 : 0;
}

int CloseSource(void*) { return 0; }

long TellSource(void* source) { return static_cast<CSoundSource*>(source)->Tell(); }

} // namespace

HRESULT COggSoundRead::Open(unsigned resourceId, const char* name)
{
    Close();
    if (!m_source.Open(resourceId, name ? name : "")) {
        LogPrintf(&MainLog, "  CCOggSoundRead::Open error: fopen call failed\n");
        return E_FAIL;
    }
    const ov_callbacks callbacks = {ReadSource, SeekSource, CloseSource, TellSource};
    int result = ov_open_callbacks(&m_source, &m_decoder, nullptr, 0, callbacks);
    if (result < 0) {
        LogPrintf(&MainLog, "  CCOggSoundRead::Open error: ov_open_callbacks returned %i\n", result);
        m_source.Close();
        return E_FAIL;
    }
    m_bDecoderOpen = true;
    vorbis_info* info = ov_info(&m_decoder, -1);
    ogg_int64_t frames = ov_pcm_total(&m_decoder, -1);
    if (!info || info->channels < 1 || frames < 0) {
        LogPrintf(&MainLog, "  CCOggSoundRead::Open error: ov_open_callbacks returned %i\n", OV_EBADHEADER);
        Close();
        return E_FAIL;
    }
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = static_cast<WORD>(info->channels);
    m_format.nSamplesPerSec = static_cast<DWORD>(info->rate);
    m_format.wBitsPerSample = 16;
    m_format.nBlockAlign = static_cast<WORD>(m_format.nChannels * 2);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    m_format.cbSize = 0;
    // A stream of hours can outgrow 32 bits; only whole-sound buffers need the size.
    const unsigned long long bytes = static_cast<unsigned long long>(frames) * m_format.nBlockAlign;
    m_dwTotalBytes = static_cast<DWORD>(std::min<unsigned long long>(bytes, 0xFFFFFFFF));
    return S_OK;
}

HRESULT COggSoundRead::Reset()
{
    if (!m_bDecoderOpen)
        return E_FAIL;
    m_source.Seek(0, SEEK_SET);
    return ov_pcm_seek(&m_decoder, 0) == 0 ? S_OK : E_FAIL;
}

HRESULT COggSoundRead::Read(unsigned size, BYTE* destination, unsigned* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_bDecoderOpen || !destination || !bytesRead)
        return E_FAIL;
    unsigned delivered = 0;
    while (delivered < size) {
        int section = 0;
        int wanted = static_cast<int>(std::min(4096u, size - delivered));
        long got = ov_read(&m_decoder, reinterpret_cast<char*>(destination + delivered), wanted, 0, 2, 1, &section);
        if (got == 0)
            break;
        // A lost or damaged page leaves a gap in the sound; the decoder goes on behind it.
        if (got == OV_HOLE) {
            LogPrintf(&MainLog, "  COggSoundRead::Read warning: a piece of the stream is missing\n");
            continue;
        }
        if (got < 0) {
            LogPrintf(&MainLog, "  COggSoundRead::Read error: error in the stream\n");
            *bytesRead = delivered;
            return E_FAIL;
        }
        delivered += static_cast<unsigned>(got);
    }
    *bytesRead = delivered;
    return S_OK;
}

unsigned COggSoundRead::GetRemaining()
{
    if (!m_bDecoderOpen)
        return 0;
    ogg_int64_t left = ov_pcm_total(&m_decoder, -1) - ov_pcm_tell(&m_decoder);
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

double COggSoundRead::GetTime() { return m_bDecoderOpen ? ov_time_tell(&m_decoder) : 0; }

double COggSoundRead::GetTotalTime() { return m_bDecoderOpen ? ov_time_total(&m_decoder, -1) : 0; }

HRESULT COggSoundRead::Close()
{
    if (m_bDecoderOpen)
        ov_clear(&m_decoder);
    m_bDecoderOpen = false;
    m_source.Close();
    return S_OK;
}
