// Device creation with its fall-backs, and the clean-up when the window closes.
#include "d3dapp.h"

#include "DisplayUtils.h"
#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The one fallback step's two log lines.
void LogRetry(HRESULT hr, const char* what)
{
    LogPrintf(&MainLog, "ERROR: Failed to create device %s\n", DXGetErrorString(hr));
    LogPrintf(&MainLog, "       Trying to create device %s\n", what);
}

// Without a display a window is bookkeeping only: the device then draws
// headless, which Direct3D asks for with no window.
HWND DrawableWindow(HWND hWnd) { return QmGetSDLWindow(hWnd) ? hWnd : nullptr; }

// A group device has no depth buffer of its own, and draws on head 0 unless
// told: gives it one of the current head's size (unless depthFormat is
// unknown) and makes the chain of that head the render target.
void SetUpCurrentHead(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& params, D3DFORMAT depthFormat,
                      UINT chainIndex, IDirect3DSurface9*& depthStencil)
{
    // The surface goes to the caller through the reference parameter and is released in
    // CleanupDevice. Failure here ends the process, while the swap chain failures below are only
    // logged and leave rendering on head 0.
    if (depthFormat != D3DFMT_UNKNOWN) {
        HRESULT hr = device->CreateDepthStencilSurface(params.BackBufferWidth, params.BackBufferHeight, depthFormat,
                                                       params.MultiSampleType, params.MultiSampleQuality, TRUE,
                                                       &depthStencil, nullptr);
        if (SUCCEEDED(hr))
            hr = device->SetDepthStencilSurface(depthStencil);
        if (FAILED(hr)) {
            LogPrintf(&MainLog, "ERROR: Failed to create depth stencil surface: %s\n", DXGetErrorString(hr));
            std::exit(1);
        }
    }
    // Chain 0 is the device's render target from the start, so there is nothing to switch.
    if (chainIndex == 0)
        return;
    IDirect3DSwapChain9* chain = nullptr;
    HRESULT hr = device->GetSwapChain(chainIndex, &chain);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "ERROR: Failed to get main swap chain: %s\n", DXGetErrorString(hr));
        return;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // The back buffer holds its own reference, so the chain can be let go before the result is
    // even checked.
    chain->Release();
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "ERROR: Failed to get main swap chain back buffer: %s\n", DXGetErrorString(hr));
        return;
    }
    hr = device->SetRenderTarget(0, backBuffer);
    // The device keeps a reference to its render target; only the one from GetBackBuffer is given
    // back here.
    backBuffer->Release();
    if (FAILED(hr))
        LogPrintf(&MainLog, "ERROR: Failed to set render target for main chain: %s\n", DXGetErrorString(hr));
}

} // namespace

// One attempt for the current monitor with a single parameter block and without the adapter group
// flag, which is why the fallbacks can use it after multihead has failed. D3DCREATE_FPU_PRESERVE
// stops Direct3D from switching the FPU to single precision, which would affect double arithmetic
// elsewhere in the thread.
HRESULT CD3DApplication::CreateSingleDevice(D3DPRESENT_PARAMETERS* params)
{
    const D3DAdapterInfo& adapter = m_Adapters[m_dwCurrentMonitor];
    const D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
    const D3DModeInfo& mode = device.modes[device.dwCurrentMode];
    return CreateDeviceAttempt(m_dwCurrentMonitor, device.DeviceType, DrawableWindow(m_hWndFocus),
                               mode.dwBehavior | D3DCREATE_FPU_PRESERVE, params);
}

// Has to run before the device is released, as both callers do. The count goes back to 0, so a
// second call does nothing, and InitializeDevice also reads that count to tell which kind of
// multihead device it got.
void CD3DApplication::ReleaseExtraSwapChains()
{
    for (WORD i = 0; i < m_wNumExtraSwapChains; ++i)
        if (m_pExtraSwapChains[i]) {
            m_pExtraSwapChains[i]->Release();
            m_pExtraSwapChains[i] = nullptr;
        }
    m_wNumExtraSwapChains = 0;
}

// Tries ever more modest settings until a device is created. The order is: as requested, one
// windowed device with a swap chain per further head, a single head, waiting for vertical sync,
// windowed, and finally 640x480 in 16 bits. Changes to m_PresentParams pile up from step to step.
// Success and D3DERR_DEVICELOST both end the sequence at once, as a lost device isn't cured by
// other settings.
HRESULT CD3DApplication::CreateDeviceWithFallbacks()
{
    D3DAdapterInfo& adapter = m_Adapters[m_dwCurrentMonitor];
    D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
    const D3DModeInfo& mode = device.modes[device.dwCurrentMode];
    DWORD flags = mode.dwBehavior | D3DCREATE_FPU_PRESERVE;
    // With this flag Direct3D reads m_pPresentParams as an array with one block per head, which
    // InitializeDevice has prepared.
    if (m_bMultihead)
        flags |= D3DCREATE_ADAPTERGROUP_DEVICE;
    HRESULT hr = CreateDeviceAttempt(m_dwCurrentMonitor, device.DeviceType, DrawableWindow(m_hWndFocus), flags,
                                     m_pPresentParams);
    if (SUCCEEDED(hr) || hr == D3DERR_DEVICELOST)
        return hr;

    if (m_bMultihead) {
        LogPrintf(&MainLog, "ERROR: Failed to create multihead device %s\n", DXGetErrorString(hr));
        m_bWindowed = 1;
        MSG msg;
        // Handles the messages queued so far before the windows are resized; the dispatch can
        // re-enter HandleMessage while there is no device.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The same number that sized the array of head blocks, so m_pPresentParams[i] stays in
        // bounds; i serves as both head and adapter number.
        const UINT heads = m_DeviceCaps.NumberOfAdaptersInGroup;
        for (UINT i = 0; i < heads; ++i) {
            D3DDISPLAYMODE headMode{};
            m_pD3D->GetAdapterDisplayMode(i, &headMode);
            for (DWORD m = 0; m < m_dwNumMonitors; ++m)
                if (m_Monitors[m].iAdapter == static_cast<int>(i) && m_Monitors[m].hWnd)
                    SetWindowPos(m_Monitors[m].hWnd, nullptr, 0, 0, static_cast<int>(headMode.Width),
                                 static_cast<int>(headMode.Height),
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOOWNERZORDER |
                                     SWP_NOSENDCHANGING);
            // Windowed output has to suit the display mode the monitor is in now, so the
            // full-screen size and format chosen earlier are replaced by the current ones.
            D3DPRESENT_PARAMETERS& head = m_pPresentParams[i];
            head.Windowed = TRUE;
            head.BackBufferWidth = headMode.Width;
            head.BackBufferHeight = headMode.Height;
            head.BackBufferFormat = headMode.Format;
            head.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        }
        // The device itself now serves just the current head, so Direct3D can create its depth
        // buffer automatically again.
        m_PresentParams.EnableAutoDepthStencil = m_bDepthBuffer;
        m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
        m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
        m_PresentParams.Windowed = TRUE;
        m_PresentParams.BackBufferFormat = adapter.d3ddmDesktop.Format;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
        m_PresentParams.MultiSampleQuality = 0;
        // InitializeDevice chose the window of adapter 0 for the group; this device belongs to the
        // current monitor and takes that monitor's window.
        for (DWORD m = 0; m < m_dwNumMonitors; ++m)
            if (m_Monitors[m].iAdapter == static_cast<int>(m_dwCurrentMonitor))
                m_hWndFocus = m_Monitors[m].hWnd;
        m_PresentParams.hDeviceWindow = DrawableWindow(m_hWndFocus);
        hr = CreateSingleDevice(&m_PresentParams);
        if (hr == D3DERR_DEVICELOST)
            return hr;
        if (SUCCEEDED(hr)) {
            bool chainsMade = true;
            for (UINT i = 0; i < heads && chainsMade; ++i) {
                // The current head is served by the device's own chain. The second test keeps the
                // count within the array.
                if (i == m_dwCurrentMonitor || m_wNumExtraSwapChains >= kMaxExtraSwapChains)
                    continue;
                IDirect3DSwapChain9* chain = nullptr;
                if (FAILED(m_pd3dDevice->CreateAdditionalSwapChain(&m_pPresentParams[i], &chain))) {
                    LogPrintf(&MainLog, "ERROR: Failed to create additional swap chain\n");
                    chainsMade = false;
                    break;
                }
                // Chains are stored without gaps, so the index isn't the head number: with three
                // heads and head 1 current, entry 0 is head 0 and entry 1 is head 2.
                m_pExtraSwapChains[m_wNumExtraSwapChains++] = chain;
            }
            if (chainsMade)
                return hr;
            // Let go of the chains and the device before the next attempt:
            // one device at a time.
            ReleaseExtraSwapChains();
            m_pd3dDevice->Release();
            m_pd3dDevice = nullptr;
            // Creation itself had succeeded, so the code has to be turned into a failure for the
            // log line and the steps that follow.
            hr = E_FAIL;
        }
        LogPrintf(&MainLog, "ERROR: Failed to create device in multi head mode: %s\n", DXGetErrorString(hr));
        LogPrintf(&MainLog, "       Trying to create device when multi head mode is disabled\n");
        // Clearing the flag also makes InitializeDevice skip its group set-up afterwards.
        m_bMultihead = 0;
        m_PresentParams.EnableAutoDepthStencil = m_bDepthBuffer;
        m_pPresentParams = &m_PresentParams;
        hr = CreateSingleDevice(&m_PresentParams);
        if (SUCCEEDED(hr) || hr == D3DERR_DEVICELOST)
            return hr;
    }

    // A multihead attempt has already set the interval to one and windowed mode to TRUE, so after
    // it this step and the next are both passed over.
    if (m_PresentParams.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) {
        LogRetry(hr, "with D3DPRESENT_INTERVAL_ONE");
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        hr = CreateSingleDevice(&m_PresentParams);
        if (SUCCEEDED(hr) || hr == D3DERR_DEVICELOST)
            return hr;
    }
    if (!m_PresentParams.Windowed) {
        LogRetry(hr, "in windowed mode");
        m_PresentParams.Windowed = TRUE;
        hr = CreateSingleDevice(&m_PresentParams);
        if (SUCCEEDED(hr) || hr == D3DERR_DEVICELOST)
            return hr;
    }
    // The last resort is always windowed by now, because the step above has seen to it. R5G6B5
    // uses 5 + 6 + 5 = 16 bits per pixel.
    LogRetry(hr, "in 640x480x16 mode");
    m_PresentParams.BackBufferWidth = 640;
    m_PresentParams.BackBufferHeight = 480;
    m_PresentParams.BackBufferFormat = D3DFMT_R5G6B5;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_COPY;
    hr = CreateSingleDevice(&m_PresentParams);
    if (SUCCEEDED(hr))
        m_Adapters[m_dwCurrentMonitor].devices[0].dwCurrentMode =
            FindDisplayModeIndex(m_dwCurrentMonitor, 640, 480, 0, D3DFMT_R5G6B5);
    return hr;
}

// Fills the presentation parameters from the settings, creates missing windows, has the device
// created and then sets up everything that depends on it. Create must have read the client
// rectangle and chosen the monitor first. A failure comes back as an HRESULT, and if the program's
// own objects were what failed, the device has been released again by then.
HRESULT CD3DApplication::InitializeDevice()
{
    D3DAdapterInfo& adapter = m_Adapters[m_dwCurrentMonitor];
    D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
    const D3DModeInfo& mode = device.modes[device.dwCurrentMode];
    // Runs before the settings below are read, so a change it makes to them still counts.
    PreDeviceInit();
    // The head blocks are copied from m_PresentParams, so this gives every head immediate
    // presentation.
    if (m_bMultihead)
        m_bVSync = 0;

    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_PresentParams.Windowed = m_bWindowed;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // A group device gets its depth buffer from SetUpCurrentHead after creation instead.
    m_PresentParams.EnableAutoDepthStencil = m_bMultihead ? FALSE : m_bDepthBuffer;
    m_PresentParams.AutoDepthStencilFormat = mode.DepthStencilFormat;
    m_PresentParams.hDeviceWindow = DrawableWindow(m_hWnd);
    if (m_dwMultiSampleMode == 1) {
        DWORD levels = 0;
        if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(m_dwCurrentMonitor, device.DeviceType,
                                                         adapter.d3ddmDesktop.Format, m_bWindowed,
                                                         D3DMULTISAMPLE_NONMASKABLE, &levels)) &&
            levels > 0) {
            m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            // levels is a count and quality starts at 0, so the highest valid value is levels - 1:
            // a setting of 5 with 4 levels gives 3. The test for levels > 0 keeps the unsigned
            // subtraction from wrapping.
            m_PresentParams.MultiSampleQuality = std::min(m_dwMultiSampleLevel, levels - 1);
        }
    } else if (m_dwMultiSampleMode == 2 && m_dwMultiSampleLevel > 0) {
        // Level 1 means 2 samples, level 2 means 4, and 3 or more means 8; level 0 leaves
        // multisampling off.
        m_PresentParams.MultiSampleType = m_dwMultiSampleLevel == 1   ? D3DMULTISAMPLE_2_SAMPLES
                                          : m_dwMultiSampleLevel == 2 ? D3DMULTISAMPLE_4_SAMPLES
                                                                      : D3DMULTISAMPLE_8_SAMPLES;
    }
    m_PresentParams.PresentationInterval = m_bVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // A window draws at the size of its client area in the desktop's format, while full screen
    // takes size and format from the selected mode.
    if (m_bWindowed) {
        m_PresentParams.BackBufferWidth = static_cast<UINT>(m_rcClient.right - m_rcClient.left);
        m_PresentParams.BackBufferHeight = static_cast<UINT>(m_rcClient.bottom - m_rcClient.top);
        m_PresentParams.BackBufferFormat = adapter.d3ddmDesktop.Format;
    } else {
        m_PresentParams.BackBufferWidth = mode.Width;
        m_PresentParams.BackBufferHeight = mode.Height;
        m_PresentParams.BackBufferFormat = mode.Format;
        // Zero asks for the adapter's default refresh rate.
        m_PresentParams.FullScreen_RefreshRateInHz = 0;
    }

    if (m_bMultiMonitor || m_bMultihead)
        for (DWORD m = 0; m < m_dwNumMonitors; ++m) {
            D3DMonitorInfo& monitor = m_Monitors[m];
            // The current monitor got its window from CreateWindows, and a monitor that already
            // has one is skipped, so a repeated call makes no duplicates.
            if (!monitor.hMonitor || monitor.iAdapter == static_cast<int>(m_dwCurrentMonitor) || monitor.hWnd)
                continue;
            const RECT& r = monitor.rcScreen;
            monitor.hWnd =
                CreateWindowExA(WS_EX_TOPMOST, "Direct3D Window", m_szWindowTitle, m_dwWindowStyle, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        }

    // This local array must outlive the creation attempts, since m_pPresentParams points into it.
    std::vector<D3DPRESENT_PARAMETERS> heads;
    m_pPresentParams = &m_PresentParams;
    if (m_bMultihead) {
        // Each head starts as a copy of the common block; size, format and window are then
        // replaced for all but the current one. At least one element is kept, so data() points to
        // a real block.
        heads.assign(std::max<UINT>(1, m_DeviceCaps.NumberOfAdaptersInGroup), m_PresentParams);
        for (UINT i = 0; i < heads.size(); ++i) {
            if (i == m_dwCurrentMonitor)
                continue;
            // Has to come before the mode is read below, because it is what chooses the current
            // mode of this adapter.
            SelectDisplayMode(i);
            for (DWORD m = 0; m < m_dwNumMonitors; ++m)
                if (m_Monitors[m].iAdapter == static_cast<int>(i))
                    heads[i].hDeviceWindow = DrawableWindow(m_Monitors[m].hWnd);
            const D3DDeviceInfo& headDevice = m_Adapters[i].devices[m_Adapters[i].dwCurrentDevice];
            const D3DModeInfo& headMode = headDevice.modes[headDevice.dwCurrentMode];
            heads[i].BackBufferWidth = headMode.Width;
            heads[i].BackBufferHeight = headMode.Height;
            heads[i].BackBufferFormat = headMode.Format;
        }
        // The heads of a group share one focus window, the one on adapter 0.
        for (DWORD m = 0; m < m_dwNumMonitors; ++m)
            if (m_Monitors[m].iAdapter == 0)
                m_hWndFocus = m_Monitors[m].hWnd;
        m_pPresentParams = heads.data();
    }

    HRESULT hr = CreateDeviceWithFallbacks();
    m_pPresentParams = &m_PresentParams; // the head blocks live only for the attempts
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "Can't CreateDevice: %s!\n", DXGetErrorString(hr));
        return hr;
    }

    for (DWORD m = 0; m < m_dwNumMonitors; ++m)
        if (m_Monitors[m].hWnd && m_Monitors[m].hWnd != m_hWnd)
            ShowWindow(m_Monitors[m].hWnd, SW_SHOWMAXIMIZED);
    // Comes before InitDeviceObjects, so the state manager already knows the device when the
    // program's objects are created.
    CDeviceStateManager::Instance()->SetDevice(m_pd3dDevice);
    m_pd3dDevice->GetDeviceCaps(&m_DeviceCaps);
    // The fallbacks change presentation parameters but not the vertex processing choice, so the
    // flags of the selected mode still describe the device. DescribeDevice reads them next.
    m_dwBehaviorFlags = mode.dwBehavior;
    DescribeDevice();

    IDirect3DSurface9* backBuffer = nullptr;
    // The size is asked of the device, not taken from the settings, since a fallback may have
    // changed it. The surface must be released at once; a reference left open would make a later
    // Reset fail.
    if (SUCCEEDED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        backBuffer->GetDesc(&m_BackBufferDesc);
        backBuffer->Release();
    }
    // Scale factors against a 1024x768 layout: a 1280x960 back buffer gives 1.25 for both,
    // 1920x1080 gives 1.875 and about 1.406.
    m_fScaleX = static_cast<float>(m_BackBufferDesc.Width) / 1024.0f;
    m_fScaleY = static_cast<float>(m_BackBufferDesc.Height) / 768.0f;
    // A true group device has one chain per head, so the current monitor's number picks the chain.
    // With extra swap chains the current head is the device's own chain, number 0.
    if (m_bMultihead)
        SetUpCurrentHead(m_pd3dDevice, m_PresentParams, m_bDepthBuffer ? mode.DepthStencilFormat : D3DFMT_UNKNOWN,
                         m_wNumExtraSwapChains ? 0 : m_dwCurrentMonitor, m_pGroupDepthStencil);
    if (m_bWallpaperMode && !m_bDesktopComposition && FAILED(InitWallpaperTarget())) {
        MessageBoxA(nullptr, "Failed to setup wallpaper", "Error", MB_ICONERROR);
        std::exit(1);
    }
    // With desktop composition the wallpaper is drawn to a texture and InitWallpaperTarget isn't
    // called.
    if (m_bWallpaperMode && m_bDesktopComposition)
        m_bRenderToTexture = 1;
    // A full-screen device draws its own cursor: the window class's, as the device's.
    if (!m_bWindowed && m_bShowCursor) {
        SetDeviceCursorFromIcon(m_pd3dDevice, reinterpret_cast<HCURSOR>(GetClassLongPtrA(m_hWnd, GCLP_HCURSOR)));
        m_pd3dDevice->ShowCursor(TRUE);
    }

    hr = InitDeviceObjects();
    // Done after the objects are loaded, so loading time doesn't count. The clock stands at 0 and
    // stays paused when this method returns.
    m_pGlobalTimer->SetTime(0);
    m_pGlobalTimer->Pause();
    // DescribeDevice logged the same figure before the objects were created, so the two lines
    // together show what they took. The value comes in bytes: 268435456 prints as 256.00.
    LogPrintf(&MainLog, "Available texture memory: %.2f MB\n",
              static_cast<double>(m_pd3dDevice->GetAvailableTextureMem()) / 1048576.0);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "Error: InitDeviceObjects FAILED!\n");
        // Some objects may already exist, so both clean-up steps run while the device is still
        // there to release them from. The null pointer then tells Create that no device is left to
        // reset.
        ReleaseDeviceObjects();
        DestroyDeviceObjects();
        m_pd3dDevice->Release();
        m_pd3dDevice = nullptr;
        return hr;
    }
    m_bActive = 1;
    return S_OK;
}

// Builds the one-line device description and logs it. A hardware device reads like "HAL (pure hw
// vp): " plus the adapter's description; others read like "REF (simulated sw vp)" with no adapter
// name. m_dwBehaviorFlags and m_pd3dDevice must be set first.
void CD3DApplication::DescribeDevice()
{
    const D3DAdapterInfo& adapter = m_Adapters[m_dwCurrentMonitor];
    const D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
    const DWORD flags = m_dwBehaviorFlags;
    const bool hal = device.DeviceType == D3DDEVTYPE_HAL;
    m_szDeviceStats = hal ? "HAL" : device.DeviceType == D3DDEVTYPE_REF ? "REF" : "SW";
    // A pure device needs both bits, so that pair is tested before hardware processing alone; with
    // the order reversed, "pure hw vp" would never appear.
    const char* vp = (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (flags & D3DCREATE_PUREDEVICE) ? "pure hw vp"
                     : (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING)                                 ? "hw vp"
                     : (flags & D3DCREATE_MIXED_VERTEXPROCESSING)                                    ? "mixed vp"
                                                                                                     : "sw vp";
    m_szDeviceStats += hal ? " (" : " (simulated ";
    m_szDeviceStats += vp;
    m_szDeviceStats += ")";
    if (hal) {
        m_szDeviceStats += ": ";
        m_szDeviceStats += adapter.d3dAdapterIdentifier.Description;
    }
    LogPrintf(&MainLog, "Using device: %s\n", m_szDeviceStats.c_str());
    LogPrintf(&MainLog, "Available texture memory: %.2f MB\n",
              static_cast<double>(m_pd3dDevice->GetAvailableTextureMem()) / 1048576.0);
    LogPrintf(&MainLog, "\n");
}

// Takes things down in the reverse order of InitializeDevice: the program's objects, then swap
// chains and surfaces, then the device and at last Direct3D itself. Without a device it goes
// straight to FinalCleanup, which runs in either case.
void CD3DApplication::CleanupDevice()
{
    MainLog.SetLineLimit(-1);
    // Both flags drop before anything is released, so messages handled during the clean-up no
    // longer find the program marked active or ready.
    m_bActive = 0;
    m_bReady = 0;
    if (m_pd3dDevice) {
        ReleaseDeviceObjects();
        DestroyDeviceObjects();
        ReleaseExtraSwapChains();
        ReleaseWallpaperTarget();
        if (m_pGroupDepthStencil) {
            // The device holds its own reference to the bound depth surface; unbinding it first
            // lets the release below actually free it.
            m_pd3dDevice->SetDepthStencilSurface(nullptr);
            m_pGroupDepthStencil->Release();
            m_pGroupDepthStencil = nullptr;
        }
        // Reset fails while swap chains or surfaces in the default pool are still held, so it
        // can't move above the releases.
        if (m_bResetDeviceOnCleanup)
            m_pd3dDevice->Reset(&m_PresentParams);
        ShowWindow(m_hWnd, SW_HIDE);
        UpdateWindow(m_hWnd);
        LogPrintf(&MainLog, "Release m_pd3dDevice\n");
        // The state manager has to forget the device before the pointer it was given goes stale.
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        m_pd3dDevice->Release();
        m_pd3dDevice = nullptr;
        LogPrintf(&MainLog, "Release m_pD3D\n");
        if (m_pD3D)
            m_pD3D->Release();
        m_pD3D = nullptr;
    }
    LogPrintf(&MainLog, "FinalCleanup\n");
    FinalCleanup();
}
