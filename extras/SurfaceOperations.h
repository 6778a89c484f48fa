// Pixel operations on textures and surfaces in the uncompressed formats that
// the graphics layer's colour conversion knows: fill from a colour function,
// from a floating-point image or with one colour, and alpha made from a
// pixel's brightness. Channels a format lacks are ignored; other formats are
// left as they are and count as success. Colour values run from 0 to 1 and
// are clamped to that range.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <functional>
#include <vector>

namespace DXUtil {

// The pixel at column x, row y is image[x][y].
using FloatImage = std::vector<std::vector<D3DXVECTOR3>>;
// (mip level, x, y) -> red, green, blue.
using ColorFunction = std::function<D3DXVECTOR3(UINT level, UINT x, UINT y)>;

// One locked area of width x height pixels of a format.
struct LockedArea {
    BYTE* bits;
    INT pitch;
    UINT width, height;
    D3DFORMAT format;
};

// The operations on one locked area; the alpha of the function and image
// fills is the mean of red, green and blue. An image smaller than the area
// fills nothing and gives false.
void FillAreaFromFunction(const LockedArea& area, UINT level, const ColorFunction& function);
bool FillAreaFromImage(const LockedArea& area, const FloatImage& image);
void FillAreaWithColor(const LockedArea& area, const D3DXCOLOR& color);
void SetAreaAlphaFromBrightness(const LockedArea& area);

// Every mip level; a level that does not lock is skipped.
void FillTextureFromFunction(IDirect3DTexture9* texture, const ColorFunction& function);
void FillTextureFromImage(IDirect3DTexture9* texture, const FloatImage& image);
void SetTextureAlphaFromBrightness(IDirect3DTexture9* texture);

// The lock's failure, or D3DERR_INVALIDCALL for an image smaller than the surface.
HRESULT FillSurfaceFromImage(IDirect3DSurface9* surface, const FloatImage& image);
HRESULT FillSurfaceWithColor(IDirect3DSurface9* surface, const D3DXCOLOR& color);
void SetSurfaceAlphaFromBrightness(IDirect3DSurface9* surface);

// Pixel x of a row in V8U8 (red, green) or L6V5U5 (red, green, blue).
void WritePixelV8U8(BYTE* row, UINT x, const D3DXVECTOR3& color);
void WritePixelL6V5U5(BYTE* row, UINT x, const D3DXVECTOR3& color);

} // namespace DXUtil
