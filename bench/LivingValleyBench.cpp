// A frame's work of the living valley at the shipped counts, without drawing:
// the flock's step with 15 bats (the highest quality), the fireflies' camera
// test of the five swarms and a fresh scatter of their points (what a count
// or size change costs once), and the leaves pass's ordering of 50 foliage
// objects (the shipped list has none; 50 is what a grass list would give).
#include "BatFlock.h"
#include "FireflyGroups.h"
#include "Leaves.h"
#include "LeavesSetup.h"

#include "MemoryStorage.h"
#include "PackWriter.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/GlobalTimer.h"
#include "Utils/MainStorage.h"
#include "Utils/TuningControl/TuningControl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Adds one object at (x, y, 0) with a mesh frame every 300 time units. Each frame raises the edge
// at y = 0 by another 0.05: three frames, at times 0, 300 and 600, have it at 0, 0.05 and 0.1,
// while the opposite edge stays at 0.
void AddQuad(ScenePack::Scene& pack, const std::string& name, float x, float y, int frames = 1)
{
    auto* object = PackWriter::AddGeomObject(pack, name, "");
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, x, y, 0);
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, place);
    for (int f = 0; f < frames; ++f) {
        const float lift = 0.05f * float(f);
        const Vertex vertices[4] = {{-0.2f, 0, lift, 0, 0, 1, 0, 0},
                                    {0.2f, 0, lift, 0, 0, 1, 1, 0},
                                    {0.2f, 0.2f, 0, 0, 0, 1, 1, 1},
                                    {-0.2f, 0.2f, 0, 0, 0, 1, 0, 1}};
        PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, f * 300), "Leaf", 0x112, vertices, sizeof(vertices), 4,
                            {0, 1, 2, 0, 2, 3});
    }
}

class LivingValley {
public:
    // The order matters: the storage is mounted and its files are filled before the scene loads
    // from it, and the scene and the tuning values are complete before the three setups receive
    // them.
    LivingValley()
    {
        // The kind is set before the timer is first fetched here. With a fixed step, the flock's
        // motion does not depend on how fast the benchmark loop runs.
        GlobalTimerKind = GlobalTimerFixedStep;
        GetGlobalTimer()->SetSpeed(1.0f / 30);
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
        ScenePack::Scene pack;
        std::string list = "[Grass]\n";
        for (int i = 0; i < 50; ++i) {
            // Ten columns and five rows, 3 units apart, using integer division: i = 37 gives
            // Grass137 at (21, 9). The single pattern added to the list below matches all fifty
            // names.
            AddQuad(pack, "Grass" + std::to_string(100 + i), float(i % 10) * 3, float(i / 10) * 3);
        }
        list += "Grass.*\n";
        for (int i = 1; i <= 5; ++i)
            AddQuad(pack, "Dummy_Firefly0" + std::to_string(i), float(i) * 10, 5);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9, 0.5f, 7000);
        auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
        D3DXMATRIX back;
        D3DXMatrixTranslation(&back, -20, 0, 2);
        PackWriter::AddMatrixFrame(*camera->mutable_object(), 0, back);
        // The bird goes into a pack of its own, which the constructor stores but does not load
        // itself.
        ScenePack::Scene bats;
        AddQuad(bats, "Bird01", 0, 0, 3);
        std::string bytes;
        PackWriter::SerializePack(pack, &bytes);
        m_Storage.m_Files["Valley.SSS"] = bytes;
        PackWriter::SerializePack(bats, &bytes);
        m_Storage.m_Files["Bat01.SSS"] = bytes;
        m_Storage.m_Files["Leaves.txt"] = list;

        m_Tuning.LoadFromText("Boids.SetToAll.Speed 5\nBoids.SetToAll.CenterOfMassFactor 0.6\n"
                              "Boids.SetToAll.CollisionFactor 2\nBoids.SetToAll.CollisionCheckRadius 3\n"
                              "Boids.SetToAll.AreaDimensionsFactor 1.5\nBoids.SetToAll.FlockDirectionFactor 0.8\n"
                              "Boids.SetToAll.FlockDirectionCheckRadius 5\nBoids.SetToAll.ZAxizMovementFactor 0.98\n"
                              "Boids.SetToAll.Scale 1\nBoids.AreaDimension.x 80\nBoids.AreaDimension.y 60\n"
                              "Boids.AreaDimension.z 10\nBoids.Noise.Scale.x 0.3\nBoids.Noise.Frequency.x 0.5\n"
                              "Fireflies.Dummy_Firefly01.NumFirefliesMin 20\n"
                              "Fireflies.Dummy_Firefly01.NumFirefliesMax 40\n"
                              "Fireflies.Dummy_Firefly01.Size.x 15\nFireflies.Dummy_Firefly01.Size.y 15\n"
                              "Fireflies.Dummy_Firefly01.Size.z 3\n");
        m_Scene.Load("Valley.SSS", nullptr);
        m_Scene.Update();
        m_Flock.SetupBats(m_Scene, m_Tuning, 4);
        m_Fireflies.SetupFireflies(m_Scene, m_Tuning);
        m_pLeaves = std::make_unique<CLeavesSetup>(m_Scene, m_Tuning);
        m_pLeaves->SetupLeaves(true);
    }
    // The main storage was given the address of m_Storage, so it is unmounted here, before the
    // members are destroyed.
    ~LivingValley() { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

    CMemoryStorage m_Storage;
    TuningControl m_Tuning;
    Scene m_Scene;
    BatFlock m_Flock;
    CFireflyGroups m_Fireflies;
    // Built from references to the scene and the tuning, so it is created once both are filled.
    // Declared last, it is destroyed before them.
    std::unique_ptr<CLeavesSetup> m_pLeaves;
};

LivingValley& Valley()
{
    // Built on first use and shared by all the benchmarks, which call this before their timed
    // loops, so the setup is never measured. State carries over: the flock goes on from where the
    // previous run left it.
    static LivingValley valley;
    return valley;
}

void BM_FlockFrame(benchmark::State& state)
{
    LivingValley& valley = Valley();
    for (auto _ : state) {
        // The clock moves on before each flock step, so that every iteration is a new moment, as
        // in a running frame.
        GetGlobalTimer()->Update();
        valley.m_Flock.RenderBoids();
    }
    state.counters["bats"] = double(valley.m_Flock.m_pFlock->m_Boids.size());
}
BENCHMARK(BM_FlockFrame);

void BM_FirefliesCameraTest(benchmark::State& state)
{
    LivingValley& valley = Valley();
    // Needs a current camera; Camera01 is the only one in the pack.
    Camera& camera = *valley.m_Scene.m_pCurrentCamera;
    // One iteration tests every swarm of every set, so the time is for a whole frame and not for
    // one swarm. DoNotOptimize keeps the otherwise unused results from being dropped.
    for (auto _ : state)
        for (auto& set : valley.m_Fireflies.m_Sets)
            for (auto& swarm : set->m_Swarms)
                benchmark::DoNotOptimize(swarm->IsVisible(camera));
    state.counters["sets"] = double(valley.m_Fireflies.m_Sets.size());
}
BENCHMARK(BM_FirefliesCameraTest);

void BM_FirefliesScatter(benchmark::State& state)
{
    LivingValley& valley = Valley();
    for (auto _ : state)
        for (auto& set : valley.m_Fireflies.m_Sets)
            set->Regenerate();
}
BENCHMARK(BM_FirefliesScatter);

void BM_LeavesOrder(benchmark::State& state)
{
    LivingValley& valley = Valley();
    // A reference, so the sorting changes the setup's own list. Each iteration starts from the
    // order the last one left, and only the first sorts the list as it was set up.
    std::vector<Leaves*>& list = valley.m_pLeaves->m_pLeaves->m_Leaves;
    for (auto _ : state) {
        for (Leaves* leaves : list)
            leaves->UpdateSortKey();
        // All keys are refreshed before the sort, so none changes while elements are being
        // compared. The stable sort keeps objects with equal keys in their previous order, so ties
        // do not swap from frame to frame.
        std::stable_sort(list.begin(), list.end(), Leaves::CompareSortKey);
        for (Leaves* leaves : list)
            benchmark::DoNotOptimize(leaves->GetWindFactor());
    }
    state.counters["leaves"] = double(list.size());
}
BENCHMARK(BM_LeavesOrder);

} // namespace

BENCHMARK_MAIN();
