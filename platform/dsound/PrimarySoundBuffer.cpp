#include "PrimarySoundBuffer.h"

#include "SoundDevice.h"

#include <AL/al.h>

#include <algorithm>
#include <cstring>
#include <mutex>

CPrimarySoundBuffer::CPrimarySoundBuffer(CSoundDevice* device, DWORD flags)
    : CBufferBase(device, flags, {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0})
{
    m_listener.dwSize = sizeof(DS3DLISTENER);
    m_listener.vOrientFront = {0, 0, 1};
    m_listener.vOrientTop = {0, 1, 0};
    m_listener.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    m_listener.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    m_listener.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    std::lock_guard lock(m_pDevice->Lock());
    ApplyListener();
}

CPrimarySoundBuffer::~CPrimarySoundBuffer() { m_pDevice->ForgetPrimary(this); }

void* CPrimarySoundBuffer::Find3DInterface(const GUID& iid)
{
    return std::memcmp(&iid, &IID_IDirectSound3DListener, sizeof(GUID)) == 0
               ? static_cast<IDirectSound3DListener*>(this)
               : nullptr;
}

void CPrimarySoundBuffer::ApplyGain(float gain) { alListenerf(AL_GAIN, gain); }

HRESULT CPrimarySoundBuffer::GetCaps(LPDSBCAPS caps)
{
    if (!caps || caps->dwSize < sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    *caps = {sizeof(DSBCAPS), m_dwFlags | DSBCAPS_LOCSOFTWARE, m_format.nAvgBytesPerSec, 0, 0};
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor)
{
    if (playCursor)
        *playCursor = 0;
    if (writeCursor)
        *writeCursor = 0;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::GetPan(LONG*) { return DSERR_CONTROLUNAVAIL; }
HRESULT CPrimarySoundBuffer::GetFrequency(LPDWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT CPrimarySoundBuffer::GetStatus(LPDWORD status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD)
{
    return DSERR_PRIOLEVELNEEDED;
}

HRESULT CPrimarySoundBuffer::Play(DWORD, DWORD, DWORD) { return DS_OK; }
HRESULT CPrimarySoundBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT CPrimarySoundBuffer::SetFormat(LPCWAVEFORMATEX format)
{
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nSamplesPerSec < DSBFREQUENCY_MIN ||
        format->nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    // OpenAL Soft mixes at its own rate; the format is kept for GetFormat.
    m_format = *format;
    m_format.cbSize = 0;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetPan(LONG) { return DSERR_CONTROLUNAVAIL; }
HRESULT CPrimarySoundBuffer::SetFrequency(DWORD) { return DSERR_CONTROLUNAVAIL; }
HRESULT CPrimarySoundBuffer::Stop() { return DS_OK; }
HRESULT CPrimarySoundBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_INVALIDCALL; }
HRESULT CPrimarySoundBuffer::Restore() { return DS_OK; }

void CPrimarySoundBuffer::ApplyListener()
{
    // DirectSound's z points into the screen, OpenAL's out of it.
    const DS3DLISTENER& l = m_listener;
    alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
    alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
    const ALfloat orientation[6] = {l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                                    l.vOrientTop.x,   l.vOrientTop.y,   -l.vOrientTop.z};
    alListenerfv(AL_ORIENTATION, orientation);
    m_pDevice->SetRolloffFactor(l.flRolloffFactor);
}

HRESULT CPrimarySoundBuffer::GetAllParameters(LPDS3DLISTENER parameters)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    *parameters = m_listener;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::GetDistanceFactor(float* factor)
{
    if (!factor)
        return DSERR_INVALIDPARAM;
    *factor = m_listener.flDistanceFactor;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::GetRolloffFactor(float* factor)
{
    if (!factor)
        return DSERR_INVALIDPARAM;
    *factor = m_listener.flRolloffFactor;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::GetPosition(D3DVECTOR* position)
{
    if (!position)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    *position = m_listener.vPosition;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetAllParameters(LPCDS3DLISTENER parameters, DWORD)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DLISTENER) || !(parameters->flDistanceFactor > 0) ||
        parameters->flRolloffFactor < 0 || parameters->flRolloffFactor > 10)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_listener = *parameters;
    m_listener.dwSize = sizeof(DS3DLISTENER);
    ApplyListener();
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetDistanceFactor(float factor, DWORD)
{
    // Only Doppler uses the distance factor, and Doppler is not simulated.
    if (!(factor > 0))
        return DSERR_INVALIDPARAM;
    m_listener.flDistanceFactor = factor;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetDopplerFactor(float factor, DWORD)
{
    if (factor < 0 || factor > 10)
        return DSERR_INVALIDPARAM;
    m_listener.flDopplerFactor = factor;
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                            float topZ, DWORD)
{
    std::lock_guard lock(m_pDevice->Lock());
    m_listener.vOrientFront = {frontX, frontY, frontZ};
    m_listener.vOrientTop = {topX, topY, topZ};
    ApplyListener();
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetPosition(float x, float y, float z, DWORD)
{
    std::lock_guard lock(m_pDevice->Lock());
    m_listener.vPosition = {x, y, z};
    ApplyListener();
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetRolloffFactor(float factor, DWORD)
{
    if (factor < 0 || factor > 10)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_pDevice->Lock());
    m_listener.flRolloffFactor = factor;
    ApplyListener();
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::SetVelocity(float x, float y, float z, DWORD)
{
    std::lock_guard lock(m_pDevice->Lock());
    m_listener.vVelocity = {x, y, z};
    ApplyListener();
    return DS_OK;
}

HRESULT CPrimarySoundBuffer::CommitDeferredSettings() { return DS_OK; }
