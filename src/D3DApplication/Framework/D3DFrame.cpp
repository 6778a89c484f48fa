// One frame: the lost device, the subclass's update and drawing, the fade,
// frame counting; then its presentation on every head.
#include "d3dapp.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/Log.h"
#include "Utils/MultimediaTimer.h"

#include <dxerr.h>
#include <mmsystem.h>

#include <algorithm>

namespace {

// From 254/255 on, the overlay's alpha would be at most one step of 255, so RenderFrame stops
// drawing it and drops the splash.
constexpr float kFadeDone = 254.0f / 255.0f;

// Maps 0..1 to a colour byte. Clamping comes first, so an out-of-range value can't spill into
// neighbouring channels when DrawFadeQuad shifts and combines them. 0.5 gives 127.5 + 0.5, so 128.
DWORD ColorChannel(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    return static_cast<DWORD>(value * 255.0f + 0.5f);
}

} // namespace

// S_OK does not mean that anything was drawn: a lost or just restored device returns it too. Run
// answers a failure by closing the application, so only unrecoverable errors may leave here as
// one.
HRESULT CD3DApplication::RenderFrame()
{
    const HRESULT cooperative = m_pd3dDevice->TestCooperativeLevel();
    // A lost device cannot be reset yet, so the clock stops and the sleep keeps the main loop from
    // spinning.
    if (cooperative == D3DERR_DEVICELOST) {
        m_pGlobalTimer->Pause();
        PreciseSleep(100);
        return S_OK;
    }
    // The pass ends after the restore; the next call tests the device again before anything is
    // drawn.
    if (cooperative == D3DERR_DEVICENOTRESET) {
        RestoreDeviceObjects();
        return S_OK;
    }
    if (FAILED(cooperative)) {
        LogPrintf(&MainLog, "TestCooperativeLevel FAILED: %s\n", DXGetErrorString(cooperative));
        return cooperative;
    }
    m_pGlobalTimer->Update();
    HRESULT hr = UpdateFrame();
    if (FAILED(hr))
        return hr;
    // PresentFrame tests the same conditions. SetWallpaperTarget clears m_bRenderToTexture on
    // failure, and the frame then takes the ordinary presentation path.
    if (m_bWallpaperMode && m_bRenderToTexture && m_pRenderToDesktop)
        SetWallpaperTarget();
    hr = Render();
    if (FAILED(hr))
        return hr;

    // m_fFade runs from 0, scene hidden, to 1, scene clear; the overlay's alpha is the complement,
    // so 0.25 gives 0.75. It is blended after Render because it has to lie over the finished
    // scene.
    if (m_fFade < kFadeDone) {
        m_FadeColor[3] = 1.0f - m_fFade;
        if (m_pSplash && m_pSplash->m_bCreated) {
            // The last loading screen fades out over the scene.
            D3DVIEWPORT9 viewport{};
            m_pd3dDevice->GetViewport(&viewport);
            const RECT rect = {0, 0, static_cast<LONG>(viewport.Width) - static_cast<LONG>(viewport.X),
                               static_cast<LONG>(viewport.Height) - static_cast<LONG>(viewport.Y)};
            m_pd3dDevice->BeginScene();
            if (!m_pSplash->GetTexture())
                m_pSplash->CreateTexture();
            // The alpha here is truncated, not rounded: a fade of 0.5 gives 127.
            DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, rect, m_pSplash->GetTexture(),
                                          static_cast<DWORD>((1.0f - m_fFade) * 255.0f), true);
            m_pd3dDevice->EndScene();
        } else {
            DrawFadeQuad(m_pd3dDevice, m_FadeColor, m_BackBufferDesc.Width, m_BackBufferDesc.Height);
        }
    } else if (m_pSplash) {
        // Clearing the pointer makes this branch run once and sends any later fade to
        // DrawFadeQuad.
        LogPrintf(&MainLog, "Deleting splash screen\n");
        delete m_pSplash;
        m_pSplash = nullptr;
    }
    // Runs after the fade, so anything drawn here is not dimmed by it.
    PostRender();

    if (!m_pFrameRateTimer)
        m_pFrameRateTimer = new CMultimediaTimer();
    ++m_dwFramesSinceMeasure;
    ++m_dwFrameCount;
    const double elapsed = m_pFrameRateTimer->GetTime();
    // The rate is an average over a little more than a second: 61 frames in 1.02 s give about
    // 59.8.
    if (elapsed > 1.0) {
        m_fFrameRate = static_cast<float>(m_dwFramesSinceMeasure / elapsed);
        m_dwFramesSinceMeasure = 0;
        m_pFrameRateTimer->SetTime(0);
    }
    if (m_bFirstFrame) {
        // Animation time starts at the first frame, however long loading took.
        m_bFirstFrame = false;
        m_pGlobalTimer->Resume();
        // Until this reset the timer measures start-up, which StartAnalyticsSession reads, so that
        // reading has to come earlier.
        m_pFrameTimer->SetTime(0);
    }
    return S_OK;
}

HRESULT CD3DApplication::PresentFrame()
{
    if (m_bWallpaperMode && m_bRenderToTexture && m_pRenderToDesktop)
        return PresentWallpaper();
    // The copy precedes Present because the back buffer need not hold this frame afterwards.
    if (m_bMultihead || m_wNumExtraSwapChains)
        CopyToOtherHeads();
    // The finer timer resolution is a system-wide request, held only around Present; timeEndPeriod
    // must get the same value.
    timeBeginPeriod(m_dwTimerResolution);
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    timeEndPeriod(m_dwTimerResolution);
    return S_OK;
}

// Serves two setups: extra swap chains, one adapter each, with chain 0 as the source, or the heads
// of one adapter group, with the current monitor's chain as the source. A head that fails is
// logged and skipped, so the result reflects only the last head tried.
HRESULT CD3DApplication::CopyToOtherHeads()
{
    IDirect3DSwapChain9* mainChain = nullptr;
    HRESULT hr = m_pd3dDevice->GetSwapChain(m_wNumExtraSwapChains ? 0 : m_dwCurrentMonitor, &mainChain);
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "m_pd3dDevice->GetSwapChain FAILED: \n");
        return hr;
    }
    IDirect3DSurface9* source = nullptr;
    hr = mainChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &source);
    mainChain->Release();
    if (FAILED(hr)) {
        LogPrintf(&MainLog, "pMainSwapChain->GetBackBuffer FAILED: \n");
        return hr;
    }
    D3DSURFACE_DESC sourceDesc{};
    source->GetDesc(&sourceDesc);
    const float W = static_cast<float>(sourceDesc.Width), H = static_cast<float>(sourceDesc.Height);
    const UINT heads = m_wNumExtraSwapChains ? m_pD3D->GetAdapterCount() : m_DeviceCaps.NumberOfAdaptersInGroup;
    const D3DTEXTUREFILTERTYPE filter =
        (m_DeviceCaps.StretchRectFilterCaps & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR))
            ? D3DTEXF_LINEAR
            : D3DTEXF_POINT;
    // Counts only the heads other than the current one. With three adapters and monitor 1 current,
    // heads 0 and 2 use extra chains 0 and 1.
    WORD extra = 0;
    for (UINT head = 0; head < heads; ++head) {
        if (head == m_dwCurrentMonitor)
            continue;
        IDirect3DSwapChain9* chain = extra < m_wNumExtraSwapChains ? m_pExtraSwapChains[extra] : nullptr;
        // True for a chain from m_pExtraSwapChains, which is borrowed and must not be released
        // here. GetSwapChain adds a reference, so that chain is released at the end of the pass.
        const bool owned = chain != nullptr;
        ++extra;
        if (!chain && FAILED(hr = m_pd3dDevice->GetSwapChain(head, &chain))) {
            LogPrintf(&MainLog, "m_pd3dDevice->GetSwapChain FAILED: \n");
            continue;
        }
        IDirect3DSurface9* dest = nullptr;
        hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &dest);
        if (SUCCEEDED(hr)) {
            D3DSURFACE_DESC destDesc{};
            dest->GetDesc(&destDesc);
            const float w = static_cast<float>(destDesc.Width), h = static_cast<float>(destDesc.Height);
            RECT rect{};
            // The source width that has the destination's proportions. From 1920x1080 to 1280x1024
            // it is 1350, so columns 285 to 1635 are copied and the sides are cropped instead of
            // the picture being distorted.
            const float o = H / h * w;
            if (W > o) {
                rect.left = static_cast<LONG>((W - o) * 0.5f);
                rect.right = static_cast<LONG>(static_cast<float>(rect.left) + o);
                rect.top = 0;
                rect.bottom = static_cast<LONG>(H);
            } else {
                // The source is too narrow, so top and bottom are cropped: from 1280x1024 to
                // 1920x1080, k is 720 and rows 152 to 872 are copied.
                const float k = W / w * h;
                rect.top = static_cast<LONG>((H - k) * 0.5f);
                rect.bottom = static_cast<LONG>(static_cast<float>(rect.top) + k);
                rect.left = 0;
                rect.right = static_cast<LONG>(W);
            }
            hr = m_pd3dDevice->StretchRect(source, &rect, dest, nullptr, filter);
            if (FAILED(hr))
                LogPrintf(&MainLog, "m_pd3dDevice->StretchRect FAILED: \n");
            // An extra chain is shown here; a group head's chain waits for the device's own
            // Present.
            if (owned)
                chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
            dest->Release();
        } else {
            LogPrintf(&MainLog, "pSwapChain->GetBackBuffer FAILED: \n");
        }
        if (!owned)
            chain->Release();
    }
    source->Release();
    return hr;
}

// Blends one colour over the whole target. It opens its own scene, so it must be called outside a
// BeginScene/EndScene pair. Viewport, texture, shaders and FVF are set directly on the device, not
// through the state manager, so later drawing must set its own.
void DrawFadeQuad(IDirect3DDevice9* device, const float color[4], DWORD width, DWORD height)
{
    CDeviceStateManager* state = CDeviceStateManager::Instance();
    state->PushStates();
    state->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    state->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    state->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    state->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Without the depth test, the scene's depth values cannot reject the quad.
    state->SetRenderState(D3DRS_ZENABLE, FALSE);
    state->SetRenderState(D3DRS_FOGENABLE, FALSE);
    state->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    D3DVIEWPORT9 viewport = {0, 0, width, height, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->BeginScene();
    device->SetTexture(0, nullptr);
    // Colour and alpha come from the vertices alone, and the later stages are switched off so that
    // no leftover texture setup affects the result.
    state->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    state->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    state->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    state->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    state->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    state->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // The array is in red, green, blue, alpha order, but D3DCOLOR has alpha in the top byte: {0,
    // 0, 0, 0.5} becomes 0x80000000.
    const D3DCOLOR c = (ColorChannel(color[3]) << 24) | (ColorChannel(color[0]) << 16) | (ColorChannel(color[1]) << 8) |
                       ColorChannel(color[2]);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // These are pixel positions, already transformed. Direct3D 9 puts pixel centres on whole
    // coordinates, so starting at -1 covers the first row and column with a margin.
    const Vertex vertices[4] = {{-1, -1, 0, 1, c}, {w, -1, 0, 1, c}, {w, h, 0, 1, c}, {-1, h, 0, 1, c}};
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices, sizeof(Vertex));
    device->EndScene();
    state->PopStates();
}
