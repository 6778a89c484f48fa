// The steam at its drawing limit: 30,000 particles per frame. One fixed step
// of the simulation, the fill of the vertex buffer, and a whole frame of
// drawing (fill, effect, one indexed draw) on the headless device with the
// authored "SteamParticle" effect, against the same frame without steam.
#include "Atmosphere/SteamParticleRenderer.h"
#include "Atmosphere/SteamParticleSimpleList.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Object.h"
#include "Utils/DiskStorage.h"

#include <d3d9.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Taken from the renderer's own limit, so the warm-up and the vertex buffer size below follow it
// when it changes.
constexpr unsigned kParticles = CSteamParticleRenderer::MaxParticles;

// A steam system whose list has settled at 30,000 slots: 3,000 births a second living 10 seconds.
struct FullSteam {
    // Declared before the steam, whose emitter keeps this object's address, so it is destroyed
    // after it.
    Object dummy{std::string("Dummy_cauldron01")};
    CSteamParticleRenderer steam;
    FullSteam()
    {
        steam.m_Emitter.m_pDummy = &dummy;
        steam.m_Emitter.m_fAreaRadius = 1;
        // Equal bounds leave no random spread. By these figures a birth every 1/3030 s and a life
        // of 9.9 s keep about 3030 x 9.9 = 29,997 particles alive, right at the limit.
        steam.m_Params.m_fLifeTimeFrom = steam.m_Params.m_fLifeTimeTo = 9.9f;
        steam.m_Params.m_fEmitIntervalFrom = steam.m_Params.m_fEmitIntervalTo = 1.0f / 3030.0f;
        // Only the count ends this loop, so life and interval must let the list grow to
        // kParticles. The many steps it takes run in the constructor, outside the timed loops.
        while (steam.m_pCollection->GetCount() < kParticles)
            steam.Step();
    }
};

// Owns the headless device and what hangs on it. A failed constructor leaves m_pDevice null, which
// callers must test before using anything else here. Objects that use the device are declared
// after it, so that they are destroyed first.
class Device {
public:
    Device()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 360;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                   &params, &m_pDevice)))
            return;
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        m_Storage.SetRoot(std::string(QUELLMOOR_SOURCE_DIR) + "/resources/Effects/");
        // Drops an instance left from before, so that the next line can make one over m_Storage.
        // The manager is handed that member's address, so the destructor deletes it in its body,
        // before the members go.
        EffectManager::DeleteInstance();
        EffectManager::Instance(&m_Storage);
        m_pDevice->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTexture, nullptr);
        D3DXMATRIX view, projection;
        // From 8 units away, half the 0.8 radian view angle reaches 8 x tan(0.4), about 3.4 units,
        // so at the origin the picture spans heights from about -0.4 to 6.4.
        const D3DXVECTOR3 eye(0, -8, 3), at(0, 0, 3), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9.0f, 0.5f, 1000);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_VIEW, &view);
        CDeviceStateManager::Instance()->SetTransform(D3DTS_PROJECTION, &projection);
    }
    // Also runs after a failed constructor, hence the null checks. The managers are deleted before
    // the device is released.
    ~Device()
    {
        EffectManager::DeleteInstance();
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        if (m_pTexture)
            m_pTexture->Release();
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
    }
    // Waits for the frame, so the GPU's share is timed too.
    void Finish()
    {
        IDirect3DSurface9* target = nullptr;
        m_pDevice->GetRenderTarget(0, &target);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            target->UnlockRect();
        // GetRenderTarget added a reference, which is given back here on each frame.
        target->Release();
    }
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DTexture9* m_pTexture = nullptr;
    Storage::CDiskStorage m_Storage;
};

void BM_SteamStep(benchmark::State& state)
{
    FullSteam full;
    for (auto _ : state)
        full.steam.Step();
    // Read after the timing, so it shows how full the list was at the end of the run.
    state.counters["particles"] = full.steam.m_pCollection->GetCount();
}
BENCHMARK(BM_SteamStep)->Unit(benchmark::kMicrosecond);

void BM_SteamFillVertexBuffer(benchmark::State& state)
{
    Device device;
    if (!device.m_pDevice) {
        state.SkipWithError("no headless device");
        return;
    }
    FullSteam full;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Four vertices for each particle: 30,000 x 4 = 120,000. Dynamic buffers are not allowed in
    // the managed pool, hence the default one.
    device.m_pDevice->CreateVertexBuffer(kParticles * 4 * sizeof(SteamParticleVertex),
                                         D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, SteamParticleFVF, D3DPOOL_DEFAULT,
                                         &buffer, nullptr);
    // No step runs between the fills, so the simulation's cost stays out of this figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(full.steam.m_pCollection->FillVertexBuffer(buffer));
    buffer->Release();
}
BENCHMARK(BM_SteamFillVertexBuffer)->Unit(benchmark::kMicrosecond);

// A frame: clear, and with steam one step, the fill and the draw.
void SteamFrame(benchmark::State& state, bool withSteam)
{
    Device device;
    if (!device.m_pDevice) {
        state.SkipWithError("no headless device");
        return;
    }
    // Built for both variants, so their setup is the same and the frames differ only by Step and
    // Draw.
    FullSteam full;
    full.steam.m_pTexture = device.m_pTexture;
    // The dummy serves as both the emitter's place and the camera object; the view matrix was
    // already set by Device.
    full.steam.m_pCamera = &full.dummy;
    auto frame = [&] {
        device.m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101828, 1, 0);
        device.m_pDevice->BeginScene();
        if (withSteam) {
            full.steam.Step();
            full.steam.Draw();
        }
        device.m_pDevice->EndScene();
        device.Finish();
    };
    frame(); // builds the programs outside the timing
    for (auto _ : state)
        frame();
}
// The difference between these two times is the cost of steam in a frame, with the simulation step
// included; BM_SteamStep gives that step alone, in microseconds.
void BM_FrameWithSteam(benchmark::State& state) { SteamFrame(state, true); }
void BM_FrameWithoutSteam(benchmark::State& state) { SteamFrame(state, false); }
BENCHMARK(BM_FrameWithSteam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutSteam)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
