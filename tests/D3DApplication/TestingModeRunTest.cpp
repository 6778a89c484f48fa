// The renderer program headless: testing mode's pictures, twice the same,
// and the one-line refusal without a display.
#include "RendererProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using d3dapptest::RendererProcess;

// The two display variables are listed without a value, while the last entry makes Mesa render in
// software, so no graphics hardware is needed.
const std::vector<std::string> kHeadless = {"DISPLAY", "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE=1"};

// Reads in binary mode so that pictures can be compared byte for byte. A file that cannot be
// opened gives an empty string, which callers catch by checking the size or searching for a text.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Returns what the wait for the renderer yields, which is 0 for a good end. The start is checked
// with EXPECT because ASSERT needs a function that returns void.
int RunTestingMode(const std::string& switches, const TempFolder& folder)
{
    RendererProcess renderer({switches}, kHeadless, folder.Path().string());
    EXPECT_TRUE(renderer.Started());
    // The whole valley on llvmpipe: 500 frames for the three shots take minutes on a loaded machine.
    return renderer.Wait(std::chrono::seconds(600));
}

TEST(TestingModeRunTest, ThreePicturesAtTenFifteenAndTwentySecondsTheSameOnEveryRun)
{
    // Each run gets its own folder because both write the same picture names.
    TempFolder first("testing-mode-1"), second("testing-mode-2");
    // Three pictures, the first at 10 seconds and the others 5 seconds apart, so they show 10, 15
    // and 20 seconds.
    ASSERT_EQ(0, RunTestingMode("/TESTINGMODE=3,10,5", first));
    ASSERT_EQ(0, RunTestingMode("/TESTINGMODE=3,10,5", second));
    std::vector<std::string> pictures;
    for (const char* name : {"Quellmoor01.jpg", "Quellmoor02.jpg", "Quellmoor03.jpg"}) {
        const std::string bytes = Bytes(first.Path() / name);
        ASSERT_GT(bytes.size(), 1000u) << name;
        // FF D8 is the marker every JPEG file starts with. The size check above has already
        // stopped the test if the file is missing or nearly empty.
        EXPECT_EQ(0, bytes.compare(0, 2, "\xFF\xD8")) << name << " is no JPEG";
        EXPECT_EQ(bytes, Bytes(second.Path() / name)) << name << " differs between runs";
        pictures.push_back(bytes);
    }
    // The animation moved between the shots.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    // Numbering starts at 01, so a fourth file would mean more pictures than asked for.
    EXPECT_FALSE(std::filesystem::exists(first.Path() / "Quellmoor04.jpg"));
}

TEST(TestingModeRunTest, NoShotsRendersNothingAndEndsWell)
{
    TempFolder folder("testing-mode-0");
    // A count of zero is a valid request: the program must end with 0 and not treat it as an
    // error.
    ASSERT_EQ(0, RunTestingMode("/TESTINGMODE=0,10,5", folder));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Quellmoor01.jpg"));
}

// Run from a folder of its own, the debug overlay takes the program's font.
TEST(TestingModeRunTest, FromAnyFolderTheDebugOverlayFindsItsFont)
{
    TempFolder folder("testing-mode-font");
    const std::string home = folder.Path().string();
    // The home, configuration and system folders all point to the temporary folder, so files in
    // the user's own folders cannot supply a font or receive the log.
    std::vector<std::string> environment = kHeadless;
    for (const char* variable : {"HOME=", "XDG_CONFIG_HOME=", "QUELLMOOR_SYSTEM_DIR="})
        environment.push_back(variable + home);
    RendererProcess renderer({"/TESTINGMODE=1,1,1"}, environment, home);
    ASSERT_EQ(0, renderer.Wait(std::chrono::seconds(600)));
    ASSERT_TRUE(std::filesystem::exists(folder.Path() / "Quellmoor01.jpg")) << "no frame was drawn";
    const std::string log = Bytes(folder.Path() / "quellmoor" / "Quellmoor.log");
    // Proves that this is the log of a complete run. Without it, a missing log would read as empty
    // and the search for the failure message below would pass for nothing.
    ASSERT_NE(log.find("FinalCleanup"), std::string::npos) << "the log is elsewhere";
    EXPECT_EQ(log.find("CDebugInfo: FAILED to find any fonts"), std::string::npos);
}

TEST(TestingModeRunTest, WithoutDisplayOrTestingModeItSaysSoAndFails)
{
    TempFolder folder("no-display");
    // No switch and no display leaves nothing to draw on, so the program has to give up by itself
    // well within the 30 seconds.
    RendererProcess renderer({}, kHeadless, folder.Path().string());
    EXPECT_NE(0, renderer.Wait(std::chrono::seconds(30)));
    const std::string said = Bytes(folder.Path() / "stderr.txt");
    EXPECT_NE(std::string::npos, said.find("There is no display to draw on.")) << said;
}

} // namespace
