#include "MusicPlayer.h"

#include "DirectShowObject.h"
#include "OggStream.h"
#include "SoundObject.h"

#include "Utils/Log.h"

#include <OutsideFile.h>

#include <unistd.h>

namespace {

// The plug-ins of the optional library, from the installation folder as well.
const char* const kPlugins[] = {"libbasswma.so", "libbassmidi.so", "libbassflac.so", "libbass_aac.so"};

// The optional library opens files itself, so it is handed the file checked here as
// /proc/self/fd/N: that opens the same file, whatever the name points at by then.
HSTREAM StreamFromCheckedFile(const std::string& name)
{
    const int fd = QmOutsideFile::Open(name, QmOutsideFile::Kind::Music);
    if (fd < 0)
        return 0;
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    const HSTREAM stream = g_bass.BASS_StreamCreateFile(FALSE, opened.c_str(), 0, 0, 0);
    close(fd);
    return stream;
}

} // namespace

CMusicPlayer::CMusicPlayer(const std::string& libraryFolder, CTimer* clock)
    : m_fadeInTimer(clock)
    , m_fadeOutTimer(clock)
{
    LoadAudioLibrary(libraryFolder);
}

CMusicPlayer::~CMusicPlayer()
{
    Stop();
    for (CMusicTrack* track : m_tracks)
        delete track;
    m_tracks.clear();
    if (m_bLibraryUsable) {
        CMusicTrack::s_bLibraryMuted = false;
        g_bass.BASS_Free();
        CloseAudioLibrary(m_hLibrary);
    }
}

void CMusicPlayer::LoadAudioLibrary(const std::string& folder)
{
    m_hLibrary = OpenAudioLibrary(folder);
    if (!m_hLibrary) {
        LogPrintf(&MainLog, "Loading bass library FAILED!\n");
        return;
    }
    const AudioLibrary& b = g_bass;
    if (!b.BASS_Init || !b.BASS_Free || !b.BASS_SetConfig || !b.BASS_GetConfig || !b.BASS_GetVersion ||
        !b.BASS_StreamCreateFile || !b.BASS_StreamFree || !b.BASS_ChannelPlay || !b.BASS_ChannelStop ||
        !b.BASS_ChannelIsActive || !b.BASS_ChannelFlags || !b.BASS_ChannelGetPosition || !b.BASS_ChannelBytes2Seconds ||
        !b.BASS_ChannelGetLength) {
        LogPrintf(&MainLog, "Can't use bass library %x\n", b.BASS_GetVersion ? b.BASS_GetVersion() : 0u);
        CloseAudioLibrary(m_hLibrary);
        m_hLibrary = nullptr;
        return;
    }
    LogPrintf(&MainLog, "Using bass library %x\n", b.BASS_GetVersion());
    if (!b.BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        // The module stays loaded; nothing of it is used.
        LogPrintf(&MainLog, "Bass init FAILED with error: %d!\n", b.BASS_ErrorGetCode ? b.BASS_ErrorGetCode() : -1);
        return;
    }
    if (b.BASS_PluginLoad) {
        for (const char* plugin : kPlugins) {
            if (!b.BASS_PluginLoad((folder + plugin).c_str(), 0))
                LogPrintf(&MainLog, "Bass: FAILED to load %s with error: %d!\n", plugin,
                          b.BASS_ErrorGetCode ? b.BASS_ErrorGetCode() : -1);
        }
    } else {
        LogPrintf(&MainLog, "Bass: no BASS_PluginLoad function found!\n");
    }
    m_bLibraryUsable = true;
}

bool CMusicPlayer::OpenLibraryStream(CMusicTrack* track, const TrackDescription& description)
{
    LPCSTR name = description.resourceId ? MAKEINTRESOURCEA(description.resourceId) : description.name.c_str();
    HSTREAM stream = 0;
    if (HRSRC found = FindResourceA(nullptr, name, RT_RCDATA)) {
        const void* data = LockResource(LoadResource(nullptr, found));
        if (!data) {
            LogPrintf(&MainLog, "  CMusicPlayer::AddTrack::LockResource error: returned NULL\n");
            return false;
        }
        stream = g_bass.BASS_StreamCreateFile(TRUE, data, 0, SizeofResource(nullptr, found), 0);
    }
    if (!stream)
        stream = StreamFromCheckedFile(description.name);
    if (stream) {
        track->m_hLibraryStream = stream;
        return true;
    }
    LogPrintf(&MainLog, "BASS_StreamCreateFile FAILED with error: %d!\n",
              g_bass.BASS_ErrorGetCode ? g_bass.BASS_ErrorGetCode() : -1);
    return true;
}

bool CMusicPlayer::AddTrack(TrackDescription description)
{
    auto* track = new CMusicTrack();
    if (m_bLibraryUsable && !OpenLibraryStream(track, description)) {
        delete track;
        return false;
    }
    if (!track->m_hLibraryStream) {
        bool ready = false;
        if (description.kind == 2) {
            track->m_pDirectShow = new DirectShowObject();
            ready = track->m_pDirectShow->Setup(description.name.c_str());
        } else if (description.kind == 1) {
            track->m_pOggStream = new COggStream();
            ready = track->m_pOggStream->Init() &&
                    track->m_pOggStream->Open(description.resourceId, description.name.c_str());
        } else {
            track->m_pSound = new SoundObject();
            ready = SUCCEEDED(track->m_pSound->Create(description.resourceId, description.name.c_str(),
                                                      description.kind, false, false));
        }
        if (!ready) {
            delete track;
            return false;
        }
    }
    track->m_iVolumeLow = description.volumeLow;
    track->m_iVolumeHigh = description.volumeHigh;
    track->SetVolume(0);
    m_tracks.push_back(track);
    return true;
}

void CMusicPlayer::Play(bool loop, bool fade)
{
    if (m_tracks.empty()) {
        Update();
        return;
    }
    if (m_iCurrent == -1)
        m_iCurrent = 0;
    m_bLoop = loop;
    m_bFade = fade;
    PushCommand(Idle, true);
    static const std::vector<int> kScripts[2][2] = {
        {{FloorVolume, PlayOnce, MusicVolume, WaitForEnd, StopTrack, NextTrack},
         {FloorVolume, PlayLooped, MusicVolume}},
        {{FloorVolume, PlayOnce, FadeIn, MusicVolume, WaitForFadePoint, FadeOut, FloorVolume, StopTrack, NextTrack},
         {FloorVolume, PlayLooped, FadeIn, MusicVolume, WaitForFadePoint}},
    };
    for (int command : kScripts[fade][loop])
        PushCommand(command, false);
    Update();
}

void CMusicPlayer::PushCommand(int command, bool flush)
{
    if (flush) {
        while (!m_commands.empty() && !m_commands.front().second)
            m_commands.erase(m_commands.begin());
        m_bFlushed = true;
    }
    m_commands.emplace_back(command, flush ? 1 : 0);
}

void CMusicPlayer::Stop()
{
    // A track plays on through fades and after a looped script has gone idle.
    if (!PlayingTrack())
        return;
    PushCommand(Idle, true);
    PushCommand(StopTrack, false);
    Update();
}

void CMusicPlayer::SetVolume(int percent)
{
    m_iMusicVolume = percent;
    if (CMusicTrack* track = PlayingTrack())
        track->SetVolume(percent);
}

void CMusicPlayer::ToggleMute()
{
    // The library's streams share one volume, toggled once for all of them.
    bool libraryToggled = false;
    for (CMusicTrack* track : m_tracks) {
        if (track->IsLibraryTrack()) {
            if (libraryToggled)
                continue;
            libraryToggled = true;
        }
        track->ToggleMute();
    }
}

CMusicTrack* CMusicPlayer::PlayingTrack()
{
    return m_iPlaying >= 0 && m_iPlaying < static_cast<int>(m_tracks.size()) ? m_tracks[m_iPlaying] : nullptr;
}

void CMusicPlayer::Execute(int command)
{
    CMusicTrack* playing = PlayingTrack();
    switch (command) {
    case StopTrack:
        if (playing)
            playing->Stop();
        m_iPlaying = -1;
        break;
    case PlayOnce:
    case PlayLooped:
        m_iPlaying = m_iCurrent;
        m_tracks[m_iPlaying]->Play(command == PlayLooped);
        break;
    case FloorVolume:
        if (playing)
            playing->SetVolume(m_iFloorVolume);
        break;
    case MusicVolume:
        if (playing)
            playing->SetVolume(m_iMusicVolume);
        break;
    case FadeOut:
        m_fadeOutTimer.SetTime(0);
        return;
    case FadeIn:
        m_fadeInTimer.SetTime(0);
        return;
    case NextTrack:
        m_iCurrent = (m_iCurrent + 1) % static_cast<int>(m_tracks.size());
        m_iState = Idle;
        if (m_commands.empty())
            Play(m_bLoop, m_bFade);
        return;
    default:
        return; // the waits and idle only set the state
    }
    m_iState = Idle;
}

void CMusicPlayer::Update()
{
    if (m_iCurrent == -1)
        return;
    for (;;) {
        if (!m_bFlushed) {
            if (m_iState != Idle) {
                CMusicTrack* playing = PlayingTrack();
                if (m_iState == WaitForEnd && (!playing || !playing->IsPlaying()))
                    m_iState = Idle; // the next command runs in the next frame
                break;
            }
            if (m_commands.empty())
                break;
        }
        int command = m_commands.front().first;
        m_commands.erase(m_commands.begin());
        m_bFlushed = !m_commands.empty() && m_commands.front().second;
        m_iState = command;
        Execute(command);
    }
    CMusicTrack* playing = PlayingTrack();
    if (m_iState == WaitForFadePoint) {
        if (!playing || !playing->IsPlaying() || playing->GetPosition() > playing->GetDuration() - m_fFadeOutTime)
            m_iState = Idle;
    } else if (m_iState == FadeIn && playing) {
        double t = m_fadeInTimer.GetTime();
        if (t < m_fFadeInTime) {
            float s = static_cast<float>(t / m_fFadeInTime);
            playing->SetVolume(static_cast<int>((1 - s) * m_iFloorVolume + s * m_iMusicVolume));
        } else {
            m_iState = Idle;
        }
    } else if (m_iState == FadeOut && playing) {
        double t = m_fadeOutTimer.GetTime();
        if (t < m_fFadeOutTime) {
            float s = 1 - static_cast<float>(t / m_fFadeOutTime);
            playing->SetVolume(static_cast<int>(m_iFloorVolume * (1 - s) + m_iMusicVolume * s));
        } else {
            m_iState = Idle;
        }
    }
}
