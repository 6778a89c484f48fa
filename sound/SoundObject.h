// One short sound held whole in a static DirectSound buffer: ambient loops, animal
// calls, the rotor. Volumes are percent; positions are scene coordinates (z up),
// given to DirectSound as (x, z, y). Every live SoundObject is in g_soundObjects.
// Main thread only.
#pragma once

#include "SoundRead.h"

#include <d3dx9math.h>
#include <dsound.h>

#include <string>
#include <vector>

class Object;

class SoundObject {
public:
    class CLoadingProgressHandler {
    public:
        virtual void OnLoadingProgress(int done, int total) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    SoundObject();
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    // Reader kind 0 reads RIFF WAVE, 1 Ogg Vorbis; resource id 0 means the name is used.
    HRESULT Create(unsigned resourceId, const char* name, int readerKind, bool control3D, bool controlFrequency);
    HRESULT CreateStaticBuffer(unsigned resourceId, const char* name, int readerKind, bool control3D,
                               bool controlFrequency);
    HRESULT FillBuffer();
    HRESULT RestoreBuffers();

    HRESULT SetVolume(unsigned percent);
    unsigned GetVolume();
    HRESULT PlayBuffer(bool looped);
    HRESULT PlayRepeated(int count);
    void Stop();
    HRESULT SetPlayPosition(float seconds);
    HRESULT SetObjectProperties(float minDistance);
    HRESULT SetObjectProperties(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, float minDistance);

    void Update();
    // Muted: the buffer is silent and the volume asked for is kept for the unmute.
    void ToggleMute();
    static void UpdateAll();
    static void ToggleMuteAll();

    IDirectSoundBuffer* m_pDSBuffer = nullptr;
    IDirectSound3DBuffer* m_pDS3DBuffer = nullptr;
    DS3DBUFFER m_dsBufferParams{};
    DWORD m_dwBufferBytes = 0;
    float m_fLength = 0;
    CSoundRead* m_pSoundRead = nullptr;
    int m_bPlaying = 0;
    std::string m_strName;
    unsigned m_uVolumeLow = 0;
    unsigned m_uVolumeHigh = 100;
    unsigned m_uVolume = 100;
    int m_bMuted = 0;
    int m_iRemainingPlays = 0;
    D3DVECTOR m_vPosition{};
    // Not owned; Update moves the sound to it every frame.
    Object* m_pAttachedObject = nullptr;
    int m_bLooping = 0;

private:
    // Sets the distances and hands the 3D parameters to the buffer, logging a failure.
    HRESULT ApplyBufferParameters(float maxDistance, float minDistance);
    HRESULT StartPlaying(const char* caller, DWORD flags);

    // What Create opened, so that a lost buffer can be filled again.
    unsigned m_uResourceId = 0;
    std::string m_strSourceName;
};

extern SoundObject::CLoadingProgressHandler* g_pSoundLoadingProgressHandler;
extern std::vector<SoundObject*> g_soundObjects;
