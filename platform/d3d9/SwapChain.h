// A swap chain: a back buffer (a render-target surface) and the window it is
// presented to. The device's implicit chain is held by the device; extra
// chains (one per further monitor) belong to their caller.
#pragma once

#include "Surface.h"

struct SDL_Window;

namespace qmd3d9 {

class SwapChain final : public Unknown<IDirect3DSwapChain9>, public Tracked {
public:
    SwapChain(Device* device, const D3DPRESENT_PARAMETERS& params, SDL_Window* window, bool implicit);
    ~SwapChain() override;

    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion, DWORD dwFlags) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9* pDestSurface) override;
    HRESULT GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* pPresentationParameters) override;

    void ReleaseGL() override;
    Surface* BackBuffer() const { return m_pBackBuffer; }
    SDL_Window* Window() const { return m_pWindow; }
    const D3DPRESENT_PARAMETERS& Params() const { return m_Params; }
    // Presents on this chain's window, or the device's own when it has none.
    HRESULT PresentNow(const RECT* pSourceRect, const RECT* pDestRect);

protected:
    bool Supports(REFIID riid) const override;

private:
    D3DPRESENT_PARAMETERS m_Params;
    SDL_Window* m_pWindow;
    Surface* m_pBackBuffer = nullptr;
};

// Fills in the defaults Direct3D gives zero fields (size from the window,
// format, buffer count).
void CompletePresentParams(D3DPRESENT_PARAMETERS& params, SDL_Window* window, int fallbackWidth, int fallbackHeight);

} // namespace qmd3d9
