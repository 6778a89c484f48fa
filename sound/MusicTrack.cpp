#include "MusicTrack.h"

#include "AudioLibrary.h"
#include "DirectShowObject.h"
#include "OggStream.h"
#include "SoundObject.h"

int CMusicTrack::s_iStoredLibraryVolume = 10000;
bool CMusicTrack::s_bLibraryMuted = false;

CMusicTrack::~CMusicTrack()
{
    if (m_pSound) {
        m_pSound->Stop();
        delete m_pSound;
    } else if (m_pDirectShow) {
        m_pDirectShow->Stop();
        delete m_pDirectShow;
    } else if (m_pOggStream) {
        delete m_pOggStream;
    } else if (m_hLibraryStream && g_bass.BASS_StreamFree) {
        g_bass.BASS_StreamFree(m_hLibraryStream);
    }
}

void CMusicTrack::Play(bool looped)
{
    if (m_pSound) {
        m_pSound->PlayBuffer(looped);
    } else if (m_pDirectShow) {
        m_pDirectShow->Play(looped);
    } else if (m_pOggStream) {
        m_pOggStream->Play(looped);
    } else if (m_hLibraryStream) {
        g_bass.BASS_ChannelFlags(m_hLibraryStream, looped ? BASS_SAMPLE_LOOP : 0, BASS_SAMPLE_LOOP);
        g_bass.BASS_ChannelPlay(m_hLibraryStream, TRUE);
    }
}

void CMusicTrack::Stop()
{
    if (m_pSound)
        m_pSound->Stop();
    else if (m_pDirectShow)
        m_pDirectShow->Stop();
    else if (m_pOggStream)
        m_pOggStream->Stop();
    else if (m_hLibraryStream)
        g_bass.BASS_ChannelStop(m_hLibraryStream);
}

void CMusicTrack::SetVolume(int percent)
{
    int volume = percent;
    if (m_iVolumeLow != 0 || m_iVolumeHigh != 100)
        volume =
            static_cast<int>(static_cast<float>(m_iVolumeHigh - m_iVolumeLow) * (static_cast<float>(percent) * 0.01f) +
                             static_cast<float>(m_iVolumeLow));
    m_iVolume = volume;
    if (m_pSound) {
        m_pSound->SetVolume(static_cast<unsigned>(volume < 0 ? 0 : volume));
    } else if (m_pDirectShow) {
        m_pDirectShow->SetVolume(volume);
    } else if (m_pOggStream) {
        if (DirectSoundStream* stream = m_pOggStream->GetStream())
            stream->SetVolume(volume);
    } else if (m_hLibraryStream) {
        if (s_bLibraryMuted)
            s_iStoredLibraryVolume = volume * 100;
        else
            g_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(volume * 100));
    }
}

bool CMusicTrack::IsPlaying()
{
    if (m_pSound) {
        DWORD status = 0;
        return m_pSound->m_pDSBuffer && SUCCEEDED(m_pSound->m_pDSBuffer->GetStatus(&status)) &&
               (status & DSBSTATUS_PLAYING);
    }
    if (m_pDirectShow)
        return m_pDirectShow->IsPlaying();
    if (m_pOggStream)
        return m_pOggStream->IsPlaying();
    if (m_hLibraryStream)
        return g_bass.BASS_ChannelIsActive(m_hLibraryStream) == BASS_ACTIVE_PLAYING;
    return false;
}

void CMusicTrack::ToggleMute()
{
    if (m_pSound) {
        m_pSound->ToggleMute();
    } else if (m_pDirectShow) {
        m_pDirectShow->ToggleMute();
    } else if (m_pOggStream) {
        if (DirectSoundStream* stream = m_pOggStream->GetStream())
            stream->ToggleMute();
    } else if (m_hLibraryStream) {
        if (!s_bLibraryMuted) {
            s_iStoredLibraryVolume = static_cast<int>(g_bass.BASS_GetConfig(BASS_CONFIG_GVOL_STREAM));
            g_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);
            s_bLibraryMuted = true;
        } else {
            s_bLibraryMuted = false;
            g_bass.BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(s_iStoredLibraryVolume));
        }
    }
}

double CMusicTrack::GetPosition()
{
    if (m_pSound)
        return 0;
    if (m_pDirectShow)
        return m_pDirectShow->GetPosition();
    if (m_pOggStream)
        return m_pOggStream->GetPosition();
    if (m_hLibraryStream) {
        QWORD bytes = g_bass.BASS_ChannelGetPosition(m_hLibraryStream, BASS_POS_BYTE);
        double seconds =
            bytes == static_cast<QWORD>(-1) ? 0 : g_bass.BASS_ChannelBytes2Seconds(m_hLibraryStream, bytes);
        return seconds > 0 ? seconds : 0;
    }
    return 0;
}

double CMusicTrack::GetDuration()
{
    if (m_pSound)
        return m_pSound->m_fLength;
    if (m_pDirectShow)
        return m_pDirectShow->GetDuration();
    if (m_pOggStream)
        return m_pOggStream->GetDuration();
    if (m_hLibraryStream) {
        QWORD bytes = g_bass.BASS_ChannelGetLength(m_hLibraryStream, BASS_POS_BYTE);
        double seconds =
            bytes == static_cast<QWORD>(-1) ? 0 : g_bass.BASS_ChannelBytes2Seconds(m_hLibraryStream, bytes);
        return seconds > 0 ? seconds : 0;
    }
    return 0;
}
