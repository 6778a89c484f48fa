// A headless device on llvmpipe behind the render-device state for the
// overlay tests (text, panels, render targets, blur), reading frames back and
// comparing them with the reference images in reference/.
//
// After an intended change of a picture, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R <test>
// and look at them before committing. On a mismatch the frame and a
// difference image go to overlay-output/ in the test's build folder.
#pragma once

#include "D3D9TestDevice.h"
#include "ImageCompare.h"
#include "ReleaseTestDevice.h"

#include "Graphics/DeviceStateManager.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace overlaytest {

using FirstPicture::Frame;

// A pixel differs when a colour channel is off by more than this; a frame
// matches while at most kDifferingShare of its pixels differ.
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.005;

class OverlayDeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 320;
    static constexpr UINT kHeight = 240;

    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_pD3D);
        D3DPRESENT_PARAMETERS params = d3d9test::WindowedParams(Width(), Height());
        ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                               &m_pDevice));
        CDeviceStateManager::Instance()->SetDevice(m_pDevice);
        m_pDevice->BeginScene();
    }

    void TearDown() override
    {
        if (m_pDevice)
            m_pDevice->EndScene();
        ReleaseTestDevice();
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
    }

    virtual UINT Width() const { return kWidth; }
    virtual UINT Height() const { return kHeight; }

    void ClearTo(D3DCOLOR color) { m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0); }

    // Render target 0, or the given surface.
    Frame ReadBack(IDirect3DSurface9* surface = nullptr)
    {
        return surface ? FirstPicture::ReadSurface(m_pDevice, surface) : FirstPicture::ReadRenderTarget(m_pDevice);
    }

    Frame ReadTexture(IDirect3DTexture9* texture)
    {
        IDirect3DSurface9* level = nullptr;
        if (!texture || FAILED(texture->GetSurfaceLevel(0, &level)))
            return Frame();
        Frame frame = ReadBack(level);
        level->Release();
        return frame;
    }

    // Compares with reference/<name>.png, or rewrites it when asked to.
    static void ExpectMatchesReference(const Frame& frame, const std::string& name)
    {
        ASSERT_GT(frame.width, 0u);
        EXPECT_EQ(FirstPicture::CheckReference(frame, std::string(QUELLMOOR_OVERLAY_REFERENCES) + "/" + name + ".png",
                                               QUELLMOOR_OVERLAY_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

} // namespace overlaytest
