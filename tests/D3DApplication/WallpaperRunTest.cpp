// The renderer as a live wallpaper ("/w") on a virtual X server with a plain
// window manager: its frames show in the desktop layer behind other windows,
// and it ends cleanly on SIGTERM, leaving the root window as it was.
#include "RendererProcess.h"
#include "TempFolder.h"
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using d3dapptest::ChildProcess;
using d3dapptest::RendererProcess;
using d3dapptest::XServer;
using namespace std::chrono_literals;

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

std::string Text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr int kTestX = 200, kTestY = 150, kTestWidth = 400, kTestHeight = 300;

class WallpaperRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_Server.Running())
            GTEST_SKIP() << "no Xvfb (scripts/install-deps installs it)";
        if (access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "no openbox (scripts/install-deps installs it)";
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
        m_pWindowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                          Environment(), m_Folder.Path().string());
        ASSERT_TRUE(WaitFor([&] { return WindowManagerRuns(); }, 20s)) << "openbox did not start";
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + m_Server.Name(),
                "WAYLAND_DISPLAY",
                "LIBGL_ALWAYS_SOFTWARE=1",
                "ALSOFT_DRIVERS=null",
                "HOME=" + m_Folder.Path().string(),
                "XDG_CONFIG_HOME=" + m_Folder.Path().string(),
                "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quellmoor-test-bus"};
    }
    bool WindowManagerRuns()
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom check = XInternAtom(m_pDisplay, "_NET_SUPPORTING_WM_CHECK", False);
        const bool found = XGetWindowProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return found;
    }
    // A plain white window, as another program's window over the desktop.
    Window OpenTestWindow()
    {
        const int screen = DefaultScreen(m_pDisplay);
        Window window = XCreateSimpleWindow(m_pDisplay, RootWindow(m_pDisplay, screen), kTestX, kTestY, kTestWidth,
                                            kTestHeight, 0, 0, WhitePixel(m_pDisplay, screen));
        XSizeHints hints = {};
        hints.flags = USPosition | PPosition;
        hints.x = kTestX;
        hints.y = kTestY;
        XSetWMNormalHints(m_pDisplay, window, &hints);
        XMapWindow(m_pDisplay, window);
        XSync(m_pDisplay, False);
        return window;
    }
    // The colours seen on a coarse grid of the screen, inside the test window's place or outside it.
    std::set<unsigned long> Colours(bool inside)
    {
        Window root = DefaultRootWindow(m_pDisplay);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, root, &attributes);
        std::set<unsigned long> colours;
        XImage* image = XGetImage(m_pDisplay, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return colours;
        // A margin keeps the window manager's frame out of both sides.
        for (int y = 8; y < attributes.height; y += 16)
            for (int x = 8; x < attributes.width; x += 16) {
                const bool in =
                    x > kTestX + 40 && x < kTestX + kTestWidth - 40 && y > kTestY + 60 && y < kTestY + kTestHeight - 40;
                const bool out =
                    x < kTestX - 40 || x > kTestX + kTestWidth + 40 || y < kTestY - 60 || y > kTestY + kTestHeight + 40;
                if (inside ? in : out)
                    colours.insert(XGetPixel(image, x, y) & 0xFFFFFF);
            }
        XDestroyImage(image);
        return colours;
    }

    XServer m_Server{1024, 768};
    TempFolder m_Folder{"wallpaper-run"};
    Display* m_pDisplay = nullptr;
    std::unique_ptr<ChildProcess> m_pWindowManager;
};

TEST_F(WallpaperRunTest, FramesShowBehindOtherWindowsAndSigtermEndsCleanly)
{
    const std::set<unsigned long> before = Colours(false);
    OpenTestWindow();
    RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return !wallpaper.Running() || Colours(false).size() > 8; }, 90s) && wallpaper.Running())
        << "no frames on the desktop; stderr: " << Text(m_Folder.Path() / "stderr.txt");
    // Frames go on, and the other window stays above them.
    std::this_thread::sleep_for(2s);
    EXPECT_GT(Colours(false).size(), 8u);
    EXPECT_EQ(std::set<unsigned long>{0xFFFFFF}, Colours(true)) << "the test window stays above the wallpaper";

    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
    EXPECT_TRUE(WaitFor([&] { return Colours(false) == before; }, 10s)) << "the desktop is as it was";
}

TEST_F(WallpaperRunTest, AScreensaverRunPausesTheWallpaperAndItsEndResumesIt)
{
    // Both runs share the runtime folder of the instance locks; each has its own log.
    TempFolder screensaverFolder{"wallpaper-run-screensaver"};
    std::vector<std::string> environment = Environment();
    environment.push_back("XDG_RUNTIME_DIR=" + m_Folder.Path().string());
    RendererProcess wallpaper({"/w"}, environment, m_Folder.Path().string());
    const auto log = m_Folder.Path() / "Quellmoor.log";
    ASSERT_TRUE(
        WaitFor([&] { return !wallpaper.Running() || Text(log).find("Total video memory used") != std::string::npos; },
                90s) &&
        wallpaper.Running());

    std::vector<std::string> screensaverEnvironment = environment;
    screensaverEnvironment.push_back("QUELLMOOR_REGISTRY_DIR=" + screensaverFolder.Path().string());
    RendererProcess screensaver({}, screensaverEnvironment, screensaverFolder.Path().string());
    const auto screensaverLog = screensaverFolder.Path() / "Quellmoor.log";
    ASSERT_TRUE(WaitFor(
        [&] { return Text(screensaverLog).find("Architecture") != std::string::npos || !screensaver.Running(); }, 60s));
    // The notice is sent at the screensaver's start; the wallpaper checks once a second.
    EXPECT_TRUE(WaitFor([&] { return Text(log).find("the wallpaper pauses") != std::string::npos; }, 3s)) << Text(log);

    screensaver.Signal(SIGTERM);
    EXPECT_EQ(0, screensaver.Wait(30s));
    EXPECT_TRUE(WaitFor([&] { return Text(log).find("the wallpaper goes on") != std::string::npos; }, 3s));
    EXPECT_TRUE(wallpaper.Running());
    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
}

} // namespace
