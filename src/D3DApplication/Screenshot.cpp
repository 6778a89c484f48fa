#include "Screenshot.h"

#include <d3dx9tex.h>
#include <dxerr.h>

HRESULT SaveScreenshot(DWORD monitor, BOOL multihead, IDirect3DDevice9* device, const char*, const char* fileName,
                       std::string& error)
{
    if (!device || !fileName) {
        error = "no device";
        return D3DERR_INVALIDCALL;
    }
    IDirect3DSwapChain9* chain = nullptr;
    HRESULT hr = device->GetSwapChain(multihead ? monitor : 0, &chain);
    if (FAILED(hr)) {
        error = std::string("GetSwapChain failed: ") + DXGetErrorString(hr);
        return hr;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    chain->Release();
    if (FAILED(hr)) {
        error = std::string("GetBackBuffer failed: ") + DXGetErrorString(hr);
        return hr;
    }
    // The picture is copied out first: a render target's own lock may hold an earlier frame.
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (SUCCEEDED(hr))
        hr = device->GetRenderTargetData(backBuffer, copy);
    if (SUCCEEDED(hr))
        hr = D3DXSaveSurfaceToFileA(fileName, D3DXIFF_JPG, copy, nullptr, nullptr);
    if (copy)
        copy->Release();
    backBuffer->Release();
    if (FAILED(hr))
        error = std::string("cannot write \"") + fileName + "\": " + DXGetErrorString(hr);
    return hr;
}
