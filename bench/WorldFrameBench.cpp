// A world frame at 1280 x 720 on a headless device (llvmpipe): the generated
// valley from the renderer's resources when the build has made it, else the
// fixture valley of the world's tests. Reported per frame in milliseconds,
// beside frames per second.
//
// BM_WorldFrame draws the valley's scene alone and says where its time goes:
// the object update, culling (octree, occluders, lights), the queue (sort keys
// and sort), state submission (every part's draw through the render-device
// state and the Direct3D layer) and GL (the wait for llvmpipe to finish the
// frame). Argument 0 draws what the first camera sees; 1 draws every mesh of
// the valley, culling switched off.
//
// BM_WorldSceneFrame runs the world scene's own frame (CQuellmoor: frame update
// and every layer: sky, water, shadows, the living valley...) in the middle of
// a shot of the testing mode's run on the fixed-step clock. First argument: the
// view (1...), a named camera of the generated valley (the fixture valley takes
// its Nth shot), so that every run measures the same picture; second: 0 for
// the frame as the renderer runs it, 1 to wait for GL after each layer and
// report each layer's time (the waits cost a little on their own).
#include "HeadlessWorld.h"

#include "Graphics/EffectManager.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/LightList.h"
#include "Scene/Mesh.h"
#include "Scene/OccluderManager.h"
#include "Scene/Octree.h"
#include "Scene/RenderQueue.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"

#include <benchmark/benchmark.h>
#include <d3dx9tex.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <iterator>
#include <string>
#include <time.h>

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;

// The views of BM_WorldSceneFrame: along the south shore across the lake to the
// far bank; low among the boats towards the moon's glint; the farmyard with the
// cauldron's steam; beside Mill_02 looking north.
const char* const kViews[] = {"Camera_02_03", "Camera_07_01", "Camera_04_03", "Camera_08_02"};

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// CPU time of the whole process (this thread and llvmpipe's) in milliseconds:
// the work a frame takes, which a loaded machine stretches less than the wall time.
double ProcessCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// What a frame drew, for a look at it.
void SavePicture(IDirect3DDevice9* device, const std::string& path)
{
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, back, nullptr, nullptr);
        back->Release();
    }
}

// The device, and the fixture valley mounted when the resources hold no valley.
class BenchWorld {
public:
    BenchWorld()
        : m_World(kWidth, kHeight)
        , m_bGenerated(HasGeneratedValley())
    {
        if (!m_bGenerated)
            m_pFixture = std::make_unique<CFixtureValleyMount>();
    }
    IDirect3DDevice9* Device() const { return m_World.GetDevice(); }
    const CHeadlessWorld& World() const { return m_World; }
    bool Generated() const { return m_bGenerated; }

private:
    CHeadlessWorld m_World;
    bool m_bGenerated;
    std::unique_ptr<CFixtureValleyMount> m_pFixture;
};

// The valley's scene loaded on the headless device, drawn step by step.
class WorldFrame {
public:
    WorldFrame()
    {
        m_pDevice = m_World.Device();
        if (!m_pDevice)
            return;
        // The authored effects, before any scene, whose effect observer would
        // otherwise make the effect manager without them.
        StartEffectManager();
        InstallSceneMaterials();
        m_Scene.Load("Quellmoor.SSS", nullptr);
        m_Scene.PrepareMeshes();
        for (const auto& [name, object] : m_Scene.m_Objects) {
            if (object->GetType() == Object::TYPE_CAMERA && !m_Scene.m_pCurrentCamera) {
                m_Scene.m_pCurrentCamera = static_cast<Camera*>(object);
                m_Scene.m_pCurrentCamera->m_fAspect = float(kWidth) / float(kHeight);
                m_Scene.m_pCurrentCamera->UpdateProjection();
            }
            if (object->GetType() == Object::TYPE_GEOMOBJECT)
                ++m_nMeshObjects;
        }
    }

    bool Ready() const { return m_pDevice && m_Scene.m_pCurrentCamera && m_nMeshObjects > 0; }
    bool Generated() const { return m_World.Generated(); }
    int MeshObjects() const { return m_nMeshObjects; }
    void SavePicture(const std::string& path) const { ::SavePicture(m_pDevice, path); }
    double QueueParts() const { return double(m_Scene.m_RenderQueue.size()); }
    unsigned long long GLCalls() const { return QmD3D9GetGLCallCount(m_pDevice); }

    void DrawEveryMesh()
    {
        for (const auto& [name, object] : m_Scene.m_Objects) {
            if (object->GetType() != Object::TYPE_GEOMOBJECT)
                continue;
            auto* geometry = static_cast<GeomObject*>(object);
            geometry->m_bCullable = false;
            for (Mesh* mesh : geometry->m_Meshes)
                mesh->m_bCulling = false;
        }
    }

    // One frame, its steps timed in milliseconds.
    struct Times {
        double update = 0, culling = 0, queue = 0, submission = 0, gl = 0;
    };
    void Frame(Times& times)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(41, 42, 51), 1.0f, 0);
        m_pDevice->BeginScene();
        Camera* camera = m_Scene.m_pCurrentCamera;
        auto t = Clock::now();
        Object::BillboardCamera = camera;
        Map::ViewCamera = camera;
        m_Scene.m_pRoot->Update();
        camera->Apply();
        times.update += MillisecondsSince(t);
        t = Clock::now();
        m_Scene.m_pOctree->Cull();
        m_Scene.m_pOccluders->Update(camera);
        m_Scene.m_pLightList->Apply();
        GeomObject::AppliedLights = &m_Scene.m_pLightList->m_Applied;
        times.culling += MillisecondsSince(t);
        t = Clock::now();
        for (RenderQueueObjectPart* part : m_Scene.m_RenderQueue)
            part->UpdateSortKey();
        std::sort(m_Scene.m_RenderQueue.begin(), m_Scene.m_RenderQueue.end(), RenderQueueCompare);
        times.queue += MillisecondsSince(t);
        t = Clock::now();
        for (RenderQueueObjectPart* part : m_Scene.m_RenderQueue)
            part->Render();
        m_pDevice->EndScene();
        times.submission += MillisecondsSince(t);
        t = Clock::now();
        glFinish();
        times.gl += MillisecondsSince(t);
    }

private:
    BenchWorld m_World;
    IDirect3DDevice9* m_pDevice = nullptr;
    // Goes before the device.
    Scene m_Scene;
    int m_nMeshObjects = 0;
};

void BM_WorldFrame(benchmark::State& state)
{
    WorldFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("no headless device or no valley");
        return;
    }
    if (state.range(0) != 0)
        frame.DrawEveryMesh();
    WorldFrame::Times warm, times;
    frame.Frame(warm); // effects compiled, buffers made
    if (const char* picture = std::getenv("QUELLMOOR_BENCH_PICTURE"))
        frame.SavePicture(picture + std::to_string(state.range(0)) + ".png");
    const unsigned long long calls = frame.GLCalls();
    for (auto _ : state)
        frame.Frame(times);
    state.counters["gl_calls_per_frame"] = double(frame.GLCalls() - calls) / double(state.iterations());
    state.counters["queue_parts"] = frame.QueueParts();
    const double n = double(state.iterations());
    const double total = (times.update + times.culling + times.queue + times.submission + times.gl) / n;
    state.counters["fps"] = total > 0 ? 1000.0 / total : 0.0;
    state.counters["update_ms"] = times.update / n;
    state.counters["culling_ms"] = times.culling / n;
    state.counters["queue_ms"] = times.queue / n;
    state.counters["submission_ms"] = times.submission / n;
    state.counters["gl_ms"] = times.gl / n;
    state.counters["mesh_objects"] = frame.MeshObjects();
    state.counters["generated_valley"] = frame.Generated() ? 1 : 0;
}
BENCHMARK(BM_WorldFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldSceneFrame(benchmark::State& state)
{
    BenchWorld bench;
    if (!bench.Device()) {
        state.SkipWithError("no headless device");
        return;
    }
    CHeadlessWorld::StartFixedStepClock();
    srand(1);
    CQuellmoor world("/TESTINGMODE=3,10,5");
    if (!bench.World().Load(world)) {
        state.SkipWithError("the valley did not load");
        CHeadlessWorld::StopFixedStepClock();
        return;
    }
    const int64_t view = state.range(0);
    if (!bench.Generated()) {
        for (int64_t shot = 0; shot < view; ++shot)
            CHeadlessWorld::StepToNextShot(world);
    } else if (view < 1 || view > int64_t(std::size(kViews)) ||
               !CHeadlessWorld::StepToShotOf(world, kViews[view - 1], 200)) {
        state.SkipWithError("the view's camera never came");
        world.ReleaseScene();
        CHeadlessWorld::StopFixedStepClock();
        return;
    }
    CHeadlessWorld::StepFor(world, world.m_CameraControl.m_fShotDuration / 2);
    // Per layer, when measured: milliseconds to the end of its GL work, the
    // process's CPU milliseconds and GL calls.
    struct Layer {
        double ms = 0, cpuMs = 0;
        unsigned long long calls = 0;
    };
    std::map<std::string, Layer> layers;
    Clock::time_point layerStart;
    double layerCpu = 0;
    unsigned long long layerCalls = 0;
    if (state.range(1) != 0) {
        world.m_OnLayerDrawn = [&](const char* name) {
            QmD3D9IssueDraws(bench.Device());
            glFinish();
            const unsigned long long calls = QmD3D9GetGLCallCount(bench.Device());
            const double cpu = ProcessCpuMilliseconds();
            Layer& layer = layers[name];
            layer.ms += MillisecondsSince(layerStart);
            layer.cpuMs += cpu - layerCpu;
            layer.calls += calls - layerCalls;
            layerStart = Clock::now();
            layerCpu = cpu;
            layerCalls = calls;
        };
    }
    double frameUpdate = 0, frameCpu = 0;
    auto frame = [&] {
        const double cpuStart = ProcessCpuMilliseconds();
        auto t = Clock::now();
        GetGlobalTimer()->Update();
        world.UpdateFrame();
        frameUpdate += MillisecondsSince(t);
        layerStart = Clock::now();
        layerCpu = ProcessCpuMilliseconds();
        layerCalls = QmD3D9GetGLCallCount(bench.Device());
        CHeadlessWorld::Render(world);
        glFinish();
        frameCpu += ProcessCpuMilliseconds() - cpuStart;
    };
    frame();
    if (const char* picture = std::getenv("QUELLMOOR_BENCH_PICTURE"))
        SavePicture(bench.Device(), picture + std::string("-shot") + std::to_string(view) + ".png");
    layers.clear();
    frameUpdate = frameCpu = 0;
    const unsigned long long calls = QmD3D9GetGLCallCount(bench.Device());
    for (auto _ : state)
        frame();
    const double n = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["gl_calls_per_frame"] = double(QmD3D9GetGLCallCount(bench.Device()) - calls) / n;
    state.counters["frame_update_ms"] = frameUpdate / n;
    state.counters["process_cpu_ms"] = frameCpu / n;
    for (const auto& [layer, measured] : layers) {
        std::string name = layer;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = measured.ms / n;
        state.counters[name + "_cpu_ms"] = measured.cpuMs / n;
        state.counters[name + "_gl_calls"] = double(measured.calls) / n;
    }
    state.counters["lake_in_view"] = world.m_bLakeInView ? 1 : 0;
    state.counters["generated_valley"] = bench.Generated() ? 1 : 0;
    world.ReleaseScene();
    CHeadlessWorld::StopFixedStepClock();
}
BENCHMARK(BM_WorldSceneFrame)->ArgsProduct({{1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
