// The Direct3D 9 device over GL: its state, resources and the draw path.
// Direct3D state is kept as given; at a draw it is turned into GL state
// through the state shadow, and into a program (shaders, or fixed-function
// GLSL from a state key) with its uniform blocks.
#pragma once

#include "DeviceCursor.h"
#include "DrawQueue.h"
#include "FixedFunction.h"
#include "GLContext.h"
#include "GLState.h"
#include "Shader.h"
#include "Unknown.h"

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct SDL_Window;

namespace qmd3d9 {

class Direct3D9;
class Tracked;
class Surface;
class TextureGL;
class SwapChain;
class VertexBuffer;
class IndexBuffer;
class VertexDeclaration;
template <class Interface>
class ShaderT;
using VertexShader = ShaderT<IDirect3DVertexShader9>;
using PixelShader = ShaderT<IDirect3DPixelShader9>;

constexpr int kStreams = 16;
constexpr int kRenderTargets = 4;
constexpr int kVertexFloatRegisters = 256;
constexpr int kPixelFloatRegisters = 224;

// std140 mirror of the QmDevice block of the shader wrappers.
struct DeviceBlock {
    float pixelFix[4];
    float clipPlane[4];
    float alphaTest[4];
    float fogMode[4];
    float fogColor[4];
};

// A uniform block's values as GL holds them: a block computed again with the
// same values (a state set again to what it was) is not sent.
template <class Block>
struct SentBlock {
    Block values{};
    bool sent = false;
    // Whether the block differs from what GL holds; it is then taken as sent.
    bool Take(const Block& block)
    {
        if (sent && std::memcmp(&block, &values, sizeof(Block)) == 0)
            return false;
        values = block;
        sent = true;
        return true;
    }
};

// A register file and how much of it, from its start, its GL buffer holds
// as it stands. A draw sends only the registers its program reads.
struct RegisterFile {
    std::vector<float> data;
    size_t uploadedBytes = 0;
    GLuint buffer = 0;
    void Resize(size_t floats)
    {
        data.assign(floats, 0.f);
        uploadedBytes = 0;
    }
    void Set(size_t first, const void* values, size_t count);
};

class Device final : public Unknown<IDirect3DDevice9> {
public:
    // params holds one block per head (more than one for an adapter-group device).
    static HRESULT Create(Direct3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                          D3DPRESENT_PARAMETERS* params, UINT heads, IDirect3DDevice9** ppDevice);
    // Hands the device out with a reference (GetDevice of every object).
    static HRESULT Hand(Device* device, IDirect3DDevice9** ppDevice);
    ~Device() override;

    GLState& GL() { return m_GL; }
    // Makes the device's context current, once another device's held draws are issued in theirs.
    void MakeCurrent();
    // Hands the draws held so far to GL (at the end of a scene, before a present).
    void IssueDraws() { m_Draws.Issue(); }
    GLContext& Context() { return *m_pContext; }
    void Track(Tracked* object);
    void Untrack(Tracked* object);
    void TrackDeclaration(VertexDeclaration* declaration, bool alive);
    void ForgetSurface(Surface* surface);
    // Copies a multisampled surface's samples into its texture when they were drawn since.
    void ResolveSamples(Surface* surface);
    void ForgetTexture(TextureGL* texture);
    void SimulateLost();
    SDL_Window* Window() const { return m_pWindow; }
    // Copies a surface region to another through framebuffer blits.
    bool Blit(Surface* source, const RECT* sourceRect, Surface* destination, const RECT* destRect, GLenum filter);
    // Copies a back buffer to the current window, turned the right way up.
    void BlitToWindow(Surface* source, const RECT& sourceRect, const RECT& destRect, int windowHeight);
    // D3D_OK, or D3DERR_DEVICELOST while lost (without moving the lost state on).
    HRESULT TestCooperativeLevelQuiet() const { return m_Lost == Lost::None ? D3D_OK : D3DERR_DEVICELOST; }
    // Reads a surface's pixels in a format's byte layout.
    bool ReadPixels(Surface* source, GLenum glFormat, GLenum glType, void* pixels);

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override;
    void SetCursorPosition(int, int, DWORD) override { }
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                      IDirect3DSwapChain9** pSwapChain) override;
    HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override;
    UINT GetNumberOfSwapChains() override { return 1 + static_cast<UINT>(m_OtherHeads.size()); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override;
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
                        const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT GetScissorRect(RECT* pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override { return m_bSoftwareVP; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;

protected:
    bool Supports(REFIID riid) const override;

private:
    Device(Direct3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags);
    HRESULT Initialize(D3DPRESENT_PARAMETERS& params);
    HRESULT CreateImplicitTargets(D3DPRESENT_PARAMETERS& params);
    // The implicit swap chain of each further head of an adapter group, on its own window.
    HRESULT CreateOtherHeads(D3DPRESENT_PARAMETERS* params, UINT heads);
    // The implicit swap chain of a head, null past the last.
    SwapChain* Chain(UINT head) const;
    void DestroyImplicitTargets();
    void SetDefaultStates();
    void ReleaseBindings();
    void CreateGLObjects();
    void DestroyGLObjects();

    // Draw path (DeviceDraw.cpp).
    bool PrepareDraw();
    // Counts a render, stage or sampler state moving from before to after
    // against the value the last set-up ran with.
    void NoteStateChange(DWORD setUp, DWORD before, DWORD after);
    std::array<uint64_t, 3> BindingIds() const;
    void ApplyFramebuffer();
    void ApplyRasterState();
    bool ApplyProgram();
    void ApplyFixedBlock();
    void ApplyTransformBlock();
    void ApplyDeviceBlock();
    WrapperKey MakeWrapperKey(bool preTransformed) const;
    void ApplyConstants();
    void UploadUniformBlock(GLuint buffer, size_t bytes, const void* data);
    void ApplyTextures();
    bool ApplyAttributes();
    // The whole vertices of the stream offsets that the next draw adds to its first vertex.
    INT VertexShift() const;
    GLuint SamplerFor(DWORD sampler);
    FFVertexKey MakeVertexKey(const VertexDeclaration& decl) const;
    FFPixelKey MakePixelKey(unsigned varyings) const;
    int ActiveStages() const;
    void AfterDraw();
    // What a draw that PrepareDraw refused returns: an error when its program does not build.
    HRESULT SkippedDraw() const;
    HRESULT DrawUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride, const void* indices,
                   D3DFORMAT indexFormat, UINT numVertices);

    // Targets (DeviceTargets.cpp).
    GLuint AttachScratch(GLenum target, GLuint fbo, Surface* surface, std::array<const void*, 2>& attached);

    Direct3D9* m_pD3D;
    UINT m_uAdapter;
    D3DDEVTYPE m_DeviceType;
    HWND m_hFocusWindow;
    DWORD m_dwBehaviorFlags;
    SDL_Window* m_pWindow = nullptr;
    std::unique_ptr<GLContext> m_pContext;
    GLState m_GL;
    DrawQueue m_Draws{m_GL};
    std::vector<Tracked*> m_Tracked;
    std::vector<VertexDeclaration*> m_Declarations;

    D3DPRESENT_PARAMETERS m_Params{};
    SwapChain* m_pSwapChain = nullptr; // head 0's
    std::vector<SwapChain*> m_OtherHeads; // heads 1 and up of an adapter-group device
    Surface* m_pAutoDepth = nullptr;
    enum class Lost { None, Lost, NotReset } m_Lost = Lost::None;
    bool m_bInScene = false;
    bool m_bSoftwareVP = false;
    D3DGAMMARAMP m_GammaRamp{};
    DeviceCursor m_Cursor;

    // Direct3D state as set.
    std::array<DWORD, D3DRS_MAX> m_RenderStates{};
    std::array<std::array<DWORD, D3DTSS_MAX>, kStages> m_StageStates{};
    std::array<std::array<DWORD, D3DSAMP_MAX>, kMaxTextureUnits> m_SamplerStates{};
    D3DMATRIX m_View, m_Projection;
    std::array<D3DMATRIX, 4> m_World;
    std::array<D3DMATRIX, kStages> m_TextureMatrices;
    struct LightSlot {
        D3DLIGHT9 light;
        bool enabled;
    };
    std::map<DWORD, LightSlot> m_Lights;
    D3DMATERIAL9 m_Material{};
    std::array<std::array<float, 4>, 6> m_ClipPlanes{};
    D3DVIEWPORT9 m_Viewport{};
    RECT m_Scissor{};
    std::array<IDirect3DBaseTexture9*, kMaxTextureUnits> m_Textures{};
    std::array<TextureGL*, kMaxTextureUnits> m_TexturesGL{}; // their GL side
    struct Stream {
        VertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    std::array<Stream, kStreams> m_Streams{};
    IndexBuffer* m_pIndices = nullptr;
    VertexDeclaration* m_pDeclaration = nullptr;
    DWORD m_dwFVF = 0;
    VertexShader* m_pVertexShader = nullptr;
    PixelShader* m_pPixelShader = nullptr;
    std::array<Surface*, kRenderTargets> m_RenderTargets{};
    Surface* m_pDepthStencil = nullptr;
    RegisterFile m_VSFloat, m_PSFloat, m_VSIntBool, m_PSIntBool;

    // Derived GL objects.
    GLuint m_uVertexArray = 0;
    GLuint m_uFixedBuffer = 0;
    GLuint m_uDeviceBuffer = 0;
    GLuint m_uTransformBuffer = 0;
    GLuint m_uScratchVertices = 0;
    GLuint m_uScratchIndices = 0;
    GLuint m_uRenderFbo = 0;
    GLuint m_uReadFbo = 0;
    GLuint m_uDrawFbo = 0;
    GLuint m_uResolveFbos[2] = {}; // read and draw side of a multisample resolve
    std::array<const void*, kRenderTargets + 1> m_RenderAttached{}; // colour 0-3, depth
    GLsizei m_iDrawBuffers = 1;
    std::array<const void*, 2> m_ReadAttached{};
    std::array<const void*, 2> m_DrawAttached{};
    FixedBlock m_FixedBlock{};
    bool m_bFixedBlockValid = false;
    SentBlock<FixedBlock> m_SentFixedBlock;
    bool m_bTransformsValid = false;
    bool m_bNormalsRead = true; // whether the fixed-function program reads the normal matrix
    SentBlock<TransformBlock> m_SentTransforms;
    SentBlock<DeviceBlock> m_SentDeviceBlock;
    GLuint m_uStreamZeroOverride = 0; // the scratch buffer of a DrawPrimitiveUP
    UINT m_uStreamZeroStride = 0;
    INT m_iVertexShift = 0; // what ApplyAttributes took off the stream offsets, in vertices
    std::unordered_map<uint64_t, GLuint> m_SamplerObjects;
    using SamplerFields = std::array<DWORD, 10>;
    struct UnitSampler {
        SamplerFields fields{};
        GLuint sampler = 0;
    };
    std::array<UnitSampler, kMaxTextureUnits> m_UnitSamplers{}; // the last sampler object of each unit
    std::unordered_map<FFVertexKey, uint64_t, KeyHash<FFVertexKey>, KeyEqual<FFVertexKey>> m_VertexKeys;
    std::unordered_map<FFPixelKey, uint64_t, KeyHash<FFPixelKey>, KeyEqual<FFPixelKey>> m_PixelKeys;
    std::unordered_map<uint64_t, std::string> m_GeneratedText;
    // Keyed by the vertex half, the pixel half and the wrappers' key bits.
    std::map<std::tuple<uint64_t, uint64_t, unsigned>, LinkedProgram> m_Programs;
    const LinkedProgram* m_pProgram = nullptr; // the last set-up's
    WrapperKey m_Wrapper;
    std::unordered_map<DWORD, VertexDeclaration*> m_FVFDeclarations;
    uint64_t m_uNextShaderId = 1; // of shaders, generated shader halves and declarations: never reused
    bool m_bFixedVertex = true;
    // Set by every change the draw set-up reads; a clean device repeats its
    // last set-up, bringing only the fixed-function block and constants up to date.
    bool m_bDirty = true;
    // Narrower changes a clean device catches up on: the framebuffer and
    // raster state after a clear or a copy between surfaces, the texture
    // bindings after a texture of the same kind replaced another.
    bool m_bTargetDirty = false;
    bool m_bTexturesDirty = false;
    // The vertex attributes after a stream source changed (each mesh draws
    // from its own buffer).
    bool m_bStreamsDirty = false;
    // How many render, stage and sampler states differ from the values the
    // last set-up ran with (these): a caller's save and restore around a draw
    // brings it back to 0, and the set-up stands.
    int m_iStatesAway = 0;
    // The declaration and shaders the last set-up ran with, as their ids (0:
    // none), and whether one was set since: callers set a mesh's vertex format,
    // then its material's shaders and declaration, around every draw.
    std::array<uint64_t, 3> m_SetUpBindings{};
    bool m_bBindingsMoved = false;
    std::array<DWORD, D3DRS_MAX> m_SetUpRenderStates{};
    std::array<std::array<DWORD, D3DTSS_MAX>, kStages> m_SetUpStageStates{};
    std::array<std::array<DWORD, D3DSAMP_MAX>, kMaxTextureUnits> m_SetUpSamplerStates{};
    bool m_bLastDrawReady = false;
    bool m_bProgramFailed = false;
};

} // namespace qmd3d9
