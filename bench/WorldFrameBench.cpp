// A world frame at 1280 x 720 on a headless device (llvmpipe): the generated
// valley when the build has made it, else a stand-in valley of the same kind
// (terrain, a few hundred textured objects, a camera). Reported per frame in
// milliseconds, beside frames per second: where the time goes, as the scene's
// frame runs it: the object update, culling (octree, occluders, lights), the
// queue (sort keys and sort), state submission (every part's draw through the
// render-device state and the Direct3D layer) and GL (the wait for llvmpipe to
// finish the frame). Argument 0 draws what the first camera sees; 1 draws
// every mesh of the valley, culling switched off. A second benchmark runs the
// world scene's own frame (update and drawing, with the night sky and whatever
// effects have joined it) on the same valley.
#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/TexMap.h"
#include "Graphics/TextureCache.h"
#include "PackWriter.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/LightList.h"
#include "Scene/Mesh.h"
#include "Scene/OccluderManager.h"
#include "Scene/Octree.h"
#include "Scene/RenderQueue.h"
#include "Scene/Quellmoor.h"
#include "Scene/Scene.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"

#include <benchmark/benchmark.h>
#include <d3dx9tex.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;
const char kValleyPack[] = "Quellmoor.SSS";

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A 4 x 4 24-bit BMP of one colour.
std::string Bitmap(unsigned char r, unsigned char g, unsigned char b)
{
    std::string file(54 + 4 * 12, '\0');
    auto put = [&file](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 4, 4);
    put(22, 4, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t i = 0; i < 16; ++i) {
        file[54 + i * 3] = char(b);
        file[54 + i * 3 + 1] = char(g);
        file[54 + i * 3 + 2] = char(r);
    }
    return file;
}

void AddGrid(ScenePack::Scene& pack, const std::string& name, const std::string& material, int side, float size,
             float height, const D3DXMATRIX& place)
{
    std::vector<Vertex> vertices;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float fx = float(x) / float(side - 1), fy = float(y) / float(side - 1);
            const float z = height * std::sin(fx * 7.0f) * std::cos(fy * 5.0f);
            vertices.push_back({(fx - 0.5f) * size, (fy - 0.5f) * size, z, 0, 0, 1, fx * 8, fy * 8});
        }
    }
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
    auto* object = PackWriter::AddGeomObject(pack, name, "");
    PackWriter::AddMatrixFrame(*object->mutable_object(), 0, place);
    PackWriter::AddMesh(*PackWriter::AddMeshFrame(*object, 0), material, 0x112, vertices.data(),
                        vertices.size() * sizeof(Vertex), int(vertices.size()), indices);
}

// Terrain 240 x 120 m, 400 small objects on it, a moon light and one shot.
std::string StandInValley()
{
    ScenePack::Scene pack;
    const struct {
        const char* name;
        unsigned char r, g, b;
    } textures[] = {{"Grass.bmp", 30, 45, 35}, {"Stone.bmp", 70, 72, 80}, {"Wood.bmp", 60, 45, 30}};
    for (const auto& t : textures) {
        PackWriter::AddTextureImage(pack, t.name, Bitmap(t.r, t.g, t.b));
        auto* material = PackWriter::AddMaterial(pack, t.name, D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                 D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, false);
        PackWriter::AddTextureMap(*material, "Diffuse", 0, {t.name});
    }
    D3DXMATRIX place;
    auto* moon = PackWriter::AddLight(pack, "Moonlight", ScenePack::Light::DIRECTIONAL,
                                      D3DXCOLOR(0.59f, 0.67f, 0.82f, 1), D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1));
    PackWriter::AddMatrixFrame(*moon->mutable_object(), 0, *D3DXMatrixRotationX(&place, 0.6f));
    AddGrid(pack, "Terrain_01", "Grass.bmp", 128, 240.0f, 2.0f, *D3DXMatrixIdentity(&place));
    for (int i = 0; i < 400; ++i) {
        const float x = float(i % 25) * 9.0f - 110.0f, y = float(i / 25) * 7.0f - 55.0f;
        AddGrid(pack, "Object" + std::to_string(i), i % 2 ? "Stone.bmp" : "Wood.bmp", 12, 3.0f, 1.5f,
                *D3DXMatrixTranslation(&place, x, y, 1.0f));
    }
    D3DXMATRIX projection, look;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 16.0f / 9.0f, 0.5f, 7000.0f);
    const D3DXVECTOR3 eye(-100, -70, 12), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&look, &eye, &at, &up);
    D3DXMatrixInverse(&place, nullptr, &look);
    // Cameras look along their local -z.
    for (int c = 0; c < 3; ++c)
        place.m[2][c] = -place.m[2][c];
    PackWriter::AddMatrixFrame(*PackWriter::AddCamera(pack, "Camera_01_01", projection)->mutable_object(), 0, place);
    std::string bytes;
    PackWriter::SerializePack(pack, &bytes);
    return bytes;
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

class WindowsFolder {
public:
    explicit WindowsFolder(const std::filesystem::path& path)
    {
        std::string root = path.string();
        for (char& c : root)
            c = c == '/' ? '\\' : c;
        m_Storage.SetRoot(root + "\\");
        Storage::CMainStorage::GetInstance()->Mount(&m_Storage, true);
    }
    ~WindowsFolder() { Storage::CMainStorage::GetInstance()->Unmount(&m_Storage); }

private:
    Storage::CDiskStorage m_Storage;
};

// A headless device at the frame's size with the authored effects; made
// before any scene, whose effect observer would otherwise make the effect
// manager without them.
class HeadlessDevice {
public:
    HeadlessDevice()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                   &params, &m_pDevice)))
            return;
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        StartEffectManager();
        InstallSceneMaterials();
    }
    ~HeadlessDevice()
    {
        Scene::Materials = {};
        EffectManager::DeleteInstance();
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
    }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    IDirect3DDevice9* Get() const { return m_pDevice; }

private:
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// The valley loaded on the headless device.
class WorldFrame {
public:
    WorldFrame()
        : m_Folder(std::filesystem::temp_directory_path() / ("quellmoor-world-bench-" + std::to_string(getpid())))
    {
        m_pDevice = m_Device.Get();
        if (!m_pDevice)
            return;
        std::filesystem::path valley = QUELLMOOR_VALLEY_DIR;
        m_bGenerated = std::filesystem::exists(valley / "QUELLMOOR.SSS");
        std::filesystem::create_directories(m_Folder);
        if (m_bGenerated)
            std::filesystem::copy_file(valley / "QUELLMOOR.SSS", m_Folder / kValleyPack);
        else
            std::ofstream(m_Folder / kValleyPack, std::ios::binary) << StandInValley();
        m_pStorage = std::make_unique<WindowsFolder>(m_Folder);
        m_Scene.Load(kValleyPack, nullptr);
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
    ~WorldFrame()
    {
        m_pStorage.reset();
        std::filesystem::remove_all(m_Folder);
    }
    WorldFrame(const WorldFrame&) = delete;
    WorldFrame& operator=(const WorldFrame&) = delete;

    bool Ready() const { return m_pDevice && m_Scene.m_pCurrentCamera && m_nMeshObjects > 0; }
    bool Generated() const { return m_bGenerated; }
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
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::time_point from) {
            return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        };
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(41, 42, 51), 1.0f, 0);
        m_pDevice->BeginScene();
        Camera* camera = m_Scene.m_pCurrentCamera;
        auto t = Clock::now();
        Object::BillboardCamera = camera;
        Map::ViewCamera = camera;
        m_Scene.m_pRoot->Update();
        camera->Apply();
        times.update += ms(t);
        t = Clock::now();
        m_Scene.m_pOctree->Cull();
        m_Scene.m_pOccluders->Update(camera);
        m_Scene.m_pLightList->Apply();
        GeomObject::AppliedLights = &m_Scene.m_pLightList->m_Applied;
        times.culling += ms(t);
        t = Clock::now();
        for (RenderQueueObjectPart* part : m_Scene.m_RenderQueue)
            part->UpdateSortKey();
        std::sort(m_Scene.m_RenderQueue.begin(), m_Scene.m_RenderQueue.end(), RenderQueueCompare);
        times.queue += ms(t);
        t = Clock::now();
        for (RenderQueueObjectPart* part : m_Scene.m_RenderQueue)
            part->Render();
        m_pDevice->EndScene();
        times.submission += ms(t);
        t = Clock::now();
        glFinish();
        times.gl += ms(t);
    }

private:
    HeadlessDevice m_Device;
    IDirect3DDevice9* m_pDevice = nullptr;
    std::filesystem::path m_Folder;
    std::unique_ptr<WindowsFolder> m_pStorage;
    Scene m_Scene;
    bool m_bGenerated = false;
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
    HeadlessDevice device;
    if (!device.Get()) {
        state.SkipWithError("no headless device");
        return;
    }
    // The renderer's resources hold the valley once it is generated; else the stand-in.
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* valley = storage->Open(kValleyPack);
    const bool generated = valley != nullptr;
    if (valley)
        storage->Close(valley);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quellmoor-world-scene-bench-" + std::to_string(getpid()));
    std::unique_ptr<WindowsFolder> standIn;
    if (!generated) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / kValleyPack, std::ios::binary) << StandInValley();
        standIn = std::make_unique<WindowsFolder>(folder);
    }
    {
        CQuellmoor world("");
        world.m_pd3dDevice = device.Get();
        world.m_pStateManager = CDeviceStateManager::Instance();
        world.m_fAspectRatio = float(kWidth) / float(kHeight);
        world.m_Tuning.LoadControlFile();
        world.LoadScene();
        auto frame = [&] {
            world.UpdateFrame();
            device.Get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, world.m_ClearColor, 1.0f, 0);
            device.Get()->BeginScene();
            world.RenderScene();
            device.Get()->EndScene();
            glFinish();
        };
        frame();
        if (const char* picture = std::getenv("QUELLMOOR_BENCH_PICTURE"))
            SavePicture(device.Get(), picture + std::string("-scene.png"));
        for (auto _ : state)
            frame();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["generated_valley"] = generated ? 1 : 0;
        world.ReleaseScene();
    }
    standIn.reset();
    if (!generated)
        std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WorldSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
