// One music track with exactly one back-end: a whole-buffer SoundObject, a DirectShow
// graph, an Ogg stream, or a stream of the optional audio library. Volumes are
// percent, mapped into the track's range.
#pragma once

#include <windows.h>

class SoundObject;
class DirectShowObject;
class COggStream;

class CMusicTrack {
public:
    CMusicTrack() = default;
    ~CMusicTrack();
    CMusicTrack(const CMusicTrack&) = delete;
    CMusicTrack& operator=(const CMusicTrack&) = delete;

    void Play(bool looped);
    void Stop();
    void SetVolume(int percent);
    bool IsPlaying();
    void ToggleMute();
    double GetPosition();
    double GetDuration();

    SoundObject* m_pSound = nullptr;
    DirectShowObject* m_pDirectShow = nullptr;
    COggStream* m_pOggStream = nullptr;
    DWORD m_hLibraryStream = 0;
    int m_iStoredLibraryVolume = 10000;
    bool m_bMuted = false;
    int m_iVolumeLow = 0;
    int m_iVolumeHigh = 100;
    int m_iVolume = 100;
};
