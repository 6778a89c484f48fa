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
    bool IsLibraryTrack() const { return !m_pSound && !m_pDirectShow && !m_pOggStream && m_hLibraryStream; }
    double GetPosition();
    double GetDuration();

    SoundObject* m_pSound = nullptr;
    DirectShowObject* m_pDirectShow = nullptr;
    COggStream* m_pOggStream = nullptr;
    DWORD m_hLibraryStream = 0;
    // The library's volume is one for all its streams, so its mute state is too: a
    // per-track copy would let a second track save the silence of the first and
    // restore that on unmute.
    static int s_iStoredLibraryVolume;
    static bool s_bLibraryMuted;
    int m_iVolumeLow = 0;
    int m_iVolumeHigh = 100;
    int m_iVolume = 100;
};
