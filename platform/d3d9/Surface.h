// A surface: one level (and face) of a texture, a standalone render target,
// depth-stencil or back buffer (each a one-level GL texture of its own), or a
// CPU-only surface (SYSTEMMEM and SCRATCH pools). Lock works on a CPU copy,
// read back from GL when the GPU may have written since.
#pragma once

#include "Formats.h"
#include "Tracked.h"
#include "Unknown.h"

#include <vector>

namespace qmd3d9 {

class TextureGL;

class Surface final : public Unknown<IDirect3DSurface9>, public Tracked {
public:
    // Standalone: owns a GL texture unless its pool keeps it in CPU memory.
    Surface(Device* device, UINT width, UINT height, const FormatInfo* format, D3DPOOL pool, DWORD usage);
    // One level and face of a texture; counts its references on the texture.
    Surface(TextureGL* texture, IUnknown* container, GLenum faceTarget, UINT level, UINT width, UINT height);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    void ReleaseGL() override;
    bool BlocksReset() const override { return !m_pTexture && Tracked::BlocksReset(); }
    bool PubliclyHeld() const override { return RefCount() > 0; }
    // A texture's level binds its texture.
    void AddBinding() override;
    void ReleaseBinding() override;

    // GL side; texture 0 for a CPU-only surface.
    GLuint GLTexture() const;
    GLenum GLTextureTarget() const;
    GLenum FaceTarget() const { return m_FaceTarget; }
    UINT Level() const { return m_uLevel; }
    const FormatInfo& Format() const { return *m_pFormat; }
    UINT Width() const { return m_uWidth; }
    UINT Height() const { return m_uHeight; }
    DWORD Usage() const { return m_dwUsage; }
    bool IsDepth() const { return m_pFormat->depth; }

    // The GPU drew into it: the CPU copy is stale.
    void MarkGpuWritten() { m_bCpuValid = false; }
    // CPU bytes, valid after EnsureCpu; Upload sends them to GL.
    BYTE* CpuData();
    void EnsureCpu();
    void Upload();
    void AttachTo(GLenum framebufferTarget, GLenum attachment) const;

private:
    size_t LevelBytes() const { return FormatLevelSize(*m_pFormat, m_uWidth, m_uHeight); }
    void ReadBack();

    TextureGL* m_pTexture = nullptr;
    IUnknown* m_pContainer = nullptr;
    GLuint m_uOwnTexture = 0;
    GLenum m_FaceTarget = GL_TEXTURE_2D;
    UINT m_uLevel = 0;
    UINT m_uWidth;
    UINT m_uHeight;
    const FormatInfo* m_pFormat;
    DWORD m_dwUsage = 0;
    std::vector<BYTE> m_Cpu;
    bool m_bCpuValid = false;
    bool m_bLocked = false;
    bool m_bLockReadOnly = false;
};

// Allocates storage for one level of a GL texture (contents undefined).
void AllocateLevel(const FormatInfo& format, GLenum faceTarget, UINT level, UINT width, UINT height);

} // namespace qmd3d9
