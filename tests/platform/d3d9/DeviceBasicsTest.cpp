#include "D3D9TestDevice.h"

using d3d9test::ColorNear;

namespace {

class DeviceBasics : public d3d9test::DeviceTest {};

TEST_F(DeviceBasics, ClearFillsTheViewportAndRectangles) {
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.f, 0));
    const D3DRECT rect = {8, 4, 16, 12};
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0));
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 0, 0));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 8, 4));
    EXPECT_EQ(0xFFFF0000u, Pixel(pixels, 15, 11));
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 16, 11));
    EXPECT_EQ(0xFF102030u, Pixel(pixels, 15, 12));
}

TEST_F(DeviceBasics, PreTransformedVerticesHitDirect3DPixelCentres) {
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Pixel centres sit on whole coordinates: only pixel (1, 1) lies inside.
    d3d9test::DrawRect(m_pDevice, 0.25f, 0.25f, 1.25f, 1.25f, 0xFFFFFFFF);
    // The top half of the target is the top of the picture.
    d3d9test::DrawRect(m_pDevice, 0.f, 32.f, 64.f, 64.f, 0xFF00FF00);
    const auto pixels = ReadTarget();
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(pixels, 1, 1));
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 2, 2));
    EXPECT_EQ(0xFF000000u, Pixel(pixels, 10, 31));
    EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 10, 32));
    EXPECT_EQ(0xFF00FF00u, Pixel(pixels, 63, 63));
}

}  // namespace
