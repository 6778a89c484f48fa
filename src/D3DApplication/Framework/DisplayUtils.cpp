// Small tests and conversions the framework's neighbours share.
#include "DisplayUtils.h"

#include <wingdi.h>

#include <vector>

namespace {

// What the cursor's making holds, released whatever way it ends.
struct CursorMaking {
    // GetIconInfo hands over copies of both bitmaps, which the caller must delete. The colour
    // bitmap stays null for a monochrome icon.
    ICONINFO info = {};
    HDC screen = nullptr;
    HDC memory = nullptr;
    IDirect3DSurface9* surface = nullptr;
    // Each member is tested because the making can stop at any step, leaving the later ones null.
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
    // The positive height asks for bottom-up rows. At 32 bits a row needs no padding, so width x
    // height DWORDs hold the whole bitmap.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    // GetDIBits returns the number of rows it copied, so a partial read counts as a failure too.
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        pixels.clear();
    return pixels;
}

} // namespace

HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* device, HICON icon)
{
    // Declared before the first step that can fail, so every return below releases what was had by
    // then.
    CursorMaking making;
    BITMAP mask = {};
    if (!device || !GetIconInfo(icon, &making.info) || !GetObjectA(making.info.hbmMask, sizeof(mask), &mask))
        return E_FAIL;
    // A monochrome icon's mask bitmap holds the AND mask above the XOR image.
    const bool monochrome = !making.info.hbmColor;
    const LONG width = mask.bmWidth, height = mask.bmHeight;
    // A monochrome 32x32 icon has a 32x64 mask bitmap, so its image height is 64 / 2 = 32.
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
    // For a monochrome icon both halves come from the one bitmap, so its pixels serve as mask and
    // colour alike.
    const std::vector<DWORD> colorPixels =
        monochrome ? maskPixels : ReadBitmap(making.memory, making.info.hbmColor, width, height);
    // The row pointers below index into both buffers, so neither may be empty.
    if (maskPixels.empty() || colorPixels.empty())
        return E_FAIL;

    D3DLOCKED_RECT locked = {};
    if (FAILED(hr = making.surface->LockRect(&locked, nullptr, 0)))
        return hr;
    for (LONG y = 0; y < imageHeight; ++y) {
        // Rows arrive bottom-up; a monochrome icon's image rows lie below its mask rows.
        const DWORD* maskRow = maskPixels.data() + static_cast<size_t>(height - 1 - y) * width;
        // With a 32x64 monochrome bitmap, output row 0 takes its mask from buffer row 63 and its
        // colour from row 31; output row 31 takes them from rows 32 and 0.
        const LONG colorY = monochrome ? y + imageHeight : y;
        const DWORD* colorRow = colorPixels.data() + static_cast<size_t>(height - 1 - colorY) * width;
        // Pitch counts bytes and may exceed width * 4, so the row offset is added before the cast
        // to DWORD.
        DWORD* out = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        // A set mask pixel becomes fully clear and its colour is dropped. Elsewhere the alpha byte
        // is forced to 255, replacing whatever alpha the icon's pixel carried.
        for (LONG x = 0; x < width; ++x)
            out[x] = maskRow[x] ? 0u : colorRow[x] | 0xFF000000u;
    }
    making.surface->UnlockRect();
    return device->SetCursorProperties(making.info.xHotspot, making.info.yHotspot, making.surface);
}

namespace {

// One packed format: its bits per pixel and the mask of each channel within the pixel value. A
// mask of 0 stands for an absent channel.
struct ChannelMasks {
    D3DFORMAT format;
    DWORD bits;
    DWORD red, green, blue, alpha;
};

// Channels of 8 bits or fewer: the record's bytes hold nothing wider.
const ChannelMasks kPackedFormats[] = {
    {D3DFMT_R8G8B8, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {D3DFMT_A8B8G8R8, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {D3DFMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {D3DFMT_A8R3G3B2, 16, 0x00E0, 0x001C, 0x0003, 0xFF00},
    {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0},
};

// Shift, largest value and loss against 8 bits of one channel mask.
void AnalyzeMask(DWORD mask, BYTE& shift, BYTE& maximum, BYTE& loss)
{
    // The masks are unbroken runs of bits, so the count of set bits is the channel's width. Green
    // of R5G6B5, 0x07E0, has 6 bits: shift 5, maximum 63, loss 2.
    const int bits = __builtin_popcount(mask);
    // Counting trailing zeros is undefined for 0, so an absent channel gets shift 0 without the
    // call.
    shift = mask ? BYTE(__builtin_ctz(mask)) : 0;
    maximum = BYTE((1u << bits) - 1);
    // The loss stays within 0 to 8 only while no mask in the table is wider than 8 bits.
    loss = BYTE(8 - bits);
}

} // namespace

// Looks the format up by exact match and derives the fields from its masks. The caller's record is
// reset before the search, so no earlier result survives a failure; out must not be null.
HRESULT AnalyzePixelFormat(D3DFORMAT format, AnalyzedPixelFormat* out)
{
    *out = AnalyzedPixelFormat();
    for (const ChannelMasks& masks : kPackedFormats) {
        if (masks.format != format)
            continue;
        out->format = format;
        AnalyzeMask(masks.red, out->redShift, out->redMax, out->redLoss);
        AnalyzeMask(masks.green, out->greenShift, out->greenMax, out->greenLoss);
        AnalyzeMask(masks.blue, out->blueShift, out->blueMax, out->blueLoss);
        AnalyzeMask(masks.alpha, out->alphaShift, out->alphaMax, out->alphaLoss);
        // The 24-bit format gives 3 bytes, the 16-bit ones 2.
        out->bytesPerPixel = masks.bits / 8;
        return S_OK;
    }
    return E_FAIL;
}
