// The testing-mode switch of the command line.
#include "CommandLineSwitches.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

namespace {

using d3dapptest::TestApplication;

// The arguments before and after the switch must neither hide it nor leak into its numbers. The
// three numbers land in the order written: shots, first delay, interval.
TEST(CommandLineTest, TestingModeIsFoundAnywhereInItsExactCase)
{
    TestApplication app("/w /TESTINGMODE=3,10,5 /SHOWNORES");
    EXPECT_TRUE(app.m_bTestingMode);
    EXPECT_EQ(3, app.m_nTestShots);
    EXPECT_EQ(10, app.m_nTestFirstDelay);
    EXPECT_EQ(5, app.m_nTestInterval);

    // A spelling in lower case is no switch at all, so its well-formed numbers are not read.
    TestApplication lower("/testingmode=3,10,5");
    EXPECT_FALSE(lower.m_bTestingMode);
    TestApplication empty("");
    EXPECT_FALSE(empty.m_bTestingMode);
    // A missing switch is not an invalid one: if an empty line set this flag, every ordinary start
    // would be refused.
    EXPECT_FALSE(empty.m_bTestingModeInvalid);
}

TEST(CommandLineTest, NumberBeyondThirtyTwoBitsStopsTheStartCleanly)
{
    // The middle number has eleven digits, more than 2147483647. The constructor only records this
    // in m_bTestingModeInvalid; Create is what refuses the start.
    TestApplication app("/TESTINGMODE=3,99999999999,5");
    EXPECT_FALSE(app.m_bTestingMode);
    EXPECT_TRUE(app.m_bTestingModeInvalid);
    // Taken before Create, so that Since() yields this start's log text and not that of earlier
    // tests.
    d3dapptest::LogMark mark;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(E_INVALIDARG, app.Create(nullptr));
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("/TESTINGMODE= number is beyond 2147483647"));
    EXPECT_NE(std::string::npos, mark.Since().find("Error: a /TESTINGMODE= number is beyond 2147483647\n"));
    // The refusal comes before Direct3D is set up, so there is nothing to release.
    EXPECT_EQ(nullptr, app.m_pD3D);
}

TEST(CommandLineTest, SwitchesAreWholeArguments)
{
    // A switch counts only as a complete argument between blanks or tabs, in its exact case. The
    // paths are there because "/work/autostart" begins with "/w" and contains "/a", which a plain
    // substring search would take for both switches.
    const struct {
        const char* line;
        bool wallpaper;
        bool autostart;
    } cases[] = {
        {"/w", true, false},
        {"/a /w", true, true},
        {"  /w\t/a  ", true, true},
        {"/TESTINGMODE=1,1,1 /home/me/wallpapers", false, false},
        {"/work/autostart", false, false},
        {"/W /A", false, false},
        {"/wallpaper", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(HasSwitch(c.line, "/w"), c.wallpaper);
        EXPECT_EQ(HasSwitch(c.line, "/a"), c.autostart);
    }
    // A longer argument that merely starts with the switch does not match either.
    EXPECT_FALSE(HasSwitch("/SHOWNORESX", "/SHOWNORES"));
    EXPECT_TRUE(HasSwitch("/w /SHOWEXCEPTION", "/SHOWEXCEPTION"));
}

TEST(CommandLineTest, TestingModeTakesExactlyThreeNumbers)
{
    // The limit is tested on both sides: 2147483647 is Valid, 2147483648 is OutOfRange. A sign, an
    // empty field, a trailing comma or a wrong number of fields is Malformed instead, and other
    // case or a leading path makes the switch Absent.
    const struct {
        const char* line;
        TestingModeSwitch found;
        TestingModeCounts counts;
    } cases[] = {
        {"/TESTINGMODE=3,10,5", TestingModeSwitch::Valid, {3, 10, 5}},
        {"/w /TESTINGMODE=0,0,0 /home/me", TestingModeSwitch::Valid, {0, 0, 0}},
        {"/TESTINGMODE=2147483647,0,2147483647", TestingModeSwitch::Valid, {2147483647, 0, 2147483647}},
        {"/TESTINGMODE=2147483648,0,0", TestingModeSwitch::OutOfRange, {}},
        {"/TESTINGMODE=1,99999999999999999999999,1", TestingModeSwitch::OutOfRange, {}},
        {"/TESTINGMODE=abc", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=-1,1,1", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=1,2", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=1,2,3,", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=1,2,3,4", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=1,,3", TestingModeSwitch::Malformed, {}},
        {"/TESTINGMODE=+1,2,3", TestingModeSwitch::Malformed, {}},
        {"/testingmode=3,10,5", TestingModeSwitch::Absent, {}},
        {"/home/TESTINGMODE=3,10,5", TestingModeSwitch::Absent, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh for each row, since the counts are compared even when no valid switch is found:
        // "1,2" must not hand back a partly read set.
        TestingModeCounts counts;
        EXPECT_EQ(FindTestingMode(c.line, &counts), c.found);
        EXPECT_EQ(counts.shots, c.counts.shots);
        EXPECT_EQ(counts.firstDelay, c.counts.firstDelay);
        EXPECT_EQ(counts.interval, c.counts.interval);
    }
}

TEST(CommandLineTest, AMalformedTestingModeStopsTheStartNamingTheForm)
{
    // One number short: again construction succeeds and Create fails, this time with a message
    // that spells out the expected form.
    TestApplication app("/TESTINGMODE=1,2");
    EXPECT_FALSE(app.m_bTestingMode);
    d3dapptest::LogMark mark;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(E_INVALIDARG, app.Create(nullptr));
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("/TESTINGMODE=shots,first delay,interval"));
    EXPECT_NE(std::string::npos, mark.Since().find("Error: /TESTINGMODE= takes three whole numbers"));
}

} // namespace
