#include "SurfaceOperations.h"

#include "Graphics/TextureColorCopy.h"

namespace DXUtil {

namespace {

constexpr float kOneThird = 0.33333334f;

// Runs change(pixel word) -> pixel word over every pixel of the area, column
// by column, with the layout looked up once.
template <typename Change>
void ForEachPixel(const LockedArea& area, const PixelLayout& layout, Change change)
{
    for (UINT x = 0; x < area.width; ++x)
        for (UINT y = 0; y < area.height; ++y) {
            BYTE* pixel = area.bits + INT(y) * area.pitch + x * layout.bytes;
            StorePixel(pixel, layout.bytes, change(LoadPixel(pixel, layout.bytes), x, y));
        }
}

DWORD WriteColor(DWORD pixel, const PixelLayout& layout, const D3DXVECTOR3& color)
{
    pixel = WritePixelField(pixel, layout.red, color.x);
    pixel = WritePixelField(pixel, layout.green, color.y);
    pixel = WritePixelField(pixel, layout.blue, color.z);
    return WritePixelField(pixel, layout.alpha, (color.x + color.y + color.z) * kOneThird);
}

bool ImageCovers(const FloatImage& image, UINT width, UINT height)
{
    if (image.size() < width)
        return false;
    for (UINT x = 0; x < width; ++x)
        if (image[x].size() < height)
            return false;
    return true;
}

// Locks level by level with that level's own size; unknown formats do nothing.
template <typename Operation>
void ForEachLevel(IDirect3DTexture9* texture, Operation operation)
{
    if (!texture)
        return;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || !FindPixelLayout(desc.Format))
        return;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked;
        if (FAILED(texture->GetLevelDesc(level, &desc)) || FAILED(texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        operation(LockedArea{static_cast<BYTE*>(locked.pBits), locked.Pitch, desc.Width, desc.Height, desc.Format},
                  UINT(level));
        texture->UnlockRect(level);
    }
}

template <typename Operation>
HRESULT WithLockedSurface(IDirect3DSurface9* surface, Operation operation)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    if (!FindPixelLayout(desc.Format))
        return S_OK;
    D3DLOCKED_RECT locked;
    hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    const bool done =
        operation(LockedArea{static_cast<BYTE*>(locked.pBits), locked.Pitch, desc.Width, desc.Height, desc.Format});
    surface->UnlockRect();
    return done ? hr : D3DERR_INVALIDCALL;
}

} // namespace

void FillAreaFromFunction(const LockedArea& area, UINT level, const ColorFunction& function)
{
    const PixelLayout* layout = FindPixelLayout(area.format);
    if (!layout || !function)
        return;
    ForEachPixel(area, *layout,
                 [&](DWORD pixel, UINT x, UINT y) { return WriteColor(pixel, *layout, function(level, x, y)); });
}

bool FillAreaFromImage(const LockedArea& area, const FloatImage& image)
{
    const PixelLayout* layout = FindPixelLayout(area.format);
    if (!layout)
        return true;
    if (!ImageCovers(image, area.width, area.height))
        return false;
    ForEachPixel(area, *layout, [&](DWORD pixel, UINT x, UINT y) { return WriteColor(pixel, *layout, image[x][y]); });
    return true;
}

void FillAreaWithColor(const LockedArea& area, const D3DXCOLOR& color)
{
    const PixelLayout* layout = FindPixelLayout(area.format);
    if (!layout)
        return;
    ForEachPixel(area, *layout, [&](DWORD pixel, UINT, UINT) {
        pixel = WritePixelField(pixel, layout->red, color.r);
        pixel = WritePixelField(pixel, layout->green, color.g);
        pixel = WritePixelField(pixel, layout->blue, color.b);
        return WritePixelField(pixel, layout->alpha, color.a);
    });
}

void SetAreaAlphaFromBrightness(const LockedArea& area)
{
    const PixelLayout* layout = FindPixelLayout(area.format);
    if (!layout || layout->alpha.bits == 0)
        return;
    ForEachPixel(area, *layout, [&](DWORD pixel, UINT, UINT) {
        const float sum = ReadPixelField(pixel, layout->red) + ReadPixelField(pixel, layout->green) +
                          ReadPixelField(pixel, layout->blue);
        return WritePixelField(pixel, layout->alpha, sum * kOneThird);
    });
}

void FillTextureFromFunction(IDirect3DTexture9* texture, const ColorFunction& function)
{
    ForEachLevel(texture, [&](const LockedArea& area, UINT level) { FillAreaFromFunction(area, level, function); });
}

void FillTextureFromImage(IDirect3DTexture9* texture, const FloatImage& image)
{
    ForEachLevel(texture, [&](const LockedArea& area, UINT) { FillAreaFromImage(area, image); });
}

void SetTextureAlphaFromBrightness(IDirect3DTexture9* texture)
{
    ForEachLevel(texture, [](const LockedArea& area, UINT) { SetAreaAlphaFromBrightness(area); });
}

HRESULT FillSurfaceFromImage(IDirect3DSurface9* surface, const FloatImage& image)
{
    return WithLockedSurface(surface, [&](const LockedArea& area) { return FillAreaFromImage(area, image); });
}

HRESULT FillSurfaceWithColor(IDirect3DSurface9* surface, const D3DXCOLOR& color)
{
    return WithLockedSurface(surface, [&](const LockedArea& area) {
        FillAreaWithColor(area, color);
        return true;
    });
}

void SetSurfaceAlphaFromBrightness(IDirect3DSurface9* surface)
{
    WithLockedSurface(surface, [](const LockedArea& area) {
        SetAreaAlphaFromBrightness(area);
        return true;
    });
}

void WritePixelV8U8(BYTE* row, UINT x, const D3DXVECTOR3& color)
{
    const PixelLayout& layout = *FindPixelLayout(D3DFMT_V8U8);
    BYTE* pixel = row + x * layout.bytes;
    StorePixel(pixel, layout.bytes, WriteColor(LoadPixel(pixel, layout.bytes), layout, color));
}

void WritePixelL6V5U5(BYTE* row, UINT x, const D3DXVECTOR3& color)
{
    const PixelLayout& layout = *FindPixelLayout(D3DFMT_L6V5U5);
    BYTE* pixel = row + x * layout.bytes;
    StorePixel(pixel, layout.bytes, WriteColor(LoadPixel(pixel, layout.bytes), layout, color));
}

} // namespace DXUtil
