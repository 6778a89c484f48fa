// The wallpaper's output. Where the desktop layer is free and one monitor is to
// be served, the main window goes into it, behind the desktop's icons and every
// other window. Where another program holds that layer (a desktop icon manager),
// no window manager runs, or the wallpaper is to show on several monitors, the
// window stays hidden: each frame is rendered into a texture, read back and
// made the root window's background picture, which such desktops show.
#include "d3dapp.h"

#include "Graphics/ManagedTexture.h"
#include "RenderToDesktop.h"
#include "RootBackground.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <algorithm>
#include <vector>

void CD3DApplication::FindWallpaperParent()
{
    if (!qmwindow::DesktopLayerFree()) {
        LogPrintf(&MainLog, "The desktop layer is taken: the wallpaper becomes the root background\n");
        return;
    }
    // A desktop window stands on one monitor; the root background is every monitor's.
    if (m_bWallpaperEveryMonitor && qmwindow::DesktopMonitors().size() > 1) {
        LogPrintf(&MainLog, "Several monitors: the wallpaper becomes the root background\n");
        return;
    }
    if (!QmMakeDesktopWindow(m_hWnd)) {
        LogPrintf(&MainLog, "Failed to put the wallpaper window into the desktop layer\n");
        return;
    }
    m_bDesktopComposition = 1;
    ShowWindow(m_hWnd, SW_SHOWNA);
}

HRESULT CD3DApplication::InitWallpaperTarget()
{
    m_bRenderToTexture = 1;
    const UINT width = m_BackBufferDesc.Width, height = m_BackBufferDesc.Height;
    m_pWallpaperTarget = new CManagedTexture(width, height, D3DFMT_X8R8G8B8);
    HRESULT hr = m_pd3dDevice->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                             &m_pWallpaperLockable, nullptr);
    if (FAILED(hr)) {
        m_bRenderToTexture = 0;
        LogPrintf(&MainLog, "Failed to create wallpaper lockable texture: %s\n", DXGetErrorString(hr));
        return hr;
    }
    m_pRenderToDesktop = new RenderToDesktop();
    m_pRenderToDesktop->SaveDesktop();
    m_pRenderToDesktop->m_bReady = false;
    // The frames go where the monitor the device was made for lies on the root window.
    const RECT& screen = m_Monitors[m_dwCurrentMonitor].rcScreen;
    auto* renderer = new RootBackgroundRenderer();
    hr = m_pRenderToDesktop->m_bSaved ? renderer->Init(static_cast<int>(width), static_cast<int>(height), screen.left,
                                                       screen.top, m_bWallpaperEveryMonitor)
                                      : E_FAIL;
    if (FAILED(hr)) {
        delete renderer;
        m_bRenderToTexture = 0;
        LogPrintf(&MainLog, "Failed to initialize RenderToDesktop object: %s\n", DXGetErrorString(hr));
        return hr;
    }
    m_pRenderToDesktop->m_pRootRenderer = renderer;
    m_pRenderToDesktop->m_pRenderer = renderer;
    m_pRenderToDesktop->m_bReady = true;
    return S_OK;
}

void CD3DApplication::ReleaseWallpaperTarget()
{
    if (m_pRenderToDesktop && m_pRenderToDesktop->m_bReady)
        m_pRenderToDesktop->RestoreDesktop();
    delete m_pRenderToDesktop;
    m_pRenderToDesktop = nullptr;
    if (m_pWallpaperLockable)
        m_pWallpaperLockable->Release();
    m_pWallpaperLockable = nullptr;
    delete m_pWallpaperTarget;
    m_pWallpaperTarget = nullptr;
}

void CD3DApplication::SetWallpaperTarget()
{
    IDirect3DTexture9* texture = m_pWallpaperTarget ? m_pWallpaperTarget->GetTexture() : nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* depth = nullptr;
    HRESULT hr = texture ? texture->GetSurfaceLevel(0, &surface) : E_FAIL;
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetRenderTarget(0, surface);
    if (SUCCEEDED(hr) && SUCCEEDED(m_pd3dDevice->GetDepthStencilSurface(&depth)))
        hr = m_pd3dDevice->SetDepthStencilSurface(depth);
    if (surface)
        surface->Release();
    if (depth)
        depth->Release();
    if (FAILED(hr)) {
        m_bRenderToTexture = 0;
        LogPrintf(&MainLog, "Failed to set render target: %s\n", DXGetErrorString(hr));
    }
}

void CD3DApplication::LogWallpaperError(const char* text)
{
    if (m_bWallpaperErrorLogged)
        return;
    m_bWallpaperErrorLogged = true;
    LogPrintf(&MainLog, "Wallpaper render error: %s\n", text);
}

HRESULT CD3DApplication::PresentWallpaper()
{
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (FAILED(hr)) {
        LogWallpaperError("failed to test cooperative level.");
        return hr;
    }
    if (!m_pRenderToDesktop || !m_pRenderToDesktop->m_bReady) {
        LogWallpaperError("render to desktop is not initialized.");
        return E_FAIL;
    }
    IDirect3DSurface9* lockable = nullptr;
    if (FAILED(hr = m_pWallpaperLockable->GetSurfaceLevel(0, &lockable))) {
        LogWallpaperError("failed to lock wallpaper lockable texture.");
        return hr;
    }
    IDirect3DSurface9* target = nullptr;
    D3DLOCKED_RECT locked = {};
    if (FAILED(hr = m_pd3dDevice->GetRenderTarget(0, &target))) {
        LogWallpaperError("failed to get render target.");
    } else if (FAILED(hr = m_pd3dDevice->GetRenderTargetData(target, lockable))) {
        LogWallpaperError("failed to get render target data.");
    } else if (FAILED(hr = lockable->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        LogWallpaperError("failed to lock rect.");
    } else {
        const UINT width = m_BackBufferDesc.Width, height = m_BackBufferDesc.Height;
        const char* bits = static_cast<const char*>(locked.pBits);
        // The output takes the rows back to back.
        std::vector<char> packed;
        if (locked.Pitch != static_cast<INT>(width * 4)) {
            packed.resize(static_cast<size_t>(width) * 4 * height);
            for (UINT row = 0; row < height; ++row)
                std::copy_n(bits + static_cast<size_t>(row) * locked.Pitch, width * 4,
                            packed.data() + static_cast<size_t>(row) * width * 4);
            bits = packed.data();
        }
        hr = m_pRenderToDesktop->m_pRenderer->Update(bits);
        lockable->UnlockRect();
    }
    if (target)
        target->Release();
    lockable->Release();
    // The desktop shows the frames only once one is in the picture.
    if (SUCCEEDED(hr) && !m_bDesktopKeyShown) {
        if (m_bWallpaperFramePresented) {
            m_pRenderToDesktop->ApplyBackground();
            m_bDesktopKeyShown = true;
        }
        m_bWallpaperFramePresented = true;
    }
    return hr;
}
