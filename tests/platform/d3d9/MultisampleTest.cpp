// Multisampled back buffers really draw with several samples: a slanted edge
// gets pixels between its two colours, and depth still sorts the picture.
#include "D3D9TestDevice.h"

#include <gtest/gtest.h>

namespace {

using d3d9test::RhwVertex;

constexpr UINT kSize = 64;

class Multisample : public ::testing::TestWithParam<D3DMULTISAMPLE_TYPE> {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
        D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(kSize, kSize);
        params.MultiSampleType = GetParam();
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                               &m_pDevice));
    }
    void TearDown() override
    {
        if (m_pDevice) {
            EXPECT_EQ(0u, m_pDevice->Release());
        }
        if (m_pD3D)
            m_pD3D->Release();
    }

    // Pixels neither black nor white after a white triangle with a slanted edge on black.
    int EdgeBlends()
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        const RhwVertex triangle[3] = {{2, 2, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                       {62, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                       {10, 62, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        m_pDevice->SetFVF(d3d9test::kRhwFVF);
        m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(RhwVertex));
        m_pDevice->EndScene();
        int blends = 0;
        for (DWORD pixel : Read()) {
            const DWORD green = (pixel >> 8) & 0xFF;
            blends += green > 8 && green < 247;
        }
        return blends;
    }

    std::vector<DWORD> Read()
    {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(D3D_OK, m_pDevice->GetRenderTarget(0, &target));
        EXPECT_EQ(D3D_OK, m_pDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                 &copy, nullptr));
        EXPECT_EQ(D3D_OK, m_pDevice->GetRenderTargetData(target, copy));
        std::vector<DWORD> pixels(kSize * kSize);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        for (UINT y = 0; y < kSize; ++y)
            std::memcpy(&pixels[y * kSize], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, kSize * 4);
        copy->UnlockRect();
        copy->Release();
        target->Release();
        return pixels;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

TEST_P(Multisample, SlantedEdgesBlendOnlyWithSeveralSamples)
{
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    backBuffer->Release();
    EXPECT_EQ(GetParam(), desc.MultiSampleType);
    const int blends = EdgeBlends();
    if (GetParam() == D3DMULTISAMPLE_NONE) {
        EXPECT_EQ(0, blends);
    } else {
        EXPECT_GT(blends, 20);
    }
    // A second frame resolves again: the picture is not the first one's.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(0xFF0000FFu, Read()[kSize * kSize / 2] | 0xFF000000u);
}

TEST_P(Multisample, DepthBufferSortsNearOverFar)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFF00FF00, 0.2f); // near, green
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFF0000, 0.8f); // far, red: hidden
    m_pDevice->EndScene();
    EXPECT_TRUE(d3d9test::ColorNear(0xFF00FF00, Read()[kSize * 32 + 32], 2));
}

INSTANTIATE_TEST_SUITE_P(Types, Multisample,
                         ::testing::Values(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES));

TEST(MultisampleTypes, TheDeviceOffersTwoFourAndEightSamplesAndThreeNonMaskableLevels)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    DWORD levels = 0;
    for (D3DMULTISAMPLE_TYPE type : {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES}) {
        EXPECT_EQ(D3D_OK, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, type, &levels));
        EXPECT_EQ(1u, levels);
    }
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                      D3DMULTISAMPLE_NONMASKABLE, &levels));
    EXPECT_EQ(3u, levels);
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                                   D3DMULTISAMPLE_3_SAMPLES, &levels));
    d3d->Release();
}

} // namespace
