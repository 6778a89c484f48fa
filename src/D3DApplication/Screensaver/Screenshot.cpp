#include "Screenshot.h"

#include <d3dx9tex.h>
#include <dxerr.h>
#include <fileapi.h>
#include <shlobj.h>

#include <cstdio>

std::string MakeScreenshotName(const char* productName)
{
    char folder[MAX_PATH] = {};
    std::string pattern = SHGetSpecialFolderPathA(nullptr, folder, CSIDL_MYPICTURES, FALSE) ? std::string(folder) + "\\"
                                                                                            : std::string("C:\\");
    pattern += productName ? productName : "";
    std::string name;
    for (int n = 1; n <= 999; ++n) {
        char number[8];
        std::snprintf(number, sizeof(number), "%02i", n);
        name = pattern + " Screenshot " + number + ".jpg";
        if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    return name;
}

HRESULT SaveScreenshot(DWORD monitor, BOOL multihead, IDirect3DDevice9* device, const char* productName,
                       const char* givenName, std::string& error)
{
    if (!device) {
        error = "Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.";
        return D3DERR_INVALIDCALL;
    }
    const std::string name = givenName ? std::string(givenName) : MakeScreenshotName(productName);
    const char* fileName = name.c_str();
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
