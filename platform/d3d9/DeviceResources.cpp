// Creation of the device's resources and shader objects.
#include "Buffers.h"
#include "Device.h"
#include "PlatformLog.h"
#include "Shader.h"
#include "Texture.h"
#include "VertexDeclaration.h"

namespace qmd3d9 {
namespace {

// Validates requests for textures, buffers, surfaces, vertex declarations and shaders, constructs
// the matching wrapper objects, and copies pixels from CPU-side images into GL-backed ones. The
// texture, buffer and surface creators share one order: refuse a null output pointer, clear the
// output, check the arguments, make the context current, then construct. A caller that passes bad
// arguments to one of these therefore gets a null object along with the error. Shaders and vertex
// declarations draw their ids from one device counter. The two update methods write into the
// destination's CPU copy first and then upload it.
bool CpuPool(D3DPOOL pool) { return pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH; }

// Checks a texture request; null format info when it cannot be made.
const FormatInfo* TextureFormat(D3DFORMAT format, DWORD usage, D3DPOOL pool)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        QmPlatformLog("Direct3D: texture format %u is not offered\n", static_cast<unsigned>(format));
        return nullptr;
    }
    // Render-target and depth-stencil usage each need a format that supports the role and the
    // default pool; a system-memory request with either flag yields null.
    if ((usage & D3DUSAGE_RENDERTARGET) && (!info->renderTarget || pool != D3DPOOL_DEFAULT))
        return nullptr;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) && (!info->depth || pool != D3DPOOL_DEFAULT))
        return nullptr;
    // Managed render targets and depth textures have already failed the default-pool tests above,
    // so dynamic usage is the case this test decides.
    if (pool == D3DPOOL_MANAGED && (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)))
        return nullptr;
    return info;
}

} // namespace

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture9** ppTexture, HANDLE*)
{
    if (!ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    const FormatInfo* info = TextureFormat(Format, Usage, Pool);
    // The size limit is inclusive: 8192 passes and 8193 fails. Levels is not checked here and goes
    // to the texture as given.
    if (!info || Width == 0 || Height == 0 || Width > 8192 || Height > 8192)
        return D3DERR_INVALIDCALL;
    // The context is made current only once the arguments have passed, so a refused request
    // returns without switching it, and the constructor runs with it current.
    MakeCurrent();
    *ppTexture = new Texture(this, Width, Height, Levels, Usage, info, Pool);
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture9** ppCubeTexture, HANDLE*)
{
    if (!ppCubeTexture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    const FormatInfo* info = TextureFormat(Format, Usage, Pool);
    // TextureFormat can accept a depth format, so cube maps need their own test to refuse one.
    if (!info || EdgeLength == 0 || EdgeLength > 8192 || info->depth)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppCubeTexture = new CubeTexture(this, EdgeLength, Levels, Usage, info, Pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE*)
{
    if (!ppVertexBuffer)
        return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (Length == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppVertexBuffer = new VertexBuffer(this, Length, Usage, FVF, Pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*)
{
    if (!ppIndexBuffer)
        return D3DERR_INVALIDCALL;
    *ppIndexBuffer = nullptr;
    // An index buffer holds either 16-bit or 32-bit indices; any other format is refused before
    // the object exists.
    if (Length == 0 || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppIndexBuffer = new IndexBuffer(this, Length, Usage, Format, Pool);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD MultisampleQuality, BOOL, IDirect3DSurface9** ppSurface, HANDLE*)
{
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    // There is no usage or pool argument to check, so the format table is consulted directly; the
    // surface is always placed in the default pool with render-target usage.
    if (!info || !info->renderTarget || Width == 0 || Height == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppSurface =
        new Surface(this, Width, Height, info, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, MultiSample, MultisampleQuality);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                          DWORD MultisampleQuality, BOOL, IDirect3DSurface9** ppSurface, HANDLE*)
{
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    // Mirrors CreateRenderTarget, but the format must be a depth format.
    if (!info || !info->depth || Width == 0 || Height == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppSurface =
        new Surface(this, Width, Height, info, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, MultiSample, MultisampleQuality);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE*)
{
    if (!ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    const FormatInfo* info = FindFormat(Format);
    // Plain surfaces carry no usage flags. Depth formats and the managed pool are refused, while
    // the other pools are passed through.
    if (!info || info->depth || Width == 0 || Height == 0 || Pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *ppSurface = new Surface(this, Width, Height, info, Pool, 0);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements, IDirect3DVertexDeclaration9** ppDecl)
{
    if (!pVertexElements || !ppDecl)
        return D3DERR_INVALIDCALL;
    *ppDecl = nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    // The element whose stream is 0xFF ends the array and is not stored, so an array holding only
    // that terminator gives an empty declaration.
    for (const D3DVERTEXELEMENT9* e = pVertexElements; e->Stream != 0xFF; ++e) {
        GLint size;
        GLenum type;
        GLboolean normalized;
        // The length test runs before the push, so exactly MAXD3DDECLLENGTH elements are accepted
        // and one more fails; it also bounds the walk. DeclTypeToGL is called only to learn
        // whether the type converts, and its outputs are dropped.
        if (elements.size() >= MAXD3DDECLLENGTH || e->Stream >= kStreams ||
            !DeclTypeToGL(e->Type, size, type, normalized))
            return D3DERR_INVALIDCALL;
        elements.push_back(*e);
    }
    *ppDecl = new VertexDeclaration(this, std::move(elements), 0, m_uNextShaderId++);
    return D3D_OK;
}

namespace {

// Shared body of both shader creators. ShaderType is named by the caller, while Interface is
// deduced from the output pointer. The output is cleared only once both pointers are known to be
// non-null.
template <class ShaderType, class Interface>
HRESULT CreateShader(Device* device, const DWORD* blob, bool vertex, uint64_t id, Interface** ppShader)
{
    if (!blob || !ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    ShaderCode::Parsed parsed;
    // A blob must parse and also be of the requested kind, so vertex code handed to
    // CreatePixelShader fails here.
    if (!ShaderCode::Parse(blob, parsed) || ShaderCode::IsVertexVersion(parsed.version) != vertex) {
        QmPlatformLog("Direct3D: %s shader code is not in the layer's format\n", vertex ? "vertex" : "pixel");
        return D3DERR_INVALIDCALL;
    }
    *ppShader = new ShaderType(device, blob, parsed, id);
    return D3D_OK;
}

} // namespace

HRESULT Device::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader)
{
    // The id is taken before the blob is checked, so a failed call still uses one up; ids are
    // distinct but may have gaps.
    return CreateShader<VertexShader>(this, pFunction, true, m_uNextShaderId++, ppShader);
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader)
{
    return CreateShader<PixelShader>(this, pFunction, false, m_uNextShaderId++, ppShader);
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                              IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint)
{
    auto* source = dynamic_cast<Surface*>(pSourceSurface);
    auto* dest = dynamic_cast<Surface*>(pDestinationSurface);
    // The source must have no GL texture and the destination must have one. Compressed formats are
    // refused because the offsets below treat bytesPerBlock as the size of one pixel.
    if (!source || !dest || source->GLTexture() || !dest->GLTexture() ||
        source->Format().format != dest->Format().format || source->Format().compressed)
        return D3DERR_INVALIDCALL;
    RECT rect = {0, 0, static_cast<LONG>(source->Width()), static_cast<LONG>(source->Height())};
    if (pSourceRect)
        rect = *pSourceRect;
    const POINT point = pDestPoint ? *pDestPoint : POINT{0, 0};
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The rectangle is half-open, so right may equal the source width. Empty or inverted
    // rectangles fail, and nothing is clipped: the moved rectangle must fit the destination whole.
    if (rect.left < 0 || rect.top < 0 || width <= 0 || height <= 0 || rect.right > static_cast<LONG>(source->Width()) ||
        rect.bottom > static_cast<LONG>(source->Height()) || point.x < 0 || point.y < 0 ||
        point.x + width > static_cast<LONG>(dest->Width()) || point.y + height > static_cast<LONG>(dest->Height()))
        return D3DERR_INVALIDCALL;
    // The CPU copy must be ready before rows are written into it, and the upload must follow the
    // last row.
    dest->EnsureCpu();
    const UINT bpp = source->Format().bytesPerBlock;
    const UINT sourcePitch = FormatPitch(source->Format(), source->Width());
    const UINT destPitch = FormatPitch(dest->Format(), dest->Width());
    // Rows are copied singly because the pitches may differ. With 4-byte pixels, source rectangle
    // {16, 8, 48, 24} and point (4, 2), each of 16 rows copies 128 bytes, starting 64 bytes into
    // source row 8 and 16 bytes into destination row 2.
    for (LONG y = 0; y < height; ++y)
        std::memcpy(dest->CpuData() + (point.y + y) * destPitch + point.x * bpp,
                    source->CpuData() + (rect.top + y) * sourcePitch + rect.left * bpp,
                    static_cast<size_t>(width) * bpp);
    dest->Upload();
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture)
{
    TextureGL* source = AsTextureGL(pSourceTexture);
    TextureGL* dest = AsTextureGL(pDestinationTexture);
    // Formats are compared by pointer, so both textures must refer to the same FormatInfo. The
    // source may have more levels than the destination: 10 into 3 copies levels 0 to 2, but 1 into
    // 4 is refused.
    if (!source || !dest || !CpuPool(source->m_Pool) || dest->m_Pool != D3DPOOL_DEFAULT ||
        source->m_Target != dest->m_Target || source->m_pFormat != dest->m_pFormat ||
        source->m_uWidth != dest->m_uWidth || source->m_uHeight != dest->m_uHeight ||
        source->m_uLevels < dest->m_uLevels)
        return D3DERR_INVALIDCALL;
    for (UINT face = 0; face < dest->Faces(); ++face)
        for (UINT level = 0; level < dest->m_uLevels; ++level) {
            Surface* from = source->SurfaceAt(face, level);
            Surface* to = dest->SurfaceAt(face, level);
            to->EnsureCpu();
            // The byte count comes from the destination level; matching format and base size let
            // it serve for the source level too. Whole levels are copied, so compressed formats
            // need no special case.
            std::memcpy(to->CpuData(), from->CpuData(), FormatLevelSize(to->Format(), to->Width(), to->Height()));
            to->Upload();
        }
    return D3D_OK;
}

} // namespace qmd3d9
