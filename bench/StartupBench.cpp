// The renderer's start: from the start of a process to the first presented
// frame of the world scene, headless at 1280 x 720 (testing mode's size), against
// the scene's load alone (the goal: start to first frame under 1 s). Each run is
// a fresh process, as a real start is: the first benchmark forks one that builds
// the application, starts it, renders and presents one frame, and reports its
// times; its counter "load_ms" is the world scene's loading inside that start,
// "process_cpu_ms" the processor time of the whole process (every thread), which
// says more than wall time on a shared machine.
// The second loads the valley's pack alone on a ready device; the third runs the
// whole program in testing mode with one immediate shot: process start, device,
// scene, three presents, the picture and the clean end.
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Scene/Quellmoor.h"
#include "Scene/Scene.h"
#include "Scene/WorldLoading.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The world scene with its loading timed.
class TimedQuellmoor : public CQuellmoor {
public:
    using CQuellmoor::CQuellmoor;
    void LoadScene() override
    {
        const auto start = Clock::now();
        CQuellmoor::LoadScene();
        m_dLoadSeconds = Seconds(start, Clock::now());
    }
    double m_dLoadSeconds = 0;
};

struct StartTimes {
    double firstFrame; // from the process's start to the end of the first Present
    double load; // the world scene's loading within it
    double cpu; // processor time of the whole process, every thread (llvmpipe's too)
};

// Waits for the child; its processor time in seconds, or -1 when it failed.
double WaitForChild(pid_t child)
{
    int status = 0;
    rusage usage = {};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// In a new process: the application built, started, one frame rendered and presented.
bool TimeOneStart(StartTimes& times)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        StartTimes measured{-1, -1, 0};
        {
            auto app = std::make_unique<TimedQuellmoor>("/TESTINGMODE=1,0,0");
            if (SUCCEEDED(app->Create(nullptr)) && SUCCEEDED(app->RenderFrame()) && SUCCEEDED(app->PresentFrame()))
                measured = {Seconds(start, Clock::now()), app->m_dLoadSeconds, 0};
            const bool written = write(channel[1], &measured, sizeof(measured)) == sizeof(measured);
            // The clean-up is not part of the start; the process ends here.
            _exit(written ? 0 : 1);
        }
    }
    close(channel[1]);
    const bool read = child > 0 && ::read(channel[0], &times, sizeof(times)) == sizeof(times);
    close(channel[0]);
    // Includes the child's clean-up-free end, a few milliseconds.
    times.cpu = WaitForChild(child);
    return read && times.firstFrame >= 0 && times.cpu >= 0;
}

void BM_StartToFirstPresentedFrame(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    double load = 0, cpu = 0;
    for (auto _ : state) {
        StartTimes times{};
        if (!TimeOneStart(times)) {
            state.SkipWithError("the renderer did not start");
            break;
        }
        state.SetIterationTime(times.firstFrame);
        load += times.load;
        cpu += times.cpu;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["load_ms"] = benchmark::Counter(load * 1000.0 / runs);
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / runs);
}
BENCHMARK(BM_StartToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

class NoProgress : public Scene::CLoadingProgressHandler {
public:
    void OnLoadingProgress(int, int) override { }
};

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
        scene->Load(CWorldLoading::kScenePack, &progress);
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
    double cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string program = QUELLMOOR_RENDERER, shots = "/TESTINGMODE=1,0,0";
        char* argv[] = {program.data(), shots.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        const double used = failed ? -1 : WaitForChild(pid);
        if (used < 0) {
            state.SkipWithError("the renderer did not run");
            break;
        }
        state.SetIterationTime(Seconds(start, Clock::now()));
        cpu += used;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProcessStartToFirstShot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
