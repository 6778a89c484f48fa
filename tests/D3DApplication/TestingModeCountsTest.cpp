// Testing mode's counts on the application without a scene, headless: a count
// beyond what the two-digit names hold is capped, and a quit that waits when
// the pictures are due is heard before any of them is taken.
#include "ScreensaverTestApp.h"

#include "TempFolder.h"

#include <winuser.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using screensavertest::TestScreensaver;

class TestingModeCountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screensavertest::StartHeadlessIn(m_Folder.Path().string());
        // The pictures go to the working folder.
        m_Previous = fs::current_path();
        fs::current_path(m_Folder.Path());
    }
    void TearDown() override { fs::current_path(m_Previous); }

    // Runs the testing mode of that switch; its result.
    INT Run(const std::string& switches, bool quitFirst)
    {
        TestScreensaver app(switches);
        EXPECT_TRUE(SUCCEEDED(app.Create(GetModuleHandleA(nullptr))));
        if (quitFirst)
            PostQuitMessage(0);
        return app.Run();
    }

    int Pictures() const
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(m_Folder.Path()))
            count += entry.path().extension() == ".jpg";
        return count;
    }

    TempFolder m_Folder{"testing-mode-counts"};
    fs::path m_Previous;
};

TEST_F(TestingModeCountsTest, ManyPicturesWithoutFramesBetweenStopAtNinetyNine)
{
    EXPECT_EQ(Run("/TESTINGMODE=2147483647,0,0", false), 0);
    EXPECT_EQ(Pictures(), 99);
    EXPECT_TRUE(fs::exists(m_Folder.Path() / "Quellmoor99.jpg"));
    std::ifstream log(m_Folder.Path() / "quellmoor" / "Quellmoor.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("testing mode takes at most 99 pictures"), std::string::npos);
}

// A first delay whose frame count overflows 32 bits once took its picture at once;
// with no frames before a picture, the quit was never looked at.
TEST_F(TestingModeCountsTest, AQuitIsHeardBeforeAPictureWhateverTheDelay)
{
    for (const char* switches : {"/TESTINGMODE=1,85899346,0", "/TESTINGMODE=5,0,0"}) {
        SCOPED_TRACE(switches);
        EXPECT_EQ(Run(switches, true), 1);
        EXPECT_EQ(Pictures(), 0);
    }
}

} // namespace
