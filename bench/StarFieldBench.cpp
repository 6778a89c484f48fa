// Reading the star catalogue the build generated, building the star field of all
// stars to magnitude 7 (the shipped tuning's limit), and one frame of the starry sky
// drawn headless at 1280x720 through its effect and sprite, waiting for the frame.
#include "SkyDome.h"
#include "StarCatalogue.h"
#include "StarField.h"
#include "StarrySky.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Scene.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
// Iterating over the stream buffer keeps bytes that look like white space. A file that cannot be
// opened gives an empty vector and no error, and the callers go on with zero bytes.
std::vector<uint8_t> CatalogueBytes()
{
    std::ifstream in(QUELLMOOR_STARS_BIN, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ParseCatalogue(benchmark::State& state)
{
    // Loaded before the loop, so disk time stays out of the figure.
    const std::vector<uint8_t> bytes = CatalogueBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(StarCatalogue::Parse(bytes.data(), bytes.size()));
    // Integer division counts whole records, so a trailing part shorter than RecordSize adds
    // nothing.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (bytes.size() / StarCatalogue::RecordSize)));
}
BENCHMARK(ParseCatalogue)->Unit(benchmark::kMillisecond);

void BuildStarField(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = CatalogueBytes();
    const std::vector<Star> stars = StarCatalogue::Parse(bytes.data(), bytes.size());
    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = 7.0f;
    tuning.minVisibleScale = 0.5f;
    tuning.maxVisibleScale = 2.0f;
    tuning.alphaBegin = 0.2f;
    tuning.alphaEnd = 0.8f;
    // Each pass destroys its mesh, so the star count is carried out here for the counter. Building
    // and freeing the mesh are both timed.
    size_t count = 0;
    for (auto _ : state) {
        const StarFieldMesh mesh = StarField::Build(stars, tuning);
        count = mesh.starCount;
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["stars"] = static_cast<double>(count);
}
BENCHMARK(BuildStarField)->Unit(benchmark::kMillisecond);

void DrawStarrySkyFrame(benchmark::State& state)
{
    // The last argument, 0, keeps a value already set in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 1280;
    params.BackBufferHeight = 720;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    if (!d3d ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
        state.SkipWithError("no device");
        return;
    }
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->SetDevice(device);
    // The catalogue, the sprite and the effect come from this program's resources.
    EffectManager::Instance(Storage::CMainStorage::GetInstance());
    {
        // This inner block ends the sky before the managers and the device are torn down below.
        // Scene and tuning are declared first because the sky is handed their addresses:
        // destruction runs in reverse, so they outlive it.
        Scene scene;
        TuningControl tuning;
        CStarrySky sky;
        sky.SetupTuning(&tuning);
        sky.Create(&scene);
        // Looking south-east and up, as a valley camera may.
        const D3DXVECTOR3 eye(0, 0, 0), at(1, 0.5f, 0.8f), up(0, 0, 1);
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9, 0.5f, 7000);
        const D3DMATRIX far = FarPlaneProjection(projection);
        states->SetTransform(D3DTS_VIEW, &view);
        states->SetTransform(D3DTS_PROJECTION, &far);
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        device->GetRenderTarget(0, &target);
        // GetRenderTargetData needs a system memory surface of the target's own size and format,
        // so these values must follow params. Each copy moves 1280 x 720 x 4 = 3,686,400 bytes,
        // which counts in the measured frame.
        device->CreateOffscreenPlainSurface(1280, 720, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        for (auto _ : state) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF080C1C, 1, 0);
            device->BeginScene();
            sky.Render();
            device->EndScene();
            device->GetRenderTargetData(target, copy); // waits for the frame
        }
        state.counters["stars"] = sky.GetVisibleStarCount();
        copy->Release();
        target->Release();
    }
    // The managers go while the device still exists, then the shared state manager drops its
    // buffer entries and its device pointer, and the device is released after that. The benchmark
    // library may call this function several times to settle its iteration count, so each call has
    // to clear the singletons for the next device.
    EffectManager::DeleteInstance();
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    states->m_VertexBuffers.clear();
    states->m_IndexBuffers.clear();
    states->SetDevice(nullptr);
    device->Release();
    d3d->Release();
}
BENCHMARK(DrawStarrySkyFrame)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
