// A frame with 2,000 characters of cached text against the same frame without
// it: the scene stand-in is a few hundred textured quads with their own world
// matrices. The cached text is one batch, so it adds one draw call whatever
// its length; "text_gl_calls" counts what that draw costs the layer in GL
// calls, and the refill case shows the price of text that changes every frame.
#include "Graphics/BufferManager.h"
#include "Graphics/CachedText.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/Font.h"
#include "ReleaseTestDevice.h"

#include <d3d9.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int kSceneDraws = 300;
constexpr int kTextLines = 50;
constexpr int kLineLength = 40; // 50 lines of 40: 2,000 characters

struct SceneVertex {
    float x, y, z, u, v;
};

class CFrame {
public:
    bool Create()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 800;
        params.BackBufferHeight = 600;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        if (!m_pD3D || FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                   &params, &m_pDevice)))
            return false;
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        const SceneVertex quad[4] = {{-0.05f, 0.05f, 0.5f, 0, 0},
                                     {0.05f, 0.05f, 0.5f, 1, 0},
                                     {-0.05f, -0.05f, 0.5f, 0, 1},
                                     {0.05f, -0.05f, 0.5f, 1, 1}};
        m_pDevice->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_pQuad, nullptr);
        void* data = nullptr;
        m_pQuad->Lock(0, 0, &data, 0);
        std::memcpy(data, quad, sizeof(quad));
        m_pQuad->Unlock();
        m_pDevice->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTexture, nullptr);
        D3DLOCKED_RECT locked;
        m_pTexture->LockRect(0, &locked, nullptr, 0);
        std::memset(locked.pBits, 0x90, locked.Pitch * 16);
        m_pTexture->UnlockRect(0);
        m_Worlds.resize(kSceneDraws);
        for (int i = 0; i < kSceneDraws; ++i) {
            D3DMATRIX& m = m_Worlds[i];
            std::memset(&m, 0, sizeof(m));
            m._11 = m._22 = m._33 = m._44 = 1.0f;
            m._41 = std::sin(float(i) * 0.37f) * 0.9f;
            m._42 = std::cos(float(i) * 0.21f) * 0.9f;
        }
        m_pDevice->GetRenderTarget(0, &m_pTarget);
        m_pDevice->CreateOffscreenPlainSurface(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pCopy, nullptr);
        if (!m_Font.LoadFromFile(std::string(QUELLMOOR_FONT_DIR) + "/newfont.fnt"))
            return false;
        // One frame outside the timing: the layer builds its programs on first use.
        // It also includes one indexed draw: on a fresh device the layer draws the
        // scene's non-indexed quads many times slower until a first indexed draw,
        // which would make the frame with text look cheaper than the scene alone.
        DrawScene();
        Font::DrawRect(0, 0, 1, 1, 0, 0, 0, 0);
        Finish();
        return true;
    }

    ~CFrame()
    {
        m_Text.Clear();
        ReleaseTestDevice();
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{m_pCopy, m_pTarget, m_pTexture, m_pQuad, m_pDevice, m_pD3D})
            if (object)
                object->Release();
    }

    void FillText()
    {
        m_Text.m_pFont = &m_Font;
        char line[kLineLength + 1];
        for (int row = 0; row < kTextLines; ++row) {
            for (int i = 0; i < kLineLength; ++i)
                line[i] = char('A' + (row * 7 + i * 3) % 58);
            line[kLineLength] = 0;
            m_Text.AddText(line, D3DXVECTOR2(10, float(10 + row * 11)), D3DXCOLOR(1, 1, 1, 1), 0.4f);
        }
    }

    void DrawScene()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101828, 1.0f, 0);
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetPixelShader(nullptr);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        m_pDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        m_pDevice->SetStreamSource(0, m_pQuad, 0, sizeof(SceneVertex));
        m_pDevice->SetTexture(0, m_pTexture);
        for (const D3DMATRIX& world : m_Worlds) {
            m_pDevice->SetTransform(D3DTS_WORLD, &world);
            m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
    }

    void Finish() { m_pDevice->GetRenderTargetData(m_pTarget, m_pCopy); }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DVertexBuffer9* m_pQuad = nullptr;
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DSurface9* m_pTarget = nullptr;
    IDirect3DSurface9* m_pCopy = nullptr;
    std::vector<D3DMATRIX> m_Worlds;
    Font m_Font;
    CachedText m_Text;
};

void SceneAlone(benchmark::State& state)
{
    CFrame frame;
    if (!frame.Create()) {
        state.SkipWithError("no device or font");
        return;
    }
    unsigned long long sceneCalls = 0;
    for (auto _ : state) {
        const unsigned long long before = QmD3D9GetGLCallCount(frame.m_pDevice);
        frame.DrawScene();
        sceneCalls += QmD3D9GetGLCallCount(frame.m_pDevice) - before;
        frame.Finish();
    }
    state.counters["draw_calls"] = kSceneDraws;
    state.counters["scene_gl_calls"] = double(sceneCalls) / double(state.iterations());
}

// refill: the text changes every frame (clear, add, fill) instead of being drawn from its buffers.
void SceneWithText(benchmark::State& state, bool refill)
{
    CFrame frame;
    if (!frame.Create()) {
        state.SkipWithError("no device or font");
        return;
    }
    frame.FillText();
    frame.m_Text.Draw(); // fills the buffers once, as the first frame of a cached text does
    frame.Finish();
    unsigned long long textCalls = 0;
    unsigned long long sceneCalls = 0;
    for (auto _ : state) {
        const unsigned long long sceneStart = QmD3D9GetGLCallCount(frame.m_pDevice);
        frame.DrawScene();
        sceneCalls += QmD3D9GetGLCallCount(frame.m_pDevice) - sceneStart;
        if (refill) {
            frame.m_Text.Clear();
            frame.FillText();
        }
        const unsigned long long before = QmD3D9GetGLCallCount(frame.m_pDevice);
        frame.m_Text.Draw();
        textCalls += QmD3D9GetGLCallCount(frame.m_pDevice) - before;
        frame.Finish();
    }
    state.counters["characters"] = double(frame.m_Text.GetCharacterCount());
    state.counters["glyph_quads"] = double(frame.m_Text.GetQuadCount());
    // One DrawIndexedPrimitive for the whole batch.
    state.counters["draw_calls"] = kSceneDraws + 1;
    state.counters["text_gl_calls"] = double(textCalls) / double(state.iterations());
    state.counters["scene_gl_calls"] = double(sceneCalls) / double(state.iterations());
}

BENCHMARK(SceneAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneWithText, cached, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SceneWithText, refilled_each_frame, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
