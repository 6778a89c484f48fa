// The monitor and suspend countdowns, stepped by hand, and the messages that restart them.
#include "LogindStandIn.h"
#include "TempFolder.h"
#include "TestApplication.h"

#include "Utils/GlobalTimer.h"

#include <gtest/gtest.h>

#include <powerapi.h>

#include <cstdlib>
#include <cstring>

namespace {

using d3dapptest::LogMark;
using d3dapptest::TestApplication;

class PowerCountdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No system bus: suspending must fail here, whatever the machine offers.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quellmoor-test-bus", 1);
        m_App.m_bActive = 1;
        m_App.m_bReady = 1;
        m_App.m_dwMonitorOffTimeout = 10;
        m_App.m_fMonitorOffCountdown = 10;
    }

    // True when the global clock moved over one update of a tenth of a second.
    bool ClockRuns()
    {
        CTimer* clock = GetGlobalTimer();
        const double before = clock->GetTime();
        Sleep(20);
        clock->Update();
        return clock->GetTime() > before;
    }

    // A monitor power notification as the system sends it.
    void ReportMonitor(bool on)
    {
        struct {
            POWERBROADCAST_SETTING setting;
            BYTE more[3];
        } notice{};
        notice.setting.PowerSetting = GUID_MONITOR_POWER_ON;
        notice.setting.DataLength = 4;
        const DWORD state = on ? 1 : 0;
        std::memcpy(notice.setting.Data, &state, sizeof(state));
        m_App.HandleMessage(nullptr, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&notice));
    }

    TestApplication m_App;
};

TEST_F(PowerCountdownTest, MonitorGoesOffWhenTheCountdownRunsOutAndBackOnAtAKey)
{
    LogMark mark;
    m_App.StepMonitorCountdown(4);
    EXPECT_FLOAT_EQ(6, m_App.m_fMonitorOffCountdown);
    EXPECT_FALSE(m_App.m_bMonitorOff);

    m_App.StepMonitorCountdown(7);
    EXPECT_TRUE(m_App.m_bMonitorOff);
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_NE(std::string::npos, mark.Since().find("PM: sending SC_MONITORPOWER\n"));
    EXPECT_FALSE(ClockRuns()) << "the animation stops while the monitor is off";

    // Once off, further steps do nothing more.
    m_App.StepMonitorCountdown(5);
    EXPECT_EQ(1u, [&] {
        const std::string log = mark.Since();
        size_t count = 0;
        for (size_t at = log.find("PM: sending"); at != std::string::npos; at = log.find("PM: sending", at + 1))
            ++count;
        return count;
    }());

    m_App.HandleMessage(nullptr, WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(m_App.m_bMonitorOff);
    EXPECT_TRUE(m_App.m_bActive);
    EXPECT_FLOAT_EQ(10, m_App.m_fMonitorOffCountdown);
    EXPECT_NE(std::string::npos, mark.Since().find("PM: monitor power on\n"));
    EXPECT_TRUE(ClockRuns());
}

TEST_F(PowerCountdownTest, IdleLongerThanTheTimeOutTurnsTheMonitorOffAtTheFirstStep)
{
    m_App.m_fMonitorOffCountdown = 10 - 25.0f; // idle for 25 s at start-up
    m_App.StepMonitorCountdown(0.001f);
    EXPECT_TRUE(m_App.m_bMonitorOff);
}

TEST_F(PowerCountdownTest, OnlyARealMouseMoveRestartsTheCountdowns)
{
    m_App.m_dwSleepTimeout = 60;
    m_App.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)); // the first position is only remembered
    m_App.m_fMonitorOffCountdown = 3;
    m_App.m_fSleepCountdown = 7;
    m_App.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FLOAT_EQ(3, m_App.m_fMonitorOffCountdown);
    EXPECT_FLOAT_EQ(7, m_App.m_fSleepCountdown);
    m_App.HandleMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
    EXPECT_FLOAT_EQ(10, m_App.m_fMonitorOffCountdown);
    EXPECT_FLOAT_EQ(60, m_App.m_fSleepCountdown);
}

TEST_F(PowerCountdownTest, MonitorPowerCommandEndsTheCountdownAtOnce)
{
    LogMark mark;
    m_App.HandleMessage(nullptr, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    EXPECT_FLOAT_EQ(-1, m_App.m_fMonitorOffCountdown);
    EXPECT_NE(std::string::npos, mark.Since().find("SC_MONITORPOWER received.\n"));
}

TEST_F(PowerCountdownTest, FailedSuspendClosesTheWindowAndStopsTrying)
{
    m_App.m_dwSleepTimeout = 20;
    m_App.m_fSleepCountdown = 20;
    LogMark mark;
    EXPECT_FALSE(m_App.StepSleepCountdown(15));
    EXPECT_FLOAT_EQ(5, m_App.m_fSleepCountdown);
    EXPECT_TRUE(m_App.StepSleepCountdown(6));
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_EQ(0u, m_App.m_dwSleepTimeout);
    const std::string log = mark.Since();
    EXPECT_NE(std::string::npos, log.find("PM: executing SetSuspendState\n"));
    EXPECT_NE(std::string::npos, log.find("PM: SetSuspendState call failed! Error code: 50\n"));
    EXPECT_NE(std::string::npos, log.find("PM: SetSystemPowerState call failed! Error code: 50\n"));
}

TEST_F(PowerCountdownTest, RepeatedMonitorNotificationsChangeTheStateOnce)
{
    LogMark mark;
    for (int i = 0; i < 2; ++i)
        ReportMonitor(false);
    EXPECT_FALSE(m_App.m_bMonitorOn);
    EXPECT_FALSE(m_App.m_bActive);
    EXPECT_FALSE(ClockRuns());
    for (int i = 0; i < 2; ++i)
        ReportMonitor(true);
    EXPECT_TRUE(m_App.m_bMonitorOn);
    EXPECT_TRUE(m_App.m_bActive);
    EXPECT_TRUE(ClockRuns());
    const std::string log = mark.Since();
    EXPECT_EQ(log.find("Monitor Off"), log.rfind("Monitor Off"));
    EXPECT_EQ(log.find("Monitor On"), log.rfind("Monitor On"));
}

// A wallpaper the user stopped is not started by the monitors coming back.
TEST_F(PowerCountdownTest, TheMonitorComingBackLeavesAStoppedAnimationStopped)
{
    m_App.m_bActive = 0;
    ReportMonitor(false);
    ReportMonitor(true);
    EXPECT_TRUE(m_App.m_bMonitorOn);
    EXPECT_FALSE(m_App.m_bActive);
}

// The daemon blanks the screen and powers the monitors and the machine: the run
// in its window counts down to neither, whatever the machine's policy says,
// where the renderer's own run takes logind's suspend after its idle time.
TEST(DaemonWindowPowerTest, OnlyTheRenderersOwnRunCountsDownToMonitorOffAndSuspend)
{
    LogindStandIn logind("suspend", 120 * 1000000ull);
    if (!logind.Running())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps installs it)";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.Address().c_str(), 1);
    unsetenv("DISPLAY");
    for (const bool daemonWindow : {false, true}) {
        SCOPED_TRACE(daemonWindow);
        TestApplication app;
        app.m_bForeignWindow = daemonWindow;
        app.m_dwMonitorOffTimeout = 600; // as the monitor's own time-out had it
        LogMark mark;
        app.SetUpPowerManagement(20);
        EXPECT_EQ(daemonWindow ? 0u : 120u, app.m_dwSleepTimeout);
        EXPECT_EQ(daemonWindow ? 0.0f : 100.0f, app.m_fSleepCountdown);
        EXPECT_EQ(0u, app.m_dwMonitorOffTimeout) << "no DPMS here: the policy's monitor time-out is 0";
        EXPECT_EQ(daemonWindow, mark.Since().find("PM: the screensaver daemon") != std::string::npos);
        BOOL holdsOff = FALSE;
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &holdsOff, 0));
        EXPECT_EQ(!daemonWindow, holdsOff != FALSE) << "only the own run holds off the system's screen saver";
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
    }
}

// The manager program, played by the test: it owns the four named events.
TEST(ManagerEventsTest, TheRendererSignalsTheManagerAndTakesItsMonitorPowerOff)
{
    TempFolder runtime("manager-events");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    {
        TestApplication alone;
        for (HANDLE event : {alone.m_hMonitorPowerTimerStopEvent, alone.m_hMonitorPowerTimerStartEvent,
                             alone.m_hMonitorPowerTimerRestartEvent, alone.m_hMonitorPowerOffEvent})
            EXPECT_EQ(nullptr, event) << "no manager running";
    }
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, kManagerStopTimerEvent);
    HANDLE start = CreateEventA(nullptr, FALSE, FALSE, kManagerStartTimerEvent);
    HANDLE restart = CreateEventA(nullptr, FALSE, FALSE, kManagerRestartTimerEvent);
    HANDLE powerOff = CreateEventA(nullptr, FALSE, FALSE, kManagerMonitorPowerOffEvent);
    auto signalled = [](HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; };
    {
        TestApplication app;
        ASSERT_NE(nullptr, app.m_hMonitorPowerOffEvent);
        app.m_bActive = 1;
        app.m_bReady = 1;
        app.m_dwMonitorOffTimeout = 10;
        app.m_fMonitorOffCountdown = 10;

        // Input while the monitor is on: the manager restarts its timer.
        app.HandleMessage(nullptr, WM_KEYDOWN, 'A', 0);
        EXPECT_TRUE(signalled(restart));
        EXPECT_FALSE(signalled(start));
        EXPECT_FALSE(signalled(stop));

        // The renderer's own time-out does not count while the manager runs.
        app.StepMonitorCountdown(100);
        EXPECT_FALSE(app.m_bMonitorOff);

        LogMark mark;
        ASSERT_TRUE(SetEvent(powerOff));
        app.StepMonitorCountdown(0);
        EXPECT_TRUE(app.m_bMonitorOff);
        EXPECT_NE(std::string::npos, mark.Since().find("PM: m_hMonitorPowerOffEvent is signaling\n"));
        EXPECT_TRUE(signalled(stop)) << "the manager hears that our countdown stopped";

        // Input brings the monitor back and starts the manager's timer again.
        app.HandleMessage(nullptr, WM_LBUTTONDOWN, 0, 0);
        EXPECT_FALSE(app.m_bMonitorOff);
        EXPECT_TRUE(signalled(start));
        EXPECT_FALSE(signalled(restart));
    }
    for (HANDLE event : {stop, start, restart, powerOff})
        CloseHandle(event);
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
