// The cost of the water per frame at 1280x720 on the headless device: the
// small lake of the water's tests drawn with its mirror, under-water and
// depth pictures and the surface (quality mode 2 with 1024 x 1024 pictures,
// mode 1 with pictures of the back buffer's size), the simple water's
// texture mixing alone (mode 0), and the same frame without water.
// Each frame is read back, so the time includes the drawing.
#include "HeadlessWorld.h"
#include "LakePack.h"

#include "Graphics/EffectManager.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "ShallowWater.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"
#include "WaterSetup.h"

#include <benchmark/benchmark.h>
#include <d3d9.h>

#include <filesystem>
#include <memory>

namespace {
constexpr UINT kWidth = 1280, kHeight = 720;

class LakeFrame {
public:
    // mode < 0: no water at all.
    explicit LakeFrame(int mode)
    {
        if (!m_World.GetDevice())
            return;
        m_Effects.SetRoot(QUELLMOOR_SOURCE_DIR "/resources/Effects/");
        EffectManager::Instance(&m_Effects);
        InstallSceneMaterials();
        m_Folder = std::filesystem::temp_directory_path() / "quellmoor-water-bench";
        std::filesystem::create_directories(m_Folder);
        m_Packs.SetRoot(m_Folder.string() + "/");
        m_Maps.SetRoot(QUELLMOOR_WATER_MAPS "/");
        Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
        storage->Mount(&m_Packs, true);
        storage->Mount(&m_Effects, false);
        storage->Mount(&m_Maps, false);
        laketest::LakeOptions options;
        options.ripples = QUELLMOOR_WATER_MAPS "/Water_ripples.png";
        options.aspect = float(kWidth) / kHeight;
        PackWriter::WritePack(laketest::LakePack(options), (m_Folder / "Lake.SSS").string());
        m_pScene = std::make_unique<Scene>();
        m_pScene->Load("Lake.SSS", nullptr);
        if (mode >= 0) {
            m_Tuning.LoadFromText("Water.RefractionTexture.Hi.Width 1024\nWater.RefractionTexture.Hi.Height 1024\n"
                                  "Water.ReflectionTexture.Hi.Width 1024\nWater.ReflectionTexture.Hi.Height 1024\n"
                                  "Water.DepthTexture.Hi.Width 512\nWater.DepthTexture.Hi.Height 512\n");
            m_pWater = std::make_unique<ShallowWater>();
            m_Setup.SetupWater(*m_pScene, *m_pWater, m_Tuning, nullptr, nullptr, mode == 0 ? 2 : mode);
            if (mode == 0) {
                // The fall-back the set-up takes when the device has no render targets.
                m_pWater->m_iMode = 0;
                m_pWater->Setup(m_Tuning, "Water");
            }
        }
    }

    ~LakeFrame()
    {
        m_pWater.reset();
        m_pScene.reset();
        // The effects are read from m_Effects: they go before it is unmounted.
        EffectManager::DeleteInstance();
        Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
        storage->Unmount(&m_Packs);
        storage->Unmount(&m_Effects);
        storage->Unmount(&m_Maps);
        std::filesystem::remove_all(m_Folder);
    }

    bool Ready() const { return m_pScene && m_pScene->m_pCurrentCamera; }

    void Draw()
    {
        IDirect3DDevice9* device = m_World.GetDevice();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1, 0);
        device->BeginScene();
        Camera* camera = m_pScene->m_pCurrentCamera;
        camera->Apply();
        if (m_pWater)
            m_pWater->RenderTextures(camera);
        m_pScene->Update();
        if (m_pWater)
            m_pWater->Render();
        device->EndScene();
        // One pixel read back waits for the frame.
        IDirect3DSurface9 *target = nullptr, *copy = nullptr;
        device->GetRenderTarget(0, &target);
        device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        device->GetRenderTargetData(target, copy);
        copy->Release();
        target->Release();
    }

private:
    // Made first, let go last.
    CHeadlessWorld m_World{kWidth, kHeight};
    std::filesystem::path m_Folder;
    Storage::CDiskStorage m_Packs, m_Effects, m_Maps;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    CWaterSetup m_Setup;
    std::unique_ptr<ShallowWater> m_pWater;
};

// Argument: the water's quality mode, -1 for the frame without water.
void BM_LakeFrame(benchmark::State& state)
{
    LakeFrame frame(int(state.range(0)));
    if (!frame.Ready()) {
        state.SkipWithError("no headless device or lake");
        return;
    }
    frame.Draw();
    for (auto _ : state)
        frame.Draw();
}
BENCHMARK(BM_LakeFrame)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
