// Render targets and the random blur on a headless device: redirection and
// restoration of the device, shared depth surfaces, re-creation after a
// reset, the blur's levels and passes, and blurred pictures at two sizes.
#include "OverlayTestDevice.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/RenderToTexture.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using overlaytest::Frame;

class RenderTargetTest : public overlaytest::OverlayDeviceTest {
protected:
    void TearDown() override
    {
        CRenderToTexture::ClearDepthCache();
        OverlayDeviceTest::TearDown();
    }

    std::string NewLog() const { return MainLog.GetText().substr(m_uLogMark); }

    size_t m_uLogMark = MainLog.GetText().size();
};

TEST_F(RenderTargetTest, TargetsTakeTheBackBufferSizeAndShareOneDepthSurface)
{
    CRenderToTexture first, second;
    ASSERT_EQ(D3D_OK, first.Create(m_pDevice, true, 0, 0, D3DFMT_UNKNOWN, nullptr)) << NewLog();
    EXPECT_EQ(first.m_uWidth, kWidth);
    EXPECT_EQ(first.m_uHeight, kHeight);
    EXPECT_EQ(first.m_Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(NewLog().find("found in cache"), std::string::npos);
    ASSERT_EQ(D3D_OK, second.Create(m_pDevice, true, 0, 0, D3DFMT_UNKNOWN, nullptr));
    EXPECT_NE(NewLog().find("found in cache\n"), std::string::npos) << NewLog();
    EXPECT_EQ(first.m_pDepthSurface, second.m_pDepthSurface);
    EXPECT_TRUE(first.m_bDepthHasStencil);
    EXPECT_NE(NewLog().find("Render"), std::string::npos);
}

TEST_F(RenderTargetTest, BeginRenderRedirectsAndEndRenderPutsBack)
{
    CRenderToTexture target;
    ASSERT_EQ(D3D_OK, target.Create(m_pDevice, true, 64, 32, D3DFMT_A8R8G8B8, nullptr));
    target.SetClearColor(D3DXCOLOR(0, 1, 0, 1));
    IDirect3DSurface9* backBuffer = nullptr;
    m_pDevice->GetRenderTarget(0, &backBuffer);
    ASSERT_EQ(D3D_OK, target.BeginRender(true));
    D3DVIEWPORT9 viewport;
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 32u);
    ASSERT_EQ(D3D_OK, target.EndRender());
    IDirect3DSurface9* restored = nullptr;
    m_pDevice->GetRenderTarget(0, &restored);
    EXPECT_EQ(restored, backBuffer);
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, kWidth);
    restored->Release();
    backBuffer->Release();
    const Frame frame = ReadTexture(target.GetTexture());
    ASSERT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.At(10, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(RenderTargetTest, ADeviceResetReleasesAndTheNextBeginRenderRecreates)
{
    CRenderToTexture target;
    ASSERT_EQ(D3D_OK, target.Create(m_pDevice, true, 32, 32, D3DFMT_A8R8G8B8, nullptr));
    target.ReleaseDeviceResources();
    EXPECT_EQ(target.GetTexture(), nullptr);
    EXPECT_EQ(target.m_pDepthSurface, nullptr);
    target.SetClearColor(D3DXCOLOR(0, 0, 1, 1));
    ASSERT_EQ(D3D_OK, target.BeginRender(true));
    EXPECT_NE(target.m_pDepthSurface, nullptr);
    target.EndRender();
    ASSERT_NE(target.GetTexture(), nullptr);
    EXPECT_EQ(ReadTexture(target.GetTexture()).At(5, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(RenderTargetTest, AnExternalDepthSurfaceIsTakenAndNotCleared)
{
    CRenderToTexture owner, borrower;
    ASSERT_EQ(D3D_OK, owner.Create(m_pDevice, true, 64, 64, D3DFMT_A8R8G8B8, nullptr));
    ASSERT_EQ(D3D_OK, borrower.Create(m_pDevice, true, 64, 64, D3DFMT_A8R8G8B8, owner.m_pDepthSurface));
    EXPECT_TRUE(borrower.m_bExternalDepth);
    EXPECT_EQ(borrower.m_pDepthSurface, owner.m_pDepthSurface);
    EXPECT_NE(NewLog().find("using external depth buffer"), std::string::npos);
}

TEST_F(RenderTargetTest, AFailedTargetRefusesToBegin)
{
    CRenderToTexture target;
    EXPECT_EQ(E_FAIL, target.BeginRender(true));
    EXPECT_EQ(E_FAIL, target.EndRender());
    EXPECT_NE(NewLog().find("Error in "), std::string::npos);
}

class RandomBlurTest : public RenderTargetTest {
protected:
    static constexpr UINT kSize = 128;

    void SetUp() override
    {
        RenderTargetTest::SetUp();
        // A bright square with a thin cross on black: edges the blur must soften.
        ASSERT_EQ(D3D_OK,
                  m_pDevice->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pSource, nullptr));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, m_pSource->LockRect(0, &locked, nullptr, 0));
        for (UINT y = 0; y < kSize; ++y) {
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < kSize; ++x) {
                const bool square = x >= 40 && x < 88 && y >= 40 && y < 88;
                const bool cross = x == 20 || y == 100;
                row[x] = square ? 0xFFFFE0A0 : cross ? 0xFF60A0FF : 0xFF000000;
            }
        }
        m_pSource->UnlockRect(0);
    }

    void TearDown() override
    {
        if (m_pSource)
            m_pSource->Release();
        RenderTargetTest::TearDown();
    }

    IDirect3DTexture9* m_pSource = nullptr;
};

TEST_F(RandomBlurTest, LevelsSetPassesSamplesAndRadius)
{
    CRandomBlur blur(m_pDevice, m_pSource, 0, 0, false);
    ASSERT_TRUE(blur.m_bValid);
    EXPECT_EQ(blur.m_Rect.right, LONG(kSize));
    EXPECT_EQ(blur.m_dwMaxSimultaneousTextures, 8u);
    const struct {
        int level, passes, samples;
        float radius;
    } cases[] = {{0, 0, 0, 0.0f},  {-3, 0, 0, 0.0f}, {1, 1, 0, 1e-6f},
                 {3, 3, 2, 1e-6f}, {5, 5, 4, 1e-6f}, {7, 5, 4, 0.000201f}};
    for (const auto& c : cases) {
        blur.SetLevel(c.level);
        EXPECT_EQ(blur.m_iPasses, c.passes) << c.level;
        EXPECT_EQ(blur.m_iSamples, c.samples) << c.level;
        EXPECT_NEAR(blur.m_fRadius, c.radius, 1e-9f) << c.level;
    }
    blur.SetLevel(1);
    EXPECT_EQ(blur.Blur(), m_pSource);
    blur.SetLevel(0);
    EXPECT_EQ(blur.Blur(), m_pSource);
    blur.SetParameters(-2, -1, 0.5f);
    EXPECT_EQ(blur.m_iPasses, 0);
    EXPECT_EQ(blur.m_iSamples, 0);
}

TEST_F(RandomBlurTest, PassesPingPongAndTheDeviceIsPutBack)
{
    CRandomBlur blur(m_pDevice, m_pSource, 0, 0, false);
    IDirect3DSurface9* backBuffer = nullptr;
    m_pDevice->GetRenderTarget(0, &backBuffer);
    blur.SetParameters(3, 4, 0.01f);
    EXPECT_EQ(blur.Blur(), blur.m_pTargets[0]->GetTexture());
    blur.SetParameters(4, 4, 0.01f);
    EXPECT_EQ(blur.Blur(), blur.m_pTargets[1]->GetTexture());
    IDirect3DSurface9* after = nullptr;
    m_pDevice->GetRenderTarget(0, &after);
    EXPECT_EQ(after, backBuffer);
    D3DVIEWPORT9 viewport;
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, kWidth);
    after->Release();
    backBuffer->Release();
}

TEST_F(RandomBlurTest, APassWithoutAViewportFailsInsteadOfHandingBackAnEmptyTarget)
{
    CRandomBlur blur(m_pDevice, m_pSource, 0, 0, false);
    blur.SetLevel(7);
    blur.m_Viewport.Width = 0;
    EXPECT_EQ(blur.Blur(), nullptr);
    EXPECT_FALSE(blur.m_bValid);
    EXPECT_NE(NewLog().find("ViewPort.W = 0"), std::string::npos) << NewLog();
    EXPECT_EQ(blur.Blur(), nullptr);
}

TEST_F(RandomBlurTest, WeightsKeepTheBrightnessOfTheSource)
{
    // One pass of equal weights split over as many stages as the device takes: thirteen samples
    // as draws of seven and six stages, and sixteen as two draws through all eight stages.
    struct Case {
        DWORD maxStages;
        int samples;
    };
    for (const Case c : {Case{7, 13}, Case{8, 16}}) {
        SCOPED_TRACE(c.samples);
        CRandomBlur blur(m_pDevice, m_pSource, 0, 0, false);
        blur.m_dwMaxSimultaneousTextures = c.maxStages;
        blur.SetParameters(1, c.samples, 1e-6f);
        const Frame sharp = ReadTexture(m_pSource);
        const Frame same = ReadTexture(blur.Blur());
        ASSERT_EQ(same.width, kSize);
        const FirstPicture::Rgb inside = FirstPicture::ToRgb(same.At(64, 64));
        const FirstPicture::Rgb expected = FirstPicture::ToRgb(sharp.At(64, 64));
        EXPECT_NEAR(inside.r, expected.r, 12);
        EXPECT_NEAR(inside.g, expected.g, 12);
        EXPECT_NEAR(inside.b, expected.b, 12);
    }
}

TEST_F(RandomBlurTest, BlurredPicturesAtTwoSizes)
{
    CRandomBlur blur(m_pDevice, m_pSource, 0, 0, false);
    blur.SetLevel(105); // 5 passes of 4 samples, radius 0.01
    const Frame light = ReadTexture(blur.Blur());
    // Seven samples a pass: one draw through seven texture stages.
    blur.SetParameters(3, 7, 0.03f);
    const Frame heavy = ReadTexture(blur.Blur());
    ExpectMatchesReference(light, "blur-level-105");
    ExpectMatchesReference(heavy, "blur-3-passes-7-samples");
    // The square's edge softens more with the larger radius, its middle stays bright.
    const int lightEdge = FirstPicture::ToRgb(light.At(38, 64)).r;
    const int heavyEdge = FirstPicture::ToRgb(heavy.At(36, 64)).r;
    EXPECT_GT(heavyEdge, 20);
    EXPECT_GT(FirstPicture::ToRgb(heavy.At(64, 64)).r, 180);
    EXPECT_LT(lightEdge, FirstPicture::ToRgb(light.At(41, 64)).r);
}

} // namespace
