// 2D and cube textures: one GL texture with every level allocated, and one
// Surface per level and face for locking and render-target use.
#pragma once

#include "Surface.h"

#include <vector>

namespace qmd3d9 {

class TextureGL : public Tracked {
public:
    TextureGL(Device* device, D3DPOOL pool, DWORD usage, const FormatInfo* format, GLenum target, UINT width,
              UINT height, UINT levels);
    ~TextureGL() override;
    void ReleaseGL() override;

    // Builds the surfaces; the container is the texture's own interface.
    void MakeSurfaces(IUnknown* container);
    Surface* SurfaceAt(UINT face, UINT level) const;
    HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* pDesc) const;
    // Called after a level changed: regenerates the chain when mips are automatic.
    void LevelUploaded(UINT level);
    void GenerateMips();
    UINT Faces() const { return m_Target == GL_TEXTURE_CUBE_MAP ? 6 : 1; }
    // The GPU drew into the texture (as a render target or StretchRect target).
    void MarkGpuWritten();

    GLuint m_uTexture = 0;
    GLenum m_Target;
    const FormatInfo* m_pFormat;
    DWORD m_dwUsage;
    UINT m_uWidth;
    UINT m_uHeight;
    UINT m_uLevels; // as the caller sees them (1 with automatic mips)
    UINT m_uGLLevels;
    DWORD m_dwLOD = 0;
    D3DTEXTUREFILTERTYPE m_AutoGenFilter = D3DTEXF_LINEAR;

private:
    std::vector<Surface*> m_Surfaces;
};

// Full mip chain length for a size.
UINT FullChain(UINT width, UINT height);

template <class Interface>
class TextureT : public Unknown<Interface>, public TextureGL {
public:
    using TextureGL::TextureGL;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    bool PubliclyHeld() const override { return this->RefCount() > 0; }
    void AddBinding() override { this->AddInternalRef(); }
    void ReleaseBinding() override { this->ReleaseInternal(); }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    DWORD SetLOD(DWORD lod) override
    {
        const DWORD old = m_dwLOD;
        if (m_Pool == D3DPOOL_MANAGED)
            m_dwLOD = lod < m_uLevels ? lod : m_uLevels - 1;
        return old;
    }
    DWORD GetLOD() override { return m_dwLOD; }
    DWORD GetLevelCount() override { return m_uLevels; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override
    {
        if (filter == D3DTEXF_NONE)
            return D3DERR_INVALIDCALL;
        m_AutoGenFilter = filter;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_AutoGenFilter; }
    void GenerateMipSubLevels() override { GenerateMips(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override { return LevelDesc(level, pDesc); }
};

class Texture final : public TextureT<IDirect3DTexture9> {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

protected:
    bool Supports(REFIID riid) const override;
};

class CubeTexture final : public TextureT<IDirect3DCubeTexture9> {
public:
    CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, const FormatInfo* format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** ppSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

protected:
    bool Supports(REFIID riid) const override;
};

// The GL side of any texture interface the device is handed; null for
// objects that are not ours.
TextureGL* AsTextureGL(IDirect3DBaseTexture9* texture);

} // namespace qmd3d9
