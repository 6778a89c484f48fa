// A fatal signal leaves a crash record in the log file and ends the process with code 1.
#include "CrashHandler.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(CrashHandlerTest, AFatalSignalWritesTheRecordAndExits)
{
    TempFolder folder("crash");
    const std::string log = folder / "Quellmoor.log";
    std::ofstream(log) << "before the crash\n";
    for (int signal : {SIGSEGV, SIGABRT}) {
        const pid_t child = fork();
        if (child == 0) {
            InstallCrashHandler(log);
            raise(signal);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(1, WEXITSTATUS(status));
    }
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(0u, text.str().find("before the crash\n")) << "the log is appended to";
    EXPECT_NE(std::string::npos, text.str().find("CRASH: segmentation fault (SIGSEGV)"));
    EXPECT_NE(std::string::npos, text.str().find("CRASH: abort (SIGABRT)"));
    EXPECT_NE(std::string::npos, text.str().find("Call stack:"));
}

} // namespace
