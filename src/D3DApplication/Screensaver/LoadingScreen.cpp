// The loading screen: the logo, the percentage, a thin progress bar and, in a
// screensaver run, the hot keys. The last frame goes into the splash, which
// the framework fades out over the first frames of the scene.
#include "ScreensaverAppInclude.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/Log.h"

#include <dxerr.h>
#include <mmsystem.h>

#include <cstdio>

namespace {

// The field order must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four position floats, then the
// colour. x and y are already target pixels, so no transform applies.
struct BarVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

constexpr D3DCOLOR kBarBackground = 0xFF0B2A49; // 11, 42, 73
constexpr D3DCOLOR kBarFill = 0xFFF21906; // 242, 25, 6
constexpr D3DCOLOR kHelpColor = 0xFF2E5E93; // 46, 94, 147
const D3DXCOLOR kPercentColor(107 / 255.0f, 35 / 255.0f, 35 / 255.0f, 1.0f);

} // namespace

// Adds step to the loading count and draws a frame, unless the clock or an unchanged percentage
// lets it be skipped. The logo comes first, then the bar, the overlay and the batched text.
void CScreensaverApp::DrawLoadingScreen(int step)
{
    LoadingScreenState& state = m_LoadingScreen;
    if (!m_pd3dDevice)
        return;
    const HRESULT cooperative = m_pd3dDevice->TestCooperativeLevel();
    if (cooperative == D3DERR_DEVICENOTRESET) {
        LogPrintf(&MainLog, "DrawLoadingScreen: RestoreDeviceObjects\n");
        RestoreDeviceObjects();
    } else if (FAILED(cooperative)) {
        LogPrintf(&MainLog, "DrawLoadingScreen FAILED: %s\n", DXGetErrorString(cooperative));
        return;
    }
    RECT window{};
    GetClientRect(m_hWnd, &window);
    const float winW = static_cast<float>(window.right - window.left);
    const float winH = static_cast<float>(window.bottom - window.top);
    const float backW = static_cast<float>(m_PresentParams.BackBufferWidth);
    const float backH = static_cast<float>(m_PresentParams.BackBufferHeight);

    m_uLoadingDone += static_cast<unsigned>(step);
    // The cast cuts the fraction, so 1 of 3 shows 33; a total of zero counts as 100 instead of
    // dividing by zero.
    BYTE percent = static_cast<BYTE>(
        m_uLoadingTotal ? static_cast<int>(static_cast<float>(m_uLoadingDone) / m_uLoadingTotal * 100.0f) : 100);
    // The starting lastPercent of 255 also passes the test below, so a first call already past the
    // total ends without drawing.
    if (m_uLoadingDone > m_uLoadingTotal) {
        // The 100 % frame is drawn once (never when nothing was drawn before); then the logo goes.
        if (state.lastPercent >= 100) {
            ReleaseLogo();
            return;
        }
        percent = 100;
    }
    const double now = timeGetTime() * 0.001;
    // Dating the first call a second back lets it through the 0.05 second gap below.
    if (state.lastDrawTime < 0)
        state.lastDrawTime = now - 1.0;
    // This keeps drawing under about 20 frames a second; 100 is exempt so that the full bar is not
    // skipped.
    if (percent != 100 && !(now - state.lastDrawTime > 0.05 && percent != state.lastPercent))
        return;
    state.lastDrawTime = now;

    // This comes after the last early return because a successful BeginRender needs its EndRender
    // below. If it fails, the full frame goes to the normal output.
    const bool intoSplash = percent == 100 && m_pSplash && SUCCEEDED(m_pSplash->BeginRender(true));
    state.lastPercent = percent;

    if (!state.layoutDone) {
        // Set even when neither source gives a logo, so the load is not tried again on every
        // frame.
        state.layoutDone = true;
        state.bottomLimit = winH * 0.75f;
        D3DXIMAGE_INFO info{};
        if (FAILED(m_pStateManager->LoadLogoTextureFromFile(&state.logo, &info)))
            m_pStateManager->CreateTextureFromResource(MAKEINTRESOURCEA(104), &state.logo, &info);
        if (state.logo) {
            // A landscape buffer scales by height, others by width: at 1280 x 720 the factor is
            // 720 / 1080, and a logo 600 pixels wide becomes 400.
            const float scale = m_fAspectRatio > 1.0f ? backH / 1080.0f : backW / 1920.0f;
            const LONG w = static_cast<LONG>(static_cast<float>(info.Width) * scale);
            const LONG h = static_cast<LONG>(static_cast<float>(info.Height) * scale);
            state.logoRect.left = static_cast<LONG>((backW - static_cast<float>(w)) * 0.5f);
            state.logoRect.right = state.logoRect.left + w;
            state.logoRect.top = static_cast<LONG>((backH - static_cast<float>(h)) * 0.5f);
            state.logoRect.bottom = state.logoRect.top + h;
            // With 1080 lines the limit is 810, so a logo 600 high, centred at 240 to 840, moves
            // up to 210 to 810.
            if (static_cast<float>(state.logoRect.bottom) > state.bottomLimit) {
                state.logoRect.bottom = static_cast<LONG>(state.bottomLimit);
                state.logoRect.top = state.logoRect.bottom - h;
            }
        }
    }

    m_pStateManager->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // 0x7 is red, green and blue without the alpha bit, so draws under it leave the target's alpha
    // as it is.
    m_pStateManager->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    m_pd3dDevice->BeginScene();
    if (state.logo)
        DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, state.logoRect, state.logo, 255, true);

    m_Text.Clear();
    char loading[128];
    // The translated text is itself the format, so it must keep exactly one integer conversion and
    // the doubled percent sign.
    std::snprintf(loading, sizeof(loading), GetLocalizedString("Loading... %.1i%%").c_str(), static_cast<int>(percent));
    m_Text.AddAlignedText(loading, D3DXVECTOR2(winW * 0.5f, winH * 0.78333336f), D3DXVECTOR2(0.5f, 0.5f), kPercentColor,
                          m_fTextScale * 1.5f);
    if (!m_bWallpaperMode)
        DrawHelpLines(kHelpColor, 37, 645, 15);

    m_pStateManager->PushStates();
    const float left = winW * 0.4125f, right = winW * 0.5875f;
    const float top = winH * 0.83166665f, bottom = top + backH * 0.002f;
    // 0.00175 is a hundredth of the bar's 0.175 share of the width: in a 1920 pixel window the bar
    // runs from 792 to 1128, and 25 percent ends at 876.
    const float filled = left + static_cast<float>(percent) * winW * 0.00175f;
    const BarVertex background[4] = {{left, top, 0, 1, kBarBackground},
                                     {right, top, 0, 1, kBarBackground},
                                     {right, bottom, 0, 1, kBarBackground},
                                     {left, bottom, 0, 1, kBarBackground}};
    const BarVertex fill[4] = {{left, top, 0, 1, kBarFill},
                               {filled, top, 0, 1, kBarFill},
                               {filled, bottom, 0, 1, kBarFill},
                               {left, bottom, 0, 1, kBarFill}};
    static const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    m_pd3dDevice->SetTexture(0, nullptr);
    m_pd3dDevice->SetTexture(1, nullptr);
    m_pStateManager->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pStateManager->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pStateManager->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pStateManager->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pStateManager->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pStateManager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pStateManager->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pd3dDevice->SetVertexShader(nullptr);
    m_pd3dDevice->SetPixelShader(nullptr);
    m_pd3dDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Depth testing is off, so the array order alone puts the fill over the background.
    for (const BarVertex* quad : {background, fill})
        m_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad,
                                             sizeof(BarVertex));

    DrawLoadingScreenOverlay();
    m_Text.Draw();
    m_pd3dDevice->EndScene();

    if (intoSplash) {
        m_pSplash->EndRender();
    } else if (m_bWallpaperMode && m_bRenderToTexture && m_pRenderToDesktop) {
        PresentWallpaper();
    } else {
        if (m_bMultihead)
            CopyToOtherHeads();
        m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Pairs with PushStates above; a return added between the two would skip it.
    m_pStateManager->PopStates();
}

// Clearing the pointer makes repeated calls harmless. layoutDone stays set, so the logo is not
// loaded again.
void CScreensaverApp::ReleaseLogo()
{
    if (m_LoadingScreen.logo) {
        m_LoadingScreen.logo->Release();
        m_LoadingScreen.logo = nullptr;
    }
}
