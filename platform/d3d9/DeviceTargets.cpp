// Render targets and depth-stencil surfaces as framebuffer attachments; Clear,
// StretchRect, read-backs and colour fills. Every target is a GL texture drawn
// upside down (row 0 at the top, as Direct3D stores it), so copies between
// them need no flip; only Present turns the picture for the window.
#include "Device.h"
#include "Surface.h"
#include "Texture.h"

#include <algorithm>

namespace qmd3d9 {
namespace {

// A format that packs stencil with depth must be attached to both points at once; a depth-only one
// goes to the depth point alone.
GLenum DepthAttachment(const Surface& surface)
{
    return surface.Format().glFormat == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Drawing goes to a multisampled surface's samples; everything else uses its texture.
void Attach(GLenum target, GLenum attachment, const Surface* surface, bool samples)
{
    // A surface without a sample buffer falls through to its texture even when samples are asked
    // for, so callers need not tell the two apart.
    if (surface && samples && surface->SampleBuffer())
        QMGL(glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->SampleBuffer()));
    else if (surface)
        QMGL(glFramebufferTexture2D(target, attachment, surface->FaceTarget(), surface->GLTexture(),
                                    static_cast<GLint>(surface->Level())));
    else
        QMGL(glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, 0, 0));
}

// Changes one attachment slot of a framebuffer when it holds something else.
// A depth-only surface replacing a depth-stencil one also drops the stencil.
void AttachSlot(GLenum target, const void*& slot, Surface* surface, GLenum colorAttachment, bool samples = false)
{
    // The slot remembers the surface by address, which saves GL calls when nothing changed. It
    // also means that a surface must be forgotten through ForgetSurface before it dies, or a new
    // one at the same address would pass for attached.
    if (slot == surface)
        return;
    // GL_NONE in place of a colour attachment marks the slot as the depth one.
    const bool depthSlot = colorAttachment == GL_NONE;
    if (depthSlot) {
        // The previous surface is read here to learn where it was attached, so the slot must hold
        // null or a live surface.
        const auto* previous = static_cast<const Surface*>(slot);
        // Without a new surface the combined point is used, which clears depth and stencil
        // together.
        const GLenum attachment = surface ? DepthAttachment(*surface) : GL_DEPTH_STENCIL_ATTACHMENT;
        // The two formats use different attachment points, so the old one is detached at its own.
        // Attaching a depth-only surface over a depth-stencil one would replace just the depth
        // half.
        if (previous && DepthAttachment(*previous) != attachment)
            Attach(target, DepthAttachment(*previous), nullptr, false);
        Attach(target, attachment, surface, samples);
    } else {
        Attach(target, colorAttachment, surface, samples);
    }
    slot = surface;
}

} // namespace

// Clears every record of the surface in the render, read and draw slots. It makes no GL call; the
// point is that AttachSlot neither compares with nor reads an address that is no longer valid.
void Device::ForgetSurface(Surface* surface)
{
    for (const void*& slot : m_RenderAttached)
        if (slot == surface)
            slot = nullptr;
    for (auto* slots : {&m_ReadAttached, &m_DrawAttached})
        for (const void*& slot : *slots)
            if (slot == surface)
                slot = nullptr;
}

void Device::ForgetTexture(TextureGL* texture)
{
    // The stages hold interface pointers, so each is turned into its GL side before the
    // comparison.
    for (auto& bound : m_Textures)
        if (bound && AsTextureGL(bound) == texture)
            bound = nullptr;
}

// Brings the render framebuffer in line with the bound targets. AttachSlot skips whatever is
// already in place, so repeated calls with the same targets cost little.
void Device::ApplyFramebuffer()
{
    m_GL.BindDrawFramebuffer(m_uRenderFbo);
    GLsizei buffers = 0;
    for (int i = 0; i < kRenderTargets; ++i) {
        AttachSlot(GL_DRAW_FRAMEBUFFER, m_RenderAttached[i], m_RenderTargets[i], GL_COLOR_ATTACHMENT0 + i, true);
        // This ends as the highest used index plus one, not the number of targets: with targets 0
        // and 2 bound it is 3, and the empty slot 1 stays in the list so that output 2 keeps its
        // place.
        if (m_RenderTargets[i])
            buffers = i + 1;
    }
    // The entry after the colour slots belongs to the depth-stencil surface.
    AttachSlot(GL_DRAW_FRAMEBUFFER, m_RenderAttached[kRenderTargets], m_pDepthStencil, GL_NONE, true);
    if (buffers != m_iDrawBuffers) {
        // The table has four entries, so kRenderTargets must not exceed four.
        static const GLenum kBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                          GL_COLOR_ATTACHMENT3};
        QMGL(glDrawBuffers(buffers, kBuffers));
        m_iDrawBuffers = buffers;
    }
}

// Copies a multisampled surface's samples into its texture when a resolve is pending. It leaves
// its own two framebuffers bound, so a caller has to bind what it needs afterwards.
void Device::ResolveSamples(Surface* surface)
{
    if (!surface->TakeResolvePending())
        return;
    // The pair is created at the first resolve, so a device without multisampled surfaces makes
    // none.
    if (!m_uResolveFbos[0])
        QMGL(glGenFramebuffers(2, m_uResolveFbos));
    const bool depth = surface->IsDepth();
    const GLenum attachment = depth ? DepthAttachment(*surface) : GL_COLOR_ATTACHMENT0;
    m_GL.BindReadFramebuffer(m_uResolveFbos[0]);
    m_GL.BindDrawFramebuffer(m_uResolveFbos[1]);
    // Only this surface on each side: leftovers of an earlier resolve would not match it.
    for (GLenum target : {GL_READ_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER}) {
        Attach(target, GL_COLOR_ATTACHMENT0, nullptr, false);
        Attach(target, GL_DEPTH_STENCIL_ATTACHMENT, nullptr, false);
    }
    // The same surface sits on both sides: its sample buffer is read and its texture is written.
    Attach(GL_READ_FRAMEBUFFER, attachment, surface, true);
    Attach(GL_DRAW_FRAMEBUFFER, attachment, surface, false);
    // The scissor test also clips blits, so one left on would resolve just part of the surface.
    m_GL.Enable(GL_SCISSOR_TEST, false);
    if (!depth)
        m_GL.ColorMask(0xF);
    const GLint w = static_cast<GLint>(surface->Width()), h = static_cast<GLint>(surface->Height());
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth)
        mask = surface->Format().glFormat == GL_DEPTH_STENCIL ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                              : GL_DEPTH_BUFFER_BIT;
    // Source and destination rectangles are identical because GL does not scale while resolving,
    // and GL_NEAREST is the filter it accepts for depth and stencil.
    QMGL(glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, mask, GL_NEAREST));
}

GLuint Device::AttachScratch(GLenum target, GLuint fbo, Surface* surface, std::array<const void*, 2>& attached)
{
    m_bTargetDirty = true; // the next draw sets its framebuffer and raster state again
    // Reading needs the texture up to date. The resolve binds framebuffers of its own, so it has
    // to come before the bind below.
    if (target == GL_READ_FRAMEBUFFER)
        ResolveSamples(surface);
    if (target == GL_READ_FRAMEBUFFER)
        m_GL.BindReadFramebuffer(fbo);
    else
        m_GL.BindDrawFramebuffer(fbo);
    // Colour and depth have separate entries in the array, so switching between the two kinds does
    // not lose track of either. Samples are not asked for, so scratch copies work on the texture.
    if (surface->IsDepth())
        AttachSlot(target, attached[1], surface, GL_NONE);
    else
        AttachSlot(target, attached[0], surface, GL_COLOR_ATTACHMENT0);
    return fbo;
}

bool Device::Blit(Surface* source, const RECT* sourceRect, Surface* destination, const RECT* destRect, GLenum filter)
{
    // GL cannot copy between colour and depth, and a surface without a texture has nothing to
    // attach.
    if (!source->GLTexture() || !destination->GLTexture() || source->IsDepth() != destination->IsDepth())
        return false;
    const RECT s =
        sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(source->Width()), static_cast<LONG>(source->Height())};
    const RECT d = destRect
                       ? *destRect
                       : RECT{0, 0, static_cast<LONG>(destination->Width()), static_cast<LONG>(destination->Height())};
    // Both rectangles must be non-empty and lie inside their surfaces. Reversed edges, which GL
    // would take as mirroring, are refused here.
    if (s.left < 0 || s.top < 0 || s.right > static_cast<LONG>(source->Width()) ||
        s.bottom > static_cast<LONG>(source->Height()) || s.left >= s.right || s.top >= s.bottom || d.left < 0 ||
        d.top < 0 || d.right > static_cast<LONG>(destination->Width()) ||
        d.bottom > static_cast<LONG>(destination->Height()) || d.left >= d.right || d.top >= d.bottom)
        return false;
    MakeCurrent();
    // The read side comes first: attaching it may resolve samples, which rebinds the draw
    // framebuffer too.
    AttachScratch(GL_READ_FRAMEBUFFER, m_uReadFbo, source, m_ReadAttached);
    AttachScratch(GL_DRAW_FRAMEBUFFER, m_uDrawFbo, destination, m_DrawAttached);
    m_GL.Enable(GL_SCISSOR_TEST, false);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (source->IsDepth()) {
        mask = GL_DEPTH_BUFFER_BIT;
        // Stencil is copied when both formats have it; otherwise depth goes alone.
        if (source->Format().glFormat == GL_DEPTH_STENCIL && destination->Format().glFormat == GL_DEPTH_STENCIL)
            mask |= GL_STENCIL_BUFFER_BIT;
        // GL rejects linear filtering for depth and stencil, so the caller's filter is overridden.
        filter = GL_NEAREST;
    } else {
        m_GL.ColorMask(0xF);
    }
    QMGL(glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, filter));
    destination->MarkGpuWritten();
    return true;
}

// The destination is given in top-down window rows. In a window 600 high, top 100 and bottom 400
// become GL rows 500 and 200, and that reversed order is what turns the picture. The context must
// already be current, as this method does not make it so.
void Device::BlitToWindow(Surface* source, const RECT& s, const RECT& d, int windowHeight)
{
    AttachScratch(GL_READ_FRAMEBUFFER, m_uReadFbo, source, m_ReadAttached);
    // Framebuffer 0 is the window's own.
    m_GL.BindDrawFramebuffer(0);
    m_GL.Enable(GL_SCISSOR_TEST, false);
    m_GL.ColorMask(0xF);
    // The window's rows run bottom-up: turn the picture over.
    QMGL(glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, windowHeight - d.top, d.right,
                           windowHeight - d.bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR));
}

bool Device::ReadPixels(Surface* source, GLenum glFormat, GLenum glType, void* pixels)
{
    if (!source->GLTexture() || source->IsDepth())
        return false;
    MakeCurrent();
    AttachScratch(GL_READ_FRAMEBUFFER, m_uReadFbo, source, m_ReadAttached);
    // Rows are packed without padding: three pixels of three bytes take 9 bytes, where GL's
    // default alignment of 4 would take 12.
    m_GL.PackAlignment(1);
    // Reads the whole surface, top row first because that is how it is stored; the buffer must
    // have room for width times height pixels.
    QMGL(glReadPixels(0, 0, static_cast<GLsizei>(source->Width()), static_cast<GLsizei>(source->Height()), glFormat,
                      glType, pixels));
    return true;
}

HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget)
{
    m_bDirty = true;
    if (RenderTargetIndex >= kRenderTargets)
        return D3DERR_INVALIDCALL;
    auto* surface = dynamic_cast<Surface*>(pRenderTarget);
    // A target must have been created for rendering and have a GL texture to attach.
    if (pRenderTarget && (!surface || !(surface->Usage() & D3DUSAGE_RENDERTARGET) || !surface->GLTexture()))
        return D3DERR_INVALIDCALL;
    // Target 0 cannot be unbound, while the others accept null; Clear reads the format of target
    // 0.
    if (RenderTargetIndex == 0 && !surface)
        return D3DERR_INVALIDCALL;
    Bind(m_RenderTargets[RenderTargetIndex], surface);
    if (RenderTargetIndex == 0) {
        // Direct3D resets the viewport and scissor to the new target.
        m_Viewport = {0, 0, surface->Width(), surface->Height(), 0.f, 1.f};
        m_Scissor = {0, 0, static_cast<LONG>(surface->Width()), static_cast<LONG>(surface->Height())};
        // The viewport has changed without going through SetViewport, so the block is invalidated
        // here as well.
        m_bFixedBlockValid = false;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget)
{
    if (RenderTargetIndex >= kRenderTargets || !ppRenderTarget)
        return D3DERR_INVALIDCALL;
    *ppRenderTarget = m_RenderTargets[RenderTargetIndex];
    // An empty slot is reported as not found, with null already written to the caller's pointer.
    if (!*ppRenderTarget)
        return D3DERR_NOTFOUND;
    (*ppRenderTarget)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil)
{
    m_bDirty = true;
    auto* surface = dynamic_cast<Surface*>(pNewZStencil);
    // Null is allowed and leaves the device without a depth buffer, after which Clear refuses
    // depth and stencil flags.
    if (pNewZStencil && (!surface || !surface->IsDepth() || !surface->GLTexture()))
        return D3DERR_INVALIDCALL;
    Bind(m_pDepthStencil, surface);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface)
{
    if (!ppZStencilSurface)
        return D3DERR_INVALIDCALL;
    *ppZStencilSurface = m_pDepthStencil;
    if (!m_pDepthStencil)
        return D3DERR_NOTFOUND;
    m_pDepthStencil->AddRef();
    return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil)
{
    m_bTargetDirty = true;
    // Checked before the lost state, so a wrong call fails the same way whether or not the device
    // is lost.
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_pDepthStencil)
        return D3DERR_INVALIDCALL;
    // A lost device skips the work and still reports success.
    if (m_Lost != Lost::None)
        return D3D_OK;
    MakeCurrent();
    // The bound targets may have changed since the last draw, so the attachments are brought up to
    // date before clearing.
    ApplyFramebuffer();
    GLbitfield mask = 0;
    if (Flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // glClear obeys the colour, depth and stencil write masks, so each part opens its own mask
        // before it is cleared.
        m_GL.ColorMask(0xF);
        // A format whose alpha reads as one has its alpha cleared to one, whatever the colour
        // says. Otherwise 0x80FF0000 gives red 1 and alpha 128/255, about 0.5.
        const bool noAlpha = m_RenderTargets[0]->Format().swizzle[3] == GL_ONE;
        m_GL.ClearColor({((Color >> 16) & 0xFF) / 255.f, ((Color >> 8) & 0xFF) / 255.f, (Color & 0xFF) / 255.f,
                         noAlpha ? 1.f : (Color >> 24) / 255.f});
    }
    if (Flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        m_GL.DepthMask(true);
        m_GL.ClearDepth(Z);
    }
    // Asking for stencil on a depth-only format is skipped without an error.
    if ((Flags & D3DCLEAR_STENCIL) && m_pDepthStencil->Format().glFormat == GL_DEPTH_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        m_GL.StencilMask(0xFF);
        m_GL.ClearStencil(static_cast<GLint>(Stencil & 0xFF));
    }
    // Reached with no flags, or with stencil alone on a depth-only surface.
    if (!mask)
        return D3D_OK;
    // Clears stay inside the viewport, and inside each rectangle when given.
    const RECT viewport = {static_cast<LONG>(m_Viewport.X), static_cast<LONG>(m_Viewport.Y),
                           static_cast<LONG>(m_Viewport.X + m_Viewport.Width),
                           static_cast<LONG>(m_Viewport.Y + m_Viewport.Height)};
    // glClear ignores the viewport but obeys the scissor, so the limits are applied through the
    // scissor box.
    m_GL.Enable(GL_SCISSOR_TEST, true);
    // Cuts the rectangle down to the viewport: with a 640x480 viewport, (600, 400)-(700, 500)
    // becomes a box at (600, 400) of 40 by 80. Rows need no flip, as targets are stored top row
    // first.
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max(x1, viewport.left);
        y1 = std::max(y1, viewport.top);
        x2 = std::min(x2, viewport.right);
        y2 = std::min(y2, viewport.bottom);
        // Nothing is left to clear, and a negative width or height would be a GL error.
        if (x1 >= x2 || y1 >= y2)
            return;
        m_GL.Scissor(x1, y1, x2 - x1, y2 - y1);
        QMGL(glClear(mask));
    };
    if (Count == 0 || !pRects)
        clearRect(viewport.left, viewport.top, viewport.right, viewport.bottom);
    else
        for (DWORD i = 0; i < Count; ++i)
            clearRect(pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2);
    for (Surface* target : m_RenderTargets)
        if (target)
            target->MarkGpuWritten();
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                            const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter)
{
    auto* source = dynamic_cast<Surface*>(pSourceSurface);
    auto* dest = dynamic_cast<Surface*>(pDestSurface);
    // A surface is not copied onto itself, even between separate rectangles.
    if (!source || !dest || source == dest)
        return D3DERR_INVALIDCALL;
    if (m_Lost != Lost::None)
        return D3D_OK;
    // Point and none give nearest sampling and other filters linear; Blit falls back to nearest
    // for depth.
    const GLenum filter = Filter == D3DTEXF_POINT || Filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
    return Blit(source, pSourceRect, dest, pDestRect, filter) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface)
{
    auto* source = dynamic_cast<Surface*>(pRenderTarget);
    auto* dest = dynamic_cast<Surface*>(pDestSurface);
    // The destination must live in CPU memory, match the source in size and use a format GL can
    // write directly, since the pixels land in its buffer without conversion.
    if (!source || !dest || dest->GLTexture() || source->Width() != dest->Width() ||
        source->Height() != dest->Height() || dest->Format().compressed || dest->Format().convertOnUpload)
        return D3DERR_INVALIDCALL;
    // Unlike StretchRect this reports the loss, because the caller is about to read memory that
    // was not filled.
    if (m_Lost != Lost::None)
        return D3DERR_DEVICELOST;
    // ReadPixels adds the checks on the source: it refuses depth surfaces and those without a
    // texture.
    return ReadPixels(source, dest->Format().glFormat, dest->Format().glType, dest->CpuData()) ? D3D_OK
                                                                                               : D3DERR_INVALIDCALL;
}

HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color)
{
    m_bDirty = true;
    auto* surface = dynamic_cast<Surface*>(pSurface);
    if (!surface || !surface->GLTexture() || surface->IsDepth())
        return D3DERR_INVALIDCALL;
    // No rectangle means the whole surface.
    const RECT r =
        pRect ? *pRect : RECT{0, 0, static_cast<LONG>(surface->Width()), static_cast<LONG>(surface->Height())};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Uses the scratch draw framebuffer, so the device's own render targets stay attached as they
    // were.
    AttachScratch(GL_DRAW_FRAMEBUFFER, m_uDrawFbo, surface, m_DrawAttached);
    m_GL.ColorMask(0xF);
    m_GL.ClearColor(
        {((color >> 16) & 0xFF) / 255.f, ((color >> 8) & 0xFF) / 255.f, (color & 0xFF) / 255.f, (color >> 24) / 255.f});
    m_GL.Enable(GL_SCISSOR_TEST, true);
    // The fill is a clear limited by the scissor, which takes a width and height: edges 10 and 50
    // give a width of 40.
    m_GL.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    QMGL(glClear(GL_COLOR_BUFFER_BIT));
    surface->MarkGpuWritten();
    return D3D_OK;
}

} // namespace qmd3d9
