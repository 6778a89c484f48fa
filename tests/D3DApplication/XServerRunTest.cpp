// The renderer on a virtual X server: its window shows frames, a key ends it
// as a screensaver ends, SIGTERM ends it cleanly, the gamma ramps stay as
// they were; and under XScreenSaver 6 as its only program, activation shows
// our frames in the daemon's window (one per screen) and deactivation ends our process.
#include "LogindStandIn.h"
#include "RendererProcess.h"
#include "TempFolder.h"
#include "XRunTest.h"
#include "XScreenSaverDaemon.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <synchevents.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using d3dapptest::ChildProcess;
using d3dapptest::RendererProcess;
using d3dapptest::RendererProcesses;
using d3dapptest::WaitFor;
using d3dapptest::XScreenSaverDaemon;
using d3dapptest::XServer;
using namespace std::chrono_literals;

// Frames of the valley have many colours; a blank screen has one.
constexpr size_t kFrameColours = 8;

int Shell(const std::string& command) { return std::system(command.c_str()); }

class XServerRunTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_XVFB(m_Server); }

    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + m_Server.Name(), "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE=1",
                "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quellmoor-test-bus"};
    }

    // What the renderer left behind, for a run that ended other than expected.
    std::string Leftovers() const
    {
        const std::string log = ReadFile(m_Folder / "quellmoor/Quellmoor.log");
        return "stderr:\n" + ReadFile(m_Folder / "stderr.txt") + "log (end):\n" +
               log.substr(log.size() > 4000 ? log.size() - 4000 : 0) + "dump:\n" +
               ReadFile(m_Folder / "quellmoor/minidump.dmp");
    }

    XServer m_Server{1280, 720};
    TempFolder m_Folder{"xserver-run"};
};

TEST_F(XServerRunTest, ShowsFramesEndsAtAKeyAndLeavesTheGammaRampsAlone)
{
    const std::vector<unsigned short> gamma = m_Server.GammaRamps();
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours || !renderer.Running(); }, 90s));
    ASSERT_TRUE(renderer.Running()) << "ended before drawing";
    ASSERT_GT(m_Server.ScreenColours(), kFrameColours);
    // Keys are ignored while the loading screen shows: press again, as a user would, until it ends.
    EXPECT_TRUE(WaitFor(
        [&] {
            Shell("DISPLAY=" + m_Server.Name() + " xdotool key space");
            return renderer.Wait(2s) != -1;
        },
        90s));
    EXPECT_EQ(0, renderer.Wait(1s)) << Leftovers();
    EXPECT_EQ(gamma, m_Server.GammaRamps());
}

// The manager program, played by the test in its own process, owns the four named events
// in the runtime folder the renderer is given: the renderer finds them and tells it of input.
TEST_F(XServerRunTest, TheManagerProgramFindsOutAboutTheUsersInput)
{
    setenv("XDG_RUNTIME_DIR", m_Folder.Path().c_str(), 1);
    std::vector<HANDLE> events;
    for (const char* name : {"Tarnwick saverdeck event stop timer", "Tarnwick saverdeck event start timer",
                             "Tarnwick saverdeck event restart timer", "Tarnwick saverdeck event monitor power off"})
        events.push_back(CreateEventA(nullptr, FALSE, FALSE, name));
    unsetenv("XDG_RUNTIME_DIR");
    for (HANDLE event : events)
        ASSERT_NE(nullptr, event);
    HANDLE restart = events[2];

    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours || !renderer.Running(); }, 90s));
    ASSERT_TRUE(renderer.Running()) << "ended before drawing";
    EXPECT_TRUE(WaitFor(
        [&] {
            Shell("DISPLAY=" + m_Server.Name() + " xdotool key space");
            return renderer.Wait(2s) != -1;
        },
        90s));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(restart, 0))
        << "a key restarts the manager's timer";
    const std::string log = ReadFile(m_Folder / "quellmoor/Quellmoor.log");
    for (const char* found : {"PM: Found m_hMonitorPowerTimerStopEvent\n", "PM: Found m_hMonitorPowerOffEvent\n"})
        EXPECT_NE(std::string::npos, log.find(found)) << found;
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST_F(XServerRunTest, ACrashWritesTheDumpAndTheRendererStartsAgainToOfferTheReport)
{
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours || !renderer.Running(); }, 90s));
    renderer.Signal(SIGSEGV);
    EXPECT_EQ(1, renderer.Wait(30s));
    // The dump is in the user's runtime folder the test gave the renderer.
    const std::string dump = ReadFile(m_Folder / "quellmoor/minidump.dmp");
    EXPECT_NE(dump.find("signal: 11 SIGSEGV"), std::string::npos) << dump;
    EXPECT_NE(dump.find("backtrace:\n  #0 0x"), std::string::npos) << dump;
    // The renderer started again shows the report dialog; the user turns it away.
    const Window dialog = m_Server.WaitForWindow("Error");
    ASSERT_NE(dialog, 0u) << ReadFile(m_Folder / "stderr.txt");
    EXPECT_EQ(0, Shell("DISPLAY=" + m_Server.Name() + " xdotool windowfocus --sync " + std::to_string(dialog) +
                       " key Escape"));
    EXPECT_TRUE(WaitFor([&] { return m_Server.WaitForWindow("Error") == 0; }, 30s));
}

TEST_F(XServerRunTest, TerminationSignalEndsItCleanly)
{
    RendererProcess renderer({}, Environment(), m_Folder.Path().string());
    ASSERT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours || !renderer.Running(); }, 90s));
    renderer.Signal(SIGTERM);
    EXPECT_EQ(0, renderer.Wait(30s));
}

// Processes running the renderer's program with the given HOME: the ones
// this test's daemon started, whatever other tests run at the same time.
TEST_F(XServerRunTest, UnderXScreenSaverActivationShowsOurFramesAndDeactivationEndsUs)
{
    if (!XScreenSaverDaemon::Installed())
        GTEST_SKIP() << "no xscreensaver (scripts/install-deps installs it)";
    const std::string home = m_Folder.Path().string();
    XScreenSaverDaemon xscreensaver(m_Folder.Path(), m_Server.Name(),
                                    "mode: one\nselected: 0\nprograms: \"Quellmoor 3D\" '" +
                                        std::string(QUELLMOOR_RENDERER) + "' --root \\n\n",
                                    Environment());
    ASSERT_TRUE(WaitFor([&] { return xscreensaver.Command("-activate") == 0; }, 30s));
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses(home).size() == 1; }, 30s))
        << "the daemon did not start the renderer";
    EXPECT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours; }, 90s)) << "no frames on screen";
    ASSERT_EQ(0, xscreensaver.Command("-deactivate"));
    EXPECT_TRUE(WaitFor([&] { return RendererProcesses(home).empty(); }, 30s))
        << "the renderer outlived the deactivation";
}

// Two monitors as two X screens: the daemon runs one renderer per screen, each in
// its own window. They run side by side for as long as the daemon shows them,
// each with a log of its own, and neither counts down to the suspend that
// logind's idle action (played by a stand-in) offers: the daemon does that.
TEST(XScreenSaverTwoScreensRunTest, OneRendererPerScreenRunsBesideTheOther)
{
    if (!XScreenSaverDaemon::Installed())
        GTEST_SKIP() << "no xscreensaver (scripts/install-deps installs it)";
    XServer server(1280, 720, 2);
    QM_REQUIRE_XVFB(server);
    LogindStandIn logind("suspend", 1000000);
    ASSERT_TRUE(logind.Running()) << "no stand-in for logind (dbus-daemon)";
    TempFolder folder("xscreensaver-two-screens");
    // The daemon (nobody, when the test runs as root) writes the logs into the folder.
    chmod(folder.Path().c_str(), 0777);
    const std::vector<std::string> environment = {"DISPLAY=" + server.Name(),
                                                  "WAYLAND_DISPLAY",
                                                  "LIBGL_ALWAYS_SOFTWARE=1",
                                                  "ALSOFT_DRIVERS=null",
                                                  "DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address(),
                                                  "QUELLMOOR_SYSTEM_DIR=" + folder.Path().string(),
                                                  "QUELLMOOR_REGISTRY_DIR=" + folder.Path().string(),
                                                  "XDG_RUNTIME_DIR=" + folder.Path().string(),
                                                  "XDG_STATE_HOME=" + folder.Path().string()};
    const std::string home = folder.Path().string();
    XScreenSaverDaemon xscreensaver(folder.Path(), server.Name(),
                                    "mode: one\nselected: 0\nprograms: \"Quellmoor 3D\" '" +
                                        std::string(QUELLMOOR_RENDERER) + "' --root \\n\n",
                                    environment);
    ASSERT_TRUE(WaitFor([&] { return xscreensaver.Command("-activate") == 0; }, 30s));
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses(home).size() == 2; }, 30s))
        << "the daemon did not start a renderer per screen";
    const std::vector<pid_t> started = RendererProcesses(home);
    EXPECT_TRUE(WaitFor(
        [&] { return server.ScreenColours(0) > kFrameColours && server.ScreenColours(1) > kFrameColours; }, 120s))
        << "not both screens show frames";
    // Both start-ups run to their end, each logging to its own file.
    const char* logs[] = {"Quellmoor.log", "Quellmoor (monitor 2).log"};
    for (const char* name : logs)
        EXPECT_TRUE(WaitFor(
            [&] {
                return ReadFile(folder.Path() / "quellmoor" / name).find("PM: the screensaver daemon blanks") !=
                       std::string::npos;
            },
            90s))
            << name << ":\n"
            << ReadFile(folder.Path() / "quellmoor" / name);
    // Long enough for a second instance to have ended the first, as a lock would.
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(started, RendererProcesses(home)) << "a renderer ended or was started again";
    EXPECT_GT(server.ScreenColours(0), kFrameColours);
    EXPECT_GT(server.ScreenColours(1), kFrameColours);
    EXPECT_EQ(0, logind.Suspends());
    for (const char* name : logs)
        EXPECT_EQ(std::string::npos, ReadFile(folder.Path() / "quellmoor" / name).find("PM: executing SetSuspendState"))
            << name;
    ASSERT_EQ(0, xscreensaver.Command("-deactivate"));
    EXPECT_TRUE(WaitFor([&] { return RendererProcesses(home).empty(); }, 30s));
}

} // namespace
