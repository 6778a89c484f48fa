#include "SwapChain.h"

#include "Device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace qmd3d9 {

void CompletePresentParams(D3DPRESENT_PARAMETERS& params, SDL_Window* window, int fallbackWidth, int fallbackHeight)
{
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        int width = fallbackWidth, height = fallbackHeight;
        if (window && (width <= 0 || height <= 0))
            SDL_GetWindowSize(window, &width, &height);
        if (width <= 0 || height <= 0) {
            width = 640;
            height = 480;
        }
        if (params.BackBufferWidth == 0)
            params.BackBufferWidth = static_cast<UINT>(width);
        if (params.BackBufferHeight == 0)
            params.BackBufferHeight = static_cast<UINT>(height);
    }
    if (params.BackBufferFormat == D3DFMT_UNKNOWN)
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params.BackBufferCount == 0)
        params.BackBufferCount = 1;
}

SwapChain::SwapChain(Device* device, const D3DPRESENT_PARAMETERS& params, SDL_Window* window, bool implicit)
    : Tracked(device, D3DPOOL_DEFAULT)
    , m_Params(params)
    , m_pWindow(window)
{
    m_bInternal = implicit;
    m_pBackBuffer =
        new Surface(device, params.BackBufferWidth, params.BackBufferHeight, FindFormat(params.BackBufferFormat),
                    D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, params.MultiSampleType, params.MultiSampleQuality);
    m_pBackBuffer->m_bInternal = true;
    m_pBackBuffer->HoldByDevice();
    m_pBackBuffer->Release();
    if (implicit) {
        HoldByDevice();
        Release();
    }
}

SwapChain::~SwapChain()
{
    if (m_pBackBuffer)
        m_pBackBuffer->LetGoFromDevice();
}

void SwapChain::ReleaseGL()
{
    if (m_pBackBuffer)
        m_pBackBuffer->ReleaseGL();
}

bool SwapChain::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DSwapChain9) || Unknown::Supports(riid);
}

HRESULT SwapChain::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND, const RGNDATA*, DWORD)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    if (FAILED(m_pDevice->TestCooperativeLevelQuiet()))
        return D3DERR_DEVICELOST;
    return PresentNow(pSourceRect, pDestRect);
}

HRESULT SwapChain::PresentNow(const RECT* pSourceRect, const RECT* pDestRect)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    m_pDevice->IssueDraws();
    SDL_Window* window = m_pWindow ? m_pWindow : m_pDevice->Window();
    if (!window)
        return D3D_OK; // headless: the back buffer is the picture
    GLContext& context = m_pDevice->Context();
    if (!context.MakeCurrent(window))
        return D3DERR_DRIVERINTERNALERROR;
    int width = 0, height = 0;
    context.GetDrawableSize(window, width, height);
    RECT source = {0, 0, static_cast<LONG>(m_Params.BackBufferWidth), static_cast<LONG>(m_Params.BackBufferHeight)};
    if (pSourceRect)
        source = *pSourceRect;
    RECT dest = {0, 0, width, height};
    if (pDestRect)
        dest = *pDestRect;
    m_pDevice->BlitToWindow(m_pBackBuffer, source, dest, height);
    context.Swap(window);
    if (window != m_pDevice->Window())
        m_pDevice->MakeCurrent();
    return D3D_OK;
}

HRESULT SwapChain::GetFrontBufferData(IDirect3DSurface9* pDestSurface)
{
    auto* dest = dynamic_cast<Surface*>(pDestSurface);
    if (!dest || !m_pDevice || dest->Format().format != D3DFMT_A8R8G8B8 || dest->GLTexture())
        return D3DERR_INVALIDCALL;
    // The last presented picture is still in the back buffer (nothing draws
    // between Present and the copy in the callers), so it is read from there.
    const UINT width = m_Params.BackBufferWidth, height = m_Params.BackBufferHeight;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    if (!m_pDevice->ReadPixels(m_pBackBuffer, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data()))
        return D3DERR_INVALIDCALL;
    const UINT rows = std::min(height, dest->Height());
    const UINT columns = std::min(width, dest->Width());
    BYTE* out = dest->CpuData();
    for (UINT y = 0; y < rows; ++y) {
        BYTE* row = out + static_cast<size_t>(y) * dest->Width() * 4;
        std::memcpy(row, &pixels[static_cast<size_t>(y) * width * 4], static_cast<size_t>(columns) * 4);
        for (UINT x = 0; x < columns; ++x)
            row[x * 4 + 3] = 0xFF;
    }
    return D3D_OK;
}

HRESULT SwapChain::GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** ppBackBuffer)
{
    if (!ppBackBuffer)
        return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    if (iBackBuffer >= m_Params.BackBufferCount)
        return D3DERR_INVALIDCALL;
    m_pBackBuffer->AddRef();
    *ppBackBuffer = m_pBackBuffer;
    return D3D_OK;
}

HRESULT SwapChain::GetRasterStatus(D3DRASTER_STATUS* pRasterStatus)
{
    if (!pRasterStatus)
        return D3DERR_INVALIDCALL;
    *pRasterStatus = {FALSE, 0};
    return D3D_OK;
}

HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE* pMode)
{
    if (!pMode)
        return D3DERR_INVALIDCALL;
    *pMode = {m_Params.BackBufferWidth, m_Params.BackBufferHeight, m_Params.FullScreen_RefreshRateInHz,
              m_Params.BackBufferFormat};
    if (m_pWindow) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(m_pWindow);
        if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0)
            *pMode = {static_cast<UINT>(mode.w), static_cast<UINT>(mode.h), static_cast<UINT>(mode.refresh_rate),
                      D3DFMT_X8R8G8B8};
    }
    return D3D_OK;
}

HRESULT SwapChain::GetDevice(IDirect3DDevice9** ppDevice) { return Device::Hand(m_pDevice, ppDevice); }

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    if (!pPresentationParameters)
        return D3DERR_INVALIDCALL;
    *pPresentationParameters = m_Params;
    return D3D_OK;
}

} // namespace qmd3d9
