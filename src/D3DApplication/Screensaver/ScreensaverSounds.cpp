// DirectSound and the music player: their start, the sounds a scene asks for,
// volumes after the settings and the monitor's power, the listener that
// follows the camera, and the wallpaper's sound and music switches.
#include "ScreensaverAppInclude.h"

#include "MusicPlayer.h"
#include "Scene/Camera.h"
#include "SoundDevice.h"
#include "SoundVolume.h"
#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <dxerr.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Where the log's error lines say they come from.
const char SourceName[] = "ScreensaverAppInclude";

} // namespace

// Each half runs only while its pending flag is set and clears that flag first, so a second call
// does nothing until a flag is set again. The result is 0 on failure too; a failed start shows as
// DisableSound or DisableMusic turned to 1 in m_Settings, which is not written to the registry
// here.
int CScreensaverApp::InitSounds()
{
    // Without a sound device DirectSound fails the same way a second time: the music takes the first answer.
    bool directSoundFailed = false;
    if (m_bSoundSetupPending) {
        m_bSoundSetupPending = 0;
        const bool wanted = GetIntSetting("DisableSound") == 0;
        if (wanted && SUCCEEDED(InitDirectSound(m_hWnd))) {
            m_bSoundReady = 1;
            ApplyDistanceFactor();
        } else if (wanted) {
            directSoundFailed = true;
            LogPrintf(&MainLog, "Warning: DirectSound init failed!\n");
            m_Settings.Get("DisableSound") = CSettingsValue(1);
        }
    }
    if (m_bMusicSetupPending) {
        m_bMusicSetupPending = 0;
        // The player is created even with music disabled, so a non-null m_pMusicPlayer does not
        // mean that music can play; m_bMusicReady tells that.
        m_pMusicPlayer = new CMusicPlayer();
        if (GetIntSetting("DisableMusic") == 0) {
            // Sounds and music share one DirectSound start. With sounds disabled by the setting,
            // the music starts it here itself, and m_bSoundReady stays unset, so LoadSound still
            // creates no buffers.
            if (!m_bSoundReady && (directSoundFailed || FAILED(InitDirectSound(m_hWnd)))) {
                LogPrintf(&MainLog, "Warning: DirectSound init failed!\n");
                m_Settings.Get("DisableMusic") = CSettingsValue(1);
                return 0;
            }
            m_bMusicReady = 1;
        }
    }
    return 0;
}

// The scene's two markers one metre apart give DirectSound its metres per scene unit.
void CScreensaverApp::ApplyDistanceFactor()
{
    if (!m_pMainScene)
        return;
    const Object* first = m_pMainScene->FindObject("Dummy_meter01", Object::TYPE_OBJECT);
    const Object* second = m_pMainScene->FindObject("Dummy_meter02", Object::TYPE_OBJECT);
    if (!first || !second)
        return;
    // Only the length counts, so the markers may lie along any direction. Markers 50 units apart
    // give 1 / 50 = 0.02 metres per unit.
    const D3DXVECTOR3 between = *first->GetPosition() - *second->GetPosition();
    const float distance = D3DXVec3Length(&between);
    if (distance <= 0.0f) {
        LogPrintf(&MainLog, "Warning: Dummy_meter01 and Dummy_meter02 stand on one point; the distance factor stays\n");
        return;
    }
    const float factor = 1.0f / distance;
    SetDistanceFactor(factor);
    // Success is judged by the stored parameters: a listener must exist and hold exactly the
    // factor just passed.
    if (g_pDSListener && g_dsListenerParams.flDistanceFactor == factor)
        LogPrintf(&MainLog, " SetDistanceFactor: %f\n", factor);
    else
        LogPrintf(&MainLog, "Error in %s, line %u\n", SourceName, 2705u);
}

// The object belongs to m_Sounds and is deleted by FreeSounds, so callers must not delete it. It
// is returned even when DirectSound is not ready or its creation failed; the result is not null in
// either case.
SoundObject* CScreensaverApp::LoadSound(const char* fileName, bool is3D, bool controlFrequency)
{
    auto* sound = new SoundObject();
    if (m_bSoundReady) {
        int kind = 1; // Ogg Vorbis
        const size_t length = fileName ? std::strlen(fileName) : 0;
        if (fileName) {
            LogPrintf(&MainLog, "Loading sound %s\n", fileName);
            // The comparison knows just these two spellings and needs at least one character
            // before the extension: "a.wav" gives kind 0, while "a.Wav" and a bare ".wav" stay at
            // 1.
            if (length > 4 &&
                (std::strcmp(fileName + length - 4, ".wav") == 0 || std::strcmp(fileName + length - 4, ".WAV") == 0))
                kind = 0;
        }
        if (FAILED(sound->Create(0, fileName, kind, is3D, controlFrequency)))
            LogPrintf(&MainLog, "Error in %s, line %u\n", SourceName, 2848u);
        else if (FAILED(sound->SetVolume(static_cast<unsigned>(GetIntSetting("SoundsVolumePercentage")))))
            LogPrintf(&MainLog, "Error in %s, line %u\n", SourceName, 2842u);
    }
    if (m_Sounds.empty()) {
        // The first sound is played once silently, so that the first audible one starts on time.
        int percent = 0;
        if (sound->m_pDSBuffer) {
            LONG volume = 0;
            const HRESULT hr = sound->m_pDSBuffer->GetVolume(&volume);
            if (SUCCEEDED(hr))
                percent = VolumeToPercent(volume);
            else
                LogPrintf(&MainLog, "  SoundObject::GetVolume error: GetVolume for %s returned %s\n",
                          sound->m_strName.c_str(), DXGetErrorString(hr));
        }
        // The order matters: the volume drops to 0 before playing and comes back only after the
        // stop, or the trial run would be heard.
        sound->SetVolume(0);
        sound->PlayBuffer(false);
        sound->Stop();
        sound->SetVolume(static_cast<unsigned>(percent));
    }
    // Added only now, because the test for the first sound above relies on the list still being
    // empty. After FreeSounds the next sound counts as the first again.
    m_Sounds.push_back(sound);
    return sound;
}

SoundObject* CScreensaverApp::LoadSoundByName(const std::string& name, bool is3D, bool controlFrequency)
{
    return LoadSound(name.c_str(), is3D, controlFrequency);
}

// The percentage scales the user's own volume and does not replace it: 50 with a setting of 80
// gives 50 * 0.01 * 80 = 40, and 100 restores the setting itself.
void CScreensaverApp::SetSoundsVolume(int percent, bool only3D)
{
    for (SoundObject* sound : m_Sounds) {
        if (only3D && !sound->m_pDS3DBuffer)
            continue;
        const float volume =
            static_cast<float>(percent) * 0.01f * static_cast<float>(GetIntSetting("SoundsVolumePercentage"));
        sound->SetVolume(static_cast<unsigned>(static_cast<int>(volume)));
    }
}

// Pointers handed out by LoadSound dangle after this call. The list is emptied and the player's
// pointer reset, so calling it twice deletes nothing twice.
void CScreensaverApp::FreeSounds()
{
    for (SoundObject* sound : m_Sounds) {
        sound->Stop();
        delete sound;
    }
    m_Sounds.clear();
    if (m_pMusicPlayer) {
        m_pMusicPlayer->Stop();
        delete m_pMusicPlayer;
        m_pMusicPlayer = nullptr;
    }
}

void CScreensaverApp::UpdateSoundListener()
{
    // The sounds are updated even when there is no scene or camera to place the listener by.
    SoundObject::UpdateAll();
    Camera* camera = m_pMainScene ? m_pMainScene->m_pCurrentCamera : nullptr;
    if (!camera)
        return;
    const D3DXVECTOR3 p = *camera->GetPosition();
    // The matrix must be brought up to date before its axes are read below, or the listener would
    // face where the camera looked earlier.
    camera->UpdateViewMatrix();
    const D3DXMATRIX& view = camera->m_mView;
    const D3DXVECTOR3& up = camera->m_vUp;
    g_vListenerPosition = p;
    // DirectSound gets y and z exchanged, while g_vListenerPosition keeps the scene's order: a
    // camera at (1, 2, 3) is passed as (1, 3, 2).
    g_dsListenerParams.vPosition = D3DVECTOR{p.x, p.z, p.y};
    g_dsListenerParams.vVelocity = D3DVECTOR{0, 0, 0};
    // The third column of a view matrix is the viewing direction in world space; its y and z are
    // exchanged like those of the position.
    g_dsListenerParams.vOrientFront = D3DVECTOR{view._13, view._33, view._23};
    g_dsListenerParams.vOrientTop = camera->m_bSwapYZ ? D3DVECTOR{up.x, up.y, up.z} : D3DVECTOR{up.x, up.z, up.y};
    // With no velocity and a Doppler factor of 0, camera cuts and fast moves do not bend the
    // pitch.
    g_dsListenerParams.flDopplerFactor = 0;
    if (g_pDSListener)
        g_pDSListener->SetAllParameters(&g_dsListenerParams, DS3D_IMMEDIATE);
}

bool CScreensaverApp::OnMonitorPower(HWND, UINT, WPARAM wParam, LPARAM)
{
    // A non-zero wParam silences everything, zero brings back the volumes from the settings. The
    // sounds get 100 because SetSoundsVolume multiplies by the setting; the music gets its setting
    // directly.
    if (wParam) {
        SetSoundsVolume(0, false);
        if (m_pMusicPlayer)
            m_pMusicPlayer->SetVolume(0);
    } else {
        SetSoundsVolume(100, false);
        if (m_pMusicPlayer)
            m_pMusicPlayer->SetVolume(GetIntSetting("MusicVolumePercentage"));
    }
    return false;
}

bool CScreensaverApp::IsSoundsInWallpaperOn() { return GetIntSetting("SoundsInWallpaper") > 0; }
bool CScreensaverApp::IsMusicInWallpaperOn() { return GetIntSetting("MusicInWallpaper") > 0; }

void CScreensaverApp::ToggleSoundsInWallpaper()
{
    const int on = IsSoundsInWallpaperOn() ? 0 : 1;
    m_Settings.Get("SoundsInWallpaper") = CSettingsValue(on);
    // While stopped, nothing is unmuted at once. The flag takes the new state instead, so that
    // UnmuteAfterStop lifts the mute at the next start if the switch is on (1) and leaves the
    // sounds muted if it is off (0).
    if (m_bActive)
        SoundObject::ToggleMuteAll();
    else
        m_bSoundsMutedByStop = static_cast<BYTE>(on);
    WriteSwitch("SoundsInWallpaper", on);
}

void CScreensaverApp::ToggleMusicInWallpaper()
{
    // Without a player the switch does not move: neither the setting nor the registry changes.
    if (!m_pMusicPlayer)
        return;
    const int on = IsMusicInWallpaperOn() ? 0 : 1;
    m_Settings.Get("MusicInWallpaper") = CSettingsValue(on);
    if (m_bActive)
        for (CMusicTrack* track : m_pMusicPlayer->GetTracks())
            track->ToggleMute();
    else
        m_bMusicMutedByStop = static_cast<BYTE>(on);
    WriteSwitch("MusicInWallpaper", on);
}

// An integer setting written back as the settings program writes it ("2: 1").
void CScreensaverApp::WriteSwitch(const char* name, int value)
{
    char text[32];
    // The longest text, "2: 4294967295", has 13 characters and fits the buffer.
    std::snprintf(text, sizeof(text), "2: %u", static_cast<unsigned>(value));
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), name, text, m_Settings.m_bUse64BitView);
}
