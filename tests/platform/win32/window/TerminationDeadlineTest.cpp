// A process that never gets back to its message loop after a termination
// signal (a frame stuck in the GL driver on a window its owner destroyed)
// still ends, a few seconds later.
#include <windows.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

TEST(TerminationDeadlineTest, AProcessThatNeverPumpsAgainEndsAfterTheDeadline)
{
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            QmInitWindowSystem();
            std::raise(SIGTERM);
            for (;;)
                pause();
        },
        ::testing::KilledBySignal(SIGALRM), "");
}

} // namespace
