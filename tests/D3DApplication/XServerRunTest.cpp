// The renderer on a virtual X server: its window shows frames, a key ends it
// as a screensaver ends, SIGTERM ends it cleanly, the gamma ramps stay as
// they were; and under XScreenSaver 6 as its only program, activation shows
// our frames in the daemon's window and deactivation ends our process.
#include "RendererProcess.h"
#include "TempFolder.h"
#include "XServer.h"
#include "XRunTest.h"

#include <gtest/gtest.h>

#include <synchevents.h>
#include <windows.h>

#include <pwd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using d3dapptest::ChildProcess;
using d3dapptest::RendererProcess;
using d3dapptest::RendererProcesses;
using d3dapptest::WaitFor;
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
    if (!std::filesystem::exists("/usr/bin/xscreensaver"))
        GTEST_SKIP() << "no xscreensaver (scripts/install-deps installs it)";
    const std::string home = m_Folder.Path().string();
    // The daemon runs no programs as root: it runs as nobody then.
    std::string asUser;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nullptr, nobody);
        ASSERT_EQ(0, chown(m_Folder.Path().c_str(), nobody->pw_uid, nobody->pw_gid));
        asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    {
        std::ofstream settings(m_Folder / ".xscreensaver");
        settings << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\nfade: False\n"
                    "unfade: False\nprograms: \"Quellmoor 3D\" '"
                 << QUELLMOOR_RENDERER << "' --root \\n\n";
    }
    chmod((m_Folder / ".xscreensaver").c_str(), 0644);
    std::vector<std::string> environment = Environment();
    environment.push_back("HOME=" + m_Folder.Path().string());
    std::vector<std::string> daemon{"/usr/bin/xscreensaver", "-no-splash"};
    if (!asUser.empty())
        daemon.insert(daemon.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    ChildProcess xscreensaver(daemon, environment, m_Folder.Path().string());
    const std::string command =
        "HOME=" + m_Folder.Path().string() + " DISPLAY=" + m_Server.Name() + " " + asUser + "xscreensaver-command ";
    ASSERT_TRUE(WaitFor([&] { return Shell(command + "-activate >/dev/null 2>&1") == 0; }, 30s));
    ASSERT_TRUE(WaitFor([&] { return RendererProcesses(home).size() == 1; }, 30s))
        << "the daemon did not start the renderer";
    EXPECT_TRUE(WaitFor([&] { return m_Server.ScreenColours() > kFrameColours; }, 90s)) << "no frames on screen";
    ASSERT_EQ(0, Shell(command + "-deactivate >/dev/null 2>&1"));
    EXPECT_TRUE(WaitFor([&] { return RendererProcesses(home).empty(); }, 30s))
        << "the renderer outlived the deactivation";
    xscreensaver.Signal(SIGTERM);
    xscreensaver.Wait(10s);
}

} // namespace
