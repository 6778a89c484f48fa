/*
 * Checks how a screensaver's command line becomes a mode and a window number. One parameterised
 * test runs ParseCommandLine over a table of lines, each paired with the mode and number expected
 * of it. A second test sends an argument vector through JoinCommandLine first and parses the
 * result, so the two functions are held to the same idea of quoting.
 */
#include "ScreensaverCommand.h"

#include <gtest/gtest.h>

namespace {

struct CommandCase {
    const char* line;
    ScreensaverCommand::Mode mode;
    int window;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> { };

TEST_P(CommandLineTest, ParsesModeAndWindow)
{
    const ScreensaverCommand command = ParseCommandLine(GetParam().line);
    // The line is added to the failure text because by default googletest names the cases by their
    // index, which would not show the row that broke.
    EXPECT_EQ(command.mode, GetParam().mode) << GetParam().line;
    EXPECT_EQ(command.window, GetParam().window) << GetParam().line;
}

// The rows pin the edge cases. No switch means Settings, while an unknown letter or a bare slash
// means Run. The number may follow a blank, a colon or the letter itself; it is 0 when absent and
// stops at 2147483647, so 99999999999 does not wrap. After /t the 55 is dropped and the window
// stays 0.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(CommandCase{"", ScreensaverCommand::Settings, 0},
                      CommandCase{"\"/opt/q/Quellmoor 3D Screensaver.scr\"", ScreensaverCommand::Settings, 0},
                      CommandCase{"saver.scr no switch here", ScreensaverCommand::Settings, 0},
                      CommandCase{"saver.scr /s", ScreensaverCommand::Run, 0},
                      CommandCase{"saver.scr /S", ScreensaverCommand::Run, 0},
                      CommandCase{"saver.scr -s", ScreensaverCommand::Run, 0},
                      CommandCase{"saver.scr /x", ScreensaverCommand::Run, 0},
                      CommandCase{"saver.scr /", ScreensaverCommand::Run, 0},
                      CommandCase{"saver.scr /c:1234", ScreensaverCommand::Settings, 1234},
                      CommandCase{"saver.scr /c", ScreensaverCommand::Settings, 0},
                      CommandCase{"saver.scr /p 1234", ScreensaverCommand::Preview, 1234},
                      CommandCase{"saver.scr /p:1234", ScreensaverCommand::Preview, 1234},
                      CommandCase{"saver.scr /P1234", ScreensaverCommand::Preview, 1234},
                      CommandCase{"saver.scr /p", ScreensaverCommand::Preview, 0},
                      CommandCase{"saver.scr /p 99999999999", ScreensaverCommand::Preview, 2147483647},
                      CommandCase{"saver.scr /a 1234", ScreensaverCommand::ChangePassword, 1234},
                      CommandCase{"saver.scr /t 55", ScreensaverCommand::Exit, 0},
                      // A quoted name with blanks and slashes is skipped whole.
                      CommandCase{"\"/a b/-p/saver.scr\" /c 7", ScreensaverCommand::Settings, 7},
                      // An unquoted name ends at its first blank.
                      CommandCase{"/usr/bin/saver /p 5", ScreensaverCommand::Preview, 5}));

TEST(JoinCommandLineTest, QuotesTheProgramSoItsBlanksAreSkipped)
{
    // Unquoted, this name would end at its first blank, after "/opt/Quellmoor", and the rest of
    // the path would stand before /p. The arrays are writable because argv holds plain char
    // pointers, to which a string literal does not convert.
    char program[] = "/opt/Quellmoor 3D/Quellmoor 3D Screensaver.scr";
    char preview[] = "/p";
    char window[] = "42";
    char* argv[] = {program, preview, window};
    const ScreensaverCommand command = ParseCommandLine(JoinCommandLine(3, argv));
    EXPECT_EQ(command.mode, ScreensaverCommand::Preview);
    EXPECT_EQ(command.window, 42);
}

} // namespace
