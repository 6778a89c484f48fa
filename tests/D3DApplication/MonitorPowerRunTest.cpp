// The renderer's monitor-off and suspend countdowns on a virtual X server, with
// stand-ins for the server's DPMS and for logind and time-outs of seconds: the
// renderer's own full-screen run powers the monitors off, suspends and puts
// the monitors back as they were when it ends; a run in a screensaver daemon's
// window leaves both to the daemon and draws on.
#include "DpmsStandIn.h"
#include "LogindStandIn.h"
#include "RendererProcess.h"
#include "XRunTest.h"

#include "Utils/RegistryHelpers.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using d3dapptest::RendererProcess;
using d3dapptest::WaitFor;
using namespace std::chrono_literals;

// DPMS on, enabled, monitors off after two seconds; logind suspends after five.
constexpr dpmsstandin::State kShortTimeouts = {1, 1, 0, 0, 0, 2};
constexpr unsigned kSuspendSeconds = 5;

class MonitorPowerRunTest : public d3dapptest::XRunTest {
protected:
    MonitorPowerRunTest()
        : XRunTest(800, 600, "monitor-power-run")
    {
    }
    void SetUp() override
    {
        XRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QM_REQUIRE_DPMS_STAND_IN();
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    // The run's environment: both stand-ins in place of the server's DPMS and the system bus.
    std::vector<std::string> PowerEnvironment(const DpmsStandIn& dpms, const LogindStandIn& logind) const
    {
        std::vector<std::string> environment = Environment();
        for (std::string& variable : environment)
            if (variable.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0)
                variable = "DBUS_SYSTEM_BUS_ADDRESS=" + logind.Address();
        for (const std::string& variable : dpms.Environment())
            environment.push_back(variable);
        return environment;
    }
    bool Loaded(RendererProcess& renderer) const
    {
        return WaitFor(
                   [&] {
                       return !renderer.Running() ||
                              Log(m_Folder.Path()).find("Total video memory used") != std::string::npos;
                   },
                   90s) &&
               renderer.Running();
    }
    std::vector<unsigned long> Pixels(Window window) const { return d3dapptest::WindowPixels(m_pDisplay, window); }

    Display* m_pDisplay = nullptr;
};

// The control for the daemon run below: the same time-outs, without a daemon.
// However the run ends (its suspend closes it, a termination signal, a crash),
// the monitors are on again afterwards and DPMS is as the user had it.
TEST_F(MonitorPowerRunTest, TheOwnRunPowersTheMonitorsOffAndTheirStateIsPutBackAtItsEnd)
{
    // A crash ends quietly once today's report was sent.
    char today[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof(today), "%d%m%y", std::localtime(&now));
    setenv("QUELLMOOR_REGISTRY_DIR", m_Folder.Path().c_str(), 1);
    DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Tarnwick\\Quellmoor 3D Screensaver",
                                "LastErrorReportTime", today, true);
    struct Ending {
        const char* name;
        const char* idleAction;
        int signal, exitCode;
    };
    const Ending endings[] = {
        {"logind's suspend closes the run", "suspend", 0, 0},
        {"a termination signal", "ignore", SIGTERM, 0},
        {"a crash", "ignore", SIGSEGV, 1},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        DpmsStandIn dpms(kShortTimeouts);
        LogindStandIn logind(ending.idleAction, kSuspendSeconds * 1000000ull);
        ASSERT_TRUE(logind.Running()) << "no stand-in for logind (dbus-daemon)";
        RendererProcess renderer({}, PowerEnvironment(dpms, logind), m_Folder.Path().string());
        EXPECT_TRUE(WaitFor([&] { return !dpms.Requests().empty() || !renderer.Running(); }, 90s))
            << Log(m_Folder.Path());
        EXPECT_EQ(3, dpms.State().level) << "the monitors should be off";
        if (ending.signal)
            renderer.Signal(ending.signal);
        EXPECT_EQ(ending.exitCode, renderer.Wait(60s)) << Log(m_Folder.Path());
        EXPECT_EQ(ending.signal ? 0 : 1, logind.Suspends());
        EXPECT_EQ((std::vector<std::string>{"ForceLevel 3", "ForceLevel 0"}), dpms.Requests());
        const dpmsstandin::State after = dpms.State();
        EXPECT_EQ(0, after.level) << "the monitors should be on again";
        EXPECT_EQ(1, after.enabled) << "DPMS stays enabled, as the user had it";
    }
}

// A daemon's window (XSCREENSAVER_WINDOW, as the daemon hands it to its programs):
// long past both time-outs, neither request came and the run still draws.
TEST_F(MonitorPowerRunTest, UnderADaemonsWindowNeitherTheMonitorsGoOffNorTheMachineSuspends)
{
    const int screen = DefaultScreen(m_pDisplay);
    const Window window = XCreateSimpleWindow(m_pDisplay, RootWindow(m_pDisplay, screen), 0, 0, 640, 480, 0, 0,
                                              BlackPixel(m_pDisplay, screen));
    XMapWindow(m_pDisplay, window);
    XSync(m_pDisplay, False);
    DpmsStandIn dpms(kShortTimeouts);
    LogindStandIn logind("suspend", kSuspendSeconds * 1000000ull);
    ASSERT_TRUE(logind.Running()) << "no stand-in for logind (dbus-daemon)";
    std::vector<std::string> environment = PowerEnvironment(dpms, logind);
    char id[32];
    std::snprintf(id, sizeof(id), "0x%lx", window);
    environment.push_back(std::string("XSCREENSAVER_WINDOW=") + id);
    RendererProcess renderer({"-root"}, environment, m_Folder.Path().string());
    ASSERT_TRUE(Loaded(renderer)) << Log(m_Folder.Path());
    std::this_thread::sleep_for(std::chrono::seconds(kSuspendSeconds + 2));
    EXPECT_TRUE(dpms.Requests().empty()) << dpms.Requests().front();
    EXPECT_EQ(0, dpms.State().level);
    EXPECT_EQ(0, logind.Suspends());
    const std::vector<unsigned long> before = Pixels(window);
    EXPECT_TRUE(WaitFor([&] { return Pixels(window) != before; }, 5s)) << "the run stopped drawing";
    EXPECT_TRUE(renderer.Running());
    const std::string log = Log(m_Folder.Path());
    EXPECT_NE(std::string::npos, log.find("PM: the screensaver daemon blanks")) << log;
    EXPECT_EQ(std::string::npos, log.find("PM: sending SC_MONITORPOWER")) << log;
    renderer.Signal(SIGTERM);
    EXPECT_EQ(0, renderer.Wait(30s));
}

} // namespace
