// The primary buffer: the device's output format and master volume, and the 3D
// listener (OpenAL's listener). It plays nothing of its own.
#pragma once

#include "BufferBase.h"

class CSoundDevice;

class CPrimarySoundBuffer final : public CBufferBase, public IDirectSound3DListener {
public:
    CPrimarySoundBuffer(CSoundDevice* device, DWORD flags);

    // The listener's IUnknown is the buffer's.
    HRESULT QueryInterface(const GUID& iid, void** object) override { return CBufferBase::QueryInterface(iid, object); }
    ULONG AddRef() override { return CBufferBase::AddRef(); }
    ULONG Release() override { return CBufferBase::Release(); }

    HRESULT GetCaps(LPDSBCAPS caps) override;
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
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
    ~CPrimarySoundBuffer() override;
    void* Find3DInterface(const GUID& iid) override;
    void ApplyGain(float gain) override;
    void ApplyListener();

    DS3DLISTENER m_listener{};
};
