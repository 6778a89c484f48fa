// The configurator run as a program: it starts the manager from the system folder
// with "/c" and returns at once; without the manager it says so once.
#include "ProgramRun.h"
#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using settingstest::ProgramRun;

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ConfiguratorTest, StartsTheManagerWholeAndDoesNotWait)
{
    TempFolder folder("configurator");
    // Blanks in the folder and the file name must not split the program.
    const std::string system = folder / "system folder";
    std::filesystem::create_directories(system);
    const std::string manager = system + "/Tarnwick Saverdeck.scr";
    std::ofstream(manager) << "#!/bin/sh\necho $$ > \"$0.pid\"\necho \"$#:$1\" > \"$0.args\"\nexec sleep 30\n";
    chmod(manager.c_str(), 0755);
    // A program that a split path would run instead.
    std::ofstream(folder / "system") << "#!/bin/sh\ntouch \"$0.hijacked\"\n";
    chmod((folder / "system").c_str(), 0755);
    setenv("QUELLMOOR_SYSTEM_DIR", system.c_str(), 1);
    setenv("QUELLMOOR_NO_MESSAGE_BOXES", "1", 1);

    ProgramRun configurator(QUELLMOOR_CONFIGURATOR, {}, folder / "stderr.txt");
    EXPECT_EQ(configurator.WaitFor(5s), 0) << "the configurator waited for the manager";
    std::string arguments;
    for (int attempt = 0; attempt < 100 && arguments.empty(); ++attempt) {
        std::this_thread::sleep_for(50ms);
        arguments = ReadText(manager + ".args");
    }
    EXPECT_EQ(arguments, "1:/c\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "system.hijacked"));
    EXPECT_EQ(ReadText(folder / "stderr.txt"), "");
    // The stand-in manager, by the id it wrote.
    const int pid = std::atoi(ReadText(manager + ".pid").c_str());
    if (pid > 0)
        kill(pid, SIGTERM);
}

TEST(ConfiguratorTest, AMissingManagerIsReportedOnceAndEndsWithZero)
{
    TempFolder folder("configurator");
    setenv("QUELLMOOR_SYSTEM_DIR", folder.Path().c_str(), 1);
    setenv("QUELLMOOR_NO_MESSAGE_BOXES", "1", 1);
    ProgramRun configurator(QUELLMOOR_CONFIGURATOR, {}, folder / "stderr.txt");
    EXPECT_EQ(configurator.WaitFor(5s), 0);
    EXPECT_EQ(ReadText(folder / "stderr.txt"), "Error!: Can't find main file! Please reinstall manager.\n");
}

} // namespace
