#include "BufferBase.h"

#include "SoundDevice.h"
#include "VolumeGain.h"

#include <algorithm>
#include <cstring>
#include <mutex>

CBufferBase::CBufferBase(CSoundDevice* device, DWORD flags, const WAVEFORMATEX& format)
    : m_pDevice(device)
    , m_dwFlags(flags)
    , m_format(format)
{
    m_format.cbSize = 0;
    m_pDevice->AddRef();
}

CBufferBase::~CBufferBase() { m_pDevice->Release(); }

HRESULT CBufferBase::QueryInterface(const GUID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (std::memcmp(&iid, &IID_IDirectSoundBuffer, sizeof(GUID)) == 0)
        *object = static_cast<IDirectSoundBuffer*>(this);
    else if (m_dwFlags & DSBCAPS_CTRL3D)
        *object = Find3DInterface(iid);
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CBufferBase::AddRef() { return ++m_refs; }

ULONG CBufferBase::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT CBufferBase::GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten)
{
    if (!format) {
        if (!sizeWritten)
            return DSERR_INVALIDPARAM;
        *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    DWORD size = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
    std::memcpy(format, &m_format, size);
    if (sizeWritten)
        *sizeWritten = size;
    return DS_OK;
}

HRESULT CBufferBase::GetVolume(LONG* volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *volume = m_lVolume;
    return DS_OK;
}

HRESULT CBufferBase::SetVolume(LONG volume)
{
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_pDevice->Lock());
    m_lVolume = volume;
    ApplyGain(VolumeToGain(volume));
    return DS_OK;
}
