// Draw submission: the same frame of small textured quads, each with its own
// world matrix and one of two textures, drawn through the Direct3D 9 layer
// and straight to GL. The ratio of the two times is the layer's overhead.
// Both run headless on the same kind of context and wait for the frame, and
// report how many pixels their last frame covered, which must agree.
#include <d3d9.h>

#include "GLContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Being even, the count makes the texture alternate across frames too: draw 255 uses texture 1 and
// the next frame's draw 0 uses texture 0, so with changing state every draw binds a different
// texture from the one before.
constexpr int kDraws = 256;

// Twenty bytes, with the position at 0 and the texture coordinates at 12. The layer's FVF and the
// GL attribute pointers both describe this layout, so a change here has to be made in both.
struct Vertex {
    float x, y, z, u, v;
};
// In strip order: top left, top right, bottom left, bottom right, so four vertices give two
// triangles. A side of 0.2 in a clip space 2 wide is 6.4 of the 64 pixels.
const Vertex kQuad[4] = {
    {-0.1f, 0.1f, 0.5f, 0, 0}, {0.1f, 0.1f, 0.5f, 1, 0}, {-0.1f, -0.1f, 0.5f, 0, 1}, {0.1f, -0.1f, 0.5f, 1, 1}};

// The pixels of a 64x64 BGRA frame the quads covered (the clear is black), so
// that the two sides can be seen to draw the same frame.
int CoveredPixels(const unsigned char* pixels, size_t pitch)
{
    // Only the three colour bytes are tested. Alpha has to be left out because the layer's frame
    // is cleared to opaque black and the GL frame to transparent black, and the background must
    // count as uncovered in both.
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            covered += pixels[y * pitch + x * 4] || pixels[y * pitch + x * 4 + 1] || pixels[y * pitch + x * 4 + 2];
    return covered;
}

std::vector<D3DMATRIX> Worlds()
{
    std::vector<D3DMATRIX> worlds(kDraws);
    for (int i = 0; i < kDraws; ++i) {
        D3DMATRIX& m = worlds[i];
        std::memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = m._44 = 1.f;
        // The translation is in the fourth row, as Direct3D's row vectors need it. Centres stay
        // within 0.8 of the middle and the quads reach 0.1 further, so no quad is cut off at the
        // frame's edge and each costs its full area.
        m._41 = std::sin(i * 0.37f) * 0.8f;
        m._42 = std::cos(i * 0.21f) * 0.8f;
    }
    return worlds;
}

void Layer(benchmark::State& state, bool changeState)
{
    // The last argument 0 keeps a value already set in the environment. This has to come before
    // the device is created, as the choice of renderer is made when GL starts up.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device))) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(sizeof(kQuad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, kQuad, sizeof(kQuad));
    vb->Unlock();
    IDirect3DTexture9* textures[2] = {};
    for (int t = 0; t < 2; ++t) {
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr);
        D3DLOCKED_RECT locked;
        textures[t]->LockRect(0, &locked, nullptr, 0);
        // Both fills are non-zero in every channel, so a pixel drawn with either texture counts as
        // covered.
        std::memset(locked.pBits, t ? 0x80 : 0xFF, locked.Pitch * 4);
        textures[t]->UnlockRect(0);
    }
    // The vertices have neither normals nor colours, so lighting is turned off to let the texture
    // alone give the colour, as the plain GL pixel shader does.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // The only texture used when changeState is false; the world matrix then keeps its default as
    // well.
    device->SetTexture(0, textures[0]);
    const std::vector<D3DMATRIX> worlds = Worlds();
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    unsigned long long calls = 0;
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
        // The count is taken after the clear and read again before the read back, so only the
        // draws and their state changes enter gl_calls_per_draw, while the measured time covers
        // the whole frame.
        const unsigned long long before = QmD3D9GetGLCallCount(device);
        for (int i = 0; i < kDraws; ++i) {
            if (changeState) {
                device->SetTransform(D3DTS_WORLD, &worlds[i]);
                device->SetTexture(0, textures[i & 1]);
            }
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        calls += QmD3D9GetGLCallCount(device) - before;
        device->GetRenderTargetData(target, copy); // waits for the frame
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        state.counters["covered_pixels"] =
            CoveredPixels(static_cast<const unsigned char*>(locked.pBits), static_cast<size_t>(locked.Pitch));
        copy->UnlockRect();
    }
    // Averaged over all frames: 512 GL calls in each frame of 256 draws would give 2.0.
    state.counters["gl_calls_per_draw"] =
        static_cast<double>(calls) / (static_cast<double>(state.iterations()) * kDraws);
    state.SetItemsProcessed(state.iterations() * kDraws);
    copy->Release();
    target->Release();
    // The texture and the vertex buffer are unbound before their release, and the device goes only
    // after everything created from it.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    for (auto* texture : textures)
        texture->Release();
    vb->Release();
    device->Release();
    d3d->Release();
}

// Clip space is 2 units across 64 pixels, so half a pixel is 1/64; the factor p.w keeps that size
// after the perspective divide. The flip comes after the offset, so the offset is applied with
// Direct3D's upward y.
const char kVertexShader[] = R"(#version 330 core
uniform mat4 world;
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main()
{
    // Placed as the layer places Direct3D's vertices: half-pixel offset, upside down.
    vec4 p = world * vec4(position, 1.0);
    p.xy += vec2(1.0, -1.0) / 64.0 * p.w;
    p.y = -p.y;
    gl_Position = p;
    v_uv = uv;
}
)";
const char kPixelShader[] = R"(#version 330 core
uniform sampler2D tex;
in vec2 v_uv;
out vec4 color;
void main() { color = texture(tex, v_uv); }
)";

GLuint Compile(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    // With no length array, GL reads the text up to its terminating null.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void DirectGL(benchmark::State& state, bool changeState)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    std::string error;
    std::unique_ptr<qmd3d9::GLContext> context = qmd3d9::CreateEGLContext(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), ps = Compile(GL_FRAGMENT_SHADER, kPixelShader);
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glUseProgram(program);
    const GLint worldLocation = glGetUniformLocation(program, "world");
    // Frames with unchanged state draw every quad where the layer's default
    // world matrix (identity) puts it; left at zero, the matrix would collapse
    // every triangle to a point and the frame would draw nothing.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(worldLocation, 1, GL_FALSE, identity);
    GLuint vao = 0, vbo = 0, fbo = 0, target = 0, textures[2] = {};
    // A core profile context draws nothing without a vertex array object bound.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    // Offset 12 skips the three position floats of Vertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glGenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
        // 4 x 4 texels of 4 bytes are 64 bytes.
        const std::vector<unsigned char> pixels(64, t ? 0x80 : 0xFF);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        // Only level 0 exists and GL's default minifying filter wants mipmaps, which would leave
        // the texture incomplete and sampled as black. Nearest is also Direct3D's default filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, 64, 64);
    // Creating the target left it bound. Without this line, frames with unchanged state would
    // sample the very texture they draw into.
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    const std::vector<D3DMATRIX> worlds = Worlds();
    std::vector<unsigned char> readBack(64 * 64 * 4);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kDraws; ++i) {
            if (changeState) {
                // No transpose is needed: the row-major matrix for row vectors has the same memory
                // order as GL's column-major matrix for column vectors. _41 to _43 are floats 12
                // to 14, where GL expects the translation.
                glUniformMatrix4fv(worldLocation, 1, GL_FALSE, &worlds[i]._11);
                glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Reading into client memory blocks until the frame is drawn, the counterpart of the
        // layer's GetRenderTargetData, so both times include the rasterising.
        glReadPixels(0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, readBack.data());
    }
    state.counters["covered_pixels"] = CoveredPixels(readBack.data(), 64 * 4);
    state.SetItemsProcessed(state.iterations() * kDraws);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(2, textures);
    glDeleteTextures(1, &target);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
}

void BM_LayerDrawsChangingState(benchmark::State& state) { Layer(state, true); }
void BM_DirectGLDrawsChangingState(benchmark::State& state) { DirectGL(state, true); }
// All 256 quads land on the same spot here. On the GL side the quad spans 29.3 to 35.7 pixels each
// way, which holds seven pixel centres, so covered_pixels should be 49.
void BM_LayerDrawsSameState(benchmark::State& state) { Layer(state, false); }
void BM_DirectGLDrawsSameState(benchmark::State& state) { DirectGL(state, false); }

} // namespace

BENCHMARK(BM_LayerDrawsChangingState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectGLDrawsChangingState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerDrawsSameState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectGLDrawsSameState)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
