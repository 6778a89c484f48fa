// Device creation, lifetime, Reset and the lost state, presentation.
#include "Device.h"

#include "Buffers.h"
#include "Direct3D9.h"
#include "PlatformLog.h"
#include "Shader.h"
#include "SwapChain.h"
#include "Texture.h"
#include "VertexDeclaration.h"

#include <SDL.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// While this is null, ResolveWindow reads the HWND's value as an SDL window id.
QmD3D9WindowResolver g_WindowResolver = nullptr;
}

void QmD3D9SetWindowResolver(QmD3D9WindowResolver resolver) { g_WindowResolver = resolver; }

// The cast yields null for a null pointer or a device of another implementation, and the call then
// does nothing.
void QmD3D9SimulateDeviceLost(IDirect3DDevice9* pDevice)
{
    if (auto* device = dynamic_cast<qmd3d9::Device*>(pDevice))
        device->SimulateLost();
}

// The counter is one global for the whole process, so the device argument is ignored and the calls
// of several devices add up.
unsigned long long QmD3D9GetGLCallCount(IDirect3DDevice9*) { return qmd3d9::g_ullGLCalls; }

void QmD3D9IssueDraws(IDirect3DDevice9* pDevice)
{
    if (auto* device = dynamic_cast<qmd3d9::Device*>(pDevice)) {
        // The held draws must reach this device's own context, so it is made current before they
        // are issued.
        device->MakeCurrent();
        device->IssueDraws();
    }
}

namespace qmd3d9 {

// Turns a window handle into an SDL window, through the resolver when one is set. Without one the
// low 32 bits of the handle are the window id: a handle of value 3 finds window 3, and an id SDL
// does not know gives null.
SDL_Window* ResolveWindow(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (g_WindowResolver)
        return static_cast<SDL_Window*>(g_WindowResolver(hWnd));
    return SDL_GetWindowFromID(static_cast<Uint32>(reinterpret_cast<uintptr_t>(hWnd)));
}

// Writes count floats starting at float index first, not at a register number. A start beyond the
// end or null values change nothing.
void RegisterFile::Set(size_t first, const void* values, size_t count)
{
    if (first >= data.size() || !values)
        return;
    // A range running past the end is cut: with 1024 floats, first 1020 and count 8, only 4 are
    // copied.
    count = std::min(count, data.size() - first);
    // Values that are already there leave uploadedBytes alone, so setting the same constants again
    // asks for no new upload.
    if (std::memcmp(&data[first], values, count * sizeof(float)) == 0)
        return;
    std::memcpy(&data[first], values, count * sizeof(float));
    // Lowers the mark to the first changed byte and never raises it. A change at float 8 brings a
    // mark of 64 down to 32, while a mark of 16 stays, since the bytes from 16 on were already
    // due.
    uploadedBytes = std::min(uploadedBytes, first * sizeof(float));
}

Device::Device(Direct3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags)
    : m_pD3D(d3d)
    , m_uAdapter(adapter)
    , m_DeviceType(type)
    , m_hFocusWindow(focus)
    , m_dwBehaviorFlags(flags)
{
    // Held until the last statement of the destructor, so the Direct3D object outlives the device.
    m_pD3D->AddRef();
    m_bSoftwareVP = (flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
}

// Builds the device in two steps, the implicit targets first and then the other heads; params must
// point to at least heads entries. The allocator settings made here act on the whole process, not
// just on this device.
HRESULT Device::Create(Direct3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                       D3DPRESENT_PARAMETERS* params, UINT heads, IDirect3DDevice9** ppDevice)
{
    // A software rasteriser allocates each frame's binned work (tens of
    // megabytes for thousands of draws) and frees it when the frame is drawn.
    // With the C library's default, the freed top of the heap goes back to
    // the system every frame and the next frame takes it again page by page,
    // which cost more than half of a frame of small draws. Kept up to this
    // size, it is reused.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Setting one threshold stops the library from raising the other as
    // blocks are freed, which left every block of 128 KB or more (textures,
    // vertex buffers, a frame's work) to be mapped, faulted in page by page
    // and unmapped again: loading the valley took half as long again. Up to
    // the library's own ceiling, blocks come from the kept heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The rasteriser also takes a block of a kilobyte or more for every
    // draw's shaded vertices and frees it at once. Such a request first
    // merges every small block waiting in the library's fast bins, and a
    // caller's per-mesh work leaves some there between draws: the merging
    // took a tenth of the rasteriser's time in a frame of small draws.
    // Without fast bins, small blocks are merged as they are freed.
    mallopt(M_MXFAST, 0);
    auto* device = new Device(d3d, adapter, type, focus, flags);
    HRESULT hr = device->Initialize(*params);
    if (SUCCEEDED(hr))
        hr = device->CreateOtherHeads(params, heads);
    if (FAILED(hr)) {
        // Drops the creation reference of the half-built device. Its destructor copes with that:
        // without a context it skips all GL clean-up. ppDevice is not written on this path.
        device->Release();
        return hr;
    }
    *ppDevice = device;
    return D3D_OK;
}

// Hands out a device with a reference added for the caller. Resources pass their own m_pDevice,
// which can be null; the caller then gets a null pointer together with the error.
HRESULT Device::Hand(Device* device, IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = device;
    if (!device)
        return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

bool Device::Supports(REFIID riid) const { return SameGuid(riid, IID_IDirect3DDevice9) || Unknown::Supports(riid); }

// Sets up in a fixed order: window, context, GL objects, completed parameters, targets, default
// states. Each step uses what the ones before it made, and a failure returns at once and leaves
// the clean-up to the destructor.
HRESULT Device::Initialize(D3DPRESENT_PARAMETERS& params)
{
    const HWND hWnd = params.hDeviceWindow ? params.hDeviceWindow : m_hFocusWindow;
    const char* headless = std::getenv("QUELLMOOR_D3D9_HEADLESS");
    // Headless means no window at all: either no handle was given or the variable's value begins
    // with '1'. m_pWindow then stays null, and the later code tests that to tell the two modes
    // apart.
    if (hWnd && !(headless && *headless == '1')) {
        m_pWindow = ResolveWindow(hWnd);
        if (!m_pWindow) {
            QmPlatformLog("Direct3D: the device window %p is no SDL window\n", static_cast<void*>(hWnd));
            return D3DERR_INVALIDCALL;
        }
    }
    std::string error;
    m_pContext = m_pWindow ? CreateSDLContext(m_pWindow, error) : CreateEGLContext(error);
    if (!m_pContext) {
        QmPlatformLog("Direct3D: no OpenGL 3.3 context: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // CreateGLObjects binds through m_GL, so the tracked state has to be set up before it.
    m_GL.SetDefaults();
    CreateGLObjects();
    int width = 0, height = 0;
    m_pContext->GetDrawableSize(m_pWindow, width, height);
    CompletePresentParams(params, m_pWindow, width, height);
    // Only IMMEDIATE turns off waiting for the display; the other intervals all give a swap
    // interval of 1. Reset applies the same rule.
    m_pContext->SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    const HRESULT hr = CreateImplicitTargets(params);
    if (FAILED(hr))
        return hr;
    // Stored only once the targets exist, because Reset falls back on these parameters when new
    // ones fail.
    m_Params = params;
    SetDefaultStates();
    return D3D_OK;
}

// Takes the device apart while its context still exists: held draws go out first, since they may
// use what is released next, and the GL objects and the context go last.
Device::~Device()
{
    if (m_pContext) {
        MakeCurrent();
        m_Draws.Issue();
        ReleaseBindings();
        for (auto& [fvf, declaration] : m_FVFDeclarations)
            declaration->Release();
        m_FVFDeclarations.clear();
        DestroyImplicitTargets();
        for (SwapChain* head : m_OtherHeads)
            head->LetGoFromDevice();
        m_OtherHeads.clear();
        // Walks a copy, because Untrack erases from m_Tracked and would upset a loop over the list
        // itself. ReleaseGL comes before Orphan: a buffer, for one, needs its device pointer to
        // delete its GL name.
        for (Tracked* object : std::vector<Tracked*>(m_Tracked)) {
            object->ReleaseGL();
            object->Orphan();
        }
        for (VertexDeclaration* declaration : m_Declarations)
            declaration->Orphan();
        DestroyGLObjects();
        m_pContext.reset();
    }
    m_pD3D->Release();
}

// Makes this device's context the current one; GL work on the device's behalf has to come after
// it.
void Device::MakeCurrent()
{
    // Calls held in another queue are issued before the switch, since GL calls act on whichever
    // context is current and would otherwise land in this one.
    if (t_pHeldCalls && t_pHeldCalls != &m_Draws)
        t_pHeldCalls->Issue();
    if (m_pContext)
        m_pContext->MakeCurrent(nullptr);
}

void Device::Track(Tracked* object) { m_Tracked.push_back(object); }

// An object that is not in the list is ignored, so a second call does no harm.
void Device::Untrack(Tracked* object)
{
    auto it = std::find(m_Tracked.begin(), m_Tracked.end(), object);
    if (it != m_Tracked.end())
        m_Tracked.erase(it);
}

void Device::TrackDeclaration(VertexDeclaration* declaration, bool alive)
{
    if (alive) {
        m_Declarations.push_back(declaration);
        return;
    }
    m_Declarations.erase(std::remove(m_Declarations.begin(), m_Declarations.end(), declaration), m_Declarations.end());
}

void Device::CreateGLObjects()
{
    // Flat shading takes the first vertex's colours, as Direct3D does.
    QMGL(glProvokingVertex(GL_FIRST_VERTEX_CONVENTION));
    QMGL(glGenVertexArrays(1, &m_uVertexArray));
    m_GL.BindVertexArray(m_uVertexArray);
    // Allocates a buffer without contents and ties it to a uniform block binding. The bindings 0
    // to 6 used below must each stay unique, or one block would replace another.
    auto makeBuffer = [&](GLuint& buffer, size_t bytes, GLuint binding) {
        QMGL(glGenBuffers(1, &buffer));
        m_GL.BindArrayBuffer(buffer);
        QMGL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW));
        m_GL.BindUniformBuffer(binding, buffer);
    };
    // The register files are sized before their buffers, whose byte size comes from data.size():
    // 32 * 4 elements of four bytes make a buffer of 512 bytes.
    m_VSFloat.Resize(kVertexFloatRegisters * 4);
    m_PSFloat.Resize(kPixelFloatRegisters * 4);
    m_VSIntBool.Resize(32 * 4);
    m_PSIntBool.Resize(32 * 4);
    makeBuffer(m_VSFloat.buffer, m_VSFloat.data.size() * 4, 0);
    makeBuffer(m_PSFloat.buffer, m_PSFloat.data.size() * 4, 1);
    makeBuffer(m_VSIntBool.buffer, m_VSIntBool.data.size() * 4, 2);
    makeBuffer(m_PSIntBool.buffer, m_PSIntBool.data.size() * 4, 3);
    makeBuffer(m_uFixedBuffer, sizeof(FixedBlock), 4);
    makeBuffer(m_uDeviceBuffer, sizeof(DeviceBlock), 5);
    makeBuffer(m_uTransformBuffer, sizeof(TransformBlock), 6);
    QMGL(glGenBuffers(1, &m_uScratchVertices));
    QMGL(glGenBuffers(1, &m_uScratchIndices));
    QMGL(glGenFramebuffers(1, &m_uRenderFbo));
    QMGL(glGenFramebuffers(1, &m_uReadFbo));
    QMGL(glGenFramebuffers(1, &m_uDrawFbo));
}

// Needs the device's context to be current, which the destructor sees to before calling it.
void Device::DestroyGLObjects()
{
    for (auto& [key, program] : m_Programs)
        if (program.name)
            QMGL(glDeleteProgram(program.name));
    m_Programs.clear();
    m_pProgram = nullptr;
    for (auto& [key, sampler] : m_SamplerObjects)
        QMGL(glDeleteSamplers(1, &sampler));
    m_SamplerObjects.clear();
    m_UnitSamplers = {};
    const GLuint buffers[] = {m_VSFloat.buffer,   m_PSFloat.buffer,   m_VSIntBool.buffer,
                              m_PSIntBool.buffer, m_uFixedBuffer,     m_uDeviceBuffer,
                              m_uTransformBuffer, m_uScratchVertices, m_uScratchIndices};
    // The count must match the array above, so a buffer added there needs a higher number here;
    // the framebuffers below work the same way.
    QMGL(glDeleteBuffers(9, buffers));
    // The resolve framebuffers are not made in CreateGLObjects and may still be 0, a name
    // glDeleteFramebuffers ignores.
    const GLuint fbos[] = {m_uRenderFbo, m_uReadFbo, m_uDrawFbo, m_uResolveFbos[0], m_uResolveFbos[1]};
    QMGL(glDeleteFramebuffers(5, fbos));
    QMGL(glDeleteVertexArrays(1, &m_uVertexArray));
}

// Makes the implicit swap chain and, if asked for, the depth buffer in the same size and
// multisampling. On failure neither member is left set, provided both were null on entry, so Reset
// can call it again with the old parameters.
HRESULT Device::CreateImplicitTargets(D3DPRESENT_PARAMETERS& params)
{
    if (!FindFormat(params.BackBufferFormat) || !FindFormat(params.BackBufferFormat)->renderTarget)
        return D3DERR_INVALIDCALL;
    m_pSwapChain = new SwapChain(this, params, m_pWindow, true);
    if (params.EnableAutoDepthStencil) {
        const FormatInfo* depth = FindFormat(params.AutoDepthStencilFormat);
        if (!depth || !depth->depth) {
            // The swap chain already exists here and has to go again, so that a failure leaves
            // nothing behind.
            DestroyImplicitTargets();
            return D3DERR_INVALIDCALL;
        }
        m_pAutoDepth = new Surface(this, params.BackBufferWidth, params.BackBufferHeight, depth, D3DPOOL_DEFAULT,
                                   D3DUSAGE_DEPTHSTENCIL, params.MultiSampleType, params.MultiSampleQuality);
        m_pAutoDepth->m_bInternal = true;
        // The device takes its own hold before the creation reference is dropped, so the surface
        // is not left without a holder in between.
        m_pAutoDepth->HoldByDevice();
        m_pAutoDepth->Release();
    }
    return D3D_OK;
}

// Starts at 1 because head 0 is the implicit swap chain made by Initialize. If a later head fails,
// the ones already made stay in m_OtherHeads, where the destructor lets go of them.
HRESULT Device::CreateOtherHeads(D3DPRESENT_PARAMETERS* params, UINT heads)
{
    for (UINT i = 1; i < heads; ++i) {
        D3DPRESENT_PARAMETERS& head = params[i];
        // Headless, every head is headless; on screen, each head needs a window of its own.
        SDL_Window* window = m_pWindow ? ResolveWindow(head.hDeviceWindow) : nullptr;
        if (m_pWindow && !window) {
            QmPlatformLog("Direct3D: head %u has no window of its own\n", i);
            return D3DERR_INVALIDCALL;
        }
        int width = 0, height = 0;
        if (window)
            m_pContext->GetDrawableSize(window, width, height);
        CompletePresentParams(head, window, width, height);
        const FormatInfo* format = FindFormat(head.BackBufferFormat);
        if (!format || !format->renderTarget)
            return D3DERR_INVALIDCALL;
        m_OtherHeads.push_back(new SwapChain(this, head, window, true));
    }
    return D3D_OK;
}

// Head 0 is the implicit chain and head n is entry n - 1 of the others. With two other heads, 2
// gives the second of them and 3 gives null, which the callers turn into D3DERR_INVALIDCALL.
SwapChain* Device::Chain(UINT head) const
{
    if (head == 0)
        return m_pSwapChain;
    return head <= m_OtherHeads.size() ? m_OtherHeads[head - 1] : nullptr;
}

// Works on a partly made set too, and clears both pointers so that a second call finds nothing to
// release.
void Device::DestroyImplicitTargets()
{
    if (m_pAutoDepth)
        m_pAutoDepth->LetGoFromDevice();
    m_pAutoDepth = nullptr;
    if (m_pSwapChain)
        m_pSwapChain->LetGoFromDevice();
    m_pSwapChain = nullptr;
}

void Device::SimulateLost()
{
    // A device that is already lost or waiting for Reset keeps its state, so a repeated call does
    // not start the sequence over.
    if (m_Lost == Lost::None)
        m_Lost = Lost::Lost;
}

// Asking moves the state on: after a simulated loss the first call reports DEVICELOST, and the
// following ones DEVICENOTRESET until a Reset succeeds.
HRESULT Device::TestCooperativeLevel()
{
    switch (m_Lost) {
    case Lost::Lost:
        m_Lost = Lost::NotReset;
        return D3DERR_DEVICELOST;
    case Lost::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

// Replaces the implicit targets and returns the device to its default states. The caller's
// parameters are copied and written back, completed, only on success.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    if (!pPresentationParameters)
        return D3DERR_INVALIDCALL;
    // Counted before anything is touched, so a refused Reset leaves the targets and bindings as
    // they were.
    const size_t blocking =
        std::count_if(m_Tracked.begin(), m_Tracked.end(), [](const Tracked* object) { return object->BlocksReset(); });
    if (blocking) {
        QmPlatformLog("Direct3D: Reset refused: %zu DEFAULT-pool resources are still alive\n", blocking);
        if (m_Lost == Lost::Lost)
            m_Lost = Lost::NotReset;
        return D3DERR_INVALIDCALL;
    }
    MakeCurrent();
    D3DPRESENT_PARAMETERS params = *pPresentationParameters;
    int width = 0, height = 0;
    m_pContext->GetDrawableSize(m_pWindow, width, height);
    CompletePresentParams(params, m_pWindow, width, height);
    // Bindings go before the targets, so that nothing about to be destroyed is still bound.
    ReleaseBindings();
    DestroyImplicitTargets();
    const HRESULT hr = CreateImplicitTargets(params);
    // m_Lost is not cleared on this path, so a lost device stays lost until a later Reset
    // succeeds.
    if (FAILED(hr)) {
        // Come back on the old parameters so the device stays usable.
        CreateImplicitTargets(m_Params);
        SetDefaultStates();
        return hr;
    }
    m_Params = params;
    *pPresentationParameters = params;
    m_pContext->SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    SetDefaultStates();
    m_Lost = Lost::None;
    return D3D_OK;
}

// A lost device shows nothing on any head. The two rectangles apply to the device's own window
// only; the window override and the dirty region are ignored.
HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND, const RGNDATA*)
{
    if (m_Lost != Lost::None)
        return D3DERR_DEVICELOST;
    // A group device shows every head; the device's own window last, so its context stays current.
    for (SwapChain* head : m_OtherHeads) {
        // The first head that fails ends the call, and the heads after it and the device's own
        // window are not presented.
        const HRESULT hr = head->PresentNow(nullptr, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return m_pSwapChain->PresentNow(pSourceRect, pDestRect);
}

HRESULT Device::GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain)
{
    if (!pSwapChain)
        return D3DERR_INVALIDCALL;
    *pSwapChain = nullptr;
    SwapChain* chain = Chain(iSwapChain);
    if (!chain)
        return D3DERR_INVALIDCALL;
    // The added reference belongs to the caller, who has to release it.
    chain->AddRef();
    *pSwapChain = chain;
    return D3D_OK;
}

// The new chain goes to the caller and is not entered in m_OtherHeads, so neither Chain nor
// Present reaches it. The caller's parameters are completed in place.
HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                          IDirect3DSwapChain9** pSwapChain)
{
    if (!pPresentationParameters || !pSwapChain)
        return D3DERR_INVALIDCALL;
    *pSwapChain = nullptr;
    SDL_Window* window = m_pWindow ? ResolveWindow(pPresentationParameters->hDeviceWindow) : nullptr;
    // On screen the chain needs a window that resolves; it does not fall back on the device's own
    // window.
    if (m_pWindow && !window)
        return D3DERR_INVALIDCALL;
    int width = 0, height = 0;
    if (window)
        m_pContext->GetDrawableSize(window, width, height);
    CompletePresentParams(*pPresentationParameters, window, width, height);
    const FormatInfo* format = FindFormat(pPresentationParameters->BackBufferFormat);
    if (!format || !format->renderTarget)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *pSwapChain = new SwapChain(this, *pPresentationParameters, window, false);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer)
{
    SwapChain* chain = Chain(iSwapChain);
    if (!chain)
        return D3DERR_INVALIDCALL;
    return chain->GetBackBuffer(iBackBuffer, Type, ppBackBuffer);
}

HRESULT Device::GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus)
{
    SwapChain* chain = Chain(iSwapChain);
    if (!chain)
        return D3DERR_INVALIDCALL;
    return chain->GetRasterStatus(pRasterStatus);
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode)
{
    SwapChain* chain = Chain(iSwapChain);
    if (!chain)
        return D3DERR_INVALIDCALL;
    return chain->GetDisplayMode(pMode);
}

HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface)
{
    SwapChain* chain = Chain(iSwapChain);
    if (!chain)
        return D3DERR_INVALIDCALL;
    return chain->GetFrontBufferData(pDestSurface);
}

// There is no result to report an error with, so a null ramp or a chain other than 0 is silently
// ignored.
void Device::SetGammaRamp(UINT iSwapChain, DWORD, const D3DGAMMARAMP* pRamp)
{
    if (iSwapChain != 0 || !pRamp)
        return;
    m_GammaRamp = *pRamp;
    // Only a window's display can take a ramp; headless it is just kept.
    if (m_pWindow)
        SDL_SetWindowGammaRamp(m_pWindow, pRamp->red, pRamp->green, pRamp->blue);
}

void Device::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp)
{
    if (iSwapChain == 0 && pRamp)
        *pRamp = m_GammaRamp;
}

// A fixed 512 MB, which does not shrink as textures are created.
UINT Device::GetAvailableTextureMem() { return 512u * 1024u * 1024u; }

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9)
{
    if (!ppD3D9)
        return D3DERR_INVALIDCALL;
    m_pD3D->AddRef();
    *ppD3D9 = m_pD3D;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps)
{
    if (!pCaps)
        return D3DERR_INVALIDCALL;
    Direct3D9::FillCaps(m_uAdapter, m_DeviceType, *pCaps);
    return D3D_OK;
}

// Reports the values given at creation; SetSoftwareVertexProcessing does not change the flags
// returned here.
HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters)
{
    if (!pParameters)
        return D3DERR_INVALIDCALL;
    *pParameters = {m_uAdapter, m_DeviceType, m_hFocusWindow, m_dwBehaviorFlags};
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene before EndScene fails and leaves the open scene as it
// is.
HRESULT Device::BeginScene()
{
    if (m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = false;
    // The scene's draws go to GL now, in one burst for what is still held.
    m_Draws.Issue();
    return D3D_OK;
}

namespace {

// The operations the fixed-function generator draws: everything but bump mapping.
bool DrawnOperation(DWORD op)
{
    // D3DTOP_DISABLE lies below SELECTARG1 and so counts as not drawn; ValidateDevice tests for it
    // separately on the alpha side.
    return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_LERP && op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE;
}

// Arguments it reads: no per-stage constant, only the complement and alpha-replicate modifiers.
bool DrawnArgument(DWORD arg)
{
    // The low bits choose the source, and no bits may remain besides the two modifiers.
    // D3DTA_TEXTURE with the complement is 0x12: source 2 passes and nothing is left over.
    // D3DTA_CONSTANT is 6, above D3DTA_TEMP at 5, and fails.
    return (arg & D3DTA_SELECTMASK) <= D3DTA_TEMP &&
           (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0;
}

// Checks only the arguments the operation reads, so an unsupported value left in an unused one
// does no harm: SELECTARG1 skips arg2, SELECTARG2 skips arg1, and arg0 counts only for MULTIPLYADD
// and LERP.
bool OperationArgumentsDrawn(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2)
{
    const bool readsArg0 = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    return (op == D3DTOP_SELECTARG2 || DrawnArgument(arg1)) && (op == D3DTOP_SELECTARG1 || DrawnArgument(arg2)) &&
           (!readsArg0 || DrawnArgument(arg0));
}

} // namespace

// Reports the first active stage the fixed-function generator cannot draw, colour before alpha.
// The pass count is optional; it is 0 on an error and 1 otherwise, since whatever is accepted is
// drawn in one pass.
HRESULT Device::ValidateDevice(DWORD* pNumPasses)
{
    if (pNumPasses)
        *pNumPasses = 0;
    // A pixel shader replaces the texture stages.
    if (!m_pPixelShader) {
        for (int i = 0; i < ActiveStages(); ++i) {
            const auto& ss = m_StageStates[i];
            if (!DrawnOperation(ss[D3DTSS_COLOROP]))
                return D3DERR_UNSUPPORTEDCOLOROPERATION;
            if (!OperationArgumentsDrawn(ss[D3DTSS_COLOROP], ss[D3DTSS_COLORARG0], ss[D3DTSS_COLORARG1],
                                         ss[D3DTSS_COLORARG2]))
                return D3DERR_UNSUPPORTEDCOLORARG;
            const DWORD alphaOp = ss[D3DTSS_ALPHAOP];
            if (alphaOp != D3DTOP_DISABLE && !DrawnOperation(alphaOp))
                return D3DERR_UNSUPPORTEDALPHAOPERATION;
            if (alphaOp != D3DTOP_DISABLE &&
                !OperationArgumentsDrawn(alphaOp, ss[D3DTSS_ALPHAARG0], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]))
                return D3DERR_UNSUPPORTEDALPHAARG;
        }
    }
    if (pNumPasses)
        *pNumPasses = 1;
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL bSoftware)
{
    // BOOL is an integer, so any nonzero value counts as true. The creation flags are not
    // consulted.
    m_bSoftwareVP = bSoftware != FALSE;
    return D3D_OK;
}

} // namespace qmd3d9
