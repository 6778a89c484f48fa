// A headless device on llvmpipe for the layer's tests, and pixel helpers.
#pragma once

#include <d3d9.h>

#include "ShaderCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace d3d9test {

// A windowed ARGB back buffer with a depth-stencil buffer, presented at once.
inline D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

// Gives a test its own device with a 64 x 64 target and reads that target back for pixel checks.
// The interface and the device are raw owning pointers; whatever a test creates on the device it
// must release before TearDown.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 64;

    void SetUp() override
    {
        // Set before Direct3D starts, so that Mesa finds it when it loads; the final 0 keeps a
        // value the environment already has.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
        m_Params = DefaultParams();
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                               &m_Params, &m_pDevice));
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so either pointer
        // may be null here. A count above 0 means something still holds a reference to the device.
        if (m_pDevice) {
            EXPECT_EQ(0u, m_pDevice->Release());
        }
        if (m_pD3D)
            m_pD3D->Release();
    }
    static D3DPRESENT_PARAMETERS DefaultParams() { return WindowedParams(kWidth, kHeight); }

    // The current render target 0 (of the test's device, or another) as ARGB words, row 0 at the top.
    std::vector<DWORD> ReadTarget(IDirect3DDevice9* device = nullptr)
    {
        if (!device)
            device = m_pDevice;
        IDirect3DSurface9* target = nullptr;
        // GetRenderTarget adds a reference, dropped by the Release below. ASSERT would not compile
        // here: it returns without a value, and this function returns a vector.
        EXPECT_EQ(D3D_OK, device->GetRenderTarget(0, &target));
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        // GetRenderTargetData needs a system-memory surface of the target's own size and format,
        // so the target must be A8R8G8B8.
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8,
                                                              D3DPOOL_SYSTEMMEM, &copy, nullptr));
        EXPECT_EQ(D3D_OK, device->GetRenderTargetData(target, copy));
        std::vector<DWORD> pixels(desc.Width * desc.Height);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        // Pitch may exceed a row's own bytes (64 * 4 = 256), so rows are copied one by one and
        // packed tightly.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        target->Release();
        // Pixel indexes with this width, so it must be given the pixels of the latest read.
        m_uReadWidth = desc.Width;
        return pixels;
    }

    DWORD Pixel(const std::vector<DWORD>& pixels, UINT x, UINT y) const { return pixels[y * m_uReadWidth + x]; }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Params{};
    UINT m_uReadWidth = kWidth;
};

// Each channel within tolerance.
inline ::testing::AssertionResult ColorNear(DWORD expected, DWORD actual, int tolerance)
{
    // Shifts 0, 8, 16 and 24 take blue, green, red and alpha, so alpha counts too; 0x7D against
    // 0x80 passes at tolerance 3 and fails at 2.
    for (int shift = 0; shift < 32; shift += 8) {
        const int e = (expected >> shift) & 0xFF, a = (actual >> shift) & 0xFF;
        if (std::abs(e - a) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    }
    return ::testing::AssertionSuccess();
}

// Field order and sizes must follow kRhwFVF: position with rhw, diffuse colour, one pair of
// coordinates, 28 bytes in all.
struct RhwVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kRhwFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A screen-space rectangle as a two-triangle strip.
inline void DrawRect(IDirect3DDevice9* device, float x1, float y1, float x2, float y2, D3DCOLOR color, float z = 0.5f)
{
    // Top left, top right, bottom left, bottom right: the first triangle runs clockwise on screen,
    // so the default culling keeps it.
    const RhwVertex quad[4] = {{x1, y1, z, 1.f, color, 0.f, 0.f},
                               {x2, y1, z, 1.f, color, 1.f, 0.f},
                               {x1, y2, z, 1.f, color, 0.f, 1.f},
                               {x2, y2, z, 1.f, color, 1.f, 1.f}};
    device->SetFVF(kRhwFVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwVertex));
}

// Shaders from GLSL in the compiler's blob format (shader model 3).
inline IDirect3DVertexShader9* MakeVertexShader(IDirect3DDevice9* device, const std::string& glsl)
{
    const auto blob = ShaderCode::Build(D3DVS_VERSION(3, 0), glsl);
    // Stays null if creation fails; otherwise the caller owns the reference and must release it
    // before the device goes.
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(D3D_OK, device->CreateVertexShader(blob.data(), &shader));
    return shader;
}
inline IDirect3DPixelShader9* MakePixelShader(IDirect3DDevice9* device, const std::string& glsl)
{
    const auto blob = ShaderCode::Build(D3DPS_VERSION(3, 0), glsl);
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(D3D_OK, device->CreatePixelShader(blob.data(), &shader));
    return shader;
}

} // namespace d3d9test
