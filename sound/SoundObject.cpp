#include "SoundObject.h"

#include "OggSoundRead.h"
#include "SoundDevice.h"
#include "SoundVolume.h"
#include "WaveSoundRead.h"

#include "Scene/Object.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

SoundObject::CLoadingProgressHandler* g_pSoundLoadingProgressHandler = nullptr;
std::vector<SoundObject*> g_soundObjects;

namespace {

constexpr unsigned kReadPiece = 100000;
// The largest sound held whole in one buffer; longer music is streamed.
constexpr unsigned kMaxBufferBytes = 0x0FFFFFFF;
constexpr float kSmallestDistance = 1.1920929e-7f;

const char* Name(HRESULT hr) { return DXGetErrorStringA(hr); }

} // namespace

SoundObject::SoundObject()
{
    m_dsBufferParams.dwSize = sizeof(DS3DBUFFER);
    g_soundObjects.push_back(this);
}

SoundObject::~SoundObject()
{
    delete m_pSoundRead;
    if (m_pDS3DBuffer)
        m_pDS3DBuffer->Release();
    if (m_pDSBuffer)
        m_pDSBuffer->Release();
    g_soundObjects.erase(std::remove(g_soundObjects.begin(), g_soundObjects.end(), this), g_soundObjects.end());
}

HRESULT SoundObject::CreateStaticBuffer(unsigned resourceId, const char* name, int readerKind, bool control3D,
                                        bool controlFrequency)
{
    if (!g_pDS || !g_pDSListener) {
        LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: No DirectSoundListener interface\n");
        return E_FAIL;
    }
    delete m_pSoundRead;
    m_pSoundRead = nullptr;
    if (m_pDS3DBuffer)
        m_pDS3DBuffer->Release();
    m_pDS3DBuffer = nullptr;
    if (m_pDSBuffer)
        m_pDSBuffer->Release();
    m_pDSBuffer = nullptr;

    if (readerKind == 0)
        m_pSoundRead = new CWaveSoundRead();
    else if (readerKind == 1)
        m_pSoundRead = new COggSoundRead();
    else
        return E_FAIL;
    HRESULT hr = m_pSoundRead->Open(resourceId, name);
    if (FAILED(hr))
        return hr;

    if (m_pSoundRead->GetSize() > kMaxBufferBytes) {
        LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: %s is too long to be held in one buffer\n",
                  m_strName.c_str());
        return E_OUTOFMEMORY;
    }
    WAVEFORMATEX format = m_pSoundRead->GetFormat();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | (control3D ? DSBCAPS_CTRL3D : 0) |
                   (controlFrequency ? DSBCAPS_CTRLFREQUENCY : 0);
    desc.dwBufferBytes = m_pSoundRead->GetSize();
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;
    hr = g_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: g_pDS->CreateSoundBuffer for %s returned %s\n",
                  m_strName.c_str(), Name(hr));
        return hr;
    }
    m_dwBufferBytes = desc.dwBufferBytes;
    m_fLength = format.nAvgBytesPerSec ? static_cast<float>(m_dwBufferBytes) / format.nAvgBytesPerSec : 0.0f;

    if (control3D) {
        if (hr == DS_NO_VIRTUALIZATION)
            LogPrintf(&MainLog,
                      "  SoundObject::CreateStaticBuffer warning: CreateSoundBuffer returned DS_NO_VIRTUALIZATION\n");
        hr = m_pDSBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m_pDS3DBuffer));
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: QueryInterface for %s returned %s\n",
                      m_strName.c_str(), Name(hr));
            return hr;
        }
        m_dsBufferParams.dwSize = sizeof(DS3DBUFFER);
        hr = m_pDS3DBuffer->GetAllParameters(&m_dsBufferParams);
        if (FAILED(hr))
            LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: GetAllParameters for %s returned %s\n",
                      m_strName.c_str(), Name(hr));
        m_dsBufferParams.dwMode = DS3DMODE_NORMAL;
        hr = m_pDS3DBuffer->SetAllParameters(&m_dsBufferParams, DS3D_IMMEDIATE);
        if (FAILED(hr))
            LogPrintf(&MainLog, "  SoundObject::CreateStaticBuffer error: SetAllParameters for %s returned %s\n",
                      m_strName.c_str(), Name(hr));
    }
    return S_OK;
}

HRESULT SoundObject::FillBuffer()
{
    if (!m_pDSBuffer || !m_pSoundRead)
        return E_FAIL;
    // The block starts silent, so whatever a short read leaves out plays as silence.
    std::vector<BYTE> block(m_dwBufferBytes, 0);
    unsigned filled = 0;
    while (filled < m_dwBufferBytes) {
        unsigned got = 0;
        HRESULT hr = m_pSoundRead->Read(std::min(kReadPiece, m_dwBufferBytes - filled), block.data() + filled, &got);
        if (g_pSoundLoadingProgressHandler)
            g_pSoundLoadingProgressHandler->OnLoadingProgress(0, 0);
        if (FAILED(hr))
            return hr;
        if (got == 0)
            break;
        filled += got;
    }
    m_pSoundRead->Reset();
    void* data = nullptr;
    DWORD bytes = 0;
    HRESULT hr = m_pDSBuffer->Lock(0, m_dwBufferBytes, &data, &bytes, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  SoundObject::FillBuffer error: m_pDSBuffer->Lock for %s returned %s\n",
                  m_strName.c_str(), Name(hr));
        return hr;
    }
    std::memcpy(data, block.data(), std::min<DWORD>(bytes, m_dwBufferBytes));
    m_pDSBuffer->Unlock(data, bytes, nullptr, 0);
    return S_OK;
}

HRESULT SoundObject::RestoreBuffers()
{
    if (!m_pDSBuffer)
        return S_OK;
    DWORD status = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  SoundObject::RestoreBuffers error: m_pDSBuffer->GetStatus for %s returned %s\n",
                  m_strName.c_str(), Name(hr));
        return hr;
    }
    if (!(status & DSBSTATUS_BUFFERLOST))
        return S_OK;
    // While the output stays away the sound is skipped: decoding it again for a
    // buffer that is lost at once would cost the main thread on every play.
    hr = m_pDSBuffer->Restore();
    if (FAILED(hr))
        return hr;
    // The reader was closed after creation; it is opened again for the refill.
    if (!m_pSoundRead)
        return E_FAIL;
    hr = m_pSoundRead->Open(m_uResourceId, m_strSourceName.c_str());
    if (FAILED(hr))
        return hr;
    hr = FillBuffer();
    m_pSoundRead->Close();
    return hr;
}

HRESULT SoundObject::Create(unsigned resourceId, const char* name, int readerKind, bool control3D,
                            bool controlFrequency)
{
    if (!g_pDS) {
        LogPrintf(&MainLog, "  SoundObject error: No DirectSound interface\n");
        return E_FAIL;
    }
    if (name && *name) {
        m_strName = name;
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), "Sound id %u", resourceId);
        m_strName = text;
    }
    m_uResourceId = resourceId;
    m_strSourceName = name ? name : "";
    HRESULT hr = CreateStaticBuffer(resourceId, name, readerKind, control3D, controlFrequency);
    if (FAILED(hr))
        return hr;
    hr = FillBuffer();
    if (FAILED(hr)) {
        // A buffer without its sound is of no use: it is dropped, and the sound stays silent.
        LogPrintf(&MainLog, "  SoundObject::Create error: filling the buffer of %s returned %s\n", m_strName.c_str(),
                  Name(hr));
        if (m_pDS3DBuffer)
            m_pDS3DBuffer->Release();
        m_pDS3DBuffer = nullptr;
        m_pDSBuffer->Release();
        m_pDSBuffer = nullptr;
        m_pSoundRead->Close();
        return hr;
    }
    m_pSoundRead->Close();
    return S_OK;
}

HRESULT SoundObject::SetVolume(unsigned percent)
{
    m_uVolume = percent;
    if (!m_pDSBuffer)
        return E_FAIL;
    unsigned v = percent;
    if (m_uVolumeLow != 0 || m_uVolumeHigh != 100)
        v = static_cast<unsigned>(static_cast<float>(percent) * 0.01f *
                                      static_cast<float>(m_uVolumeHigh - m_uVolumeLow) +
                                  static_cast<float>(m_uVolumeLow));
    if (m_bMuted)
        return E_FAIL;
    HRESULT hr = m_pDSBuffer->SetVolume(PercentToVolume(v));
    if (FAILED(hr))
        LogPrintf(&MainLog, "  SoundObject::SetVolume error: SetVolume for %s returned %s\n", m_strName.c_str(),
                  Name(hr));
    return hr;
}

unsigned SoundObject::GetVolume()
{
    if (!m_pDSBuffer)
        return 0;
    LONG volume = 0;
    HRESULT hr = m_pDSBuffer->GetVolume(&volume);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  SoundObject::GetVolume error: GetVolume for %s returned %s\n", m_strName.c_str(),
                  Name(hr));
        return 0;
    }
    return static_cast<unsigned>(VolumeToPercent(volume));
}

HRESULT SoundObject::StartPlaying(const char* caller, DWORD flags)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    HRESULT hr = RestoreBuffers();
    if (FAILED(hr))
        return hr;
    DWORD status = 0;
    hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "  SoundObject::%s error: m_pDSBuffer->GetStatus for %s returned %s\n", caller,
                  m_strName.c_str(), Name(hr));
        return hr;
    }
    if (status & DSBSTATUS_PLAYING) {
        // A 3D sound starts again from its beginning; a plain one plays on.
        SetPlayPosition(0);
        return S_OK;
    }
    return m_pDSBuffer->Play(0, 0, flags);
}

HRESULT SoundObject::PlayBuffer(bool looped)
{
    HRESULT hr = StartPlaying("PlayBuffer", looped ? DSBPLAY_LOOPING : 0);
    if (FAILED(hr))
        return hr;
    m_iRemainingPlays = 1;
    m_bLooping = looped;
    m_bPlaying = 1;
    return S_OK;
}

HRESULT SoundObject::PlayRepeated(int count)
{
    HRESULT hr = StartPlaying("PlayBuffer", 0);
    if (FAILED(hr))
        return hr;
    m_iRemainingPlays = count;
    m_bLooping = 0;
    m_bPlaying = 1;
    return S_OK;
}

void SoundObject::Stop()
{
    if (!m_pDSBuffer || FAILED(m_pDSBuffer->Stop()))
        return;
    m_bPlaying = 0;
    m_pDSBuffer->SetCurrentPosition(0);
}

HRESULT SoundObject::SetPlayPosition(float seconds)
{
    if (!m_pDS3DBuffer || !(seconds < m_fLength))
        return E_FAIL;
    return m_pDSBuffer->SetCurrentPosition(static_cast<DWORD>(seconds / m_fLength * m_dwBufferBytes));
}

HRESULT SoundObject::SetObjectProperties(float minDistance)
{
    if (!m_pDS3DBuffer)
        return E_FAIL;
    m_pDS3DBuffer->GetPosition(&m_dsBufferParams.vPosition);
    m_pDS3DBuffer->GetVelocity(&m_dsBufferParams.vVelocity);
    return ApplyBufferParameters(1000000.0f, minDistance);
}

HRESULT SoundObject::SetObjectProperties(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float minDistance)
{
    m_vPosition = position;
    if (!m_pDS3DBuffer)
        return E_FAIL;
    m_dsBufferParams.vPosition = {position.x, position.z, position.y};
    m_dsBufferParams.vVelocity = {velocity.x, velocity.z, velocity.y};
    return ApplyBufferParameters(100000.0f, minDistance);
}

HRESULT SoundObject::ApplyBufferParameters(float maxDistance, float minDistance)
{
    m_dsBufferParams.flMaxDistance = maxDistance;
    m_dsBufferParams.flMinDistance = std::max(minDistance, kSmallestDistance);
    HRESULT hr = m_pDS3DBuffer->SetAllParameters(&m_dsBufferParams, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&MainLog, "  SoundObject::SetObjectProperties error: SetAllParameters for %s returned %s\n",
                  m_strName.c_str(), Name(hr));
    return hr;
}

void SoundObject::Update()
{
    if (m_pAttachedObject) {
        m_vPosition = *m_pAttachedObject->GetPosition();
        if (m_pDS3DBuffer)
            m_pDS3DBuffer->SetPosition(m_vPosition.x, m_vPosition.z, m_vPosition.y, DS3D_IMMEDIATE);
    }
    if (m_iRemainingPlays == 0)
        return;
    if (m_pDSBuffer) {
        DWORD status = 0;
        if (SUCCEEDED(m_pDSBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING))
            return;
    }
    if (--m_iRemainingPlays > 0)
        PlayRepeated(m_iRemainingPlays);
}

void SoundObject::UpdateAll()
{
    for (SoundObject* sound : g_soundObjects)
        sound->Update();
}

void SoundObject::ToggleMute()
{
    if (m_bMuted) {
        m_bMuted = 0;
        SetVolume(m_uVolume);
    } else {
        if (m_pDSBuffer)
            m_pDSBuffer->SetVolume(-10000);
        m_bMuted = 1;
    }
}

void SoundObject::ToggleMuteAll()
{
    for (SoundObject* sound : g_soundObjects)
        sound->ToggleMute();
}
