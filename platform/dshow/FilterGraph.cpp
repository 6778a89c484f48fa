#include "FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

const GUID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaPosition = {0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Wide characters hold code points here; files are opened by their UTF-8 names.
std::string Utf8(const WCHAR* text)
{
    std::string out;
    for (; *text; ++text) {
        auto c = static_cast<unsigned long>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

constexpr DWORD kBlockFrames = 4096;

} // namespace

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD, const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return 0x80040110L; // CLASS_E_NOAGGREGATION
    if (!SameGuid(classId, CLSID_FilterGraph))
        return 0x80040154L; // REGDB_E_CLASSNOTREG
    auto* graph = new CFilterGraph();
    HRESULT hr = static_cast<IGraphBuilder*>(graph)->QueryInterface(iid, object);
    static_cast<IGraphBuilder*>(graph)->Release();
    return hr;
}

CFilterGraph::~CFilterGraph()
{
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    m_changed.notify_all();
    if (m_pump.joinable())
        m_pump.join();
    if (m_pBuffer)
        m_pBuffer->Release();
    if (m_pDirectSound)
        m_pDirectSound->Release();
}

HRESULT CFilterGraph::QueryInterface(const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (SameGuid(iid, IID_IGraphBuilder))
        *object = static_cast<IGraphBuilder*>(this);
    else if (SameGuid(iid, IID_IMediaControl))
        *object = static_cast<IMediaControl*>(this);
    else if (SameGuid(iid, IID_IMediaPosition))
        *object = static_cast<IMediaPosition*>(this);
    else if (SameGuid(iid, IID_IMediaEvent))
        *object = static_cast<IMediaEvent*>(this);
    else if (SameGuid(iid, IID_IBasicAudio))
        *object = static_cast<IBasicAudio*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CFilterGraph::AddRef() { return ++m_refs; }

ULONG CFilterGraph::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT CFilterGraph::RenderFile(const WCHAR* file, const WCHAR*)
{
    if (!file)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_decoder)
        return VFW_E_WRONG_STATE;
    std::unique_ptr<CAudioDecoder> decoder = OpenAudioDecoder(Utf8(file));
    if (!decoder)
        return VFW_E_UNSUPPORTED_STREAM;
    HRESULT hr = DirectSoundCreate8(nullptr, &m_pDirectSound, nullptr);
    if (FAILED(hr))
        return hr;
    m_pDirectSound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    m_dwBlockAlign = static_cast<DWORD>(decoder->GetChannels() * 2);
    WAVEFORMATEX format{WAVE_FORMAT_PCM,
                        static_cast<WORD>(decoder->GetChannels()),
                        static_cast<DWORD>(decoder->GetRate()),
                        static_cast<DWORD>(decoder->GetRate()) * m_dwBlockAlign,
                        static_cast<WORD>(m_dwBlockAlign),
                        16,
                        0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = format.nAvgBytesPerSec; // one second
    desc.lpwfxFormat = &format;
    hr = m_pDirectSound->CreateSoundBuffer(&desc, &m_pBuffer, nullptr);
    if (FAILED(hr))
        return hr;
    m_dwRingBytes = desc.dwBufferBytes;
    m_block.resize(kBlockFrames * decoder->GetChannels());
    m_decoder = std::move(decoder);
    m_pump = std::thread([this] { Pump(); });
    return S_OK;
}

void CFilterGraph::ResetRing()
{
    m_pBuffer->Stop();
    m_pBuffer->SetCurrentPosition(0);
    void* data = nullptr;
    DWORD bytes = 0;
    if (SUCCEEDED(m_pBuffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        std::memset(data, 0, bytes);
        m_pBuffer->Unlock(data, bytes, nullptr, 0);
    }
    m_dwWritePos = m_dwLastCursor = 0;
    m_written = m_played = m_endOfData = 0;
    m_bDecoderDone = false;
    m_bAtEnd = false;
}

bool CFilterGraph::KeepOutput()
{
    DWORD status = 0;
    if (FAILED(m_pBuffer->GetStatus(&status)) || !(status & DSBSTATUS_BUFFERLOST))
        return true;
    if (SUCCEEDED(m_pBuffer->Restore())) {
        // What the ring held is gone: it starts again from the position reached.
        const double position = Position();
        ResetRing();
        if (m_decoder->Seek(position))
            m_dBasePosition = position;
        m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
        return true;
    }
    m_pBuffer->Stop();
    m_state = State_Stopped;
    m_bAbortPending = true;
    m_changed.notify_all();
    return false;
}

void CFilterGraph::Refill()
{
    if (!KeepOutput())
        return;
    DWORD cursor = 0;
    m_pBuffer->GetCurrentPosition(&cursor, nullptr);
    m_played += (cursor + m_dwRingBytes - m_dwLastCursor) % m_dwRingBytes;
    m_dwLastCursor = cursor;
    m_played = std::min(m_played, m_written);
    // Past the end of the sound the ring holds silence, and the stream is complete.
    if (m_bDecoderDone && m_played >= m_endOfData) {
        m_pBuffer->Stop();
        m_bAtEnd = true;
        m_bCompletePending = true;
        m_changed.notify_all();
        return;
    }
    // A block of free space is filled at a time, leaving one block between the write
    // position and the play cursor.
    const DWORD blockBytes = kBlockFrames * m_dwBlockAlign;
    while (m_written - m_played + 2 * blockBytes <= m_dwRingBytes) {
        size_t frames = m_bDecoderDone ? 0 : m_decoder->Read(m_block.data(), kBlockFrames);
        DWORD bytes = static_cast<DWORD>(frames) * m_dwBlockAlign;
        if (frames == 0) {
            if (!m_bDecoderDone) {
                m_bDecoderDone = true;
                m_endOfData = m_written;
            }
            std::fill(m_block.begin(), m_block.end(), int16_t(0));
            bytes = blockBytes;
        }
        void *first = nullptr, *second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        if (FAILED(m_pBuffer->Lock(m_dwWritePos, bytes, &first, &firstBytes, &second, &secondBytes, 0)))
            return;
        std::memcpy(first, m_block.data(), firstBytes);
        if (second)
            std::memcpy(second, reinterpret_cast<BYTE*>(m_block.data()) + firstBytes, secondBytes);
        m_pBuffer->Unlock(first, firstBytes, second, secondBytes);
        m_dwWritePos = (m_dwWritePos + bytes) % m_dwRingBytes;
        m_written += bytes;
        if (m_bDecoderDone)
            break;
    }
}

void CFilterGraph::Pump()
{
    std::unique_lock lock(m_mutex);
    while (!m_bQuit) {
        if (m_state == State_Running && !m_bAtEnd)
            Refill();
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

HRESULT CFilterGraph::Run()
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    if (m_state == State_Running)
        return S_OK;
    m_state = State_Running;
    // At the end of the stream the graph runs on, silent, until it is rewound.
    if (!m_bAtEnd) {
        if (m_written == 0)
            Refill();
        m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    m_changed.notify_all();
    return S_OK;
}

HRESULT CFilterGraph::Pause()
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    m_pBuffer->Stop();
    m_state = State_Paused;
    return S_OK;
}

double CFilterGraph::Position() const
{
    unsigned long long played = m_bDecoderDone ? std::min(m_played, m_endOfData) : m_played;
    return std::min(m_dBasePosition + static_cast<double>(played) / (m_dwBlockAlign * m_decoder->GetRate()),
                    m_decoder->GetDuration());
}

HRESULT CFilterGraph::Stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return S_OK;
    // The position stays where it was; rewinding is the caller's choice.
    double position = Position();
    ResetRing();
    if (m_decoder->Seek(position))
        m_dBasePosition = position;
    m_state = State_Stopped;
    m_bCompletePending = false;
    m_bAbortPending = false;
    m_changed.notify_all();
    return S_OK;
}

HRESULT CFilterGraph::GetState(LONG, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *state = m_state;
    return S_OK;
}

HRESULT CFilterGraph::get_Duration(REFTIME* length)
{
    if (!length)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    *length = m_decoder->GetDuration();
    return S_OK;
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME time)
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    ResetRing();
    time = std::clamp(time, 0.0, m_decoder->GetDuration());
    if (!m_decoder->Seek(time))
        return E_FAIL;
    m_dBasePosition = time;
    if (m_state == State_Running) {
        Refill();
        m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    m_changed.notify_all();
    return S_OK;
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return VFW_E_WRONG_STATE;
    *time = Position();
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG timeout, LONG* eventCode)
{
    if (!eventCode)
        return E_POINTER;
    *eventCode = 0;
    std::unique_lock lock(m_mutex);
    auto complete = [this] { return m_bCompletePending || m_bAbortPending || m_bQuit; };
    if (static_cast<DWORD>(timeout) == INFINITE)
        m_changed.wait(lock, complete);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeout), complete))
        return E_ABORT;
    if (m_bAbortPending) {
        m_bAbortPending = false;
        *eventCode = EC_ERRORABORT;
        return S_OK;
    }
    if (!m_bCompletePending)
        return E_ABORT;
    m_bCompletePending = false;
    *eventCode = EC_COMPLETE;
    return S_OK;
}

HRESULT CFilterGraph::put_Volume(LONG volume)
{
    std::lock_guard lock(m_mutex);
    if (!m_pBuffer)
        return VFW_E_WRONG_STATE;
    HRESULT hr = m_pBuffer->SetVolume(volume);
    if (SUCCEEDED(hr))
        m_lVolume = volume;
    return hr;
}

HRESULT CFilterGraph::get_Volume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!m_pBuffer)
        return VFW_E_WRONG_STATE;
    *volume = m_lVolume;
    return S_OK;
}

HRESULT CFilterGraph::put_Balance(LONG balance)
{
    std::lock_guard lock(m_mutex);
    if (!m_pBuffer)
        return VFW_E_WRONG_STATE;
    HRESULT hr = m_pBuffer->SetPan(balance);
    if (SUCCEEDED(hr))
        m_lBalance = balance;
    return hr;
}

HRESULT CFilterGraph::get_Balance(LONG* balance)
{
    if (!balance)
        return E_POINTER;
    *balance = m_lBalance;
    return S_OK;
}
