// D3DXSaveSurfaceToFileA: a surface's texels, decoded to 8-bit colour, saved
// by stb_image_write as BMP, JPEG or PNG.
#include "FileBytes.h"
#include "ImageData.h"
#include "PixelFormat.h"

#include <stb_image_write.h>

#include <vector>

namespace {

constexpr int kJpegQuality = 90;

// Reads the surface's texels as BGRA; a surface that cannot be locked (a
// render target) is first copied into system memory.
HRESULT ReadSurface(LPDIRECT3DSURFACE9 surface, const D3DSURFACE_DESC& desc, std::vector<BYTE>& bgra)
{
    D3DLOCKED_RECT locked;
    LPDIRECT3DSURFACE9 source = surface;
    HRESULT hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        LPDIRECT3DDEVICE9 device = nullptr;
        if (FAILED(hr = surface->GetDevice(&device)))
            return hr;
        LPDIRECT3DSURFACE9 copy = nullptr;
        hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr);
        if (SUCCEEDED(hr))
            hr = device->GetRenderTargetData(surface, copy);
        if (SUCCEEDED(hr))
            hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        device->Release();
        if (FAILED(hr)) {
            if (copy)
                copy->Release();
            return hr;
        }
        source = copy;
    }
    bgra.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
    const bool decoded = QmDx::DecodeToBgra(desc.Format, static_cast<const BYTE*>(locked.pBits),
                                            static_cast<size_t>(locked.Pitch), desc.Width, desc.Height, bgra.data());
    source->UnlockRect();
    if (source != surface)
        source->Release();
    return decoded ? S_OK : D3DERR_INVALIDCALL;
}

} // namespace

HRESULT D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, LPDIRECT3DSURFACE9 pSrcSurface,
                               const PALETTEENTRY*, const RECT* pSrcRect)
{
    if (!pDestFile || !pSrcSurface)
        return D3DERR_INVALIDCALL;
    if (DestFormat != D3DXIFF_BMP && DestFormat != D3DXIFF_JPG && DestFormat != D3DXIFF_PNG)
        return E_NOTIMPL;
    D3DSURFACE_DESC desc;
    HRESULT hr = pSrcSurface->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    const RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    const RECT rect = pSrcRect ? *pSrcRect : whole;
    if (rect.left < 0 || rect.top < 0 || rect.right > whole.right || rect.bottom > whole.bottom ||
        rect.left >= rect.right || rect.top >= rect.bottom)
        return D3DERR_INVALIDCALL;
    std::vector<BYTE> bgra;
    if (FAILED(hr = ReadSurface(pSrcSurface, desc, bgra)))
        return hr;
    // BMP and JPEG carry no alpha; PNG keeps it.
    const int channels = DestFormat == D3DXIFF_PNG ? 4 : 3;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const BYTE* in = &bgra[((static_cast<size_t>(rect.top) + y) * desc.Width + rect.left + x) * 4];
            BYTE* out = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4)
                out[3] = in[3];
        }
    }
    const std::string path = QmDx::NativePath(pDestFile);
    int written = 0;
    switch (DestFormat) {
    case D3DXIFF_BMP:
        written = stbi_write_bmp(path.c_str(), width, height, channels, pixels.data());
        break;
    case D3DXIFF_JPG:
        written = stbi_write_jpg(path.c_str(), width, height, channels, pixels.data(), kJpegQuality);
        break;
    default:
        written = stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels);
        break;
    }
    return written ? S_OK : E_FAIL;
}
