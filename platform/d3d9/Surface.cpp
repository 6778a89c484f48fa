#include "Surface.h"

#include "Device.h"
#include "Texture.h"

#include <algorithm>

namespace qmd3d9 {

void AllocateLevel(const FormatInfo& format, GLenum faceTarget, UINT level, UINT width, UINT height)
{
    if (format.compressed) {
        const std::vector<BYTE> zeros(FormatLevelSize(format, width, height), 0);
        QMGL(glCompressedTexImage2D(faceTarget, level, format.internalFormat, width, height, 0,
                                    static_cast<GLsizei>(zeros.size()), zeros.data()));
    } else {
        QMGL(glTexImage2D(faceTarget, level, format.internalFormat, width, height, 0, format.glFormat, format.glType,
                          nullptr));
    }
}

GLsizei SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality)
{
    // Non-maskable quality levels 0, 1, 2 stand for 2, 4 and 8 samples.
    GLsizei samples =
        type == D3DMULTISAMPLE_NONMASKABLE ? GLsizei(2) << std::min<DWORD>(quality, 2) : static_cast<GLsizei>(type);
    if (samples < 2)
        return 0;
    GLint most = 0;
    QMGL(glGetIntegerv(GL_MAX_SAMPLES, &most));
    samples = std::min<GLsizei>(samples, most);
    return samples >= 2 ? samples : 0;
}

Surface::Surface(Device* device, UINT width, UINT height, const FormatInfo* format, D3DPOOL pool, DWORD usage,
                 D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality)
    : Tracked(device, pool)
    , m_uWidth(width)
    , m_uHeight(height)
    , m_pFormat(format)
    , m_dwUsage(usage)
    , m_MultiSample(multiSample)
    , m_dwMultiSampleQuality(multiSampleQuality)
{
    m_Cpu.assign(LevelBytes(), 0);
    m_bCpuValid = true;
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
        return;
    GLState& gl = device->GL();
    QMGL(glGenTextures(1, &m_uOwnTexture));
    gl.BindTexture(kUploadUnit, GL_TEXTURE_2D, m_uOwnTexture);
    AllocateLevel(*format, GL_TEXTURE_2D, 0, width, height);
    QMGL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
    m_bCpuValid = false;
    if (const GLsizei samples = SampleCount(multiSample, multiSampleQuality)) {
        QMGL(glGenRenderbuffers(1, &m_uSampleBuffer));
        QMGL(glBindRenderbuffer(GL_RENDERBUFFER, m_uSampleBuffer));
        QMGL(glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format->internalFormat,
                                              static_cast<GLsizei>(width), static_cast<GLsizei>(height)));
        QMGL(glBindRenderbuffer(GL_RENDERBUFFER, 0));
    }
}

Surface::Surface(TextureGL* texture, IUnknown* container, GLenum faceTarget, UINT level, UINT width, UINT height)
    : Tracked(nullptr, texture->m_Pool)
    , m_pTexture(texture)
    , m_pContainer(container)
    , m_FaceTarget(faceTarget)
    , m_uLevel(level)
    , m_uWidth(width)
    , m_uHeight(height)
    , m_pFormat(texture->m_pFormat)
    , m_dwUsage(texture->m_dwUsage)
{
    m_pDevice = texture->m_pDevice;
    m_Cpu.assign(LevelBytes(), 0);
    m_bCpuValid = true;
}

Surface::~Surface() { ReleaseGL(); }

void Surface::ReleaseGL()
{
    if (!m_uOwnTexture || !m_pDevice)
        return;
    m_pDevice->ForgetSurface(this);
    m_pDevice->MakeCurrent();
    m_pDevice->GL().ForgetTexture(m_uOwnTexture);
    QMGL(glDeleteTextures(1, &m_uOwnTexture));
    m_uOwnTexture = 0;
    if (m_uSampleBuffer)
        QMGL(glDeleteRenderbuffers(1, &m_uSampleBuffer));
    m_uSampleBuffer = 0;
    m_bResolvePending = false;
}

ULONG Surface::AddRef() { return m_pContainer ? m_pContainer->AddRef() : Unknown::AddRef(); }
ULONG Surface::Release() { return m_pContainer ? m_pContainer->Release() : Unknown::Release(); }

void Surface::AddBinding()
{
    if (m_pTexture)
        m_pTexture->AddBinding();
    else
        AddInternalRef();
}

void Surface::ReleaseBinding()
{
    if (m_pTexture)
        m_pTexture->ReleaseBinding();
    else
        ReleaseInternal();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** ppDevice) { return Device::Hand(m_pDevice, ppDevice); }

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer)
{
    if (!ppContainer)
        return D3DERR_INVALIDCALL;
    *ppContainer = nullptr;
    if (m_pContainer)
        return m_pContainer->QueryInterface(riid, ppContainer);
    if (m_pDevice)
        return static_cast<IDirect3DDevice9*>(m_pDevice)->QueryInterface(riid, ppContainer);
    return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {m_pFormat->format, D3DRTYPE_SURFACE,       m_dwUsage, m_Pool,
              m_MultiSample,     m_dwMultiSampleQuality, m_uWidth,  m_uHeight};
    return D3D_OK;
}

GLuint Surface::GLTexture() const { return m_pTexture ? m_pTexture->m_uTexture : m_uOwnTexture; }
GLenum Surface::GLTextureTarget() const { return m_pTexture ? m_pTexture->m_Target : GL_TEXTURE_2D; }

BYTE* Surface::CpuData() { return m_Cpu.data(); }

void Surface::EnsureCpu()
{
    if (!m_bCpuValid)
        ReadBack();
    m_bCpuValid = true;
}

void Surface::ReadBack()
{
    if (!GLTexture() || !m_pDevice || m_pFormat->convertOnUpload)
        return;
    m_pDevice->MakeCurrent();
    GLState& gl = m_pDevice->GL();
    gl.BindTexture(kUploadUnit, GLTextureTarget(), GLTexture());
    gl.PackAlignment(1);
    if (m_pFormat->compressed)
        QMGL(glGetCompressedTexImage(m_FaceTarget, m_uLevel, m_Cpu.data()));
    else
        QMGL(glGetTexImage(m_FaceTarget, m_uLevel, m_pFormat->glFormat, m_pFormat->glType, m_Cpu.data()));
}

void Surface::Upload()
{
    if (!GLTexture() || !m_pDevice)
        return;
    m_pDevice->MakeCurrent();
    GLState& gl = m_pDevice->GL();
    gl.BindTexture(kUploadUnit, GLTextureTarget(), GLTexture());
    gl.UnpackAlignment(1);
    const FormatInfo& f = *m_pFormat;
    if (f.compressed) {
        QMGL(glCompressedTexSubImage2D(m_FaceTarget, m_uLevel, 0, 0, m_uWidth, m_uHeight, f.internalFormat,
                                       static_cast<GLsizei>(m_Cpu.size()), m_Cpu.data()));
    } else if (f.convertOnUpload) {
        std::vector<BYTE> expanded(static_cast<size_t>(m_uWidth) * m_uHeight * 4);
        ConvertToBGRA8(f, m_Cpu.data(), m_uWidth, m_uHeight, expanded.data());
        QMGL(glTexSubImage2D(m_FaceTarget, m_uLevel, 0, 0, m_uWidth, m_uHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                             expanded.data()));
    } else {
        QMGL(glTexSubImage2D(m_FaceTarget, m_uLevel, 0, 0, m_uWidth, m_uHeight, f.glFormat, f.glType, m_Cpu.data()));
    }
    if (m_pTexture)
        m_pTexture->LevelUploaded(m_uLevel);
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (!pLockedRect || m_bLocked)
        return D3DERR_INVALIDCALL;
    if (m_pFormat->depth && m_pFormat->format != D3DFMT_D16_LOCKABLE)
        return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (pRect) {
        if (pRect->left < 0 || pRect->top < 0 || pRect->right > static_cast<LONG>(m_uWidth) ||
            pRect->bottom > static_cast<LONG>(m_uHeight) || pRect->left >= pRect->right || pRect->top >= pRect->bottom)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    if (!(Flags & D3DLOCK_DISCARD) || (Flags & D3DLOCK_READONLY))
        EnsureCpu();
    m_bCpuValid = true;
    const UINT pitch = FormatPitch(*m_pFormat, m_uWidth);
    size_t offset;
    if (m_pFormat->compressed)
        offset = static_cast<size_t>(top / 4) * pitch + static_cast<size_t>(left / 4) * m_pFormat->bytesPerBlock;
    else
        offset = static_cast<size_t>(top) * pitch + static_cast<size_t>(left) * m_pFormat->bytesPerBlock;
    pLockedRect->Pitch = static_cast<INT>(pitch);
    pLockedRect->pBits = m_Cpu.data() + offset;
    m_bLocked = true;
    m_bLockReadOnly = (Flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (!m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = false;
    if (!m_bLockReadOnly)
        Upload();
    return D3D_OK;
}

} // namespace qmd3d9
