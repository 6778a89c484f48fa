// The screensaver application run as a whole on a virtual X server, driven
// with xdotool: the hot keys, the screenshots, what ends a run and what the
// run saves; a second start takes over from the first; a lock that a killed
// run left behind does not block the next.
#include "RendererProcess.h"
#include "XRunTest.h"

#include "Utils/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using d3dapptest::RendererProcess;
using d3dapptest::WaitFor;
using namespace std::chrono_literals;

// Each test starts the renderer as a separate process on the fixture's X server, waits in
// ShowsFrames until it draws, and then acts on it from outside with keys, mouse moves or signals.
// What happened is read from the exit code, the log, the files written and the registry folder.
// Settings are written before the process starts, and logs and saved settings that belong to the
// end of a run are read after Wait has returned. Tests with two runs give each its own log folder
// but the same runtime folder, so both meet at one lock.
constexpr size_t kFrameColours = 8;
const char ProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";

class ScreensaverRunTest : public d3dapptest::XRunTest {
protected:
    ScreensaverRunTest()
        : XRunTest(1280, 720, "screensaver-run")
    {
    }
    void SetUp() override
    {
        XRunTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The test writes the settings the renderer reads.
        setenv("QUELLMOOR_REGISTRY_DIR", m_Folder.Path().c_str(), 1);
        std::filesystem::create_directories(m_Folder.Path() / "Pictures");
    }

    int Key(const std::string& key) const
    {
        // The DISPLAY prefix applies to this one command and leaves the test's own environment
        // alone. The result is 0 only if xdotool succeeded.
        return std::system(("DISPLAY=" + m_Server.Name() + " xdotool key " + key).c_str());
    }
    int Mouse(int x, int y) const
    {
        return std::system(
            ("DISPLAY=" + m_Server.Name() + " xdotool mousemove " + std::to_string(x) + " " + std::to_string(y))
                .c_str());
    }
    // Frames on the screen, and the first one drawn by the application (input counts from then).
    bool ShowsFrames(RendererProcess& renderer, const std::filesystem::path& folder)
    {
        // The wait also stops when the renderer has ended, so a failed start does not cost the
        // full 90 seconds. That is why Running() is asked once more afterwards. Exactly 8 colours
        // do not count as a frame yet.
        return WaitFor(
                   [&] {
                       return !renderer.Running() || (m_Server.ScreenColours() > kFrameColours &&
                                                      Log(folder).find("Total video memory used") != std::string::npos);
                   },
                   90s) &&
               renderer.Running();
    }
};

TEST_F(ScreensaverRunTest, HotKeysWorkScreenshotsAreNumberedAndEscapeEndsWithTheSettingsSaved)
{
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Tarnwick", "EnableShowFPS", "1", false);
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(renderer, m_Folder.Path()));
    const std::string loading = Log(m_Folder.Path());
    EXPECT_NE(std::string::npos, loading.find("Sound initialization completed"));

    // None of these keys may end the run. The pause gives an exit time to happen before Running()
    // is asked.
    for (const char* key : {"f", "F1", "m"}) {
        ASSERT_EQ(0, Key(key));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(renderer.Running()) << key << " ended the run";
    }
    const std::filesystem::path pictures = m_Folder.Path() / "Pictures";
    // Each picture is awaited before the next key, so P must produce number 01 and Print number
    // 02.
    ASSERT_EQ(0, Key("p"));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(pictures / "Quellmoor Screenshot 01.jpg"); }, 30s));
    ASSERT_EQ(0, Key("Print"));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(pictures / "Quellmoor Screenshot 02.jpg"); }, 30s));
    EXPECT_TRUE(renderer.Running());
    // A JPEG file starts with the bytes FF D8.
    EXPECT_EQ(0, ReadFile(pictures / "Quellmoor Screenshot 01.jpg").compare(0, 2, "\xFF\xD8"));

    ASSERT_EQ(0, Key("Escape"));
    EXPECT_EQ(0, renderer.Wait(30s));
    std::string showFps;
    // Read only after the process has ended, since the settings are saved on the way out.
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "ShowFPS", showFps, false);
    EXPECT_EQ("2: 1", showFps) << "the F key's choice is kept";
    const std::string log = Log(m_Folder.Path());
    EXPECT_NE(std::string::npos, log.find("Average FPS:"));
    EXPECT_NE(std::string::npos, log.find("Deleting resources completed"));
}

TEST_F(ScreensaverRunTest, AMouseMoveEndsTheRunWhenTheSettingsAllowIt)
{
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "DisableOnMouseActivate", "2: 0", false);
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(renderer, m_Folder.Path()));
    // The first move puts the pointer at a known place, so the second is a jump of 200 by 100
    // pixels. If the first already ends the run, the second still succeeds, because xdotool talks
    // to the X server and not to the renderer.
    ASSERT_EQ(0, Mouse(200, 200));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(0, Mouse(400, 300));
    EXPECT_EQ(0, renderer.Wait(30s));
}

// S ends the run and then starts the settings program, which this build does not have yet.
TEST_F(ScreensaverRunTest, SEndsTheRunAndLooksForTheSettingsProgram)
{
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(renderer, m_Folder.Path()));
    ASSERT_EQ(0, Key("s"));
    // The missing settings program must not turn the exit code into a failure; it shows in the log
    // only.
    EXPECT_EQ(0, renderer.Wait(30s));
    const std::string log = Log(m_Folder.Path());
    EXPECT_NE(std::string::npos, log.find("Opening settings window: "));
    EXPECT_NE(std::string::npos, log.find("Quellmoor 3D Screensaver.scr ... failed (the settings program is missing)"));
}

TEST_F(ScreensaverRunTest, ASecondStartAsksTheFirstToQuitAndTakesOver)
{
    TempFolder secondFolder("screensaver-run-second");
    RendererProcess first({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(first, m_Folder.Path()));
    std::vector<std::string> environment = Environment();
    // With the first run's runtime folder the second start finds the first one's lock, while its
    // log stays apart in secondFolder.
    environment.push_back("XDG_RUNTIME_DIR=" + m_Folder.Path().string());
    environment.push_back("QUELLMOOR_REGISTRY_DIR=" + m_Folder.Path().string());
    RendererProcess second({}, environment, secondFolder.Path().string());
    EXPECT_EQ(0, first.Wait(30s)) << "the first run did not end cleanly";
    EXPECT_NE(std::string::npos, Log(m_Folder.Path()).find("Another instance asked this one to quit"));
    EXPECT_TRUE(ShowsFrames(second, secondFolder.Path()));
    // The first run left on request, so the second must not have gone on to end it.
    EXPECT_EQ(std::string::npos, Log(secondFolder.Path()).find("Ending the other instance"));
    second.Signal(SIGTERM);
    // Exit code 0 shows that SIGTERM leads to an orderly end and not to death by the signal.
    EXPECT_EQ(0, second.Wait(30s));
}

TEST_F(ScreensaverRunTest, ALockLeftByAKilledRunDoesNotBlock)
{
    TempFolder secondFolder("screensaver-run-after-kill");
    RendererProcess first({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(first, m_Folder.Path()));
    // SIGKILL cannot be caught, so the first run gets no chance to clean up its lock. Wait then
    // makes sure the process is gone before the second one starts.
    first.Signal(SIGKILL);
    first.Wait(10s);
    std::vector<std::string> environment = Environment();
    environment.push_back("XDG_RUNTIME_DIR=" + m_Folder.Path().string());
    RendererProcess second({}, environment, secondFolder.Path().string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ShowsFrames(second, secondFolder.Path()));
    EXPECT_EQ(std::string::npos, Log(secondFolder.Path()).find("Ending the other instance"));
    // Tighter than the 90 seconds ShowsFrames allows: frames that come after 70 seconds pass there
    // but fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    second.Signal(SIGTERM);
    EXPECT_EQ(0, second.Wait(30s));
}

// A screensaver run holds off the X server's own saver while it shows, and
// lets it go when it ends.
TEST_F(ScreensaverRunTest, TheRunHoldsOffTheXScreenSaverUntilItEnds)
{
    Display* display = XOpenDisplay(m_Server.Name().c_str());
    ASSERT_NE(nullptr, display);
    auto saverOn = [&] {
        XScreenSaverInfo info = {};
        XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
        return info.state == ScreenSaverOn;
    };
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(ShowsFrames(renderer, m_Folder.Path()));
    // The server's saver now starts after one idle second, and the test sends no input that would
    // put it off.
    XSetScreenSaver(display, 1, 0, PreferBlanking, AllowExposures);
    // Without the sync the request could stay in Xlib's buffer during the sleep, and the old
    // timeout would still apply.
    XSync(display, False);
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(saverOn()) << "the X saver started over the run";
    renderer.Signal(SIGTERM);
    EXPECT_EQ(0, renderer.Wait(30s));
    // This also backs the check above: the saver does start on this server once nothing holds it
    // off.
    EXPECT_TRUE(WaitFor(saverOn, 10s)) << "the X saver was held off after the run";
    XCloseDisplay(display);
}

} // namespace
