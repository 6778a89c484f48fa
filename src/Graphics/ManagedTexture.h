// A render-target texture in the default pool that survives device resets:
// it gives its texture up before a reset and creates a new one on the next
// request. Callers that keep the raw pointer must ask again after a reset.
#pragma once

#include "Graphics/DeviceObject.h"
#include "Utils/RefCounter.h"

#include <d3d9.h>

class CManagedTexture : public CDeviceObject, public RefCounter {
public:
    CManagedTexture(UINT width, UINT height, D3DFORMAT format);
    ~CManagedTexture() override;

    // Null when the creation failed; every later call tries again.
    IDirect3DTexture9* GetTexture();
    void ReleaseDeviceResources() override;

    IDirect3DTexture9* m_pTexture = nullptr;
    UINT m_uWidth;
    UINT m_uHeight;
    UINT m_uLevels = 1;
    DWORD m_dwUsage = D3DUSAGE_RENDERTARGET;
    D3DFORMAT m_Format;
    D3DPOOL m_Pool = D3DPOOL_DEFAULT;
    bool m_bKeep = false;
    HRESULT m_LastResult = S_OK;
};
