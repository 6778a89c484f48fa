#include "Utils/AdjustableLocalTimer.h"
#include "Utils/AppTimer.h"
#include "Utils/GlobalDebugTimer.h"
#include "Utils/GlobalRealTimer.h"
#include "Utils/GlobalTimer.h"
#include "Utils/LocalTimer.h"
#include "Utils/MultimediaTimer.h"
#include "Utils/QueryPerformanceTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A parent clock the test moves by hand.
class CManualTimer : public CTimer {
public:
    double GetTime() override { return m_dTime; }
    double GetElapsedTime() override { return m_dElapsed; }
    double GetAverageElapsedTime() override { return m_dAverage; }

    void Advance(double seconds)
    {
        m_dTime += seconds;
        m_dElapsed = seconds;
    }

    double m_dTime = 10;
    double m_dElapsed = 0;
    double m_dAverage = 0;
};

// A source for CGlobalRealTimer that reads a clock the test moves.
struct ManualSource {
    static double s_dNow;
    double GetTime() { return s_dNow; }
};
double ManualSource::s_dNow = 0;

TEST(CLocalTimer, FollowsItsParentAtItsOwnSpeed)
{
    CManualTimer parent;
    CLocalTimer local(&parent);
    EXPECT_EQ(local.GetTime(), 0);

    local.SetSpeed(2);
    parent.Advance(1);
    EXPECT_DOUBLE_EQ(local.GetTime(), 2);
    local.SetSpeed(0.5f);
    parent.Advance(1);
    EXPECT_DOUBLE_EQ(local.GetTime(), 2.5);
    EXPECT_DOUBLE_EQ(local.GetSpeed(), 0.5);

    parent.m_dAverage = 0.02;
    EXPECT_DOUBLE_EQ(local.GetElapsedTime(), 0.5);
    EXPECT_DOUBLE_EQ(local.GetAverageElapsedTime(), 0.01);

    local.SetTime(7);
    parent.Advance(2);
    EXPECT_DOUBLE_EQ(local.GetTime(), 8);
}

TEST(CLocalTimer, SpeedChangeWithoutAReadingKeepsTheTimeReached)
{
    CManualTimer parent;
    CLocalTimer local(&parent);
    CAdjustableLocalTimer adjustable(&parent);
    local.SetSpeed(2);
    adjustable.SetSpeed(2);
    parent.Advance(1);
    // The plain timer integrates the second at speed 2 before changing; the
    // adjustable one counts it at the new speed.
    local.SetSpeed(0.5f);
    adjustable.SetSpeed(0.5f);
    EXPECT_DOUBLE_EQ(local.GetTime(), 2);
    EXPECT_DOUBLE_EQ(adjustable.GetTime(), 0.5);

    parent.m_dAverage = 0.02;
    parent.Advance(0.1);
    EXPECT_DOUBLE_EQ(adjustable.GetElapsedTime(), 0.05);
    EXPECT_EQ(adjustable.GetAverageElapsedTime(), 0);
}

TEST(CAdjustableLocalTimer, RestartsAFadeWithSetTime)
{
    CManualTimer parent;
    CAdjustableLocalTimer fade(&parent);
    parent.Advance(3);
    fade.SetTime(0);
    parent.Advance(1.5);
    EXPECT_DOUBLE_EQ(fade.GetTime(), 1.5);
}

class GlobalRealTimerTest : public ::testing::Test {
protected:
    void SetUp() override { ManualSource::s_dNow = 100; }
    CGlobalRealTimer<ManualSource> m_Timer;
};

TEST_F(GlobalRealTimerTest, AdvancesOnlyInUpdate)
{
    EXPECT_EQ(m_Timer.GetAverageElapsedTime(), 0);
    m_Timer.SetTime(0);
    ManualSource::s_dNow += 0.5;
    EXPECT_EQ(m_Timer.GetTime(), 0);
    m_Timer.Update();
    EXPECT_DOUBLE_EQ(m_Timer.GetTime(), 0.5);
    EXPECT_DOUBLE_EQ(m_Timer.GetElapsedTime(), 0.5);

    // A second update in the same instant: no time, one more frame.
    m_Timer.Update();
    EXPECT_EQ(m_Timer.GetElapsedTime(), 0);
    EXPECT_DOUBLE_EQ(m_Timer.GetAverageElapsedTime(), 0.25);

    m_Timer.SetSpeed(2);
    EXPECT_DOUBLE_EQ(m_Timer.GetSpeed(), 2);
    ManualSource::s_dNow += 1;
    m_Timer.Update();
    EXPECT_DOUBLE_EQ(m_Timer.GetTime(), 2.5);
}

TEST_F(GlobalRealTimerTest, PausedSpanDoesNotCount)
{
    m_Timer.SetTime(0);
    ManualSource::s_dNow += 1;
    m_Timer.Update();
    m_Timer.Pause();
    EXPECT_EQ(m_Timer.GetElapsedTime(), 0);
    ManualSource::s_dNow += 5;
    m_Timer.Update();
    EXPECT_DOUBLE_EQ(m_Timer.GetTime(), 1);
    m_Timer.Resume();
    ManualSource::s_dNow += 0.25;
    m_Timer.Update();
    EXPECT_DOUBLE_EQ(m_Timer.GetTime(), 1.25);
    EXPECT_DOUBLE_EQ(m_Timer.GetElapsedTime(), 0.25);
}

TEST_F(GlobalRealTimerTest, SetTimeToItsOwnTimeDropsTheTimeSinceTheLastUpdate)
{
    m_Timer.SetTime(0);
    ManualSource::s_dNow += 1;
    m_Timer.Update();
    ManualSource::s_dNow += 30;
    m_Timer.SetTime(static_cast<float>(m_Timer.GetTime()));
    EXPECT_EQ(m_Timer.GetElapsedTime(), 0);
    ManualSource::s_dNow += 0.5;
    m_Timer.Update();
    EXPECT_DOUBLE_EQ(m_Timer.GetTime(), 1.5);
}

// Switches the process to the fixed-step clock for one test and back.
class FixedStepTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalTimerKind = GlobalTimerFixedStep; }
    void TearDown() override
    {
        delete GetGlobalTimer();
        GlobalTimerKind = GlobalTimerReal;
    }
};

TEST_F(FixedStepTest, StepIsTheWidenedSinglePrecisionValue)
{
    CTimer* clock = GetGlobalTimer();
    EXPECT_EQ(clock, GetGlobalTimer());
    for (int i = 0; i < 100; ++i)
        clock->Update();
    EXPECT_DOUBLE_EQ(clock->GetTime(), 0.9999999776482582);
    EXPECT_LT(clock->GetTime(), 1.0);

    clock->SetTime(0);
    clock->SetSpeed(0.04f);
    EXPECT_DOUBLE_EQ(clock->GetElapsedTime(), 0.03999999910593033);
    EXPECT_EQ(clock->GetSpeed(), 0);
    CQueryPerformanceTimer counter;
    for (int i = 0; i < 25; ++i)
        clock->Update();
    EXPECT_DOUBLE_EQ(clock->GetTime(), 0.9999999776482582);
    EXPECT_DOUBLE_EQ(counter.GetTime(), 0.999);

    SYSTEMTIME now;
    GetCurrentLocalTime(&now);
    EXPECT_EQ(now.wYear, 2022);
    EXPECT_EQ(now.wMonth, 8);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wHour, 1);
    EXPECT_EQ(now.wMinute, 35);
    EXPECT_EQ(now.wSecond, 25);
    EXPECT_EQ(now.wMilliseconds, 999);

    clock->Pause();
    clock->Update();
    EXPECT_DOUBLE_EQ(clock->GetTime(), 0.9999999776482582 + 0.03999999910593033);
}

TEST_F(FixedStepTest, LocalTimersAndTheMultimediaTimerRunOnTheSteps)
{
    CTimer* clock = GetGlobalTimer();
    clock->SetSpeed(0.04f);
    CLocalTimer local;
    CMultimediaTimer multimedia;
    local.SetSpeed(3);
    for (int i = 0; i < 50; ++i)
        clock->Update();
    EXPECT_NEAR(local.GetTime(), 6, 1e-6);
    EXPECT_NEAR(multimedia.GetTime(), 1.999, 1e-6);

    // A speed change keeps the time reached.
    multimedia.SetSpeed(2);
    EXPECT_NEAR(multimedia.GetTime(), 1.999, 1e-6);
    for (int i = 0; i < 25; ++i)
        clock->Update();
    EXPECT_NEAR(multimedia.GetTime(), 1.999 + 2 * 1.0, 0.003);
}

TEST(GlobalTimer, RealClockIsCreatedOnceAndCanBeReplaced)
{
    CTimer* clock = GetGlobalTimer();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock, GetGlobalTimer());
    clock->SetTime(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock->Update();
    EXPECT_GE(clock->GetTime(), 0.015);
    EXPECT_DOUBLE_EQ(clock->GetElapsedTime(), clock->GetTime());
    delete clock;
    CTimer* again = GetGlobalTimer();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetTime(), 0);
}

TEST(AppTimer, ExcludesTheStoppedSpan)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    EXPECT_EQ(DXUtil::AppTimer(DXUtil::TIMER_START), 0);
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(DXUtil::AppTimer(DXUtil::TIMER_STOP), 0);
    const double running = seconds(Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const float whileStopped = DXUtil::AppTimer(DXUtil::TIMER_GETAPPTIME);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(DXUtil::AppTimer(DXUtil::TIMER_GETAPPTIME), whileStopped);
    // A second stop keeps the first stop time.
    DXUtil::AppTimer(DXUtil::TIMER_STOP);
    EXPECT_EQ(DXUtil::AppTimer(DXUtil::TIMER_GETAPPTIME), whileStopped);

    const auto restart = Clock::now();
    DXUtil::AppTimer(DXUtil::TIMER_START);
    // A start while running must not move the base.
    DXUtil::AppTimer(DXUtil::TIMER_START);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const float total = DXUtil::AppTimer(DXUtil::TIMER_GETAPPTIME);
    const double runningAgain = seconds(Clock::now() - restart);

    EXPECT_GE(whileStopped, 0.029);
    EXPECT_LE(whileStopped, running + 0.005);
    EXPECT_GE(total, whileStopped + 0.019);
    EXPECT_LE(total, running + runningAgain + 0.005);
}

TEST(AppTimer, UnknownCommandsGiveMinusOne)
{
    for (int command : {0, 3, 4, 6, 99})
        EXPECT_EQ(DXUtil::AppTimer(command), -1) << command;
}

} // namespace
