// A texture the renderer draws into (the water's reflection and refraction,
// the texture mixer's targets). It owns its render-target texture and, when
// asked, a depth-stencil surface shared with other targets of the same size
// and format through a process-wide cache, or taken from another target.
// BeginRender redirects the device to it and EndRender puts back what was
// there. A device reset releases texture and depth surface; the next
// BeginRender makes them again.
#pragma once

#include "Graphics/DeviceObject.h"

#include <d3d9.h>
#include <d3dx9math.h>

class CRenderToTexture : public CDeviceObject {
public:
    CRenderToTexture();
    ~CRenderToTexture() override;
    // Lets go of the texture and the device: an owner that outlives the device calls this
    // before the device goes, so the last reference is never dropped without its context.
    void ReleaseDevice();

    // Width and height 0 take the current render target's size, format
    // D3DFMT_UNKNOWN its format. externalDepth may be null.
    HRESULT Create(IDirect3DDevice9* device, bool useDepth, UINT width, UINT height, D3DFORMAT format,
                   IDirect3DSurface9* externalDepth);
    HRESULT CreateTexture();
    HRESULT CreateDepthBuffer(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** surface);
    HRESULT BeginRender(bool clear);
    HRESULT EndRender();
    void Release();
    void ReleaseDeviceResources() override;
    void SetClearColor(const D3DXCOLOR& color) { m_ClearColor = color; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }

    // Every surface the depth cache holds is released.
    static void ClearDepthCache();

    BYTE m_bCreated = 0;
    BYTE m_bUseDepth = 0;
    BYTE m_bDepthHasStencil = 0;
    BYTE m_bCapsRead = 0;
    BYTE m_bPow2Required = 0;
    UINT m_uWidth = 0;
    UINT m_uHeight = 0;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    D3DSURFACE_DESC m_BackBufferDesc = {};
    BYTE m_bExternalDepth = 0;
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepth = nullptr;
    IDirect3DSurface9* m_pDepthSurface = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    struct {
        bool valid = false;
        UINT width = 0, height = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
    } m_DepthParams;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_Viewport = {};
    D3DXCOLOR m_ClearColor = D3DXCOLOR(0, 0, 0, 1);

private:
    void ReleaseSaved();
};
