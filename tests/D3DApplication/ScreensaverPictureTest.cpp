// The loading screen and the F1 help over a frame, drawn headless on llvmpipe
// through the whole start-up of the application in testing mode, in English
// and in German, and compared with the reference images in reference/.
// After an intended change of the picture, rewrite the references with
//     QUELLMOOR_UPDATE_REFERENCES=1 ctest -R ScreensaverPictureTest
#include "ScreensaverTestApp.h"

#include "ImageCompare.h"
#include "TempFolder.h"

#include "Utils/RegistryHelpers.h"

#include <VirtualKeys.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using FirstPicture::Frame;
using screensavertest::ProductKey;
using screensavertest::TestScreensaver;

constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.01;

class ScreensaverPictureTest : public ::testing::Test {
protected:
    void SetUp() override { screensavertest::StartHeadlessIn(m_Folder.Path().string()); }

    // The application started in testing mode (1280 x 720), with the given language.
    std::unique_ptr<TestScreensaver> Start(const char* language)
    {
        DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey(), "Language", language, false);
        auto app = std::make_unique<TestScreensaver>("/TESTINGMODE=1,0,0");
        if (FAILED(app->Create(GetModuleHandleA(nullptr))))
            return nullptr;
        return app;
    }

    static Frame BackBuffer(TestScreensaver& app)
    {
        IDirect3DSurface9* back = nullptr;
        app.m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        Frame frame = FirstPicture::ReadSurface(app.m_pd3dDevice, back);
        back->Release();
        return frame;
    }

    // A loading frame at half way, drawn afresh (the start-up's own frames are past).
    static Frame LoadingFrame(TestScreensaver& app)
    {
        app.m_LoadingScreen = {};
        app.m_uLoadingTotal = 10;
        app.m_uLoadingDone = 0;
        app.DrawLoadingScreen(5);
        return BackBuffer(app);
    }

    // The frame a second and a half after F1, when the whole list is up.
    static Frame HelpFrame(TestScreensaver& app)
    {
        app.m_pGlobalTimer->SetSpeed(0.04f);
        app.OnHotKey(VK_F1);
        for (int frame = 0; frame < 38; ++frame)
            app.RenderFrame();
        return BackBuffer(app);
    }

    static void ExpectMatchesReference(const Frame& frame, const std::string& name)
    {
        ASSERT_GT(frame.width, 0u);
        EXPECT_EQ(FirstPicture::CheckReference(frame,
                                               std::string(QUELLMOOR_SCREENSAVER_REFERENCES) + "/" + name + ".png",
                                               QUELLMOOR_SCREENSAVER_OUTPUT, name, kChannelTolerance, kDifferingShare),
                  "");
    }

    TempFolder m_Folder{"screensaver-pictures"};
};

TEST_F(ScreensaverPictureTest, LoadingScreenAndHelpInEnglish)
{
    std::unique_ptr<TestScreensaver> app = Start("3: en");
    ASSERT_TRUE(app);
    const Frame loading = LoadingFrame(*app);
    // The bar: filled half way in its red, the rest in its dark blue.
    const FirstPicture::Rgb filled = FirstPicture::ToRgb(loading.At(1280 * 0.45, 720 * 0.8325));
    EXPECT_GT(filled.r, 200);
    ExpectMatchesReference(loading, "loading-screen-en");
    ExpectMatchesReference(HelpFrame(*app), "help-en");
}

TEST_F(ScreensaverPictureTest, LoadingScreenAndHelpInGerman)
{
    std::unique_ptr<TestScreensaver> app = Start("3: de");
    ASSERT_TRUE(app);
    ExpectMatchesReference(LoadingFrame(*app), "loading-screen-de");
    ExpectMatchesReference(HelpFrame(*app), "help-de");
}

} // namespace
