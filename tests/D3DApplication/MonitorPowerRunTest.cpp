// The renderer's monitor-off and suspend countdowns on a virtual X server, with
// stand-ins for the server's DPMS and for logind and time-outs of seconds: the
// renderer's own full-screen run powers the monitors off, suspends and puts
// the monitors back as they were when it ends; a run in a screensaver daemon's
// window leaves both to the daemon and draws on.
#include "DpmsStandIn.h"
#include "LogindStandIn.h"
#include "RendererProcess.h"
#include "XRunTest.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using d3dapptest::RendererProcess;
using d3dapptest::WaitFor;
using namespace std::chrono_literals;

// DPMS on, enabled, monitors off after two seconds; logind suspends after four.
constexpr dpmsstandin::State kShortTimeouts = {1, 1, 0, 0, 0, 2};
constexpr unsigned kSuspendSeconds = 4;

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
        m_pLogind = std::make_unique<LogindStandIn>("suspend", kSuspendSeconds * 1000000ull);
        ASSERT_TRUE(m_pLogind->Running()) << "no stand-in for logind (dbus-daemon)";
        m_pDisplay = XOpenDisplay(m_Server.Name().c_str());
        ASSERT_NE(nullptr, m_pDisplay);
    }
    void TearDown() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    // The run's environment: both stand-ins in place of the server's DPMS and the system bus.
    std::vector<std::string> PowerEnvironment() const
    {
        std::vector<std::string> environment = Environment();
        for (std::string& variable : environment)
            if (variable.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0)
                variable = "DBUS_SYSTEM_BUS_ADDRESS=" + m_pLogind->Address();
        for (const std::string& variable : m_Dpms.Environment())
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

    std::unique_ptr<LogindStandIn> m_pLogind;
    DpmsStandIn m_Dpms{kShortTimeouts};
    Display* m_pDisplay = nullptr;
};

// The control for the daemon run below: the same time-outs, without a daemon.
TEST_F(MonitorPowerRunTest, TheOwnRunPowersTheMonitorsOffSuspendsAndPutsThemBackAtItsEnd)
{
    RendererProcess renderer({}, PowerEnvironment(), m_Folder.Path().string());
    EXPECT_TRUE(WaitFor([&] { return !m_Dpms.Requests().empty() || !renderer.Running(); }, 90s))
        << Log(m_Folder.Path());
    EXPECT_EQ(3, m_Dpms.State().level) << "the monitors should be off";
    // The suspend closes the run, whose end switches the monitors on again.
    EXPECT_EQ(0, renderer.Wait(60s)) << Log(m_Folder.Path());
    EXPECT_EQ(1, m_pLogind->Suspends());
    EXPECT_EQ((std::vector<std::string>{"ForceLevel 3", "ForceLevel 0"}), m_Dpms.Requests());
    const dpmsstandin::State after = m_Dpms.State();
    EXPECT_EQ(0, after.level);
    EXPECT_EQ(1, after.enabled) << "DPMS stays enabled, as the user had it";
    const std::string log = Log(m_Folder.Path());
    EXPECT_LT(log.find("PM: sending SC_MONITORPOWER"), log.find("PM: executing SetSuspendState")) << log;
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
    std::vector<std::string> environment = PowerEnvironment();
    environment.push_back("XSCREENSAVER_WINDOW=" + std::to_string(window));
    RendererProcess renderer({"-root"}, environment, m_Folder.Path().string());
    ASSERT_TRUE(Loaded(renderer)) << Log(m_Folder.Path());
    std::this_thread::sleep_for(std::chrono::seconds(kSuspendSeconds + 2));
    EXPECT_TRUE(m_Dpms.Requests().empty()) << m_Dpms.Requests().front();
    EXPECT_EQ(0, m_Dpms.State().level);
    EXPECT_EQ(0, m_pLogind->Suspends());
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
