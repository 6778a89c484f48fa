// What the primary and the secondary buffers share: the reference count, the device
// they keep alive, their format and creation flags, the volume, and the look-up of
// their second interface (the listener or the 3D buffer) for DSBCAPS_CTRL3D.
#pragma once

#include "dsound.h"

#include <atomic>

class CSoundDevice;

class CBufferBase : public IDirectSoundBuffer {
public:
    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT SetVolume(LONG volume) override;

protected:
    CBufferBase(CSoundDevice* device, DWORD flags, const WAVEFORMATEX& format);
    virtual ~CBufferBase();

    // The 3D interface when iid names it, else null.
    virtual void* Find3DInterface(const GUID& iid) = 0;
    // Hands a new volume to OpenAL; called under the device's lock.
    virtual void ApplyGain(float gain) = 0;

    CSoundDevice* m_pDevice;
    DWORD m_dwFlags;
    WAVEFORMATEX m_format;
    LONG m_lVolume = 0;

private:
    std::atomic<ULONG> m_refs{1};
};
