// Scene loading against protobuf's own parse of the same bytes: a generated
// pack of a few hundred objects with large meshes (tens of megabytes) is
// loaded through the main storage into a fresh scene, and parsed alone. The
// ratio of the two times is what building the scene adds to the parse. A
// second benchmark times one scene update of a few thousand objects.
#include "PackWriter.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// objects geometry objects, each one grid mesh of side x side vertices.
std::string MakePack(int objects, int side)
{
    ScenePack::Scene pack;
    std::vector<Vertex> vertices;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            vertices.push_back({float(x), float(y), 0, 0, 0, 1, float(x) / side, float(y) / side});
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    D3DXMATRIX place;
    for (int i = 0; i < objects; ++i) {
        auto* object = PackWriter::AddGeomObject(pack, "Object" + std::to_string(i), "");
        PackWriter::AddMatrixFrame(*object->mutable_object(), 0,
                                   *D3DXMatrixTranslation(&place, float(i % 64) * 40, float(i / 64) * 40, 0));
        PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), "Ground", 0x112, vertices.data(),
                            vertices.size() * sizeof(Vertex), int(vertices.size()), indices);
    }
    std::string bytes;
    PackWriter::SerializePack(pack, &bytes);
    return bytes;
}

class PackFolder {
public:
    explicit PackFolder(const std::string& bytes)
        : m_Path(std::filesystem::temp_directory_path() / ("quellmoor-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_Path);
        std::ofstream(m_Path / "Large.SSS", std::ios::binary) << bytes;
        std::string root = m_Path.string();
        for (char& c : root)
            c = c == '/' ? '\\' : c;
        m_Storage.SetRoot(root);
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
    }
    ~PackFolder()
    {
        Storage::CMainStorage::GetInstance()->Unmount(&m_Storage);
        std::filesystem::remove_all(m_Path);
    }

private:
    std::filesystem::path m_Path;
    Storage::CDiskStorage m_Storage;
};

const std::string& LargePack()
{
    static const std::string bytes = MakePack(100, 100); // about 44 MB
    return bytes;
}

void BM_ProtobufParse(benchmark::State& state)
{
    const std::string& bytes = LargePack();
    for (auto _ : state) {
        ScenePack::Scene pack;
        benchmark::DoNotOptimize(pack.ParseFromString(bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ProtobufParse)->Unit(benchmark::kMillisecond);

void BM_SceneLoad(benchmark::State& state)
{
    PackFolder folder(LargePack());
    {
        Scene probe;
        probe.Load("Large.SSS", nullptr);
        if (probe.m_Objects.empty())
            state.SkipWithError("the pack did not load");
    }
    for (auto _ : state) {
        Scene scene;
        scene.Load("Large.SSS", nullptr);
        benchmark::DoNotOptimize(scene.m_Objects.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargePack().size()));
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_SceneUpdate(benchmark::State& state)
{
    PackFolder folder(MakePack(int(state.range(0)), 4));
    Scene scene;
    scene.Load("Large.SSS", nullptr);
    for (auto _ : state)
        scene.Update();
}
BENCHMARK(BM_SceneUpdate)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
