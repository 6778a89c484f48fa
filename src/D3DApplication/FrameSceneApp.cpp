#include "FrameSceneApp.h"

#include "Graphics/EffectManager.h"
#include "Graphics/TextureCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/Log.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr D3DCOLOR kNightSky = 0xFF0C1424;
// The stones' turn in the pack: 360 frames of 30 a second.
constexpr unsigned kStoneTurnMs = 12000;
constexpr float kOrbitSeconds = 60.0f;
constexpr float kOrbitRadius = 190.0f;
constexpr float kOrbitHeight = 60.0f;
// The picture fades in from the last loading screen over these seconds.
constexpr float kFadeInSeconds = 3.0f;

} // namespace

CFrameSceneApp::CFrameSceneApp(const std::string& commandLine, bool foreignWindow)
    : CScreensaverApp(commandLine)
{
    m_strProductName = "Quellmoor";
    m_strAppName = m_strProductName + " 3D Screensaver";
    m_strWallpaperAppName = m_strProductName + " 3D Animated Wallpaper";
    m_strShortName = "quellmoor";
    m_strVersion = "1.0";
    m_bForeignWindow = foreignWindow;
    m_ClearColor = kNightSky;
    m_fFade = 0.0f;
}

HRESULT CFrameSceneApp::Create(HINSTANCE instance)
{
    // Effects come from the built-in resources, before any scene or material exists.
    StartEffectManager();
    return CScreensaverApp::Create(instance);
}

void CFrameSceneApp::OnLoadingProgress(int index, int total)
{
    m_uLoadingTotal = static_cast<unsigned>(std::max(total, 0));
    CScreensaverApp::OnLoadingProgress(index, total);
}

void CFrameSceneApp::LoadScene()
{
    InstallSceneMaterials();
    m_pMainScene = std::make_unique<Scene>();
    m_pMainScene->Load(kPackName, this);
    Camera* camera = m_pMainScene->FindCamera("Camera01");
    if (!camera) {
        LogPrintf(&MainLog, "Error: the scene \"%s\" has no camera\n", kPackName);
        return;
    }
    camera->m_fAspect = static_cast<float>(m_BackBufferDesc.Width) / static_cast<float>(m_BackBufferDesc.Height);
    camera->UpdateProjection();
    m_pMainScene->m_pCurrentCamera = camera;
    for (int s = 1;; ++s) {
        char name[16];
        std::snprintf(name, sizeof(name), "Stone%02d", s);
        GeomObject* stone = m_pMainScene->FindGeomObject(name);
        if (!stone)
            break;
        stone->StartAnimation(0, kStoneTurnMs, 1.0f, -1, false, false, 0);
    }
}

// The camera circles the stones once a minute, a little above them.
HRESULT CFrameSceneApp::UpdateFrame()
{
    const float seconds = static_cast<float>(m_pGlobalTimer->GetTime());
    m_fFade = std::min(1.0f, seconds / kFadeInSeconds);
    if (!m_pMainScene || !m_pMainScene->m_pCurrentCamera)
        return S_OK;
    const float angle = seconds * 2.0f * D3DX_PI / kOrbitSeconds;
    const D3DXVECTOR3 eye(kOrbitRadius * std::sin(angle), -kOrbitRadius * std::cos(angle), kOrbitHeight);
    const D3DXVECTOR3 at(0, 0, 12), up(0, 0, 1);
    D3DXMATRIX view, placement;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c]; // cameras look along their local -z
    m_pMainScene->m_pCurrentCamera->SetLocalMatrix(placement);
    return S_OK;
}

void CFrameSceneApp::RenderScene()
{
    if (m_pMainScene)
        m_pMainScene->Update();
}
