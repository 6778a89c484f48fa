// The frame-rate cap on the fixed-step clock: due frames come at the cap on
// average, and a late frame does not delay the next.
#include "TestApplication.h"

#include "Utils/GlobalTimer.h"

#include <gtest/gtest.h>

namespace {

class FramePacingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The limiter's clock follows the fixed-step clock, whose step the test sets.
        GlobalTimerKind = GlobalTimerFixedStep;
        delete GetGlobalTimer();
        m_pClock = GetGlobalTimer();
    }
    void TearDown() override
    {
        delete GetGlobalTimer();
        GlobalTimerKind = GlobalTimerReal;
    }

    // Due frames over the given clock steps.
    int CountDue(d3dapptest::TestApplication& app, float step, int steps)
    {
        m_pClock->SetSpeed(step);
        app.IsFrameDue(); // starts the limiter's clock
        int due = 0;
        for (int i = 0; i < steps; ++i) {
            m_pClock->Update();
            due += app.IsFrameDue() ? 1 : 0;
        }
        return due;
    }

    CTimer* m_pClock = nullptr;
};

TEST_F(FramePacingTest, TwentyFiveFramesASecondAtTheCapOfAFiftyHertzMonitor)
{
    d3dapptest::TestApplication app;
    app.m_fMaxFrameRate = FrameRateCapForRefreshRate(50);
    EXPECT_EQ(50, CountDue(app, 0.002f, 1000)); // 2 s in steps of 2 ms
}

TEST_F(FramePacingTest, ThirtyFramesASecondAtTheCapOfASixtyHertzMonitor)
{
    d3dapptest::TestApplication app;
    app.m_fMaxFrameRate = FrameRateCapForRefreshRate(60);
    EXPECT_NEAR(60, CountDue(app, 0.001f, 2000), 1);
}

TEST_F(FramePacingTest, LateFramesKeepTheAverageRate)
{
    d3dapptest::TestApplication app;
    app.m_fMaxFrameRate = 25;
    // Every frame takes 60 ms, longer than the 40 ms interval: each is due at
    // once, and the remainders add up to no lost frames over time.
    EXPECT_EQ(20, CountDue(app, 0.06f, 20));
    // 30 ms frames: 3 of every 4 passes present, 25 a second.
    EXPECT_NEAR(30, CountDue(app, 0.03f, 40), 1);
}

} // namespace
