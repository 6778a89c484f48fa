// The end of the device objects: the run's frame-rate statistics, the F key's
// choice written back, and everything InitDeviceObjects made, in order.
#include "ScreensaverAppInclude.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/RenderToTexture.h"
#include "MusicPlayer.h"
#include "SoundDevice.h"
#include "Utils/Log.h"

HRESULT CScreensaverApp::DestroyDeviceObjects()
{
    if (m_pMusicPlayer)
        m_pMusicPlayer->Stop();
    const double elapsed = m_Timer.GetTime() - m_fFPSStartTime;
    if (m_nFPSFrames > 0 && elapsed > 0) {
        LogPrintf(&MainLog, "\n");
        LogPrintf(&MainLog, "Average FPS: %.1f (lowest: %.1f, highest: %.1f)\n", m_nFPSFrames / elapsed,
                  static_cast<double>(m_fFPSLowest), static_cast<double>(m_fFPSHighest));
        LogPrintf(&MainLog, "\n");
    }
    // The value written is the one on the screen now.
    if (m_bShowFPSChanged)
        WriteSwitch("ShowFPS", m_bShowFPS ? 1 : 0);

    LogPrintf(&MainLog, "Deleting resources...\n");
    ReleaseScene();
    LogPrintf(&MainLog, "Delete m_pMainScene\n");
    m_pMainScene.reset();
    LogPrintf(&MainLog, "Delete sounds\n");
    FreeSounds();
    LogPrintf(&MainLog, "Releasing DirectSound\n");
    ReleaseDirectSound();

    LogPrintf(&MainLog, "Releasing managers\n");
    ReleaseLogo();
    delete m_pSplash;
    m_pSplash = nullptr;
    m_Text = CachedText(); // its buffers go back to the pools before the pools go
    m_Text.m_pFont = &m_Font;
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    EffectManager::DeleteInstance();
    for (CDeviceObject* object : std::vector<CDeviceObject*>(m_pStateManager ? m_pStateManager->m_DeviceObjects
                                                                             : std::vector<CDeviceObject*>()))
        object->ReleaseDeviceResources();
    LogPrintf(&MainLog, "Deleting resources completed\n");

    m_InstanceLock.Release();
    return S_OK;
}
