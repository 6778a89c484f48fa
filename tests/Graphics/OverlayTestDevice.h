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

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceStateManager.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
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
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        states->m_VertexBuffers.clear();
        states->m_IndexBuffers.clear();
        states->SetDevice(nullptr);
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
        Frame frame;
        IDirect3DSurface9* target = surface;
        if (target)
            target->AddRef();
        else if (FAILED(m_pDevice->GetRenderTarget(0, &target)))
            return frame;
        frame = FirstPicture::ReadSurface(m_pDevice, target);
        target->Release();
        return frame;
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
        const std::string reference = std::string(QUELLMOOR_OVERLAY_REFERENCES) + "/" + name + ".png";
        const char* update = std::getenv("QUELLMOOR_UPDATE_REFERENCES");
        if (update && std::strcmp(update, "1") == 0) {
            ASSERT_TRUE(FirstPicture::WritePng(reference, frame)) << reference;
            return;
        }
        Frame expected;
        const bool found = FirstPicture::ReadPng(reference, &expected);
        const FirstPicture::Difference difference =
            found ? FirstPicture::Compare(frame, expected, kChannelTolerance) : FirstPicture::Difference{};
        if (found && difference.sameSize && difference.differingShare <= kDifferingShare)
            return;
        const std::filesystem::path output = QUELLMOOR_OVERLAY_OUTPUT;
        std::filesystem::create_directories(output);
        const std::string actualPath = (output / (name + ".png")).string();
        FirstPicture::WritePng(actualPath, frame);
        std::ostringstream why;
        if (!found)
            why << "it is missing or unreadable";
        else if (!difference.sameSize)
            why << "it is " << expected.width << "x" << expected.height;
        else {
            const std::string differencePath = (output / (name + "-difference.png")).string();
            FirstPicture::WritePng(differencePath, FirstPicture::DifferenceImage(frame, expected, kChannelTolerance));
            why << difference.differingShare * 100 << "% of the pixels differ (largest channel difference "
                << difference.largest << "); the difference is in " << differencePath;
        }
        ADD_FAILURE() << name << " does not match " << reference << ": " << why.str() << "; the frame is in "
                      << actualPath;
    }

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

} // namespace overlaytest
