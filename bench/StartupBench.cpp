// The renderer's start: from constructing the application to its first
// presented frame, headless at 1280 x 720 with the stand-in scene, against
// the same scene's load alone on a ready device (the goal: start to first
// frame under 1 s). A third benchmark runs the whole program in testing mode
// with one immediate shot: process start, device, scene, three presents, the
// picture and the clean end.
#include "FrameSceneApp.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Scene.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

extern char** environ;

namespace {

class NoProgress : public Scene::CLoadingProgressHandler {
public:
    void OnLoadingProgress(int, int) override { }
};

void BM_StartToFirstPresentedFrame(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    for (auto _ : state) {
        auto app = std::make_unique<CFrameSceneApp>("/TESTINGMODE=1,0,0", false);
        if (FAILED(app->Create(nullptr))) {
            state.SkipWithError("Create failed");
            break;
        }
        app->RenderFrame();
        app->PresentFrame();
        state.PauseTiming();
        app->CleanupDevice();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SceneLoadAlone(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 1280;
    params.BackBufferHeight = 720;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    if (!d3d ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
        state.SkipWithError("no headless device");
        return;
    }
    CDeviceStateManager::Instance()->SetDevice(device);
    StartEffectManager();
    InstallSceneMaterials();
    NoProgress progress;
    for (auto _ : state) {
        auto scene = std::make_unique<Scene>();
        scene->Load(CFrameSceneApp::kPackName, &progress);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    CDeviceStateManager::Instance()->SetDevice(nullptr);
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_SceneLoadAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessStartToFirstShot(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quellmoor-startup-bench";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string program = QUELLMOOR_RENDERER, shots = "/TESTINGMODE=1,0,0";
        char* argv[] = {program.data(), shots.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the renderer did not run");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProcessStartToFirstShot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
