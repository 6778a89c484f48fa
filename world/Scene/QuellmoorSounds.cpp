// The world's sounds: the landscape's loops and calls, and the music tracks.
#include "Scene/Quellmoor.h"

#include "MusicPlayer.h"
#include "Scene/Playlist.h"
#include "Utils/RegistryHelpers.h"

// Needs the scene for the landscape's sounds, so it has to run after LoadScene; the music gets its
// tracks without one. The result is 0 whatever the base class returns.
int CQuellmoor::InitSounds()
{
    CScreensaverApp::InitSounds();
    if (m_bSoundReady && m_pMainScene) {
        m_WorldSounds.Load(*m_pMainScene, m_Tuning,
                           [this](const std::string& fileName) { return LoadSound(fileName.c_str(), true, false); });
    }
    if (m_bMusicReady && m_pMusicPlayer) {
        std::vector<CPlaylistTrack> tracks;
        if (GetIntSetting("UsePlaylist") != 0) {
            std::string list;
            DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Tarnwick\\" + m_strAppName, "PlayList", list,
                                       true);
            tracks = CollectPlaylistTracks(list);
        } else {
            // The built-in track is used only when the playlist is off: a playlist whose entries
            // were all rejected adds no track.
            tracks.push_back({"music01.ogg", 1});
        }
        for (const CPlaylistTrack& track : tracks)
            m_pMusicPlayer->AddTrack({track.strFileName, 0, track.nKind, 0, 100});
    }
    return 0;
}

void CQuellmoor::ApplySoundSettings() { m_WorldSounds.ApplySoundSettings(m_Tuning); }

void CQuellmoor::UpdateSounds()
{
    if (!m_bSoundReady)
        return;
    // A local bool carries the flag into Update and its new value back for the next frame.
    bool started = m_bAmbientStarted != 0;
    m_WorldSounds.Update(started);
    m_bAmbientStarted = started;
}
