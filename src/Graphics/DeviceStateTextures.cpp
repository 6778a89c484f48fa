// Texture and surface creation of the render-device state, with the
// video-memory totals they add to.
#include "Graphics/DeviceStateManager.h"

#include <d3dx9.h>

namespace {

UINT SurfaceBytes(const D3DSURFACE_DESC& desc)
{
    switch (desc.Format) {
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return desc.Width * desc.Height;
    case D3DFMT_DXT1:
        return desc.Width * desc.Height / 16 * 8;
    default:
        return desc.Width * desc.Height * GetFormatBytesPerPixel(desc.Format);
    }
}

// The bytes of every mip level of a 2D or cube texture (one face).
template <typename Texture>
UINT LevelBytes(Texture* texture)
{
    if (!texture)
        return 0;
    UINT total = 0;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(texture->GetLevelDesc(level, &desc)))
            total += SurfaceBytes(desc);
    }
    return total;
}

} // namespace

void CDeviceStateManager::CountLoadedTexture(HRESULT result, IDirect3DTexture9* texture)
{
    if (FAILED(result))
        return;
    UINT size = GetTextureMemorySize(texture);
    m_uTotalMemory += size;
    m_uLoadedTextureMemory += size;
}

HRESULT CDeviceStateManager::LoadLogoTextureFromFile(LPDIRECT3DTEXTURE9* texture, D3DXIMAGE_INFO* sourceInfo)
{
    HRESULT result = D3DXCreateTextureFromFileExA(m_pDevice, "logo.jpg", D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  sourceInfo, nullptr, texture);
    CountLoadedTexture(result, *texture);
    return result;
}

HRESULT CDeviceStateManager::CreateTextureFromResource(LPCSTR resource, LPDIRECT3DTEXTURE9* texture,
                                                       D3DXIMAGE_INFO* sourceInfo)
{
    // The resource's bytes are an image file, read as the file form reads it.
    HRESULT result = D3DXERR_INVALIDDATA;
    HRSRC found = FindResourceA(nullptr, resource, RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes)
        result = D3DXCreateTextureFromFileInMemoryEx(
            m_pDevice, bytes, SizeofResource(nullptr, found), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, sourceInfo, nullptr, texture);
    CountLoadedTexture(result, *texture);
    return result;
}

HRESULT CDeviceStateManager::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                       IDirect3DSurface9** surface)
{
    HRESULT result =
        m_pDevice->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE, surface, nullptr);
    if (SUCCEEDED(result)) {
        D3DSURFACE_DESC desc;
        (*surface)->GetDesc(&desc);
        UINT size = SurfaceBytes(desc);
        m_uTotalMemory += size;
        m_uCreatedTextureMemory += size;
    }
    return result;
}

UINT GetFormatBytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_G16R16F:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R16F:
        return 2;
    default:
        return 0;
    }
}

UINT GetTextureMemorySize(IDirect3DTexture9* texture) { return LevelBytes(texture); }

UINT GetCubeTextureMemorySize(IDirect3DCubeTexture9* texture) { return LevelBytes(texture) * 6; }
