#include "Texture.h"

#include "Device.h"

namespace qmd3d9 {

UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT size = width > height ? width : height; size > 1; size >>= 1)
        ++levels;
    return levels;
}

TextureGL::TextureGL(Device* device, D3DPOOL pool, DWORD usage, const FormatInfo* format, GLenum target, UINT width,
                     UINT height, UINT levels)
    : Tracked(device, pool)
    , m_Target(target)
    , m_pFormat(format)
    , m_dwUsage(usage)
    , m_uWidth(width)
    , m_uHeight(height)
{
    const UINT full = FullChain(width, height);
    m_uGLLevels = (levels == 0 || levels > full) ? full : levels;
    m_uLevels = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : m_uGLLevels;
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
        return;
    GLState& gl = device->GL();
    QMGL(glGenTextures(1, &m_uTexture));
    gl.BindTexture(kUploadUnit, target, m_uTexture);
    for (UINT face = 0; face < Faces(); ++face) {
        const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        for (UINT level = 0; level < m_uGLLevels; ++level)
            AllocateLevel(*format, faceTarget, level, std::max(1u, width >> level), std::max(1u, height >> level));
    }
    QMGL(glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_uGLLevels - 1)));
    if (!format->depth)
        QMGL(glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle));
}

TextureGL::~TextureGL()
{
    ReleaseGL();
    for (Surface* surface : m_Surfaces)
        delete surface;
}

void TextureGL::ReleaseGL()
{
    if (m_pDevice) {
        for (Surface* surface : m_Surfaces)
            m_pDevice->ForgetSurface(surface);
        m_pDevice->ForgetTexture(this);
        if (m_uTexture) {
            m_pDevice->MakeCurrent();
            m_pDevice->GL().ForgetTexture(m_uTexture);
            QMGL(glDeleteTextures(1, &m_uTexture));
        }
    }
    m_uTexture = 0;
    for (Surface* surface : m_Surfaces)
        surface->Orphan();
}

void TextureGL::MakeSurfaces(IUnknown* container)
{
    for (UINT face = 0; face < Faces(); ++face) {
        const GLenum faceTarget = m_Target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : m_Target;
        for (UINT level = 0; level < m_uLevels; ++level)
            m_Surfaces.push_back(new Surface(this, container, faceTarget, level, std::max(1u, m_uWidth >> level),
                                             std::max(1u, m_uHeight >> level)));
    }
}

Surface* TextureGL::SurfaceAt(UINT face, UINT level) const
{
    if (face >= Faces() || level >= m_uLevels)
        return nullptr;
    return m_Surfaces[face * m_uLevels + level];
}

HRESULT TextureGL::LevelDesc(UINT level, D3DSURFACE_DESC* pDesc) const
{
    Surface* surface = SurfaceAt(0, level);
    if (!surface)
        return D3DERR_INVALIDCALL;
    return surface->GetDesc(pDesc);
}

void TextureGL::LevelUploaded(UINT level)
{
    if (level == 0 && (m_dwUsage & D3DUSAGE_AUTOGENMIPMAP))
        GenerateMips();
}

void TextureGL::GenerateMips()
{
    if (!m_uTexture || !m_pDevice || m_uGLLevels < 2 || m_pFormat->compressed)
        return;
    m_pDevice->MakeCurrent();
    m_pDevice->GL().BindTexture(kUploadUnit, m_Target, m_uTexture);
    QMGL(glGenerateMipmap(m_Target));
}

void TextureGL::MarkGpuWritten()
{
    for (Surface* surface : m_Surfaces)
        surface->MarkGpuWritten();
}

template <class Interface>
HRESULT TextureT<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    return Device::Hand(m_pDevice, ppDevice);
}

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format,
                 D3DPOOL pool)
    : TextureT(device, pool, usage, format, GL_TEXTURE_2D, width, height, levels)
{
    MakeSurfaces(static_cast<IDirect3DTexture9*>(this));
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurfaceLevel)
{
    if (!ppSurfaceLevel)
        return D3DERR_INVALIDCALL;
    Surface* surface = SurfaceAt(0, level);
    *ppSurfaceLevel = surface;
    if (!surface)
        return D3DERR_INVALIDCALL;
    surface->AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD flags)
{
    Surface* surface = SurfaceAt(0, level);
    return surface ? surface->LockRect(pLockedRect, pRect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Texture::UnlockRect(UINT level)
{
    Surface* surface = SurfaceAt(0, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

bool Texture::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DTexture9) || SameGuid(riid, IID_IDirect3DBaseTexture9) ||
           SameGuid(riid, IID_IDirect3DResource9) || Unknown::Supports(riid);
}

CubeTexture::CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, const FormatInfo* format, D3DPOOL pool)
    : TextureT(device, pool, usage, format, GL_TEXTURE_CUBE_MAP, edge, edge, levels)
{
    MakeSurfaces(static_cast<IDirect3DCubeTexture9*>(this));
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** ppSurface)
{
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    Surface* surface = SurfaceAt(face, level);
    *ppSurface = surface;
    if (!surface)
        return D3DERR_INVALIDCALL;
    surface->AddRef();
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                              DWORD flags)
{
    Surface* surface = SurfaceAt(face, level);
    return surface ? surface->LockRect(pLockedRect, pRect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    Surface* surface = SurfaceAt(face, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

bool CubeTexture::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DCubeTexture9) || SameGuid(riid, IID_IDirect3DBaseTexture9) ||
           SameGuid(riid, IID_IDirect3DResource9) || Unknown::Supports(riid);
}

TextureGL* AsTextureGL(IDirect3DBaseTexture9* texture) { return dynamic_cast<TextureGL*>(texture); }

} // namespace qmd3d9
