// Render-target textures, StretchRect and the read-backs.
#include "D3D9TestDevice.h"

using d3d9test::ColorNear;

namespace {

class RenderTargets : public d3d9test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                   &m_pTarget, nullptr));
        ASSERT_EQ(D3D_OK, m_pTarget->GetSurfaceLevel(0, &m_pTargetSurface));
        ASSERT_EQ(D3D_OK, m_pDevice->GetRenderTarget(0, &m_pBackBuffer));
        // The target: red top half over green.
        ASSERT_EQ(D3D_OK, m_pDevice->SetRenderTarget(0, m_pTargetSurface));
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d9test::DrawRect(m_pDevice, 0, 0, 32, 16, 0xFFFF0000);
        ASSERT_EQ(D3D_OK, m_pDevice->SetRenderTarget(0, m_pBackBuffer));
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    }
    void TearDown() override
    {
        m_pBackBuffer->Release();
        m_pTargetSurface->Release();
        m_pTarget->Release();
        DeviceTest::TearDown();
    }

    void ExpectRedOverGreen(const std::vector<DWORD>& pixels, UINT height)
    {
        EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 3, 1));
        EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 3, height / 2 - 1));
        EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 3, height / 2));
        EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 3, height - 1));
    }

    IDirect3DTexture9* m_pTarget = nullptr;
    IDirect3DSurface9* m_pTargetSurface = nullptr;
    IDirect3DSurface9* m_pBackBuffer = nullptr;
};

TEST_F(RenderTargets, SetRenderTargetResetsTheViewport)
{
    m_pDevice->SetRenderTarget(0, m_pTargetSurface);
    D3DVIEWPORT9 viewport;
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(32u, viewport.Width);
    EXPECT_EQ(32u, viewport.Height);
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetRenderTarget(0, nullptr));
    m_pDevice->SetRenderTarget(0, m_pBackBuffer);
}

TEST_F(RenderTargets, RenderedTextureIsSampledTheRightWayUp)
{
    m_pDevice->SetTexture(0, m_pTarget);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d9test::DrawRect(m_pDevice, 0, 0, 64, 64, 0xFFFFFFFF);
    m_pDevice->SetTexture(0, nullptr);
    ExpectRedOverGreen(ReadTarget(), 64);
}

TEST_F(RenderTargets, StretchRectScalesWholeSurfacesAndRectangles)
{
    ASSERT_EQ(D3D_OK, m_pDevice->StretchRect(m_pTargetSurface, nullptr, m_pBackBuffer, nullptr, D3DTEXF_POINT));
    ExpectRedOverGreen(ReadTarget(), 64);
    const RECT source = {0, 0, 32, 16};
    const RECT dest = {0, 56, 64, 64};
    ASSERT_EQ(D3D_OK, m_pDevice->StretchRect(m_pTargetSurface, &source, m_pBackBuffer, &dest, D3DTEXF_LINEAR));
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 10, 55));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 10, 56));
    const RECT outside = {0, 0, 40, 16};
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_pDevice->StretchRect(m_pTargetSurface, &outside, m_pBackBuffer, nullptr, D3DTEXF_POINT));
}

TEST_F(RenderTargets, GetRenderTargetDataNeedsAMatchingSystemSurface)
{
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->GetRenderTargetData(m_pTargetSurface, copy));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    std::vector<DWORD> pixels(32 * 32);
    for (UINT y = 0; y < 32; ++y)
        std::memcpy(&pixels[y * 32], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, 128);
    copy->UnlockRect();
    m_uReadWidth = 32;
    ExpectRedOverGreen(pixels, 32);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->GetRenderTargetData(m_pTargetSurface, small));
    small->Release();
    copy->Release();
}

TEST_F(RenderTargets, FrontBufferDataHoldsThePresentedPicture)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.f, 0);
    ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateOffscreenPlainSurface(80, 80, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &copy, nullptr));
    ASSERT_EQ(D3D_OK, m_pDevice->GetFrontBufferData(0, copy));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0xFF336699u, static_cast<DWORD*>(locked.pBits)[0]);
    copy->UnlockRect();
    copy->Release();
}

} // namespace

namespace {

class SwapChains : public d3d9test::DeviceTest { };

TEST_F(SwapChains, AnExtraChainHasItsOwnBackBufferAndBlocksReset)
{
    D3DPRESENT_PARAMETERS params = DefaultParams();
    params.BackBufferWidth = 16;
    params.BackBufferHeight = 8;
    params.EnableAutoDepthStencil = FALSE;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateAdditionalSwapChain(&params, &chain));
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    D3DSURFACE_DESC desc;
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(8u, desc.Height);
    IDirect3DSurface9* original = nullptr;
    m_pDevice->GetRenderTarget(0, &original);
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderTarget(0, backBuffer));
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.f, 0);
    EXPECT_EQ(0xFF445566u, Pixel(ReadTarget(), 15, 7));
    EXPECT_EQ(D3D_OK, chain->Present(nullptr, nullptr, nullptr, nullptr, 0));
    m_pDevice->SetRenderTarget(0, original);
    original->Release();
    backBuffer->Release();

    D3DPRESENT_PARAMETERS same = DefaultParams();
    EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&same));
    chain->Release();
    EXPECT_EQ(D3D_OK, m_pDevice->Reset(&same));
}

TEST_F(SwapChains, GammaRampIsKept)
{
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 200);
    m_pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    D3DGAMMARAMP back{};
    m_pDevice->GetGammaRamp(0, &back);
    EXPECT_EQ(0, std::memcmp(&ramp, &back, sizeof(ramp)));
}

} // namespace

namespace {

class TargetsWithoutAlpha : public d3d9test::DeviceTest { };

TEST_F(TargetsWithoutAlpha, DestinationAlphaReadsAsOne)
{
    IDirect3DSurface9* backBuffer = nullptr;
    m_pDevice->GetRenderTarget(0, &backBuffer);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(D3D_OK,
              m_pDevice->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr));
    m_pDevice->SetRenderTarget(0, target);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.f, 0);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d3d9test::DrawRect(m_pDevice, 0, 0, 16, 16, 0x00FF0000); // written with a source alpha of 0
    d3d9test::DrawRect(m_pDevice, 0, 0, 16, 16, 0xFF00FF00); // scaled by the destination's alpha
    EXPECT_EQ(0x00FF00u, Pixel(ReadTarget(), 8, 8) & 0x00FFFFFF);
    m_pDevice->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    target->Release();
}

} // namespace
