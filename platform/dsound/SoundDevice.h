// The device behind IDirectSound8: the shared OpenAL output, the primary buffer with
// the listener, and the mixing thread that keeps every playing buffer fed.
#pragma once

#include "dsound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CSoundBuffer;
class CPrimarySoundBuffer;

class CSoundDevice final : public IDirectSound8 {
public:
    // Null when OpenAL has no output.
    static CSoundDevice* Open();

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, void* outer) override;
    HRESULT GetCaps(LPDSCAPS caps) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT GetSpeakerConfig(LPDWORD config) override;
    HRESULT SetSpeakerConfig(DWORD config) override;

    // Buffers and the listener change OpenAL state under this lock.
    std::mutex& Lock() { return m_mutex; }
    void Attach(CSoundBuffer* buffer);
    void Detach(CSoundBuffer* buffer);
    void LoseBuffers();
    // True while the output is disconnected; called under the lock.
    bool IsOutputGone() const;
    void ForgetPrimary(CPrimarySoundBuffer* primary);
    // The listener's rolloff applies to every 3D buffer; called under the lock.
    float GetRolloffFactor() const { return m_fRolloff; }
    void SetRolloffFactor(float rolloff);

private:
    explicit CSoundDevice(ALCdevice* device);
    ~CSoundDevice();
    void MixLoop();

    std::atomic<ULONG> m_refs{1};
    ALCdevice* m_pDevice;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bQuit = false;
    bool m_bOutputGone = false;
    std::vector<CSoundBuffer*> m_buffers;
    CPrimarySoundBuffer* m_pPrimary = nullptr;
    DWORD m_dwCooperativeLevel = 0;
    DWORD m_dwSpeakerConfig = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);
    float m_fRolloff = DS3D_DEFAULTROLLOFFFACTOR;
    std::thread m_mixer;
};
