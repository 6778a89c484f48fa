// D3DX texture creation and loading from image files.
#include "BgraImage.h"
#include "FileBytes.h"
#include "ImageData.h"
#include "PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using QmDx::BgraImage;
using QmDx::ImageData;

thread_local std::string g_lastError;

struct LoadOptions {
    UINT width;
    UINT height;
    UINT mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    DWORD filter;
    D3DCOLOR colorKey;
};

using Levels = std::vector<std::vector<BYTE>>;

HRESULT Fail(const std::string& error, HRESULT hr = D3DXERR_INVALIDDATA)
{
    g_lastError = error;
    return hr;
}

UINT NextPowerOfTwo(UINT value)
{
    UINT power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

UINT ResolveSize(UINT requested, UINT file)
{
    if (requested == 0 || requested == D3DX_DEFAULT)
        return NextPowerOfTwo(file);
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE)
        return file;
    return requested;
}

UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    while ((width >> levels) || (height >> levels))
        ++levels;
    return levels;
}

UINT ResolveLevels(UINT requested, UINT fileLevels, UINT width, UINT height)
{
    const UINT full = FullChain(width, height);
    if (requested == 0 || requested == D3DX_DEFAULT)
        return full;
    if (requested == D3DX_FROM_FILE)
        return std::min(fileLevels, full);
    return std::min(requested, full);
}

// The surfaces of one face in the texture's size and format: the file's own
// levels where they fit unchanged, the rest decoded, scaled and halved.
bool BuildLevels(const ImageData& image, UINT face, UINT width, UINT height, UINT levels, D3DFORMAT format,
                 const LoadOptions& options, Levels& out)
{
    out.clear();
    const bool direct =
        format == image.format && width == image.width && height == image.height && options.colorKey == 0;
    BgraImage level;
    for (UINT l = 0; l < levels; ++l) {
        if (direct && l < image.levels) {
            out.push_back(image.Surface(face, l));
            continue;
        }
        if (level.texels.empty()) {
            BgraImage source;
            source.width = image.width;
            source.height = image.height;
            source.texels.resize(static_cast<size_t>(image.width) * image.height * 4);
            if (!QmDx::DecodeToBgra(image.format, image.Surface(face, 0).data(),
                                    QmDx::RowBytes(image.format, image.width), image.width, image.height,
                                    source.texels.data()))
                return false;
            if (options.colorKey)
                source.ApplyColorKey(options.colorKey);
            const DWORD kind = options.filter & 0xFF;
            level = source.Scaled(width, height, kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE);
            for (UINT k = 0; k < l; ++k)
                level = level.Halved();
        } else {
            level = level.Halved();
        }
        std::vector<BYTE> bytes(QmDx::SurfaceBytes(format, level.width, level.height));
        if (!QmDx::EncodeFromBgra(format, level.texels.data(), level.width, level.height, bytes.data(),
                                  QmDx::RowBytes(format, level.width)))
            return false;
        out.push_back(std::move(bytes));
    }
    return true;
}

// Copies one packed surface into a locked one, row by row.
void CopyRows(const std::vector<BYTE>& source, D3DFORMAT format, UINT width, UINT height, const D3DLOCKED_RECT& locked)
{
    const size_t rowBytes = QmDx::RowBytes(format, width);
    for (UINT row = 0; row < QmDx::RowCount(format, height); ++row)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                    source.data() + row * rowBytes, rowBytes);
}

template <typename Texture>
void ReleaseAll(Texture*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// DEFAULT-pool textures cannot be locked: fill a system-memory twin and update from it.
bool NeedsStaging(const LoadOptions& options)
{
    return options.pool == D3DPOOL_DEFAULT && !(options.usage & D3DUSAGE_DYNAMIC);
}

HRESULT Create2D(LPDIRECT3DDEVICE9 device, const ImageData& image, const LoadOptions& options, D3DFORMAT format,
                 LPDIRECT3DTEXTURE9* result)
{
    const UINT width = ResolveSize(options.width, image.width);
    const UINT height = ResolveSize(options.height, image.height);
    const UINT levels = ResolveLevels(options.mipLevels, image.levels, width, height);
    Levels surfaces;
    if (!BuildLevels(image, 0, width, height, levels, format, options, surfaces))
        return Fail("cannot convert the image to the texture format", D3DERR_INVALIDCALL);
    LPDIRECT3DTEXTURE9 texture = nullptr;
    HRESULT hr = device->CreateTexture(width, height, levels, options.usage, format, options.pool, &texture, nullptr);
    if (FAILED(hr))
        return Fail("the device refused the texture", hr);
    LPDIRECT3DTEXTURE9 target = texture;
    if (NeedsStaging(options) &&
        FAILED(hr = device->CreateTexture(width, height, levels, 0, format, D3DPOOL_SYSTEMMEM, &target, nullptr))) {
        ReleaseAll(texture);
        return Fail("the device refused the staging texture", hr);
    }
    for (UINT level = 0; level < levels && SUCCEEDED(hr); ++level) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(hr = target->LockRect(level, &locked, nullptr, 0))) {
            CopyRows(surfaces[level], format, QmDx::LevelSize(width, level), QmDx::LevelSize(height, level), locked);
            target->UnlockRect(level);
        }
    }
    if (target != texture) {
        if (SUCCEEDED(hr))
            hr = device->UpdateTexture(target, texture);
        ReleaseAll(target);
    }
    if (FAILED(hr)) {
        ReleaseAll(texture);
        return Fail("cannot fill the texture", hr);
    }
    *result = texture;
    return S_OK;
}

HRESULT CreateCube(LPDIRECT3DDEVICE9 device, const ImageData& image, const LoadOptions& options, D3DFORMAT format,
                   LPDIRECT3DCUBETEXTURE9* result)
{
    const UINT size = ResolveSize(options.width, image.width);
    const UINT levels = ResolveLevels(options.mipLevels, image.levels, size, size);
    LPDIRECT3DCUBETEXTURE9 cube = nullptr;
    HRESULT hr = device->CreateCubeTexture(size, levels, options.usage, format, options.pool, &cube, nullptr);
    if (FAILED(hr))
        return Fail("the device refused the cube texture", hr);
    LPDIRECT3DCUBETEXTURE9 target = cube;
    if (NeedsStaging(options) &&
        FAILED(hr = device->CreateCubeTexture(size, levels, 0, format, D3DPOOL_SYSTEMMEM, &target, nullptr))) {
        ReleaseAll(cube);
        return Fail("the device refused the staging cube texture", hr);
    }
    for (UINT face = 0; face < 6 && SUCCEEDED(hr); ++face) {
        Levels surfaces;
        if (!BuildLevels(image, face, size, size, levels, format, options, surfaces)) {
            hr = D3DERR_INVALIDCALL;
            break;
        }
        const auto faceType = static_cast<D3DCUBEMAP_FACES>(face);
        for (UINT level = 0; level < levels && SUCCEEDED(hr); ++level) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(hr = target->LockRect(faceType, level, &locked, nullptr, 0))) {
                const UINT edge = QmDx::LevelSize(size, level);
                CopyRows(surfaces[level], format, edge, edge, locked);
                target->UnlockRect(faceType, level);
            }
        }
    }
    if (target != cube) {
        if (SUCCEEDED(hr))
            hr = device->UpdateTexture(target, cube);
        ReleaseAll(target);
    }
    if (FAILED(hr)) {
        ReleaseAll(cube);
        return Fail("cannot fill the cube texture", hr);
    }
    *result = cube;
    return S_OK;
}

// Creates the texture in the requested format, or in the file's; a file
// format the device does not take falls back to A8R8G8B8.
HRESULT CreateWithFallback(const ImageData& image, const LoadOptions& options,
                           const std::function<HRESULT(D3DFORMAT)>& create)
{
    const bool fromFile = options.format == D3DFMT_UNKNOWN || options.format == D3DFMT_FROM_FILE;
    const D3DFORMAT format = fromFile ? image.format : options.format;
    const HRESULT hr = create(format);
    if (FAILED(hr) && fromFile && format != D3DFMT_A8R8G8B8)
        return create(D3DFMT_A8R8G8B8);
    return hr;
}

HRESULT LoadImage(LPCVOID data, UINT size, ImageData& image, D3DXIMAGE_INFO* info)
{
    std::string error;
    if (!QmDx::ReadImage(data, size, image, error))
        return Fail(error);
    if (info)
        *info = image.Info();
    return S_OK;
}

} // namespace

const char* QmD3DXLastImageError() { return g_lastError.c_str(); }

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo)
{
    if (!pSrcData || !pSrcInfo)
        return Fail("no image data", D3DERR_INVALIDCALL);
    std::string error;
    return QmDx::ReadImageInfo(pSrcData, SrcDataSize, *pSrcInfo, error) ? S_OK : Fail(error);
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE9* ppTexture)
{
    if (!pDevice || !ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    const UINT width = Width == 0 || Width == D3DX_DEFAULT ? 256 : Width;
    const UINT height = Height == 0 || Height == D3DX_DEFAULT ? 256 : Height;
    const UINT levels = MipLevels == D3DX_DEFAULT ? 0 : MipLevels;
    const D3DFORMAT format = Format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : Format;
    return pDevice->CreateTexture(width, height, levels, Usage, format, Pool, ppTexture, nullptr);
}

HRESULT D3DXCreateCubeTexture(LPDIRECT3DDEVICE9 pDevice, UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, LPDIRECT3DCUBETEXTURE9* ppCubeTexture)
{
    if (!pDevice || !ppCubeTexture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    const UINT size = Size == 0 || Size == D3DX_DEFAULT ? 256 : Size;
    const UINT levels = MipLevels == D3DX_DEFAULT ? 0 : MipLevels;
    const D3DFORMAT format = Format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : Format;
    return pDevice->CreateCubeTexture(size, levels, Usage, format, Pool, ppCubeTexture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          LPDIRECT3DTEXTURE9* ppTexture)
{
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                            DWORD Filter, DWORD, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY*, LPDIRECT3DTEXTURE9* ppTexture)
{
    if (!pDevice || !pSrcData || !ppTexture)
        return Fail("missing device, data or result", D3DERR_INVALIDCALL);
    *ppTexture = nullptr;
    ImageData image;
    HRESULT hr = LoadImage(pSrcData, SrcDataSize, image, pSrcInfo);
    if (FAILED(hr))
        return hr;
    image.cube = false; // a cube file gives its first face
    const LoadOptions options = {Width, Height, MipLevels, Usage, Format, Pool, Filter, ColorKey};
    return CreateWithFallback(image, options,
                              [&](D3DFORMAT format) { return Create2D(pDevice, image, options, format, ppTexture); });
}

HRESULT D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, LPDIRECT3DTEXTURE9* ppTexture)
{
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE9* ppTexture)
{
    std::vector<BYTE> bytes;
    if (!pSrcFile || !QmDx::ReadFileBytes(pSrcFile, bytes, QmOutsideFile::Kind::Picture))
        return Fail(std::string("cannot read ") + (pSrcFile ? pSrcFile : "(null)"), QmDx::kFileNotFound);
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, bytes.data(), static_cast<UINT>(bytes.size()), Width, Height,
                                               MipLevels, Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo,
                                               pPalette, ppTexture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                              LPDIRECT3DCUBETEXTURE9* ppCubeTexture)
{
    return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, ppCubeTexture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                DWORD Filter, DWORD, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                PALETTEENTRY*, LPDIRECT3DCUBETEXTURE9* ppCubeTexture)
{
    if (!pDevice || !pSrcData || !ppCubeTexture)
        return Fail("missing device, data or result", D3DERR_INVALIDCALL);
    *ppCubeTexture = nullptr;
    ImageData image;
    HRESULT hr = LoadImage(pSrcData, SrcDataSize, image, pSrcInfo);
    if (FAILED(hr))
        return hr;
    if (!image.cube)
        return Fail("the file holds no cube map");
    const LoadOptions options = {Size, Size, MipLevels, Usage, Format, Pool, Filter, ColorKey};
    return CreateWithFallback(
        image, options, [&](D3DFORMAT format) { return CreateCube(pDevice, image, options, format, ppCubeTexture); });
}

HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY*, const RECT* pDestRect,
                                        LPCVOID pSrcData, UINT SrcDataSize, const RECT* pSrcRect, DWORD Filter,
                                        D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo)
{
    if (!pDestSurface || !pSrcData)
        return Fail("missing surface or data", D3DERR_INVALIDCALL);
    ImageData image;
    HRESULT hr = LoadImage(pSrcData, SrcDataSize, image, pSrcInfo);
    if (FAILED(hr))
        return hr;
    D3DSURFACE_DESC desc;
    if (FAILED(hr = pDestSurface->GetDesc(&desc)))
        return hr;
    const RECT whole = {0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
    const RECT source = pSrcRect ? *pSrcRect : whole;
    const RECT surfaceRect = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    const RECT dest = pDestRect ? *pDestRect : surfaceRect;
    const bool blockAligned = !QmDx::IsBlockCompressed(desc.Format) || (dest.left % 4 == 0 && dest.top % 4 == 0);
    if (source.left < 0 || source.top < 0 || source.right > whole.right || source.bottom > whole.bottom ||
        source.left >= source.right || source.top >= source.bottom || dest.left < 0 || dest.top < 0 ||
        dest.right > surfaceRect.right || dest.bottom > surfaceRect.bottom || dest.left >= dest.right ||
        dest.top >= dest.bottom || !blockAligned)
        return Fail("rectangle outside the image or the surface", D3DERR_INVALIDCALL);

    BgraImage decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.texels.resize(static_cast<size_t>(image.width) * image.height * 4);
    if (!QmDx::DecodeToBgra(image.format, image.Surface(0, 0).data(), QmDx::RowBytes(image.format, image.width),
                            image.width, image.height, decoded.texels.data()))
        return Fail("cannot decode the image format");
    if (ColorKey)
        decoded.ApplyColorKey(ColorKey);
    const DWORD kind = Filter & 0xFF;
    const BgraImage scaled = decoded.Cropped(source).Scaled(static_cast<UINT>(dest.right - dest.left),
                                                            static_cast<UINT>(dest.bottom - dest.top),
                                                            kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE);
    std::vector<BYTE> encoded(QmDx::SurfaceBytes(desc.Format, scaled.width, scaled.height));
    if (!QmDx::EncodeFromBgra(desc.Format, scaled.texels.data(), scaled.width, scaled.height, encoded.data(),
                              QmDx::RowBytes(desc.Format, scaled.width)))
        return Fail("the surface format cannot be written", D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    if (FAILED(hr = pDestSurface->LockRect(&locked, nullptr, 0)))
        return Fail("cannot lock the surface", hr);
    // Offset to the destination rectangle inside the whole locked surface.
    const bool blocks = QmDx::IsBlockCompressed(desc.Format);
    locked.pBits = static_cast<BYTE*>(locked.pBits) +
                   static_cast<size_t>(blocks ? dest.top / 4 : dest.top) * locked.Pitch +
                   QmDx::RowBytes(desc.Format, static_cast<UINT>(dest.left));
    CopyRows(encoded, desc.Format, scaled.width, scaled.height, locked);
    pDestSurface->UnlockRect();
    return S_OK;
}
