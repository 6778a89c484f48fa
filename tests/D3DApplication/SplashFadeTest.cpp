// The fade after each frame on a headless device: the last loading screen over
// the scene while the fade runs, its removal once the fade is done, and the
// plain fade quad without a loading screen.
#include "OverlayTestDevice.h"
#include "TestApplication.h"

#include "Graphics/RenderToTexture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using d3dapptest::LogMark;
using overlaytest::Frame;

constexpr D3DCOLOR kScene = 0xFF0000FF; // blue
constexpr D3DCOLOR kSplash = 0xFFFF0000; // red

class FadeApplication : public d3dapptest::TestApplication {
public:
    HRESULT Render() override
    {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kScene, 1.0f, 0);
        return S_OK;
    }
};

class SplashFadeTest : public overlaytest::OverlayDeviceTest {
protected:
    void SetUp() override
    {
        OverlayDeviceTest::SetUp();
        m_pDevice->EndScene(); // the frame begins and ends its own scenes
        m_App.m_pd3dDevice = m_pDevice;
        m_App.m_BackBufferDesc.Width = Width();
        m_App.m_BackBufferDesc.Height = Height();
    }
    void TearDown() override
    {
        delete m_App.m_pSplash;
        m_App.m_pSplash = nullptr;
        m_App.m_pd3dDevice = nullptr;
        m_pDevice->BeginScene();
        OverlayDeviceTest::TearDown();
    }

    // The loading screen's last frame, as the loading screen leaves it.
    void MakeSplash()
    {
        auto* splash = new CRenderToTexture();
        ASSERT_EQ(D3D_OK, splash->Create(m_pDevice, false, Width(), Height(), D3DFMT_UNKNOWN, nullptr));
        splash->SetClearColor(D3DXCOLOR(kSplash));
        ASSERT_EQ(D3D_OK, splash->BeginRender(true));
        splash->EndRender();
        m_App.m_pSplash = splash;
    }

    // The middle pixel after one frame, as red, green and blue.
    std::array<int, 3> FramePixel(float fade)
    {
        m_App.m_fFade = fade;
        EXPECT_EQ(S_OK, m_App.RenderFrame());
        const Frame frame = ReadBack();
        const uint32_t pixel = frame.pixels.at((Height() / 2) * frame.width + Width() / 2);
        return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
    }

    FadeApplication m_App;
};

void ExpectNear(const std::array<int, 3>& expected, const std::array<int, 3>& actual)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 3) << "channel " << i;
}

TEST_F(SplashFadeTest, TheLoadingScreenFadesOutOverTheSceneAndIsThenDeleted)
{
    MakeSplash();
    ExpectNear({255, 0, 0}, FramePixel(0.0f));
    ExpectNear({191, 0, 64}, FramePixel(0.25f));
    ExpectNear({64, 0, 191}, FramePixel(0.75f));
    ASSERT_NE(nullptr, m_App.m_pSplash);

    LogMark mark;
    ExpectNear({0, 0, 255}, FramePixel(254.0f / 255.0f));
    EXPECT_EQ(nullptr, m_App.m_pSplash);
    EXPECT_NE(std::string::npos, mark.Since().find("Deleting splash screen\n"));
    // Gone for good: a later fade draws the fade colour (black) over the scene.
    ExpectNear({0, 0, 128}, FramePixel(0.5f));
}

TEST_F(SplashFadeTest, WithoutALoadingScreenTheFadeColourCoversTheScene)
{
    m_App.m_FadeColor[0] = 1.0f; // a red fade colour
    ExpectNear({191, 0, 64}, FramePixel(0.25f));
    EXPECT_FLOAT_EQ(0.75f, m_App.m_FadeColor[3]);
    ExpectNear({0, 0, 255}, FramePixel(1.0f));
}

} // namespace
