// A secondary buffer: the whole buffer in memory and an OpenAL source that plays it.
// The device's mixing thread queues the bytes ahead of the play cursor in short
// pieces, so what is written into a looping buffer ahead of the cursor is heard.
#pragma once

#include "BufferBase.h"

#include <AL/al.h>

#include <atomic>
#include <deque>
#include <vector>

class CSoundDevice;

class CSoundBuffer final : public CBufferBase, public IDirectSound3DBuffer {
public:
    // The description is checked by the device; the format is 8- or 16-bit PCM.
    CSoundBuffer(CSoundDevice* device, const DSBUFFERDESC& description, ALenum alFormat);

    // The 3D interface's IUnknown is the buffer's.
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

    HRESULT GetAllParameters(LPDS3DBUFFER parameters) override;
    HRESULT GetMaxDistance(float* distance) override;
    HRESULT GetMinDistance(float* distance) override;
    HRESULT GetMode(LPDWORD mode) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;

    // Called by the device under its lock.
    void Feed();
    void MarkLost();
    void ApplyRolloff(float rolloff);

private:
    struct Piece {
        ALuint buffer;
        DWORD start;
        DWORD size;
    };

    ~CSoundBuffer() override;
    void* Find3DInterface(const GUID& iid) override;
    void ApplyGain(float gain) override;
    DWORD PlayCursor();
    void Unqueue(bool all);
    void Rewind(DWORD position);
    void ApplySpatial();

    DSBCAPS m_caps{};
    ALenum m_alFormat;
    std::vector<BYTE> m_data;
    ALuint m_source = 0;
    std::vector<ALuint> m_freePieces;
    std::deque<Piece> m_queued;
    DWORD m_dwNext = 0; // where the next queued piece starts
    DWORD m_dwStopped = 0; // the cursor while not playing
    bool m_bPlaying = false;
    bool m_bLooping = false;
    bool m_bLost = false;
    DWORD m_dwClientLocks = 0; // Lock calls not yet unlocked: the client may be writing the bytes
    LONG m_lPan = 0;
    DWORD m_dwFrequency;
    DS3DBUFFER m_3d{};
};
