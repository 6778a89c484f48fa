#include "DirectSoundStream.h"

#include "SoundDevice.h"
#include "SoundVolume.h"

#include "Utils/Log.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

DirectSoundStream::DirectSoundStream(std::recursive_mutex& ownerLock)
    : m_ownerLock(ownerLock)
{
    m_dsbCaps.dwSize = sizeof(DSBCAPS);
}

DirectSoundStream::~DirectSoundStream()
{
    EndThread();
    if (m_pSoundBuffer)
        m_pSoundBuffer->Release();
}

bool DirectSoundStream::Create(const WAVEFORMATEX& format)
{
    if (!g_pDS)
        return false;
    m_wfxFormat = format;
    m_wfxFormat.cbSize = 0;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;
    desc.dwBufferBytes = 3 * m_wfxFormat.nAvgBytesPerSec;
    desc.lpwfxFormat = &m_wfxFormat;
    desc.guid3DAlgorithm = GUID_NULL;
    HRESULT hr = g_pDS->CreateSoundBuffer(&desc, &m_pSoundBuffer, nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "pDirectSound->CreateSoundBuffer FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    hr = m_pSoundBuffer->GetCaps(&m_dsbCaps);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->GetCaps FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_iState = 1;
    return true;
}

unsigned DirectSoundStream::GetAvailableSize()
{
    if (!m_pSoundBuffer)
        return 0;
    DWORD cursor = 0;
    HRESULT hr = m_pSoundBuffer->GetCurrentPosition(&cursor, nullptr);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->GetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    // The cursor alone cannot tell a full ring from an empty one, so the bytes played
    // are counted as the cursor moves on.
    const DWORD size = m_dsbCaps.dwBufferBytes;
    const uint64_t written = m_ullBytesWritten;
    m_ullBytesPlayed = std::min<uint64_t>(m_ullBytesPlayed + (cursor + size - m_dwLastCursor) % size, written);
    m_dwLastCursor = cursor;
    return size - static_cast<DWORD>(std::min<uint64_t>(size, written - m_ullBytesPlayed));
}

bool DirectSoundStream::AddSoundData(const BYTE* data, unsigned size)
{
    if (!m_pSoundBuffer || !data || size == 0)
        return false;
    if (GetAvailableSize() < size) {
        LogPrintf(&MainLog, "DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n");
        return false;
    }
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    HRESULT hr = m_pSoundBuffer->Lock(m_dwWritePosition, size, &first, &firstBytes, &second, &secondBytes, 0);
    if (hr == DSERR_BUFFERLOST) {
        m_pSoundBuffer->Restore();
        hr = m_pSoundBuffer->Lock(m_dwWritePosition, size, &first, &firstBytes, &second, &secondBytes,
                                  DSBLOCK_FROMWRITECURSOR);
    }
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->Lock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    std::memcpy(first, data, firstBytes);
    if (second)
        std::memcpy(second, data + firstBytes, secondBytes);
    hr = m_pSoundBuffer->Unlock(first, firstBytes, second, secondBytes);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->Unlock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_ullBytesWritten += size;
    m_dwWritePosition = (m_dwWritePosition + size) % m_dsbCaps.dwBufferBytes;
    return true;
}

bool DirectSoundStream::Play()
{
    if (!m_pSoundBuffer) {
        LogPrintf(&MainLog, "DirectSoundStream == Can't play!\n");
        return false;
    }
    HRESULT hr = m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->Play FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_bEnded = false;
    m_dwStartTime = timeGetTime();
    m_iState = 2;
    ResumeThread();
    return true;
}

bool DirectSoundStream::Stop()
{
    if (!m_pSoundBuffer || m_iState != 2)
        return false;
    HRESULT hr = m_pSoundBuffer->Stop();
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    hr = m_pSoundBuffer->SetCurrentPosition(0);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->SetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_dwWritePosition = 0;
    m_ullBytesWritten = 0;
    m_dwLastCursor = 0;
    m_ullBytesPlayed = 0;
    m_iState = 1;
    return true;
}

bool DirectSoundStream::ApplyVolume()
{
    if (!m_pSoundBuffer)
        return false;
    HRESULT hr = m_pSoundBuffer->SetVolume(m_volume.GetOutputVolume());
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->SetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

bool DirectSoundStream::SetVolume(int percent)
{
    if (!m_pSoundBuffer)
        return false;
    m_volume.SetPercent(percent);
    return m_volume.IsMuted() || ApplyVolume();
}

int DirectSoundStream::GetVolume()
{
    if (!m_pSoundBuffer)
        return 0;
    LONG volume = 0;
    HRESULT hr = m_pSoundBuffer->GetVolume(&volume);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pSoundBuffer->GetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    return VolumeToPercent(volume);
}

void DirectSoundStream::ToggleMute()
{
    m_volume.ToggleMute();
    ApplyVolume();
}

bool DirectSoundStream::IsBufferPlaying()
{
    DWORD status = 0;
    return m_pSoundBuffer && SUCCEEDED(m_pSoundBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void DirectSoundStream::Run()
{
    if (!m_pSoundBuffer)
        return;
    while (!IsEnding()) {
        if (m_iState != 2) {
            if (!SuspendSelf())
                return;
            continue;
        }
        DWORD elapsed = timeGetTime() - m_dwStartTime;
        uint64_t played = static_cast<uint64_t>(static_cast<double>(m_wfxFormat.nAvgBytesPerSec) * elapsed / 1000.0);
        if (!m_bEnded && played >= m_ullBytesWritten) {
            // Under the owner's lock, so a decoder writing at this moment is not lost.
            std::lock_guard lock(m_ownerLock);
            if (m_iState == 2 && played >= m_ullBytesWritten) {
                m_bEnded = true;
                Stop();
            }
        }
        if (!WaitFor(50))
            return;
    }
}
