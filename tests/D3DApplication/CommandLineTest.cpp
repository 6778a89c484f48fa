// The testing-mode switch of the command line.
#include "TestApplication.h"

#include <gtest/gtest.h>

namespace {

using d3dapptest::TestApplication;

TEST(CommandLineTest, TestingModeIsFoundAnywhereInItsExactCase)
{
    TestApplication app("/w /TESTINGMODE=3,10,5 /SHOWNORES");
    EXPECT_TRUE(app.m_bTestingMode);
    EXPECT_EQ(3, app.m_nTestShots);
    EXPECT_EQ(10, app.m_nTestFirstDelay);
    EXPECT_EQ(5, app.m_nTestInterval);

    TestApplication lower("/testingmode=3,10,5");
    EXPECT_FALSE(lower.m_bTestingMode);
    TestApplication empty("");
    EXPECT_FALSE(empty.m_bTestingMode);
    EXPECT_FALSE(empty.m_bTestingModeInvalid);
}

TEST(CommandLineTest, NumberBeyondThirtyTwoBitsStopsTheStartCleanly)
{
    TestApplication app("/TESTINGMODE=3,99999999999,5");
    EXPECT_FALSE(app.m_bTestingMode);
    EXPECT_TRUE(app.m_bTestingModeInvalid);
    d3dapptest::LogMark mark;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(E_INVALIDARG, app.Create(nullptr));
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("/TESTINGMODE= number is beyond 2147483647"));
    EXPECT_NE(std::string::npos, mark.Since().find("Error: a /TESTINGMODE= number is beyond 2147483647\n"));
    EXPECT_EQ(nullptr, app.m_pD3D);
}

} // namespace
