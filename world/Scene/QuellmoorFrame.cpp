// The world's frame: the update (fade-in, music, sound volumes, the sound
// schedule) and the drawing of its layers in their fixed order.
#include "Scene/Quellmoor.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"
#include "MusicPlayer.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/RenderQueue.h"
#include "Scene/WorldFade.h"

// During the fade-in the picture, sound and music levels follow the timer. Afterwards the sound
// level follows the camera control's fade, and the music volume is no longer set here.
HRESULT CQuellmoor::UpdateFrame()
{
    const double t = m_Timer.GetTime();
    if (t < CWorldFade::kFadeInSeconds) {
        m_fFade = CWorldFade::PictureFade(t);
        if (m_bSoundReady)
            SetSoundsVolume(CWorldFade::SoundPercent(t), false);
        if (m_bMusicReady && m_pMusicPlayer) {
            const unsigned percent = unsigned(GetIntSetting("MusicVolumePercentage"));
            m_pMusicPlayer->SetVolume(int(CWorldFade::MusicVolume(percent, m_fFade)));
            if (m_bMusicStartPending) {
                // Playing starts from silence, overriding the volume set just above; the next
                // frame of the fade-in sets the computed level again.
                m_pMusicPlayer->SetVolume(0);
                m_pMusicPlayer->Play(GetIntSetting("UsePlaylist") == 0, false);
                m_bMusicStartPending = false;
            }
        }
    } else {
        SetSoundsVolume(CWorldFade::SoundPercentAfterFadeIn(*m_Tuning.GetValuePtr("ControlledCamera.Enable"),
                                                            *m_Tuning.GetValuePtr("CameraSelector.Enable"),
                                                            m_CameraControl.GetFade()),
                        false);
    }
    UpdateSounds();
    if (m_pMusicPlayer)
        m_pMusicPlayer->Update();
    return S_OK;
}

void CQuellmoor::UpdateCamera()
{
    m_CameraControl.m_fFadeTime = *m_Tuning.GetValuePtr("CameraSelector.BlackTime");
    Object* camera = m_CameraControl.Update();
    // Until the fade-in is over m_fFade belongs to UpdateFrame; taking the camera's fade earlier
    // would overwrite the opening fade.
    if (m_Timer.GetTime() > CWorldFade::kFadeInSeconds)
        m_fFade = m_CameraControl.GetFade();
    if (camera)
        m_pMainScene->m_pCurrentCamera = static_cast<Camera*>(camera);
    Camera* current = m_pMainScene->m_pCurrentCamera;
    if (!current)
        return;
    CWorldFade::ApplyFovRamp(*current, m_CameraFovs);
    current->Apply();
}

void CQuellmoor::RenderScene()
{
    if (!m_pMainScene)
        return;
    auto drawn = [this](const char* layer) {
        if (m_OnLayerDrawn)
            m_OnLayerDrawn(layer);
    };
    CDeviceStateManager& states = *CDeviceStateManager::Instance();
    CDebugInfo::GetInstance()->Clear();
    m_FrameStates.ReadOnce(m_Tuning);
    m_FrameStates.ApplyBiasAndAmbient(states);

    UpdateCamera();
    Camera* camera = m_pMainScene->m_pCurrentCamera;
    if (camera)
        camera->Apply();
    // The rotors turn before the root's Update, so that the scene is updated with this frame's
    // rotation.
    UpdateRotationObjects();
    m_pMainScene->m_pRoot->Update();
    UpdateFog();

    // One fog result per frame serves the device states, the lake's mirror and the leaves, so the
    // three agree.
    D3DCOLOR fogColor = 0;
    float fogDensity = 0.0f;
    EvaluateFog(&fogColor, &fogDensity);
    m_FrameStates.ApplyFog(states, fogColor, fogDensity);
    drawn("update");
    // Also decides m_bLakeInView, which RenderWater reads further down, so it has to run before
    // the lake is drawn.
    RenderWaterTextures(fogColor, fogDensity);
    drawn("water pictures");

    RenderSky();
    if (GeomObject* panorama = m_SkyDome.GetPanorama())
        panorama->RenderMesh(0);
    m_Clouds.Render();
    if (GeomObject* moon = m_SkyDome.GetMoon())
        moon->RenderMesh(0);
    if (GeomObject* halo = m_SkyDome.GetMoonHalo()) {
        // With depth testing off the halo is drawn whatever the depth buffer holds, and writes no
        // depth itself; the layers after it need the test back on.
        states.SetRenderState(D3DRS_ZENABLE, FALSE);
        halo->RenderMesh(0);
        states.SetRenderState(D3DRS_ZENABLE, TRUE);
    }
    drawn("sky");
    RenderBoids();
    drawn("bats");
    m_pMainScene->Update();
    drawn("scene");
    RenderProjectionShadows();
    drawn("rotor shadows");

    states.SetRenderState(D3DRS_FOGENABLE, FALSE);
    RenderWater();
    states.SetRenderState(D3DRS_FOGENABLE, TRUE);
    drawn("water");
    // Only stores the fog for DrawLeaves; swapping the two calls would draw the leaves with the
    // fog of the frame before.
    RenderLeavesSet(m_FrameStates.FogParameters(fogColor, fogDensity));
    DrawLeaves();
    drawn("leaves");
    RenderFireflies();
    drawn("fireflies");

    if (camera)
        camera->Apply();
    RenderSteam();
    drawn("steam");

    RenderFlames();
    // Fog stays off on return, so drawing after the scene starts without it.
    states.SetRenderState(D3DRS_FOGENABLE, FALSE);
    drawn("flames");
}
