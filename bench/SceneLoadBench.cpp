// Scene loading against protobuf's own parse of the same bytes: a generated
// pack of a few hundred objects with large meshes (tens of megabytes) is
// loaded through the main storage into a fresh scene, and parsed alone. The
// ratio of the two times is what building the scene adds to the parse; the
// load runs on a pool sized to the machine and on one core. A second
// benchmark times one scene update of a few thousand textured, lit objects
// drawn on a headless device (llvmpipe), so the engine's per-frame CPU time
// includes every mesh's draw; a third issues the same draws from the same
// buffers straight to GL, the measure for the engine's frame (in the pool's
// order, and in the engine's own).
#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/TextureCache.h"
#include "PackWriter.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/WorkerPool.h"
#include "Utils/DiskStorage.h"
#include "Utils/MainStorage.h"

#include "Buffers.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A 2 x 2 grey 24-bit BMP file.
std::string GreyBitmap()
{
    std::string file(54 + 16, '\0');
    auto put = [&file](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 2, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t row = 0; row < 2; ++row)
        for (size_t i = 0; i < 6; ++i)
            file[54 + row * 8 + i] = char(0x80);
    return file;
}

// The camera above the objects' rows looking down at all of them, a sun, and
// the objects' textured material.
void AddFrameParts(ScenePack::Scene& pack, int objects)
{
    PackWriter::AddTextureImage(pack, "Grey.bmp", GreyBitmap());
    ScenePack::Material* ground = PackWriter::AddMaterial(pack, "Ground", D3DXCOLOR(1, 1, 1, 1), D3DXCOLOR(1, 1, 1, 1),
                                                          D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1), 1, false);
    PackWriter::AddTextureMap(*ground, "Diffuse", 0, {"Grey.bmp"});
    D3DXMATRIX place;
    auto* sun = PackWriter::AddLight(pack, "Sun", ScenePack::Light::DIRECTIONAL, D3DXCOLOR(1, 1, 1, 1),
                                     D3DXCOLOR(0, 0, 0, 1), D3DXCOLOR(0, 0, 0, 1));
    PackWriter::AddMatrixFrame(*sun->mutable_object(), 0, *D3DXMatrixIdentity(&place));
    const float width = 64 * 40, height = float((objects + 63) / 64) * 40;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1, 10000);
    auto* camera = PackWriter::AddCamera(pack, "Camera01", projection);
    PackWriter::AddMatrixFrame(*camera->mutable_object(), 0,
                               *D3DXMatrixTranslation(&place, width / 2, height / 2, width));
}

// objects geometry objects, each one grid mesh of side x side vertices;
// with frameParts also what a frame needs to draw them.
std::string MakePack(int objects, int side, bool frameParts = false)
{
    ScenePack::Scene pack;
    if (frameParts)
        AddFrameParts(pack, objects);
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

// The argument is the worker pool's thread count (0: one per core).
void BM_SceneLoad(benchmark::State& state)
{
    CWorkerPool::ResizeInstance(unsigned(state.range(0)));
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
BENCHMARK(BM_SceneLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A headless device behind the render-device state, with the authored
// effects and the scene's materials; everything drawn goes with it.
class HeadlessDrawing {
public:
    HeadlessDrawing()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = params.BackBufferHeight = 256;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                   &params, &m_pDevice)))
            return;
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        m_Effects.SetRoot(QUELLMOOR_SOURCE_DIR "/resources/Effects/");
        EffectManager::Instance(&m_Effects);
        InstallSceneMaterials();
    }
    ~HeadlessDrawing()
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
    HeadlessDrawing(const HeadlessDrawing&) = delete;
    HeadlessDrawing& operator=(const HeadlessDrawing&) = delete;

    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

private:
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    Storage::CDiskStorage m_Effects;
};

// A scene of objects small meshes loaded on a headless device; with prepare
// its meshes are made ready after loading (the tangent pass and every
// buffer made and uploaded, reported as prepare_ms), else on first draw.
class DrawnScene {
public:
    DrawnScene(int objects, bool prepare)
        : m_Folder(MakePack(objects, 4, true))
    {
        if (!m_Drawing.GetDevice())
            return;
        m_Scene.Load("Large.SSS", nullptr);
        const auto start = std::chrono::steady_clock::now();
        if (prepare)
            m_Scene.PrepareMeshes();
        m_fPrepareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    IDirect3DDevice9* GetDevice() const { return m_Drawing.GetDevice(); }
    Scene& GetScene() { return m_Scene; }
    double GetPrepareMs() const { return m_fPrepareMs; }

    // One engine frame; its time in milliseconds.
    double Frame()
    {
        const auto start = std::chrono::steady_clock::now();
        IDirect3DDevice9* device = GetDevice();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        m_Scene.Update();
        device->EndScene();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    HeadlessDrawing m_Drawing;
    PackFolder m_Folder;
    Scene m_Scene;
    double m_fPrepareMs = 0;
};

// Arguments: the object count, and 1 to prepare the meshes after loading.
void BM_SceneUpdate(benchmark::State& state)
{
    DrawnScene drawn(int(state.range(0)), state.range(1) != 0);
    if (!drawn.GetDevice()) {
        state.SkipWithError("no headless device");
        return;
    }
    // The first frame compiles the effect: not a steady frame, reported on
    // its own, as is the second (the first with everything made).
    const double first = drawn.Frame();
    const double second = drawn.Frame();
    const unsigned long long before = QmD3D9GetGLCallCount(drawn.GetDevice());
    for (auto _ : state)
        drawn.Frame();
    state.counters["gl_calls_per_frame"] =
        double(QmD3D9GetGLCallCount(drawn.GetDevice()) - before) / double(state.iterations());
    state.counters["prepare_ms"] = drawn.GetPrepareMs();
    state.counters["first_frame_ms"] = first;
    state.counters["second_frame_ms"] = second;
}
BENCHMARK(BM_SceneUpdate)->Args({3000, 1})->Args({3000, 0})->Unit(benchmark::kMicrosecond);

// Bytes the heap holds in use, over every arena and mapped block.
double HeapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

// The large pack loaded on a headless device and made ready for drawing
// (every buffer made and uploaded); reported is what the heap holds for the
// scene then, its meshes' CPU data, the pools' copies and the driver's
// buffers. One iteration, on fresh pools. The argument is 1 to smooth every
// object's normals.
void BM_ScenePrepare(benchmark::State& state)
{
    HeadlessDrawing drawing;
    if (!drawing.GetDevice()) {
        state.SkipWithError("no headless device");
        return;
    }
    PackFolder folder(LargePack());
    double held = 0;
    for (auto _ : state) {
        const double before = HeapMegabytes();
        Scene scene;
        if (state.range(0))
            scene.m_SmoothingPatterns = {"Object.*"};
        scene.Load("Large.SSS", nullptr);
        scene.PrepareMeshes();
        held = HeapMegabytes() - before;
    }
    state.counters["heap_mb"] = held;
}
BENCHMARK(BM_ScenePrepare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The scene's material (a diffuse map lit by the sun and the ambient colour)
// in plain GLSL, with the vertices placed as the layer places them: Direct3D's
// half-pixel offset and depth range, upside down.
const char kLitVertexShader[] = R"(#version 330 core
uniform mat4 worldViewProjection;
uniform mat4 world;
uniform vec2 pixelFix;
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
out vec2 v_uv;
out vec3 v_normal;
void main()
{
    vec4 p = worldViewProjection * vec4(position, 1.0);
    v_normal = (world * vec4(normal, 0.0)).xyz;
    v_uv = uv;
    p.xy += pixelFix * p.w;
    p.y = -p.y;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
)";
const char kLitPixelShader[] = R"(#version 330 core
uniform sampler2D tex;
uniform vec3 lightDirection;
uniform vec3 lightDiffuse;
uniform vec3 ambient;
in vec2 v_uv;
in vec3 v_normal;
out vec4 color;
void main()
{
    float lit = clamp(dot(normalize(v_normal), -lightDirection), 0.0, 1.0);
    vec4 texel = texture(tex, v_uv);
    color = vec4(texel.rgb * clamp(ambient + lightDiffuse * lit, 0.0, 1.0), texel.a);
}
)";

GLuint CompileStage(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The picture in the frame buffer the engine draws to (bound for drawing).
std::vector<unsigned char> ReadDrawnPicture()
{
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
    std::vector<unsigned char> pixels(256 * 256 * 4);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    return pixels;
}

// Pixels of two pictures with a channel more than two steps apart.
int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int differing = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
                ++differing;
                break;
            }
    return differing;
}

// The engine's draws of the scene, from its own pooled GL buffers, issued
// straight to GL: per mesh its world matrices and one ranged indexed draw,
// shaded as the scene's material shades them. Its picture must be the
// engine's, else the figure is no baseline. The meshes are drawn in the
// order of the pool (the order the scene holds its objects in), or with
// queueOrder in the order the engine draws them (its render queue's, by
// distance): the pool is then read out of order, which costs the driver's
// vertex work more.
void SceneUpdateDirectGL(benchmark::State& state, bool queueOrder)
{
    DrawnScene drawn(int(state.range(0)), true);
    if (!drawn.GetDevice()) {
        state.SkipWithError("no headless device");
        return;
    }
    drawn.Frame(); // every buffer made and uploaded
    drawn.Frame();
    glFinish();
    const std::vector<unsigned char> engine = ReadDrawnPicture();
    struct Draw {
        GLuint vertices, indices;
        GLsizei count;
        uintptr_t first;
        GLint baseVertex;
        GLuint lastVertex;
        D3DXMATRIX world;
    };
    std::vector<Draw> draws;
    auto addDraw = [&draws](const GeomObject* geom, const Mesh* mesh) {
        if (!mesh->m_pVertexBuffer || !mesh->m_pVertexBuffer->GetBuffer())
            return;
        auto* vertices = static_cast<qmd3d9::VertexBuffer*>(mesh->m_pVertexBuffer->GetBuffer());
        auto* indices = static_cast<qmd3d9::IndexBuffer*>(mesh->m_pIndexBuffer->GetBuffer());
        draws.push_back({vertices->GLName(), indices->GLName(), GLsizei(mesh->m_dwTriangleCount * 3),
                         mesh->m_pIndexBuffer->GetOffset(), GLint(mesh->m_pVertexBuffer->GetOffset() / 32),
                         mesh->m_dwVertexCount - 1, geom->m_mWorld});
    };
    if (queueOrder) {
        // As the last frame sorted it.
        for (RenderQueueObjectPart* part : drawn.GetScene().m_RenderQueue)
            if (auto* meshPart = dynamic_cast<GeomObjectPart*>(part))
                addDraw(meshPart->m_pOwner, meshPart->m_pOwner->m_Meshes[meshPart->m_nMeshIndex]);
    } else {
        for (const auto& [name, object] : drawn.GetScene().m_Objects)
            if (object->GetType() == Object::TYPE_GEOMOBJECT)
                for (const Mesh* mesh : static_cast<GeomObject*>(object)->m_Meshes)
                    addDraw(static_cast<GeomObject*>(object), mesh);
    }
    IDirect3DDevice9* device = drawn.GetDevice();
    D3DXMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DXMATRIX viewProjection = view * projection;
    // The material's light: its direction, diffuse and ambient colours, as
    // the engine left them in the pixel shader's registers.
    float light[3][4] = {};
    device->GetPixelShaderConstantF(0, &light[0][0], 3);

    GLint savedProgram = 0, savedArray = 0, savedVertexArray = 0, savedTexture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedArray);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVertexArray);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    const GLboolean savedDepthTest = glIsEnabled(GL_DEPTH_TEST);

    const GLuint program = glCreateProgram();
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, kLitVertexShader);
    const GLuint ps = CompileStage(GL_FRAGMENT_SHADER, kLitPixelShader);
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    const GLint wvpLocation = glGetUniformLocation(program, "worldViewProjection");
    const GLint worldLocation = glGetUniformLocation(program, "world");
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "pixelFix"), 1.0f / 256, -1.0f / 256);
    glUniform3fv(glGetUniformLocation(program, "lightDirection"), 1, light[0]);
    glUniform3fv(glGetUniformLocation(program, "lightDiffuse"), 1, light[1]);
    glUniform3fv(glGetUniformLocation(program, "ambient"), 1, light[2]);
    GLuint vao = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char grey[16] = {0x80, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x80, 0xFF,
                                    0x80, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x80, 0xFF};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, grey);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindVertexArray(vao);
    glEnable(GL_DEPTH_TEST);
    GLuint boundVertices = 0;
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Draw& draw : draws) {
            if (draw.vertices != boundVertices) {
                // One pooled buffer for all: bound once, as the engine binds it.
                glBindBuffer(GL_ARRAY_BUFFER, draw.vertices);
                glEnableVertexAttribArray(0);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
                glEnableVertexAttribArray(1);
                glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
                glEnableVertexAttribArray(2);
                glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, draw.indices);
                boundVertices = draw.vertices;
            }
            const D3DXMATRIX wvp = draw.world * viewProjection;
            glUniformMatrix4fv(wvpLocation, 1, GL_FALSE, &wvp._11);
            glUniformMatrix4fv(worldLocation, 1, GL_FALSE, &draw.world._11);
            glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, draw.lastVertex, draw.count, GL_UNSIGNED_SHORT,
                                          reinterpret_cast<const void*>(draw.first), draw.baseVertex);
        }
    };
    frame();
    glFinish();
    const int differing = DifferingPixels(engine, ReadDrawnPicture());
    // A few pixels on triangle edges may round the other way; a wrong
    // transform, light or missing draw changes thousands.
    if (differing > 256 * 256 / 200)
        state.SkipWithError("the plain GL picture is not the engine's");
    else
        for (auto _ : state)
            frame();
    state.counters["draws"] = double(draws.size());
    state.counters["differing_pixels"] = differing;
    glBindVertexArray(GLuint(savedVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedArray));
    glBindTexture(GL_TEXTURE_2D, GLuint(savedTexture));
    glUseProgram(GLuint(savedProgram));
    if (!savedDepthTest)
        glDisable(GL_DEPTH_TEST);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
}
void BM_SceneUpdateDirectGL(benchmark::State& state) { SceneUpdateDirectGL(state, false); }
BENCHMARK(BM_SceneUpdateDirectGL)->Arg(3000)->Unit(benchmark::kMicrosecond);
void BM_SceneUpdateDirectGLInQueueOrder(benchmark::State& state) { SceneUpdateDirectGL(state, true); }
BENCHMARK(BM_SceneUpdateDirectGLInQueueOrder)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
