// Small tests and conversions the framework's neighbours share.
#include "DisplayUtils.h"

#include <wingdi.h>

#include <vector>

namespace {

// What the cursor's making holds, released whatever way it ends.
struct CursorMaking {
    ICONINFO info = {};
    HDC screen = nullptr;
    HDC memory = nullptr;
    IDirect3DSurface9* surface = nullptr;
    ~CursorMaking()
    {
        if (surface)
            surface->Release();
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (memory)
            DeleteDC(memory);
        if (screen)
            ReleaseDC(nullptr, screen);
    }
};

// A bitmap of width x height as 32-bit pixels, bottom row first; empty when it cannot be read.
std::vector<DWORD> ReadBitmap(HDC dc, HBITMAP bitmap, LONG width, LONG height)
{
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        pixels.clear();
    return pixels;
}

} // namespace

HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* device, HICON icon)
{
    CursorMaking making;
    BITMAP mask = {};
    if (!device || !GetIconInfo(icon, &making.info) || !GetObjectA(making.info.hbmMask, sizeof(mask), &mask))
        return E_FAIL;
    // A monochrome icon's mask bitmap holds the AND mask above the XOR image.
    const bool monochrome = !making.info.hbmColor;
    const LONG width = mask.bmWidth, height = mask.bmHeight;
    const LONG imageHeight = monochrome ? height / 2 : height;

    HRESULT hr = device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(imageHeight),
                                                     D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &making.surface, nullptr);
    if (FAILED(hr))
        return hr;
    making.screen = GetDC(nullptr);
    making.memory = making.screen ? CreateCompatibleDC(making.screen) : nullptr;
    if (!making.memory)
        return E_FAIL;
    const std::vector<DWORD> maskPixels = ReadBitmap(making.memory, making.info.hbmMask, width, height);
    const std::vector<DWORD> colorPixels =
        monochrome ? maskPixels : ReadBitmap(making.memory, making.info.hbmColor, width, height);
    if (maskPixels.empty() || colorPixels.empty())
        return E_FAIL;

    D3DLOCKED_RECT locked = {};
    if (FAILED(hr = making.surface->LockRect(&locked, nullptr, 0)))
        return hr;
    for (LONG y = 0; y < imageHeight; ++y) {
        // Rows arrive bottom-up; a monochrome icon's image rows lie below its mask rows.
        const DWORD* maskRow = maskPixels.data() + static_cast<size_t>(height - 1 - y) * width;
        const LONG colorY = monochrome ? y + imageHeight : y;
        const DWORD* colorRow = colorPixels.data() + static_cast<size_t>(height - 1 - colorY) * width;
        DWORD* out = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (LONG x = 0; x < width; ++x)
            out[x] = maskRow[x] ? 0u : colorRow[x] | 0xFF000000u;
    }
    making.surface->UnlockRect();
    return device->SetCursorProperties(making.info.xHotspot, making.info.yHotspot, making.surface);
}
