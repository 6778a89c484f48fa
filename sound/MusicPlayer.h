// The music player: a built-in Ogg track looped for ever, or the user's playlist
// played track after track, driven by a queue of numbered commands that Play fills
// and Update (once per frame) works off. Main thread only.
#pragma once

#include "AudioLibrary.h"
#include "MusicTrack.h"

#include "Utils/AdjustableLocalTimer.h"

#include <string>
#include <utility>
#include <vector>

class CMusicPlayer {
public:
    enum Command {
        StopTrack = 0,
        PlayOnce = 1,
        PlayLooped = 2,
        FloorVolume = 4,
        MusicVolume = 5,
        FadeOut = 6,
        FadeIn = 7,
        NextTrack = 8,
        WaitForEnd = 9,
        WaitForFadePoint = 10,
        Idle = 11,
    };

    struct TrackDescription {
        std::string name; // an RCDATA resource name or a file path
        unsigned resourceId = 0;
        int kind = 1; // 1 Ogg stream, 2 DirectShow, any other a SoundObject with that reader kind
        int volumeLow = 0;
        int volumeHigh = 100;
    };

    // The optional audio library is looked for in libraryFolder; the fades follow clock.
    explicit CMusicPlayer(const std::string& libraryFolder = InstallationFolder(), CTimer* clock = GetGlobalTimer());
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    bool AddTrack(TrackDescription description);
    void Play(bool loop, bool fade);
    void Update();
    void Stop();
    void PushCommand(int command, bool flush);
    void SetVolume(int percent);
    void ToggleMute();

    bool IsLibraryUsable() const { return m_bLibraryUsable; }
    int GetState() const { return m_iState; }
    int GetCurrent() const { return m_iCurrent; }
    int GetPlaying() const { return m_iPlaying; }
    const std::vector<std::pair<int, int>>& GetQueue() const { return m_commands; }
    const std::vector<CMusicTrack*>& GetTracks() const { return m_tracks; }

    float m_fFadeInTime = 1.0f;
    float m_fFadeOutTime = 2.0f;
    int m_iMusicVolume = 100;
    int m_iFloorVolume = 0;

private:
    void LoadAudioLibrary(const std::string& folder);
    bool OpenLibraryStream(CMusicTrack* track, const TrackDescription& description);
    void Execute(int command);
    CMusicTrack* PlayingTrack();

    void* m_hLibrary = nullptr;
    bool m_bLibraryUsable = false;
    std::vector<std::pair<int, int>> m_commands; // (command, flush), oldest first
    bool m_bFlushed = false;
    int m_iState = 0;
    std::vector<CMusicTrack*> m_tracks;
    int m_iCurrent = -1;
    int m_iPlaying = -1;
    bool m_bLoop = false;
    bool m_bFade = false;
    CAdjustableLocalTimer m_fadeInTimer;
    CAdjustableLocalTimer m_fadeOutTimer;
};
