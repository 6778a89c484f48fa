#include "FrameSceneApp.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <d3dx9math.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr D3DCOLOR kNightSky = 0xFF0C1424;
// Testing mode draws at this size, headless or not.
constexpr DWORD kTestWidth = 1280, kTestHeight = 720;
// The stones' turn in the pack: 360 frames of 30 a second.
constexpr unsigned kStoneTurnMs = 12000;
constexpr float kOrbitSeconds = 60.0f;
constexpr float kOrbitRadius = 190.0f;
constexpr float kOrbitHeight = 60.0f;

} // namespace

CFrameSceneApp::CFrameSceneApp(const std::string& commandLine, bool foreignWindow)
    : CScreensaverApp(commandLine)
    , m_bForeignWindow(foreignWindow)
{
    m_szWindowTitle = "Quellmoor 3D Screensaver";
    if (m_bTestingMode) {
        m_dwWindowWidth = kTestWidth;
        m_dwWindowHeight = kTestHeight;
    }
}

CFrameSceneApp::~CFrameSceneApp() = default;

HRESULT CFrameSceneApp::Create(HINSTANCE instance)
{
    // Effects come from the built-in resources, before any scene or material exists.
    StartEffectManager();
    return CScreensaverApp::Create(instance);
}

// Full screen on the current monitor unless testing or drawing into a daemon's window.
HRESULT CFrameSceneApp::InitSettings()
{
    if (m_bTestingMode || m_bForeignWindow)
        return S_OK;
    for (DWORD m = 0; m < m_dwNumMonitors; ++m) {
        const D3DMonitorInfo& monitor = m_Monitors[m];
        if (monitor.iAdapter != static_cast<int>(m_dwCurrentMonitor))
            continue;
        const RECT& r = monitor.rcScreen;
        SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        D3DAdapterInfo& adapter = m_Adapters[m_dwCurrentMonitor];
        D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
        device.dwCurrentMode =
            FindDisplayModeIndex(m_dwCurrentMonitor, static_cast<DWORD>(r.right - r.left),
                                 static_cast<DWORD>(r.bottom - r.top), 0, adapter.d3ddmDesktop.Format);
        m_bWindowed = 0;
    }
    GetWindowRect(m_hWnd, &m_rcBounds);
    GetClientRect(m_hWnd, &m_rcClient);
    return S_OK;
}

HRESULT CFrameSceneApp::InitDeviceObjects()
{
    InstallSceneMaterials();
    m_pScene = std::make_unique<Scene>();
    m_pScene->Load(kPackName, this);
    Camera* camera = m_pScene->FindCamera("Camera01");
    if (!camera) {
        LogPrintf(&MainLog, "Error: the scene \"%s\" has no camera\n", kPackName);
        return E_FAIL;
    }
    camera->m_fAspect = static_cast<float>(m_BackBufferDesc.Width) / static_cast<float>(m_BackBufferDesc.Height);
    camera->UpdateProjection();
    m_pScene->m_pCurrentCamera = camera;
    for (int s = 1;; ++s) {
        char name[16];
        std::snprintf(name, sizeof(name), "Stone%02d", s);
        GeomObject* stone = m_pScene->FindGeomObject(name);
        if (!stone)
            break;
        stone->StartAnimation(0, kStoneTurnMs, 1.0f, -1, false, false, 0);
    }
    return S_OK;
}

// A reset device makes its device objects again on their next use.
HRESULT CFrameSceneApp::RestoreDeviceObjects()
{
    if (CDeviceStateManager::Instance()->ResetDevice(&m_PresentParams))
        m_pGlobalTimer->Resume();
    return S_OK;
}

// The camera circles the stones once a minute, a little above them.
HRESULT CFrameSceneApp::UpdateFrame()
{
    const float angle = static_cast<float>(m_pGlobalTimer->GetTime()) * 2.0f * D3DX_PI / kOrbitSeconds;
    const D3DXVECTOR3 eye(kOrbitRadius * std::sin(angle), -kOrbitRadius * std::cos(angle), kOrbitHeight);
    const D3DXVECTOR3 at(0, 0, 12), up(0, 0, 1);
    D3DXMATRIX view, placement;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    for (int c = 0; c < 4; ++c)
        placement.m[2][c] = -placement.m[2][c]; // cameras look along their local -z
    m_pScene->m_pCurrentCamera->SetLocalMatrix(placement);
    return S_OK;
}

HRESULT CFrameSceneApp::Render()
{
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kNightSky, 1.0f, 0);
    m_pd3dDevice->BeginScene();
    m_pScene->Update();
    m_pd3dDevice->EndScene();
    return S_OK;
}

HRESULT CFrameSceneApp::DestroyDeviceObjects()
{
    // The scene releases the textures it loaded.
    m_pScene.reset();
    return S_OK;
}

// A screensaver ends at the first key or mouse button; in a daemon's window
// the daemon watches the input and ends the process itself.
LRESULT CFrameSceneApp::HandleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!m_bForeignWindow && !m_bTestingMode && m_bActive) {
            m_bActive = 0;
            PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
    return CScreensaverApp::HandleMessage(hWnd, message, wParam, lParam);
}
