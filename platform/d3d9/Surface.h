// A surface: one level (and face) of a texture, a standalone render target,
// depth-stencil or back buffer (each a one-level GL texture of its own), or a
// CPU-only surface (SYSTEMMEM and SCRATCH pools). Lock works on a CPU copy,
// read back from GL when the GPU may have written since. A multisampled
// surface (the back buffer and the automatic depth buffer of a device that
// asked for multisampling) is drawn into a multisample renderbuffer and
// resolved into its texture before anything reads it.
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
    Surface(Device* device, UINT width, UINT height, const FormatInfo* format, D3DPOOL pool, DWORD usage,
            D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE, DWORD multiSampleQuality = 0);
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

    // The GPU drew into it: the CPU copy (and the resolved texture) is stale.
    void MarkGpuWritten()
    {
        m_bCpuValid = false;
        m_bResolvePending = m_uSampleBuffer != 0;
    }
    // The multisample renderbuffer drawn into, 0 for a single-sampled surface.
    GLuint SampleBuffer() const { return m_uSampleBuffer; }
    // True once: the samples were drawn since the texture was last resolved.
    bool TakeResolvePending()
    {
        const bool pending = m_bResolvePending;
        m_bResolvePending = false;
        return pending;
    }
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
    D3DMULTISAMPLE_TYPE m_MultiSample = D3DMULTISAMPLE_NONE;
    DWORD m_dwMultiSampleQuality = 0;
    GLuint m_uSampleBuffer = 0;
    bool m_bResolvePending = false;
    std::vector<BYTE> m_Cpu;
    bool m_bCpuValid = false;
    bool m_bLocked = false;
    bool m_bLockReadOnly = false;
};

// Samples per pixel for a Direct3D multisample type and quality (0: none),
// at most what the current GL context offers.
GLsizei SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality);

// Allocates storage for one level of a GL texture (contents undefined).
void AllocateLevel(const FormatInfo& format, GLenum faceTarget, UINT level, UINT width, UINT height);

} // namespace qmd3d9
