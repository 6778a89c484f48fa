// Device state as Direct3D keeps it: render, texture-stage and sampler
// states, transforms, lights, material, clip planes, viewport, bindings and
// constant registers. Nothing reaches GL here; the draw path turns it into GL.
#include "Buffers.h"
#include "Device.h"
#include "MathUtil.h"
#include "Shader.h"
#include "SwapChain.h"
#include "Texture.h"
#include "VertexDeclaration.h"

#include <cstring>

namespace qmd3d9 {
namespace {

// Gives the bit pattern of a float rather than its converted value, because float-valued render
// states are stored as DWORDs: 1.f becomes 0x3F800000, where a cast would give 1.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Replaces a held reference.
template <class T>
void Hold(T*& slot, T* value)
{
    // Holding the same object again leaves its reference count untouched.
    if (slot == value)
        return;
    // The new object gains its reference before the old one loses its own, so a release that
    // destroys the old object cannot take the new one with it.
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// Binds a texture stage through its GL side, kept beside it so that draws
// need not look it up again.
void BindTexture(IDirect3DBaseTexture9*& slot, TextureGL*& slotGL, IDirect3DBaseTexture9* value, TextureGL* valueGL)
{
    // The Direct3D pointer alone decides whether anything changes, so callers must pass the GL
    // side that belongs to that same texture.
    if (slot == value)
        return;
    // The binding is counted on the GL side; the Direct3D interface gets no AddRef here, which is
    // why GetTexture adds one for its caller.
    if (valueGL)
        valueGL->AddBinding();
    // Both slots take their new values before the old binding is released, so whatever that
    // release sets off finds a matching pair in place.
    TextureGL* old = slotGL;
    slot = value;
    slotGL = valueGL;
    if (old)
        old->ReleaseBinding();
}

// None, a cube map, or another texture.
int TextureKind(const TextureGL* texture)
{
    // An empty stage is a kind of its own, so SetTexture sees binding or unbinding as a change of
    // kind.
    if (!texture)
        return 0;
    return texture->m_Target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
}

} // namespace

// Empties the texture stages, streams, indices, declaration, shaders and targets by binding null,
// so that the old objects are let go through the same helpers that took them.
void Device::ReleaseBindings()
{
    for (int unit = 0; unit < kMaxTextureUnits; ++unit)
        BindTexture(m_Textures[unit], m_TexturesGL[unit], nullptr, nullptr);
    for (Stream& stream : m_Streams) {
        // The buffer goes through Bind first: the assignment below overwrites the pointer without
        // releasing anything, and is there to clear the offset and stride.
        Bind(stream.buffer, static_cast<VertexBuffer*>(nullptr));
        stream = Stream();
    }
    Bind(m_pIndices, static_cast<IndexBuffer*>(nullptr));
    // The cast is needed because a bare nullptr has no pointee type from which the template could
    // deduce T.
    Hold(m_pDeclaration, static_cast<VertexDeclaration*>(nullptr));
    Hold(m_pVertexShader, static_cast<VertexShader*>(nullptr));
    Hold(m_pPixelShader, static_cast<PixelShader*>(nullptr));
    for (Surface*& target : m_RenderTargets)
        Bind(target, static_cast<Surface*>(nullptr));
    Bind(m_pDepthStencil, static_cast<Surface*>(nullptr));
}

// Returns the device to its starting state. The tables are written directly, not through the
// setters, so neither the equal-value shortcut nor NoteStateChange runs; m_bDirty stands for the
// whole change.
void Device::SetDefaultStates()
{
    ReleaseBindings();
    m_bDirty = true;
    // Zero comes first, so the list below needs to name just the states whose default is something
    // else.
    m_RenderStates.fill(0);
    auto rs = [&](D3DRENDERSTATETYPE state, DWORD value) { m_RenderStates[state] = value; };
    // Depth testing starts on when the presentation parameters asked for an automatic depth
    // buffer, and off otherwise.
    rs(D3DRS_ZENABLE, m_Params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_LASTPIXEL, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    // D3DRS_FOGSTART needs no line of its own, since the zero fill is also the bit pattern of 0.f.
    rs(D3DRS_FOGEND, FloatBits(1.f));
    rs(D3DRS_FOGDENSITY, FloatBits(1.f));
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFF);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    rs(D3DRS_CLIPPING, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_COLORVERTEX, TRUE);
    rs(D3DRS_LOCALVIEWER, TRUE);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_POINTSIZE, FloatBits(1.f));
    rs(D3DRS_POINTSIZE_MIN, FloatBits(1.f));
    rs(D3DRS_POINTSCALE_A, FloatBits(1.f));
    rs(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    rs(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    rs(D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE);
    rs(D3DRS_POINTSIZE_MAX, FloatBits(64.f));
    // The four low bits enable red, green, blue and alpha, so 0xF writes the full colour.
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    rs(D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC);
    rs(D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR);
    rs(D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.f));
    rs(D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.f));
    rs(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_COLORWRITEENABLE1, 0xF);
    rs(D3DRS_COLORWRITEENABLE2, 0xF);
    rs(D3DRS_COLORWRITEENABLE3, 0xF);
    rs(D3DRS_BLENDFACTOR, 0xFFFFFFFF);
    rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    rs(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    rs(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    for (int stage = 0; stage < kStages; ++stage) {
        auto& s = m_StageStates[stage];
        s.fill(0);
        // Stage 0 modulates and the later stages are off; in Direct3D the first stage with a
        // disabled colour operation ends the chain.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts on the texture coordinate set of its own number, so stage 3 reads set
        // 3.
        s[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& s : m_SamplerStates) {
        s.fill(0);
        // The fill above left zeros, which are not valid address modes, so the three directions
        // are set explicitly.
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_View = m_Projection = Identity();
    m_World.fill(Identity());
    m_TextureMatrices.fill(Identity());
    // With the map empty, GetLight and GetLightEnable fail for every index until SetLight or
    // LightEnable makes an entry.
    m_Lights.clear();
    m_Material = {};
    // Diffuse is white while the other material colours and the power stay zero.
    m_Material.Diffuse = {1.f, 1.f, 1.f, 1.f};
    for (auto& plane : m_ClipPlanes)
        plane.fill(0.f);
    // The declaration was dropped by ReleaseBindings, so the FVF code that GetFVF reports has to
    // go with it.
    m_dwFVF = 0;
    // Both cached blocks were built from matrices, lights and states that have just been replaced.
    m_bFixedBlockValid = false;
    m_bTransformsValid = false;
    // Without a swap chain the targets stay unbound, and the viewport and scissor keep the values
    // they had.
    if (m_pSwapChain) {
        Bind(m_RenderTargets[0], m_pSwapChain->BackBuffer());
        Bind(m_pDepthStencil, m_pAutoDepth);
        m_Viewport = {0, 0, m_Params.BackBufferWidth, m_Params.BackBufferHeight, 0.f, 1.f};
        // A RECT holds edges while a viewport holds sizes; with the origin at zero the numbers
        // agree, so a 1280x720 back buffer gives right 1280 and bottom 720.
        m_Scissor = {0, 0, static_cast<LONG>(m_Params.BackBufferWidth), static_cast<LONG>(m_Params.BackBufferHeight)};
    }
}

// Stores one state and tracks it in m_iStatesAway instead of setting m_bDirty, so a state that is
// changed and then put back does not count as a change.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    // The state is used as an array index, so values outside the table have to be turned away
    // first.
    if (State < 0 || State >= D3DRS_MAX)
        return D3DERR_INVALIDCALL;
    if (m_RenderStates[State] == Value)
        return D3D_OK;
    // This must run before the store below, because it needs the value being replaced.
    NoteStateChange(m_SetUpRenderStates[State], m_RenderStates[State], Value);
    m_RenderStates[State] = Value;
    // Only these feed the fixed-function block; the rest are read at the draw.
    if (State == D3DRS_AMBIENT || State == D3DRS_FOGSTART || State == D3DRS_FOGEND || State == D3DRS_FOGDENSITY ||
        State == D3DRS_TEXTUREFACTOR)
        m_bFixedBlockValid = false;
    return D3D_OK;
}

// Keeps m_iStatesAway as a running count of states that differ from their set-up value. With a
// set-up value of 1, going 1 to 2 adds one, 2 to 3 adds nothing and 3 to 1 takes one off, so no
// table has to be compared again.
void Device::NoteStateChange(DWORD setUp, DWORD before, DWORD after)
{
    m_iStatesAway += int(after != setUp) - int(before != setUp);
}

// Reads back the stored value, including values for states that have no effect on drawing here.
HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    if (State < 0 || State >= D3DRS_MAX || !pValue)
        return D3DERR_INVALIDCALL;
    *pValue = m_RenderStates[State];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    // Stage is unsigned and needs just an upper bound, while the enum is checked at both ends
    // before it becomes an index.
    if (Stage >= kStages || Type < 0 || Type >= D3DTSS_MAX)
        return D3DERR_INVALIDCALL;
    if (m_StageStates[Stage][Type] == Value)
        return D3D_OK;
    // Compares old and new against the set-up value of this very stage and type, so it has to
    // precede the store.
    NoteStateChange(m_SetUpStageStates[Stage][Type], m_StageStates[Stage][Type], Value);
    m_StageStates[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    if (Stage >= kStages || Type < 0 || Type >= D3DTSS_MAX || !pValue)
        return D3DERR_INVALIDCALL;
    *pValue = m_StageStates[Stage][Type];
    return D3D_OK;
}

// The displacement-map and vertex-texture samplers (256-260) are accepted
// and have no effect: nothing samples them.
HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    // The type is checked before the sampler number, so a bad type fails even for samplers
    // 256-260.
    if (Type < 0 || Type >= D3DSAMP_MAX)
        return D3DERR_INVALIDCALL;
    // This has to come before the range check below, which would otherwise reject these numbers
    // when they lie beyond kMaxTextureUnits.
    if (Sampler >= 256 && Sampler <= 260)
        return D3D_OK;
    if (Sampler >= kMaxTextureUnits)
        return D3DERR_INVALIDCALL;
    if (m_SamplerStates[Sampler][Type] == Value)
        return D3D_OK;
    // The old value is still in the table at this point, as NoteStateChange requires.
    NoteStateChange(m_SetUpSamplerStates[Sampler][Type], m_SamplerStates[Sampler][Type], Value);
    m_SamplerStates[Sampler][Type] = Value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue)
{
    // Nothing is stored for samplers 256-260, so this getter has no special case for them.
    if (Sampler >= kMaxTextureUnits || Type < 0 || Type >= D3DSAMP_MAX || !pValue)
        return D3DERR_INVALIDCALL;
    *pValue = m_SamplerStates[Sampler][Type];
    return D3D_OK;
}

namespace {

// Finds where a transform is stored, so that the setter and getter share one mapping. The result
// points into the caller's own matrices, and null means that the state has no storage here.
D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state, D3DMATRIX& view, D3DMATRIX& projection,
                         std::array<D3DMATRIX, 4>& world, std::array<D3DMATRIX, kStages>& texture)
{
    const int index = static_cast<int>(state);
    if (index == D3DTS_VIEW)
        return &view;
    if (index == D3DTS_PROJECTION)
        return &projection;
    // The eight texture states are consecutive, so the difference is the stage; the array must
    // hold at least eight matrices.
    if (index >= D3DTS_TEXTURE0 && index <= D3DTS_TEXTURE7)
        return &texture[index - D3DTS_TEXTURE0];
    // World matrices start at 256 in Direct3D, so state 258 selects world[2]; 260 and above fall
    // through to null.
    if (index >= 256 && index < 260)
        return &world[index - 256];
    return nullptr;
}

} // namespace

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = TransformSlot(State, m_View, m_Projection, m_World, m_TextureMatrices);
    if (!slot)
        return D3D_OK; // further world matrices: no vertex blending uses them
    // Comparing bytes lets a repeated matrix leave the cached blocks valid. Values such as 0.f and
    // -0.f count as different, which costs a refresh and nothing more.
    if (std::memcmp(slot, pMatrix, sizeof(D3DMATRIX)) == 0)
        return D3D_OK;
    *slot = *pMatrix;
    // World, view and projection make the transform block; the view also
    // places the lights, and texture matrices are in the fixed-function
    // block. View and projection place the device block's clip plane too.
    if (slot == &m_View || slot == &m_Projection || slot == &m_World[0])
        m_bTransformsValid = false;
    // TransformSlot returns just a pointer, so a texture matrix is recognised by its address lying
    // within the array.
    if (slot == &m_View || (slot >= &m_TextureMatrices[0] && slot <= &m_TextureMatrices[kStages - 1]))
        m_bFixedBlockValid = false;
    if (slot == &m_View || slot == &m_Projection)
        m_bDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    // A state without storage reads back as identity, which matches SetTransform accepting such a
    // state and dropping the matrix.
    D3DMATRIX* slot = TransformSlot(State, m_View, m_Projection, m_World, m_TextureMatrices);
    *pMatrix = slot ? *slot : Identity();
    return D3D_OK;
}

// Works through GetTransform and SetTransform, so it inherits their invalidation and their
// handling of states without storage: those read as identity, and the product is then dropped with
// D3D_OK.
HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    m_bDirty = true;
    if (!pMatrix)
        return D3DERR_INVALIDCALL;
    D3DMATRIX current;
    GetTransform(State, &current);
    // The given matrix is the left operand; swapping the two would give a different transform. The
    // product is a local, so the stored matrix is not overwritten while it is being read.
    const D3DMATRIX product = Multiply(*pMatrix, current);
    return SetTransform(State, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport)
{
    // The flag is raised ahead of the check, so a rejected call costs a new set-up but leaves the
    // stored viewport as it was.
    m_bDirty = true;
    if (!pViewport || pViewport->Width == 0 || pViewport->Height == 0)
        return D3DERR_INVALIDCALL;
    m_Viewport = *pViewport;
    // The fixed-function block has to be rebuilt after a viewport change, as it also is when
    // SetRenderTarget resets the viewport.
    m_bFixedBlockValid = false;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = m_Viewport;
    return D3D_OK;
}

// Keeps the rectangle as edges in Direct3D's top-down rows; SetRenderTarget overwrites it whenever
// target 0 is set.
HRESULT Device::SetScissorRect(const RECT* pRect)
{
    m_bDirty = true;
    if (!pRect)
        return D3DERR_INVALIDCALL;
    m_Scissor = *pRect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* pRect)
{
    if (!pRect)
        return D3DERR_INVALIDCALL;
    *pRect = m_Scissor;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    m_Material = *pMaterial;
    // Invalidating the fixed-function block is enough for a material, so m_bDirty is left alone.
    m_bFixedBlockValid = false;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    *pMaterial = m_Material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight)
{
    m_bDirty = true;
    // The three light types are consecutive, so two comparisons reject anything else.
    if (!pLight || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    auto it = m_Lights.find(Index);
    // A light seen for the first time starts disabled, while replacing an existing one keeps its
    // enabled flag.
    if (it == m_Lights.end())
        m_Lights[Index] = {*pLight, false};
    else
        it->second.light = *pLight;
    m_bFixedBlockValid = false;
    return D3D_OK;
}

// Succeeds for lights made by SetLight and also for those LightEnable created with default values.
HRESULT Device::GetLight(DWORD Index, D3DLIGHT9* pLight)
{
    auto it = m_Lights.find(Index);
    if (!pLight || it == m_Lights.end())
        return D3DERR_INVALIDCALL;
    *pLight = it->second.light;
    return D3D_OK;
}

// Enabling a light never set gives Direct3D's default: white, directional, along +z.
HRESULT Device::LightEnable(DWORD Index, BOOL Enable)
{
    m_bDirty = true;
    auto it = m_Lights.find(Index);
    // Disabling an unknown light creates it as well: after LightEnable(5, FALSE), GetLight(5)
    // succeeds and returns the default.
    if (it == m_Lights.end()) {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.f, 1.f, 1.f, 0.f};
        light.Direction = {0.f, 0.f, 1.f};
        // The entry goes in switched off, and the shared line below then sets the flag for new and
        // existing lights alike.
        it = m_Lights.emplace(Index, LightSlot{light, false}).first;
    }
    // BOOL is an int, so any nonzero value is folded into true.
    it->second.enabled = Enable != FALSE;
    m_bFixedBlockValid = false;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    auto it = m_Lights.find(Index);
    if (!pEnable || it == m_Lights.end())
        return D3DERR_INVALIDCALL;
    *pEnable = it->second.enabled ? 128 : FALSE; // Direct3D reports TRUE as 128
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD Index, const float* pPlane)
{
    m_bDirty = true;
    if (Index >= m_ClipPlanes.size() || !pPlane)
        return D3DERR_INVALIDCALL;
    // A plane is four floats, the coefficients a, b, c and d; the caller's array must hold all
    // four.
    std::memcpy(m_ClipPlanes[Index].data(), pPlane, 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD Index, float* pPlane)
{
    if (Index >= m_ClipPlanes.size() || !pPlane)
        return D3DERR_INVALIDCALL;
    std::memcpy(pPlane, m_ClipPlanes[Index].data(), 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture)
{
    // Accepted without binding anything, in step with SetSamplerState for the same numbers.
    if (Stage >= 256 && Stage <= 260)
        return D3D_OK;
    if (Stage >= kMaxTextureUnits)
        return D3DERR_INVALIDCALL;
    // What is bound again (most draws) was checked when it was bound: the
    // type check below takes longer than the rest of the call.
    if (m_Textures[Stage] == pTexture)
        return D3D_OK;
    // The lookup happens once here, and the result is kept beside the interface pointer for the
    // draws.
    TextureGL* texture = pTexture ? AsTextureGL(pTexture) : nullptr;
    // A texture without a GL side is refused before any flag or binding changes.
    if (pTexture && !texture)
        return D3DERR_INVALIDCALL;
    // The fixed-function program depends on the kind of texture alone.
    if (TextureKind(m_TexturesGL[Stage]) == TextureKind(texture))
        m_bTexturesDirty = true;
    else
        m_bDirty = true;
    // This must follow the comparison above, which needs the outgoing texture still in its slot.
    // Going from one 2D texture to another raises just m_bTexturesDirty, while 2D to cube, or 2D
    // to none, raises m_bDirty.
    BindTexture(m_Textures[Stage], m_TexturesGL[Stage], pTexture, texture);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture)
{
    if (Stage >= kMaxTextureUnits || !ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = m_Textures[Stage];
    // The caller owns the reference it is handed and must release it; an empty stage yields null
    // with D3D_OK.
    if (*ppTexture)
        (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride)
{
    if (StreamNumber >= kStreams)
        return D3DERR_INVALIDCALL;
    Stream& stream = m_Streams[StreamNumber];
    // The held buffer is cast to the interface so that like pointers are compared. A repeat of
    // buffer, offset and stride returns before the dynamic_cast.
    if (pStreamData == static_cast<IDirect3DVertexBuffer9*>(stream.buffer) && stream.offset == OffsetInBytes &&
        stream.stride == Stride)
        return D3D_OK;
    auto* buffer = dynamic_cast<VertexBuffer*>(pStreamData);
    // dynamic_cast gives null both for a null argument and for an object of another class; testing
    // the argument too tells unbinding from a foreign buffer.
    if (pStreamData && !buffer)
        return D3DERR_INVALIDCALL;
    m_bStreamsDirty = true;
    // Binding comes before the offset and stride, and also runs when just those two have changed.
    Bind(stream.buffer, buffer);
    stream.offset = OffsetInBytes;
    stream.stride = Stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                                UINT* pStride)
{
    if (StreamNumber >= kStreams || !ppStreamData || !pOffsetInBytes || !pStride)
        return D3DERR_INVALIDCALL;
    const Stream& stream = m_Streams[StreamNumber];
    *ppStreamData = stream.buffer;
    // The returned buffer carries a reference for the caller; an unbound stream returns null
    // together with its stored offset and stride.
    if (stream.buffer)
        stream.buffer->AddRef();
    *pOffsetInBytes = stream.offset;
    *pStride = stream.stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    // The draw binds the indices itself: nothing of the draw set-up reads them.
    if (pIndexData == static_cast<IDirect3DIndexBuffer9*>(m_pIndices))
        return D3D_OK;
    auto* buffer = dynamic_cast<IndexBuffer*>(pIndexData);
    // Null is a valid argument and unbinds the indices; an object of another class is refused and
    // the old binding stays.
    if (pIndexData && !buffer)
        return D3DERR_INVALIDCALL;
    Bind(m_pIndices, buffer);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    if (!ppIndexData)
        return D3DERR_INVALIDCALL;
    *ppIndexData = m_pIndices;
    if (m_pIndices)
        m_pIndices->AddRef();
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    // The declaration already bound returns early, so no flag is raised for it.
    if (pDecl == static_cast<IDirect3DVertexDeclaration9*>(m_pDeclaration))
        return D3D_OK;
    auto* declaration = dynamic_cast<VertexDeclaration*>(pDecl);
    if (pDecl && !declaration)
        return D3DERR_INVALIDCALL;
    m_bBindingsMoved = true;
    Hold(m_pDeclaration, declaration);
    // Keeps GetFVF in step with the declaration; unbinding makes it report 0.
    m_dwFVF = declaration ? declaration->FVF() : 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    if (!ppDecl)
        return D3DERR_INVALIDCALL;
    *ppDecl = m_pDeclaration;
    if (m_pDeclaration)
        m_pDeclaration->AddRef();
    return D3D_OK;
}

// Turns an FVF code into a declaration and binds that, so drawing has one kind of vertex layout to
// deal with. m_FVFDeclarations keeps the result, so a code is translated the first time and looked
// up afterwards.
HRESULT Device::SetFVF(DWORD FVF)
{
    auto it = m_FVFDeclarations.find(FVF);
    // Callers set their vertex format before every draw; the one held changes nothing.
    if (it != m_FVFDeclarations.end() && it->second == m_pDeclaration)
        return D3D_OK;
    // Zero names no layout: the call succeeds and leaves the bound declaration and m_dwFVF as they
    // are.
    if (FVF == 0) {
        m_bDirty = true;
        return D3D_OK;
    }
    m_bBindingsMoved = true;
    if (it == m_FVFDeclarations.end()) {
        std::vector<D3DVERTEXELEMENT9> elements = ElementsFromFVF(FVF);
        // A code that yields no elements is refused before anything is cached, and the previous
        // declaration stays bound.
        if (elements.empty())
            return D3DERR_INVALIDCALL;
        // The map keeps the new declaration for later calls, and the Hold below adds the binding's
        // own reference to it.
        it = m_FVFDeclarations.emplace(FVF, new VertexDeclaration(this, std::move(elements), FVF, m_uNextShaderId++))
                 .first;
    }
    Hold(m_pDeclaration, it->second);
    m_dwFVF = FVF;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF)
{
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = m_dwFVF;
    return D3D_OK;
}

// Null unbinds the shader, which in Direct3D hands vertex processing back to the fixed-function
// pipeline.
HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    if (pShader == static_cast<IDirect3DVertexShader9*>(m_pVertexShader))
        return D3D_OK;
    auto* shader = dynamic_cast<VertexShader*>(pShader);
    if (pShader && !shader)
        return D3DERR_INVALIDCALL;
    // Raised after the checks, so a repeated or refused shader costs no new set-up.
    m_bBindingsMoved = true;
    Hold(m_pVertexShader, shader);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = m_pVertexShader;
    // The caller receives its own reference, and null with D3D_OK when no shader is bound.
    if (m_pVertexShader)
        m_pVertexShader->AddRef();
    return D3D_OK;
}

// Follows the same steps as SetVertexShader; null returns pixel processing to the texture stages.
HRESULT Device::SetPixelShader(IDirect3DPixelShader9* pShader)
{
    if (pShader == static_cast<IDirect3DPixelShader9*>(m_pPixelShader))
        return D3D_OK;
    auto* shader = dynamic_cast<PixelShader*>(pShader);
    if (pShader && !shader)
        return D3DERR_INVALIDCALL;
    m_bBindingsMoved = true;
    Hold(m_pPixelShader, shader);
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** ppShader)
{
    if (!ppShader)
        return D3DERR_INVALIDCALL;
    *ppShader = m_pPixelShader;
    // The reference added here belongs to the caller, who must release it.
    if (m_pPixelShader)
        m_pPixelShader->AddRef();
    return D3D_OK;
}

namespace {

HRESULT SetFloats(RegisterFile& file, UINT registers, UINT start, const float* data, UINT count)
{
    // Comparing count with the registers left avoids the overflow that start + count could have,
    // and the first test keeps the subtraction from wrapping. With 256 registers and start 250, a
    // count of 6 passes and 7 fails.
    if (!data || start >= registers || count > registers - start)
        return D3DERR_INVALIDCALL;
    // RegisterFile counts in single components, four to a register: start 10 and count 2 become
    // offset 40 and length 8.
    file.Set(static_cast<size_t>(start) * 4, data, static_cast<size_t>(count) * 4);
    return D3D_OK;
}

HRESULT GetFloats(const RegisterFile& file, UINT registers, UINT start, float* data, UINT count)
{
    if (!data || start >= registers || count > registers - start)
        return D3DERR_INVALIDCALL;
    // memcpy counts bytes, and a register is four floats of four bytes, so two registers copy 32
    // bytes.
    std::memcpy(data, &file.data[static_cast<size_t>(start) * 4], static_cast<size_t>(count) * 16);
    return D3D_OK;
}

// Int registers i0-i15 fill the block's first 16 vectors.
HRESULT SetInts(RegisterFile& file, UINT start, const int* data, UINT count)
{
    if (!data || start >= 16 || count > 16 - start)
        return D3DERR_INVALIDCALL;
    // Offsets are in components again, so i3 starts at component 12.
    file.Set(static_cast<size_t>(start) * 4, data, static_cast<size_t>(count) * 4);
    return D3D_OK;
}

// Bool register bN is the x of the block's vector 16 + N, as 0 or 1.
HRESULT SetBools(RegisterFile& file, UINT start, const BOOL* data, UINT count)
{
    if (!data || start >= 16 || count > 16 - start)
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i) {
        // Any nonzero BOOL is stored as exactly 1, and y, z and w are cleared so that the vector
        // holds nothing stale.
        const int value[4] = {data[i] ? 1 : 0, 0, 0, 0};
        // For b2 the vector is 18 and the component offset 72, just past the area SetInts can
        // reach.
        file.Set((16 + static_cast<size_t>(start) + i) * 4, value, 4);
    }
    return D3D_OK;
}

} // namespace

HRESULT Device::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount)
{
    // The register limit differs between vertex and pixel shaders and is passed in, so one helper
    // serves both.
    return SetFloats(m_VSFloat, kVertexFloatRegisters, StartRegister, pConstantData, Vector4fCount);
}
HRESULT Device::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount)
{
    return GetFloats(m_VSFloat, kVertexFloatRegisters, StartRegister, pConstantData, Vector4fCount);
}
HRESULT Device::SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount)
{
    // Integer and boolean registers share one block per shader type; SetInts fills the first half
    // and SetBools the second.
    return SetInts(m_VSIntBool, StartRegister, pConstantData, Vector4iCount);
}
HRESULT Device::SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount)
{
    return SetBools(m_VSIntBool, StartRegister, pConstantData, BoolCount);
}
HRESULT Device::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount)
{
    // Pixel constants live in their own file, so setting c0 here leaves the vertex shader's c0
    // alone.
    return SetFloats(m_PSFloat, kPixelFloatRegisters, StartRegister, pConstantData, Vector4fCount);
}
HRESULT Device::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount)
{
    return GetFloats(m_PSFloat, kPixelFloatRegisters, StartRegister, pConstantData, Vector4fCount);
}
HRESULT Device::SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount)
{
    return SetInts(m_PSIntBool, StartRegister, pConstantData, Vector4iCount);
}
HRESULT Device::SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount)
{
    // Writes the upper half of the same pixel block that SetPixelShaderConstantI fills from the
    // bottom.
    return SetBools(m_PSIntBool, StartRegister, pConstantData, BoolCount);
}

} // namespace qmd3d9
