// The primary buffer: the device's output format and master volume, and the 3D
// listener (OpenAL's listener). It plays nothing of its own.
#pragma once

#include "dsound.h"

#include <atomic>

class CSoundDevice;

class CPrimarySoundBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    CPrimarySoundBuffer(CSoundDevice* device, DWORD flags);

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCaps(LPDSBCAPS caps) override;
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
    HRESULT Restore() override;

    HRESULT GetAllParameters(LPDS3DLISTENER parameters) override;
    HRESULT GetDistanceFactor(float* factor) override;
    HRESULT GetRolloffFactor(float* factor) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT SetAllParameters(LPCDS3DLISTENER parameters, DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    ~CPrimarySoundBuffer();
    void ApplyListener();

    std::atomic<ULONG> m_refs{1};
    CSoundDevice* m_pDevice;
    DWORD m_dwFlags;
    WAVEFORMATEX m_format{};
    LONG m_lVolume = 0;
    DS3DLISTENER m_listener{};
};
