#include "RegistryFolder.h"

#include "Utils/RegistryHelpers.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs the renderer headless in testing mode without screenshots, with the system
// folder, the state folder and the registry of the test; its exit code.
int RunRenderer(const TempFolder& systemFolder, const char* args = "/TESTINGMODE=0,0,0")
{
    setenv("QUELLMOOR_SYSTEM_DIR", systemFolder.Path().c_str(), 1);
    setenv("XDG_STATE_HOME", systemFolder.Path().c_str(), 1);
    // Its own instance lock: a renderer of another test running at the same time would end it.
    setenv("XDG_RUNTIME_DIR", systemFolder.Path().c_str(), 1);
    UseTemporaryRegistry();
    char program[] = QUELLMOOR_RENDERER;
    std::string arguments = args;
    char* argv[] = {program, arguments.data(), nullptr};
    pid_t child;
    if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char MakerKey[] = "Software\\Tarnwick";

class RendererLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTemporaryRegistry();
        DXUtil::DeleteRegistryValue(MakerKey, "LogsRootDir");
        DXUtil::DeleteRegistryValue(MakerKey, "DisableLogging");
    }
    TempFolder m_System{"system"};
    TempFolder m_Logs{"logs"};
};

TEST_F(RendererLogTest, WritesItsBannerIntoTheUsersStateFolder)
{
    ASSERT_EQ(RunRenderer(m_System), 0);
    const std::string log = ReadFile(m_System.Path() / "quellmoor" / "Quellmoor.log");
    const std::regex banner("\\d\\d:\\d\\d:\\d\\d:\\d{4} - Quellmoor 3D Screensaver 1\\.0 \\(\\w{3} [ \\d]\\d \\d{4} "
                            "\\d\\d:\\d\\d:\\d\\d\\)\n"
                            "\\d\\d:\\d\\d:\\d\\d:\\d{4} - Architecture: x64\n"
                            "\\d\\d:\\d\\d:\\d\\d:\\d{4} - Build Hash: quellmoor_1\n");
    // The banner opens the log; the run's own lines follow it.
    EXPECT_TRUE(std::regex_search(log, banner, std::regex_constants::match_continuous)) << log;
}

TEST_F(RendererLogTest, LogsRootDirWinsAndDisableLoggingStopsTheFile)
{
    for (const std::string& folder : {m_Logs.WindowsPath(), m_Logs.Path().string()}) {
        std::filesystem::remove(m_Logs.Path() / "Quellmoor.log");
        ASSERT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", folder, true), S_OK);
        ASSERT_EQ(RunRenderer(m_System), 0);
        EXPECT_NE(ReadFile(m_Logs.Path() / "Quellmoor.log").find("Architecture: x64\n"), std::string::npos) << folder;
        EXPECT_FALSE(std::filesystem::exists(m_System.Path() / "quellmoor" / "Quellmoor.log"));
    }

    std::filesystem::remove(m_Logs.Path() / "Quellmoor.log");
    ASSERT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", "1", true), S_OK);
    ASSERT_EQ(RunRenderer(m_System), 0);
    EXPECT_FALSE(std::filesystem::exists(m_Logs.Path() / "Quellmoor.log"));

    // Only exactly "1" disables the file.
    ASSERT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", "1 ", true), S_OK);
    ASSERT_EQ(RunRenderer(m_System), 0);
    EXPECT_TRUE(std::filesystem::exists(m_Logs.Path() / "Quellmoor.log"));
}

TEST_F(RendererLogTest, UnwritableLogFolderStillEndsWell)
{
    ASSERT_EQ(DXUtil::WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir",
                                          m_Logs.WindowsPath() + "missing\\", true),
              S_OK);
    EXPECT_EQ(RunRenderer(m_System), 0);
}

} // namespace
