// The renderer as a live wallpaper ("/w") on a virtual X server. With a plain
// window manager its frames show in the desktop layer behind other windows and
// its tray icon docks in a tray host, whose menu stops, starts and restarts it;
// without one they become the root window's background, and the user's own
// background comes back when it ends. A screensaver run pauses it.
#include "Autostart.h"
#include "DpmsStandIn.h"
#include "ImageCompare.h"
#include "LogindStandIn.h"
#include "RendererProcess.h"
#include "XRunTest.h"
#include "XScreenSaverDaemon.h"

#include "Utils/RegistryHelpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <thread>

namespace {

using d3dapptest::ChildProcess;
using d3dapptest::RendererProcess;
using d3dapptest::RendererProcesses;
using d3dapptest::RootPicture;
using d3dapptest::SetRootBackground;
using d3dapptest::WaitFor;
using d3dapptest::XScreenSaverDaemon;
using namespace std::chrono_literals;

constexpr int kTestX = 200, kTestY = 150, kTestWidth = 400, kTestHeight = 300;
const char ProductKey[] = "Software\\Tarnwick\\Quellmoor 3D Screensaver";

class WallpaperRunTest : public d3dapptest::XRunTest {
protected:
    WallpaperRunTest()
        : XRunTest(1024, 768, "wallpaper-run")
    {
    }
    void SetUp() override
    {
        XRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
        setenv("QUELLMOOR_REGISTRY_DIR", m_Folder.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    void StartWindowManager()
    {
        if (access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "no openbox (scripts/install-deps installs it)";
        m_pWindowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                          Environment(), m_Folder.Path().string());
        ASSERT_TRUE(WaitFor([&] { return WindowManagerRuns(); }, 20s)) << "openbox did not start";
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
        // A margin keeps the window manager's frame out of both sides; the top rows hold the tray.
        for (int y = 40; y < attributes.height; y += 16)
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
    // The screen's pixels on a coarse grid: another frame changes them.
    std::vector<unsigned long> Pixels() { return d3dapptest::WindowPixels(m_pDisplay, DefaultRootWindow(m_pDisplay)); }
    // The screen as a PNG in the build tree, to look at.
    void SaveScreen(const std::string& name)
    {
        Window root = DefaultRootWindow(m_pDisplay);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, root, &attributes);
        XImage* image = XGetImage(m_pDisplay, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        FirstPicture::Frame frame;
        frame.width = static_cast<unsigned>(attributes.width);
        frame.height = static_cast<unsigned>(attributes.height);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                frame.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
        XDestroyImage(image);
        std::filesystem::create_directories(QUELLMOOR_WALLPAPER_OUTPUT);
        EXPECT_TRUE(FirstPicture::WritePng(std::string(QUELLMOOR_WALLPAPER_OUTPUT) + "/" + name + ".png", frame));
    }
    // The tray icon's window inside the tray host, 0 when it has not docked.
    Window DockedIcon(Window window)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XClassHint hint = {};
        if (XGetClassHint(m_pDisplay, window, &hint)) {
            if (std::string(hint.res_name) == "quellmoor-wallpaper")
                found = window;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (!found && XQueryTree(m_pDisplay, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i)
                found = DockedIcon(children[i]);
            XFree(children);
        }
        return found;
    }
    int Shell(const std::string& command) const
    {
        return std::system(("DISPLAY=" + m_Server.Name() + " " + command + " >/dev/null 2>&1").c_str());
    }
    // Opens the tray icon's menu with a right click, then picks the n-th entry that can be chosen.
    void ChooseFromTrayMenu(int x, int y, int entry, const std::string& picture = "")
    {
        ASSERT_EQ(0, Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3"));
        std::this_thread::sleep_for(1s);
        if (!picture.empty())
            SaveScreen(picture);
        // Up from nothing picks the last entry.
        for (int i = 0; i < std::abs(entry); ++i)
            ASSERT_EQ(0, Shell(entry > 0 ? "xdotool key Down" : "xdotool key Up"));
        ASSERT_EQ(0, Shell("xdotool key Return"));
    }

    // The tray icon's place on the screen once it docked and the wallpaper has loaded.
    bool TrayIconPlace(int& x, int& y)
    {
        Window icon = 0;
        if (!WaitFor([&] { return (icon = DockedIcon(DefaultRootWindow(m_pDisplay))) != 0; }, 30s))
            return false;
        Window child;
        XTranslateCoordinates(m_pDisplay, icon, DefaultRootWindow(m_pDisplay), 8, 8, &x, &y, &child);
        return true;
    }
    // The wallpaper run's log, in the state folder its process was given.
    std::string WallpaperLog() const { return ReadFile(m_Folder.Path() / "quellmoor" / "Quellmoor Wallpaper.log"); }

    bool Loaded(RendererProcess& wallpaper)
    {
        return WaitFor(
                   [&] {
                       return !wallpaper.Running() ||
                              WallpaperLog().find("Total video memory used") != std::string::npos;
                   },
                   90s) &&
               wallpaper.Running();
    }
    size_t LogCount(const std::string& text) const
    {
        const std::string log = WallpaperLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // The processor time the process used so far, in seconds.
    static double ProcessorSeconds(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        std::getline(stat, field, ')'); // the name may hold spaces
        double user = 0, system = 0;
        for (int i = 3; i <= 15 && stat >> field; ++i) {
            if (i == 14)
                user = std::stod(field);
            if (i == 15)
                system = std::stod(field);
        }
        return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    Display* m_pDisplay = nullptr;
    std::unique_ptr<ChildProcess> m_pWindowManager;
};

TEST_F(WallpaperRunTest, FramesShowBehindOtherWindowsAndSigtermEndsCleanly)
{
    StartWindowManager();
    const std::set<unsigned long> before = Colours(false);
    OpenTestWindow();
    RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return !wallpaper.Running() || Colours(false).size() > 8; }, 90s) && wallpaper.Running())
        << "no frames on the desktop; stderr: " << ReadFile(m_Folder.Path() / "stderr.txt");
    // Frames go on, and the other window stays above them.
    std::this_thread::sleep_for(2s);
    EXPECT_GT(Colours(false).size(), 8u);
    EXPECT_EQ(std::set<unsigned long>{0xFFFFFF}, Colours(true)) << "the test window stays above the wallpaper";
    SaveScreen("desktop-window");

    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
    EXPECT_TRUE(WaitFor([&] { return Colours(false) == before; }, 10s)) << "the desktop is as it was";
}

// The tray host is trayer at the top right; the menu is in German.
TEST_F(WallpaperRunTest, TheTrayIconDocksAndItsMenuStopsStartsAndRestarts)
{
    if (access("/usr/bin/trayer", X_OK) != 0)
        GTEST_SKIP() << "no trayer (scripts/install-deps installs it)";
    StartWindowManager();
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Language", "3: de", false);
    // The settings program's autostart box, checked for this renderer before the run.
    setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1);
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "AppPath",
                                std::filesystem::path(QUELLMOOR_RENDERER).parent_path().string(), true);
    ASSERT_TRUE(Autostart::Set(true));
    ChildProcess trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"},
        Environment(), m_Folder.Path().string());
    const std::set<unsigned long> before = Colours(false);
    RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
    const auto log = m_Folder.Path() / "quellmoor" / "Quellmoor Wallpaper.log";
    ASSERT_TRUE(WaitFor([&] { return !wallpaper.Running() || Colours(false).size() > 8; }, 90s) && wallpaper.Running());
    Window icon = 0;
    ASSERT_TRUE(WaitFor([&] { return (icon = DockedIcon(DefaultRootWindow(m_pDisplay))) != 0; }, 30s))
        << "the tray icon did not dock";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Total video memory used") != std::string::npos; }, 90s));
    std::this_thread::sleep_for(1s);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(m_pDisplay, icon, DefaultRootWindow(m_pDisplay), 8, 8, &x, &y, &child);

    // Running, "Starten" is greyed: the first entry that can be chosen is "Anhalten".
    ChooseFromTrayMenu(x, y, 1, "tray-menu-de");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Tray menu: command 1003") != std::string::npos; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return Colours(false) == before; }, 10s)) << "a stopped wallpaper leaves the desktop";

    // Stopped, "Starten" is the first.
    ChooseFromTrayMenu(x, y, 1);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Tray menu: command 1002") != std::string::npos; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return Colours(false).size() > 8; }, 30s)) << "no frames after the start";

    // "Beim Start von Windows ausführen", the sixth entry that can be chosen, is the switch the settings
    // box turned on: choosing it turns it off for both programs; again, on for both.
    const auto entry = m_Folder.Path() / "autostart" / "TarnwickAnimatedWallpaper.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry)) << "the settings box wrote no autostart entry";
    ChooseFromTrayMenu(x, y, 6, "tray-menu-autostart-on");
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(entry); }, 10s))
        << "the menu did not read the settings box's switch as on";
    EXPECT_FALSE(Autostart::IsSet()) << "the settings box does not read the menu's switch as off";
    ChooseFromTrayMenu(x, y, 6);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(entry); }, 10s)) << "no autostart entry";
    EXPECT_NE(std::string::npos, ReadFile(entry).find("Exec=")) << ReadFile(entry);
    EXPECT_TRUE(Autostart::IsSet()) << "the settings box does not read the menu's switch as on";

    // "Neu starten" follows "Anhalten": a new instance takes over (with a log of its own) and this one ends.
    ChooseFromTrayMenu(x, y, 2);
    EXPECT_EQ(0, wallpaper.Wait(30s));
    const std::string home = m_Folder.Path().string();
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses(home).size() == 1; }, 30s)) << "no new instance";
    EXPECT_TRUE(WaitFor([&] { return Colours(false).size() > 8; }, 90s)) << "no frames from the new instance";
    for (pid_t pid : RendererProcesses(home))
        kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return RendererProcesses(home).empty(); }, 30s));
    trayer.Signal(SIGTERM);
}

// Without a window manager no desktop window shows: the frames become the root's
// background, and the user's own comes back at the menu's Exit, at SIGTERM and at a
// crash; a background the user sets meanwhile stops the wallpaper and stays.
TEST_F(WallpaperRunTest, WithoutAWindowManagerTheFramesAreTheRootBackgroundUntilTheEnd)
{
    if (access("/usr/bin/trayer", X_OK) != 0)
        GTEST_SKIP() << "no trayer (scripts/install-deps installs it)";
    ChildProcess trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"},
        Environment(), m_Folder.Path().string());
    // A crash ends quietly once today's report was sent.
    char today[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof(today), "%d%m%y", std::localtime(&now));
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "LastErrorReportTime", today, true);
    const Pixmap user = SetRootBackground(m_pDisplay, 0x336699);
    const std::set<unsigned long> before = Colours(false);
    ASSERT_EQ(std::set<unsigned long>{0x336699}, before);
    for (int ending : {0, SIGTERM, SIGSEGV, -1}) {
        SCOPED_TRACE(ending);
        RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
        ASSERT_TRUE(WaitFor([&] { return !wallpaper.Running() || Colours(false).size() > 8; }, 90s) &&
                    wallpaper.Running())
            << "no frames on the root; log: " << WallpaperLog();
        EXPECT_NE(user, RootPicture(m_pDisplay));
        EXPECT_NE(std::string::npos, WallpaperLog().find("the wallpaper becomes the root background"));
        if (ending == 0) {
            // The valley, once loading is done.
            ASSERT_TRUE(
                WaitFor([&] { return WallpaperLog().find("Total video memory used") != std::string::npos; }, 90s));
            std::this_thread::sleep_for(3s);
            SaveScreen("root-background");
            Window icon = 0;
            ASSERT_TRUE(WaitFor([&] { return (icon = DockedIcon(DefaultRootWindow(m_pDisplay))) != 0; }, 30s));
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(m_pDisplay, icon, DefaultRootWindow(m_pDisplay), 8, 8, &x, &y, &child);
            ChooseFromTrayMenu(x, y, -1); // "Exit" is the last entry
            EXPECT_EQ(0, wallpaper.Wait(30s));
        } else if (ending == -1) {
            // The user sets another background meanwhile: the wallpaper stops, says so and leaves it.
            const Pixmap chosen = SetRootBackground(m_pDisplay, 0x996633);
            EXPECT_TRUE(
                WaitFor([&] { return WallpaperLog().find("Wallpaper has been stopped.") != std::string::npos; }, 10s));
            std::this_thread::sleep_for(1s);
            EXPECT_EQ(chosen, RootPicture(m_pDisplay));
            EXPECT_EQ(std::set<unsigned long>{0x996633}, Colours(false))
                << "no more frames on the user's new background";
            wallpaper.Signal(SIGTERM);
            EXPECT_EQ(0, wallpaper.Wait(30s));
            EXPECT_EQ(chosen, RootPicture(m_pDisplay)) << "the end keeps the user's new background";
            continue;
        } else {
            wallpaper.Signal(ending);
            EXPECT_EQ(ending == SIGTERM ? 0 : 1, wallpaper.Wait(30s));
        }
        EXPECT_EQ(user, RootPicture(m_pDisplay)) << "the user's background is the desktop's picture again";
        EXPECT_TRUE(WaitFor([&] { return Colours(false) == before; }, 10s)) << "the user's background shows again";
    }
    trayer.Signal(SIGTERM);
}

// Two monitors set by hand (RandR's logical monitors) while it runs: the
// wallpaper starts again and, to be on every monitor, becomes the root background.
TEST_F(WallpaperRunTest, NewMonitorsRestartTheWallpaperOnTheRootBackgroundOfThemAll)
{
    StartWindowManager();
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "EnableMultiMonitorMode", "2: 1", false);
    const std::set<unsigned long> before = Colours(false);
    RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return WallpaperLog().find("Total video memory used") != std::string::npos; }, 90s));
    EXPECT_EQ(std::string::npos, WallpaperLog().find("root background")) << "one monitor: the desktop window";

    Window root = DefaultRootWindow(m_pDisplay);
    for (int half = 0; half < 2; ++half) {
        XRRMonitorInfo monitor = {};
        monitor.name = XInternAtom(m_pDisplay, half == 0 ? "QUELLMOOR-LEFT" : "QUELLMOOR-RIGHT", False);
        monitor.x = half * 512;
        monitor.width = 512;
        monitor.height = 768;
        monitor.mwidth = 135;
        monitor.mheight = 203;
        XRRSetMonitor(m_pDisplay, root, &monitor);
    }
    XSync(m_pDisplay, False);
    EXPECT_EQ(0, wallpaper.Wait(30s)) << "the wallpaper did not start again";
    const std::string home = m_Folder.Path().string();
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses(home).size() == 1; }, 30s)) << "no new instance";
    ASSERT_TRUE(WaitFor([&] { return WallpaperLog().find("Several monitors") != std::string::npos; }, 60s))
        << WallpaperLog();
    ASSERT_TRUE(WaitFor([&] { return WallpaperLog().find("Total video memory used") != std::string::npos; }, 90s));
    std::this_thread::sleep_for(3s);
    EXPECT_GT(Colours(false).size(), 8u);
    SaveScreen("two-monitors");
    for (pid_t pid : RendererProcesses(home))
        kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return RendererProcesses(home).empty(); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return Colours(false) == before; }, 10s)) << "the desktop is as it was";
}

TEST_F(WallpaperRunTest, AScreensaverRunPausesTheWallpaperAndItsEndResumesIt)
{
    StartWindowManager();
    // Both runs share the runtime folder of the instance locks; each has its own log.
    TempFolder screensaverFolder{"wallpaper-run-screensaver"};
    std::vector<std::string> environment = Environment();
    environment.push_back("XDG_RUNTIME_DIR=" + m_Folder.Path().string());
    RendererProcess wallpaper({"/w"}, environment, m_Folder.Path().string());
    const auto log = m_Folder.Path() / "quellmoor" / "Quellmoor Wallpaper.log";
    ASSERT_TRUE(
        WaitFor(
            [&] { return !wallpaper.Running() || ReadFile(log).find("Total video memory used") != std::string::npos; },
            90s) &&
        wallpaper.Running());

    std::vector<std::string> screensaverEnvironment = environment;
    screensaverEnvironment.push_back("QUELLMOOR_REGISTRY_DIR=" + screensaverFolder.Path().string());
    RendererProcess screensaver({}, screensaverEnvironment, screensaverFolder.Path().string());
    const auto screensaverLog = screensaverFolder.Path() / "quellmoor" / "Quellmoor.log";
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFile(screensaverLog).find("Architecture") != std::string::npos || !screensaver.Running(); },
        60s));
    // The notice is sent at the screensaver's start; the wallpaper checks once a second.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("the wallpaper pauses") != std::string::npos; }, 3s))
        << ReadFile(log);

    screensaver.Signal(SIGTERM);
    EXPECT_EQ(0, screensaver.Wait(30s));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("the wallpaper goes on") != std::string::npos; }, 3s));
    EXPECT_TRUE(wallpaper.Running());
    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
}

// Whatever screensaver runs (the X server's own, a daemon's dark screen, a
// locked session) the wallpaper pauses under it, using next to no processor
// time, and goes on once it ends. The wallpaper does not hold off the X
// server's saver: it starts after the idle time the user set.
TEST_F(WallpaperRunTest, UnderAnyScreensaverTheWallpaperPausesAndItLetsTheScreenBlank)
{
    if (!XScreenSaverDaemon::Installed())
        GTEST_SKIP() << "no xscreensaver (scripts/install-deps installs it)";
    LogindStandIn logind("ignore", 0);
    ASSERT_TRUE(logind.Running()) << "no stand-in for logind (dbus-daemon)";
    StartWindowManager();
    std::vector<std::string> environment = Environment();
    for (std::string& variable : environment)
        if (variable.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0)
            variable = "DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address();
    RendererProcess wallpaper({"/w"}, environment, m_Folder.Path().string());
    ASSERT_TRUE(Loaded(wallpaper)) << WallpaperLog();
    const std::vector<pid_t> pids = RendererProcesses(m_Folder.Path().string());
    ASSERT_EQ(1u, pids.size());

    auto saverState = [&] {
        XScreenSaverInfo info = {};
        XScreenSaverQueryInfo(m_pDisplay, DefaultRootWindow(m_pDisplay), &info);
        return info.state;
    };
    TempFolder daemonHome("wallpaper-xscreensaver");
    std::unique_ptr<XScreenSaverDaemon> daemon;
    struct Screensaver {
        const char* name;
        std::function<void()> start, end;
    };
    const Screensaver screensavers[] = {
        {"the X server's saver after a second of idle time",
         [&] {
             XSetScreenSaver(m_pDisplay, 1, 0, PreferBlanking, AllowExposures);
             XSync(m_pDisplay, False);
             EXPECT_TRUE(WaitFor([&] { return saverState() == ScreenSaverOn; }, 10s)) << "the saver never started";
         },
         [&] {
             XSetScreenSaver(m_pDisplay, 0, 0, PreferBlanking, AllowExposures);
             XForceScreenSaver(m_pDisplay, ScreenSaverReset);
             XSync(m_pDisplay, False);
         }},
        {"a daemon's blank screen",
         [&] {
             daemon = std::make_unique<XScreenSaverDaemon>(daemonHome.Path(), m_Server.Name(), "mode: blank\n",
                                                           Environment());
             EXPECT_TRUE(WaitFor([&] { return daemon->Command("-activate") == 0; }, 30s));
         },
         [&] {
             EXPECT_EQ(0, daemon->Command("-deactivate"));
             daemon.reset();
         }},
        {"a locked session", [&] { logind.SetLocked(true); }, [&] { logind.SetLocked(false); }},
    };
    for (const Screensaver& screensaver : screensavers) {
        SCOPED_TRACE(screensaver.name);
        const size_t pauses = LogCount("the wallpaper pauses"), resumes = LogCount("the wallpaper goes on");
        screensaver.start();
        ASSERT_TRUE(WaitFor([&] { return LogCount("the wallpaper pauses") > pauses; }, 10s)) << WallpaperLog();
        const double before = ProcessorSeconds(pids[0]);
        std::this_thread::sleep_for(3s);
        EXPECT_LT((ProcessorSeconds(pids[0]) - before) / 3, 0.15) << "a paused wallpaper should use next to nothing";
        screensaver.end();
        EXPECT_TRUE(WaitFor([&] { return LogCount("the wallpaper goes on") > resumes; }, 10s));
        EXPECT_TRUE(WaitFor([&] { return Colours(false).size() > 8; }, 30s)) << "no frames after the pause";
    }
    SaveScreen("after-screensavers");
    EXPECT_TRUE(wallpaper.Running());
    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
}

// The monitors' power as DPMS reports it (a stand-in, as Xvfb has no DPMS):
// while they are off nothing is presented and next to no processor time goes;
// once they are on again the frames go on. The wallpaper only asks.
TEST_F(WallpaperRunTest, WhileDpmsReportsTheMonitorsOffNothingIsPresented)
{
    QM_REQUIRE_DPMS_STAND_IN();
    StartWindowManager();
    DpmsStandIn dpms({1, 1, 0, 0, 0, 600});
    std::vector<std::string> environment = Environment();
    for (const std::string& variable : dpms.Environment())
        environment.push_back(variable);
    RendererProcess wallpaper({"/w"}, environment, m_Folder.Path().string());
    ASSERT_TRUE(Loaded(wallpaper)) << WallpaperLog();
    const std::vector<pid_t> pids = RendererProcesses(m_Folder.Path().string());
    ASSERT_EQ(1u, pids.size());
    const std::vector<unsigned long> drawing = Pixels();
    ASSERT_TRUE(WaitFor([&] { return Pixels() != drawing; }, 5s)) << "no frames before the monitors go off";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t offs = LogCount("GetDevicePowerState: Monitor Off");
        const size_t ons = LogCount("GetDevicePowerState: Monitor On");
        dpms.SetLevel(3);
        ASSERT_TRUE(WaitFor([&] { return LogCount("GetDevicePowerState: Monitor Off") > offs; }, 5s)) << WallpaperLog();
        // A frame already on its way may still arrive.
        std::this_thread::sleep_for(500ms);
        const std::vector<unsigned long> off = Pixels();
        const double before = ProcessorSeconds(pids[0]);
        std::this_thread::sleep_for(3s);
        EXPECT_LT((ProcessorSeconds(pids[0]) - before) / 3, 0.15) << "the wallpaper should use next to nothing";
        EXPECT_EQ(off, Pixels()) << "a frame was presented while the monitors were off";

        dpms.SetLevel(0);
        EXPECT_TRUE(WaitFor([&] { return LogCount("GetDevicePowerState: Monitor On") > ons; }, 5s));
        EXPECT_TRUE(WaitFor([&] { return Pixels() != off; }, 10s)) << "no frames once the monitors are on";
    }
    EXPECT_TRUE(dpms.Requests().empty()) << "the wallpaper asked for " << dpms.Requests().front();
    EXPECT_TRUE(wallpaper.Running());
    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
}

// "Settings..." starts the settings program (played by a script) and returns:
// the wallpaper draws on while it is open, and reaps it once it ends.
TEST_F(WallpaperRunTest, TheMenusSettingsOpensTheSettingsProgramAndTheWallpaperDrawsOn)
{
    if (access("/usr/bin/trayer", X_OK) != 0)
        GTEST_SKIP() << "no trayer (scripts/install-deps installs it)";
    StartWindowManager();
    const auto program = m_Folder.Path() / "Quellmoor 3D Screensaver.scr";
    const auto started = m_Folder.Path() / "settings-started.txt";
    std::ofstream(program) << "#!/bin/sh\necho \"$$ $*\" > '" << started.string() << "'\nsleep 5\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ChildProcess trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"},
        Environment(), m_Folder.Path().string());
    RendererProcess wallpaper({"/w"}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(Loaded(wallpaper));
    int x = 0, y = 0;
    ASSERT_TRUE(TrayIconPlace(x, y)) << "the tray icon did not dock";
    std::this_thread::sleep_for(1s);

    // Running, "Start" is greyed: "Settings..." is the fifth entry that can be chosen.
    ChooseFromTrayMenu(x, y, 5);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(started); }, 10s)) << WallpaperLog();
    const std::string line = ReadFile(started);
    EXPECT_NE(std::string::npos, line.find(" /c")) << line;
    const std::set<unsigned long> open = Colours(false);
    EXPECT_TRUE(WaitFor([&] { return Colours(false) != open; }, 3s)) << "no new frames while the settings are open";
    const std::string child = "/proc/" + std::to_string(std::atoi(line.c_str()));
    EXPECT_TRUE(std::filesystem::exists(child)) << "the settings program should still be open";
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(child); }, 20s)) << "the ended program was not reaped";
    EXPECT_TRUE(wallpaper.Running());
    wallpaper.Signal(SIGTERM);
    EXPECT_EQ(0, wallpaper.Wait(30s));
    trayer.Signal(SIGTERM);
}

} // namespace
