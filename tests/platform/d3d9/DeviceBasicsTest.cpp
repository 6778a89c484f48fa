/*
 * Checks the device at its simplest: clears and pre-transformed draws land on exact pixels, device
 * creation turns bad input down, and the lone adapter reports the expected mode, formats and caps.
 * The first two tests take a fresh device from the shared fixture, draw, copy the target back once
 * and compare whole ARGB words without tolerance. The last two create the Direct3D interface
 * themselves, because one needs device creation to fail and the other needs no device, and so they
 * also release it themselves.
 */
#include "D3D9TestDevice.h"

using d3d9test::ColorNear;

namespace {

class DeviceBasics : public d3d9test::DeviceTest { };

TEST_F(DeviceBasics, ClearFillsTheViewportAndRectangles)
{
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.f, 0));
    // Right and bottom are exclusive: columns 8 to 15 and rows 4 to 11 turn red. The probes below
    // take both inner corners and the first pixel past each far edge.
    const D3DRECT rect = {8, 4, 16, 12};
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0));
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 0, 0));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 8, 4));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 15, 11));
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 16, 11));
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 15, 12));
}

TEST_F(DeviceBasics, PreTransformedVerticesHitDirect3DPixelCentres)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Stage 0 hands the vertex colour and alpha through unchanged, so the result does not depend
    // on a texture.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Pixel centres sit on whole coordinates: only pixel (1, 1) lies inside.
    d3d9test::DrawRect(m_pDevice, 0.25f, 0.25f, 1.25f, 1.25f, 0xFFFFFFFF);
    // The top half of the target is the top of the picture.
    d3d9test::DrawRect(m_pDevice, 0.f, 32.f, 64.f, 64.f, 0xFF00FF00);
    const auto pixels = ReadTarget();
    // The square spans 0.25 to 1.25 and so holds centre 1 but not 0 or 2. With centres at half
    // coordinates it would hold 0.5 and light pixel (0, 0) instead.
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(pixels, 1, 1));
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 2, 2));
    // The green rectangle's top edge runs through the centres of row 32, and a top edge counts as
    // inside. An upside-down read would show green in rows 0 to 31.
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 10, 31));
    EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 10, 32));
    EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 63, 63));
}

} // namespace

namespace {

TEST(DeviceCreation, AWindowHandleThatNamesNoWindowIsRefused)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    // A wrong SDK version yields null, so there is no second interface to release.
    EXPECT_EQ(nullptr, Direct3DCreate9(D3D_SDK_VERSION + 1));
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = params.BackBufferHeight = 8;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.Windowed = TRUE;
    params.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(12345));
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device));
    // A refused creation must leave the output null, which also lets the next call reuse the
    // variable.
    EXPECT_EQ(nullptr, device);
    // An adapter-group device checks its window as well.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_ADAPTERGROUP_DEVICE, &params, &device));
    EXPECT_EQ(nullptr, device);
    d3d->Release();
}

TEST(Direct3D, HeadlessAdapterOffersItsModeAndFormats)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(1u, d3d->GetAdapterCount());
    D3DDISPLAYMODE mode;
    ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(0, &mode));
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
    EXPECT_EQ(1u, d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                             D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F));
    // The block-compressed format is refused as a render target, where the 16-bit float format
    // above is accepted.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                                          D3DRTYPE_TEXTURE, D3DFMT_DXT1));
    EXPECT_EQ(D3D_OK, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, D3DFMT_D24S8));
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                                          D3DRTYPE_SURFACE, D3DFMT_D24X4S4));
    EXPECT_EQ(D3D_OK, d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16));
    D3DCAPS9 caps;
    ASSERT_EQ(D3D_OK, d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(static_cast<DWORD>(D3DPS_VERSION(3, 0)), caps.PixelShaderVersion);
    EXPECT_EQ(1u, caps.NumberOfAdaptersInGroup);
    d3d->Release();
}

} // namespace
