// The renderer run on bad input a user's machine can hand it, each run in its
// own folders: it ends in time with the exit code that fits, says why in its log
// or on stderr, and leaves every settings file as it was.
#include "RendererProcess.h"
#include "TempFolder.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using d3dapptest::RendererProcess;

const std::vector<std::string> kHeadless = {"DISPLAY", "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE=1"};
const char kLock[] = "Tarnwick Screensaver.lock";
// Any exit code but 0.
constexpr int kFailed = -2;

std::string Bytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A settings file the run must not change: a framed hive with a value in it.
const char kMachineHive[] = "REGEDIT4\n; change 00000000000000aa\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Quellmoor 3D Screensaver]\n"
                            "\"Language\"=\"3: en\"\n\n; end\n";

// Every regular settings file of the folder by name, with its bytes.
std::map<std::string, std::string> SettingsFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !entry.is_symlink() && name.find(".reg") != std::string::npos)
            files[name] = Bytes(entry.path());
    }
    return files;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    // Makes the bad input in the run's folder; returns extra environment entries.
    std::function<std::vector<std::string>(const fs::path&)> prepare;
    int exitCode;
    std::vector<std::string> said; // each in the log or on stderr
    int seconds;
};

void RunCase(const Case& c, const std::vector<std::string>& baseEnvironment)
{
    SCOPED_TRACE(c.what);
    TempFolder folder("bad-input");
    const fs::path path = folder.Path();
    std::ofstream(path / "user.reg", std::ios::binary) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b\"\n";
    std::vector<std::string> environment = baseEnvironment;
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME="})
        environment.push_back(name + path.string());
    for (const std::string& entry : c.prepare(path))
        environment.push_back(entry);
    const auto before = SettingsFiles(path);
    RendererProcess renderer(c.args, environment, path.string());
    ASSERT_TRUE(renderer.Started());
    const int exitCode = renderer.Wait(std::chrono::seconds(c.seconds));
    if (c.exitCode == kFailed)
        EXPECT_GT(exitCode, 0) << "it did not fail cleanly in " << c.seconds << " s";
    else
        EXPECT_EQ(exitCode, c.exitCode) << "-1: it did not end in " << c.seconds << " s";
    const std::string said = Bytes(path / "stderr.txt") + Bytes(path / "quellmoor" / "Quellmoor.log");
    for (const std::string& cause : c.said)
        EXPECT_NE(said.find(cause), std::string::npos) << cause << " in:\n" << said.substr(0, 4000);
    const auto after = SettingsFiles(path);
    for (const auto& [name, bytes] : before) {
        // A damaged hive is moved aside whole, never rewritten.
        const auto kept = after.find(name);
        bool found = kept != after.end() && kept->second == bytes;
        for (const auto& [otherName, otherBytes] : after)
            found = found || (otherName.rfind(name + ".corrupt-", 0) == 0 && otherBytes == bytes);
        EXPECT_TRUE(found) << name << " changed or went";
    }
}

std::vector<std::string> Nothing(const fs::path&) { return {}; }

TEST(BadInputRunTest, MalformedSwitchesAreRefusedNamingTheForm)
{
    for (const char* counts : {"abc", "-1,1,1", "", "1,2", "1,2,3,4"})
        RunCase({counts,
                 {std::string("/TESTINGMODE=") + counts},
                 Nothing,
                 2,
                 {"/TESTINGMODE=shots,first delay,interval"},
                 30},
                kHeadless);
    RunCase({"beyond 32 bits", {"/TESTINGMODE=1,4294967296,1"}, Nothing, 2, {"beyond 2147483647"}, 30}, kHeadless);
}

TEST(BadInputRunTest, AnInstanceLockThatCannotBeTakenEndsTheStartAtOnce)
{
    const Case cases[] = {
        {"no runtime folder",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) { return std::vector<std::string>{"XDG_RUNTIME_DIR=" + (p / "gone").string()}; },
         kFailed,
         {"can't open the instance lock"},
         30},
        {"a runtime folder that is a file",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) {
             std::ofstream(p / "runtime").close();
             return std::vector<std::string>{"XDG_RUNTIME_DIR=" + (p / "runtime").string()};
         },
         kFailed,
         {"can't open the instance lock"},
         30},
        {"a lock that is a folder",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) {
             fs::create_directory(p / kLock);
             return std::vector<std::string>{};
         },
         kFailed,
         {"can't open the instance lock"},
         30},
        {"a lock that is a link",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) {
             fs::create_symlink(p / "elsewhere", p / kLock);
             return std::vector<std::string>{};
         },
         kFailed,
         {"can't open the instance lock"},
         30},
    };
    for (const Case& c : cases)
        RunCase(c, kHeadless);
}

// Whole runs without pictures: the bad file is refused, said in the log, and the
// run goes on with its defaults or its built-in resource.
TEST(BadInputRunTest, OutsideFilesThatWouldBlockOrFillMemoryAreRefused)
{
    auto fifo = [](const char* name) {
        return [name](const fs::path& p) {
            EXPECT_EQ(mkfifo((p / name).c_str(), 0600), 0);
            return std::vector<std::string>{};
        };
    };
    auto endless = [](const char* name) {
        return [name](const fs::path& p) {
            fs::create_symlink("/dev/zero", p / name);
            return std::vector<std::string>{};
        };
    };
    const Case cases[] = {
        {"machine.reg and logo.jpg as FIFOs, newfont.fnt leading to /dev/zero",
         {"/TESTINGMODE=0,0,0"},
         [&](const fs::path& p) {
             for (const char* name : {"machine.reg", "logo.jpg"})
                 fifo(name)(p);
             return endless("newfont.fnt")(p);
         },
         0,
         {"machine.reg\" is not a regular file", "the picture \"logo.jpg\" is not a regular file",
          "the font \"newfont.fnt\" is not a regular file"},
         300},
        {"machine.reg leading to /dev/zero",
         {"/TESTINGMODE=0,0,0"},
         endless("machine.reg"),
         0,
         {"is not a regular file"},
         300},
        {"machine.reg beyond a settings file's size",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) {
             std::ofstream(p / "machine.reg", std::ios::binary) << kMachineHive;
             fs::resize_file(p / "machine.reg", 64u << 20);
             return std::vector<std::string>{};
         },
         0,
         {"is larger than 16 MB"},
         300},
        {"a damaged machine.reg, moved aside whole",
         {"/TESTINGMODE=0,0,0"},
         [](const fs::path& p) {
             std::ofstream(p / "machine.reg", std::ios::binary) << std::string(kMachineHive).substr(0, 60);
             return std::vector<std::string>{};
         },
         0,
         {"is damaged"},
         300},
    };
    for (const Case& c : cases)
        RunCase(c, kHeadless);
}

// A first picture 68 years away is not taken at once, and SIGTERM ends the run
// while it draws towards it.
TEST(BadInputRunTest, AFarPictureIsWaitedForAndSigtermEndsTheRun)
{
    TempFolder far("testing-mode-far");
    RendererProcess waiting({"/TESTINGMODE=1,85899346,0"}, kHeadless, far.Path().string());
    for (int waited = 0;
         waited < 600 && Bytes(far.Path() / "quellmoor" / "Quellmoor.log").find("Testing mode:") == std::string::npos;
         ++waited)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(waiting.Running()) << "it took the far picture at once";
    waiting.Signal(SIGTERM);
    EXPECT_GE(waiting.Wait(std::chrono::seconds(30)), 0) << "SIGTERM did not end the run";
    EXPECT_FALSE(fs::exists(far.Path() / "Quellmoor01.jpg"));
}

TEST(BadInputRunTest, AForeignWindowThatDoesNotExistIsRefused)
{
    d3dapptest::XServer server(640, 480);
    QM_REQUIRE_XVFB(server);
    const std::vector<std::string> onServer = {"DISPLAY=" + server.Name(), "LIBGL_ALWAYS_SOFTWARE=1",
                                               "XSCREENSAVER_WINDOW"};
    RunCase({"-window-id 0xdeadbeef", {"-window-id", "0xdeadbeef"}, Nothing, 2, {"0xdeadbeef"}, 30}, onServer);
    std::vector<std::string> virtualRoot = onServer;
    virtualRoot.back() = "XSCREENSAVER_WINDOW=0x7ffffff0";
    RunCase({"XSCREENSAVER_WINDOW=0x7ffffff0", {"-root"}, Nothing, 2, {"does not exist"}, 30}, virtualRoot);
}

} // namespace
