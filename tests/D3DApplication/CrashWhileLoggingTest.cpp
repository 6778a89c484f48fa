// A crash while another thread holds the log ends the process and starts the report
// instance: the crash handling takes no lock. Run many times, since where the other
// thread stops differs from run to run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

extern char** environ;

namespace {

// The program's exit code, or -1 when it had to be killed after ten seconds.
int RunCrashingProgram(const TempFolder& folder, int run)
{
    const std::string marker = folder / ("marker-" + std::to_string(run));
    std::vector<std::string> variables = {
        "CRASH_MARKER=" + marker,
        "CRASH_LOG=" + folder / "crash.log",
        "QUELLMOOR_REGISTRY_DIR=" + folder.Path().string(),
        "TMPDIR=" + folder.Path().string(),
        "XDG_RUNTIME_DIR=" + folder.Path().string(),
        "XDG_STATE_HOME=" + folder.Path().string(),
        "HOME=" + folder.Path().string(),
    };
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = QUELLMOOR_CRASH_WHILE_LOGGING;
    char* argv[] = {program.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environment.data()) != 0)
        return -2;
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 1000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(10 * 1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(CrashWhileLogging, TheCrashHandlingNeverWaitsForTheLog)
{
    TempFolder folder("crashlogging");
    for (int run = 0; run < 25; ++run) {
        ASSERT_EQ(RunCrashingProgram(folder, run), 1) << "run " << run << " (-1: it hung)";
        // The report instance was started: it may still be writing its marker.
        const std::string marker = folder / ("marker-" + std::to_string(run));
        for (int waited = 0; waited < 500 && !std::filesystem::exists(marker); ++waited)
            usleep(10 * 1000);
        EXPECT_TRUE(std::filesystem::exists(marker)) << "run " << run;
    }
}

} // namespace
