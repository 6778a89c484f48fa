#include "Utils/Log.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::regex Prefix("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\d - ");

// The log's text with every time prefix written as "<T>".
std::string Masked(const std::string& text) { return std::regex_replace(text, Prefix, "<T>"); }

struct LineCase {
    const char* name;
    std::vector<const char*> messages;
    const char* expected;
};

TEST(LogPrintf, StampsLineStartsOnly)
{
    const LineCase cases[] = {
        {"continued line", {"first\n", "second", " third\n"}, "<T>first\n<T>second third\n"},
        {"two lines in one message", {"one\ntwo\n", "next\n"}, "<T>one\n<T>two\n<T>next\n"},
        {"inner break, line left open", {"one\ntwo", " more\n"}, "<T>one\n<T>two more\n"},
        {"empty message at line start", {"", "x\n"}, "<T>x\n"},
        {"empty message after a line", {"x\n", ""}, "<T>x\n<T>"},
        {"blank lines", {"\n\n", "x\n"}, "<T>\n<T>\n<T>x\n"},
    };
    for (const LineCase& c : cases) {
        CLogFile log;
        for (const char* message : c.messages)
            EXPECT_TRUE(LogPrintf(&log, "%s", message));
        EXPECT_EQ(Masked(log.GetText()), c.expected) << c.name;
    }
}

TEST(LogPrintf, PrefixHasTheSameTimeOnEveryLineOfAMessage)
{
    CLogFile log;
    LogPrintf(&log, "a\nb\nc\n");
    const std::string text = log.GetText();
    std::vector<std::string> prefixes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), Prefix); it != std::sregex_iterator(); ++it)
        prefixes.push_back(it->str());
    ASSERT_EQ(prefixes.size(), 3u);
    EXPECT_EQ(prefixes[0], prefixes[1]);
    EXPECT_EQ(prefixes[1], prefixes[2]);
}

TEST(LogPrintf, FormatsArgumentsAndCutsLongMessages)
{
    CLogFile log;
    LogPrintf(&log, "%s %d %.2f\n", "value", 42, 0.5);
    EXPECT_EQ(Masked(log.GetText()), "<T>value 42 0.50\n");

    CLogFile longLog;
    const std::string message(20000, 'x');
    LogPrintf(&longLog, "%s", message.c_str());
    EXPECT_EQ(Masked(longLog.GetText()), "<T>" + std::string(14997, 'x'));
}

TEST(CLogFile, DirectWriteHasNoPrefixAndKeepsTheLineState)
{
    CLogFile log;
    log.Write("raw ");
    LogPrintf(&log, "stamped\n");
    log.Write("raw again\n");
    LogPrintf(&log, "open");
    log.Write(" raw");
    LogPrintf(&log, " continued\n");
    EXPECT_EQ(Masked(log.GetText()), "raw <T>stamped\nraw again\n<T>open raw continued\n");
}

TEST(CLogFile, LineLimitWarnsOnceAndReleasesTheLastTenAtMinusOne)
{
    CLogFile log;
    log.SetLineLimit(3);
    for (int i = 0; i < 18; ++i)
        LogPrintf(&log, "m%d\n", i);
    const std::string warning = "WARNING! Maximum lines count was reached. Logging was suspended.\n";
    EXPECT_EQ(warning.size(), 65u);
    EXPECT_EQ(Masked(log.GetText()), "<T>m0\n<T>m1\n<T>m2\n" + warning);

    log.SetLineLimit(-1);
    LogPrintf(&log, "after\n");
    std::string expected = "<T>m0\n<T>m1\n<T>m2\n" + warning;
    for (int i = 8; i < 18; ++i)
        expected += "<T>m" + std::to_string(i) + "\n";
    expected += "<T>after\n";
    EXPECT_EQ(Masked(log.GetText()), expected);
}

TEST(CLogFile, OtherNegativeLimitsAreUnlimitedButKeepTheRing)
{
    CLogFile log;
    log.SetLineLimit(0);
    log.Write("held\n");
    log.SetLineLimit(-5);
    log.Write("written\n");
    EXPECT_EQ(log.GetText(), "written\n");
    log.SetLineLimit(-1);
    EXPECT_EQ(log.GetText(), "written\nheld\n");
}

TEST(CLogFile, MemoryKeepsTheLatestWholeLinesWithinItsBound)
{
    CLogFile log;
    const std::string line(999, 'x');
    const size_t lines = 2 * CLogFile::kMaxKeptBytes / 1000;
    for (size_t i = 0; i < lines; ++i)
        log.Write((std::to_string(i % 10) + line.substr(1) + "\n").c_str());
    log.Write("last\n");
    const std::string text = log.GetText();
    EXPECT_LE(text.size(), CLogFile::kMaxKeptBytes);
    EXPECT_GE(text.size(), CLogFile::kMaxKeptBytes / 2);
    EXPECT_EQ(text.substr(text.size() - 5), "last\n");
    EXPECT_EQ((text.size() - 5) % 1000, 0u) << "only whole lines are dropped";
}

TEST(CLogFile, ConcurrentWritersNeverMixTheirLines)
{
    CLogFile log;
    constexpr int Threads = 6;
    constexpr int Lines = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < Lines; ++i)
                LogPrintf(&log, "thread %d line %d\n", t, i);
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::istringstream lines(log.GetText());
    const std::regex lineFormat("\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\d - thread (\\d) line (\\d+)");
    std::set<std::pair<int, int>> seen;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, lineFormat)) << line;
        seen.emplace(std::stoi(match[1]), std::stoi(match[2]));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(Threads * Lines));
}

class MainLogFile : public ::testing::Test {
protected:
    void TearDown() override { MainLog.Close(); }
    TempFolder m_Folder{"main-log"};
};

TEST_F(MainLogFile, GetsWhatCameBeforeItAndAppendsToWhatItHeld)
{
    // No file to be had: what was logged so far, and all that follows, goes to stderr.
    LogPrintf(&MainLog, "before any file\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenLogFile((m_Folder.Path() / "missing" / "x.log").string().c_str()));
    LogPrintf(&MainLog, "while no file is open\n");
    const std::string mirrored = Masked(::testing::internal::GetCapturedStderr());
    EXPECT_NE(mirrored.find("<T>before any file\n"), std::string::npos) << mirrored;
    EXPECT_NE(mirrored.find("<T>while no file is open\n"), std::string::npos) << mirrored;
    EXPECT_EQ(MainLog.GetName(), "");

    // The system builds its paths with "\". A file kept from an earlier run keeps its lines.
    WriteFile(m_Folder.Path() / "Quellmoor.log", "an earlier run\n");
    const std::string path = m_Folder.Path().string() + "\\Quellmoor.log";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(OpenLogFile(path.c_str()));
    LogPrintf(&MainLog, "in the file\n");
    LogPrintf(&ExternLog, "through the extern log\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "an open file ends the mirror";
    EXPECT_EQ(MainLog.GetName(), (m_Folder.Path() / "Quellmoor.log").string());
    EXPECT_EQ(ExternLog.GetName(), MainLog.GetName());
    const std::string file = Masked(ReadFile(m_Folder.Path() / "Quellmoor.log"));
    EXPECT_EQ(file.rfind("an earlier run\n", 0), 0u) << file;
    EXPECT_NE(file.find("<T>before any file\n"), std::string::npos) << file;
    const std::string tail = "<T>while no file is open\n<T>in the file\n<T>through the extern log\n";
    EXPECT_EQ(file.substr(file.size() - std::min(file.size(), tail.size())), tail);

    // Lines logged while closed reach the file opened next, once.
    MainLog.Close();
    LogPrintf(&MainLog, "after closing\n");
    EXPECT_EQ(Masked(ReadFile(m_Folder.Path() / "Quellmoor.log")), file);
    ASSERT_TRUE(OpenLogFile(path.c_str()));
    LogPrintf(&MainLog, "again\n");
    EXPECT_EQ(Masked(ReadFile(m_Folder.Path() / "Quellmoor.log")), file + "<T>after closing\n<T>again\n");
    EXPECT_NE(MainLog.GetText().find("after closing"), std::string::npos);
}

// A link or a FIFO put where the log goes is refused: nothing is written through the
// link, and opening the FIFO does not wait for a reader.
TEST_F(MainLogFile, RefusesALinkAndAnythingButAFile)
{
    const fs::path target = m_Folder.Path() / "victim";
    WriteFile(target, "keep\n");
    fs::create_symlink(target, m_Folder.Path() / "link.log");
    ASSERT_EQ(mkfifo((m_Folder.Path() / "fifo.log").c_str(), 0600), 0);
    for (const char* name : {"link.log", "fifo.log"}) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenLogFile((m_Folder.Path() / name).c_str())) << name;
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(MainLog.GetName(), (m_Folder.Path() / name).string()) << name;
    }
    LogPrintf(&MainLog, "somewhere else\n");
    EXPECT_EQ(ReadFile(target), "keep\n");
}

// Runs of one kind share a file: three processes log long messages at once, two of
// them into one file; every message of each stands whole in its own file.
TEST_F(MainLogFile, RunsSharingAFileKeepTheirLinesWhole)
{
    constexpr int Messages = 150;
    const std::string shared = (m_Folder.Path() / "Quellmoor.log").string();
    const std::string other = (m_Folder.Path() / "Quellmoor Wallpaper.log").string();
    const std::vector<std::pair<char, std::string>> runs = {{'a', shared}, {'b', shared}, {'c', other}};
    // The runs start with nothing of this process's earlier lines left to write.
    ASSERT_TRUE(OpenLogFile((m_Folder.Path() / "earlier.log").c_str()));
    MainLog.Close();
    std::vector<pid_t> children;
    for (const auto& [run, path] : runs) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!OpenLogFile(path.c_str()))
                _exit(2);
            // Longer than a pipe's atomic write and than a stdio buffer.
            for (int i = 0; i < Messages; ++i)
                LogPrintf(&MainLog, "%c %d %s\n", run, i, std::string(6000 + i, run).c_str());
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::regex whole("\\d\\d:\\d\\d:\\d\\d:\\d{4} - ([abc]) (\\d+) ([abc]+)");
    for (const std::string& path : {shared, other}) {
        std::istringstream lines(ReadFile(path));
        std::set<std::pair<char, int>> seen;
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, whole)) << path << ": " << line.substr(0, 80);
            const char run = match[1].str()[0];
            const int index = std::stoi(match[2]);
            EXPECT_EQ(match[3].str(), std::string(6000 + index, run));
            seen.emplace(run, index);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(path == shared ? 2 * Messages : Messages)) << path;
    }
}

// A log grown past its bound is put aside whole when a run opens it.
TEST_F(MainLogFile, AnOverlongFileGoesAsideAtOpening)
{
    const fs::path path = m_Folder.Path() / "Quellmoor.log";
    WriteFile(path, std::string(CLogFile::kMaxFileBytes + 1, '\x01'));
    ASSERT_TRUE(OpenLogFile(path.c_str()));
    LogPrintf(&MainLog, "fresh\n");
    EXPECT_EQ(fs::file_size(m_Folder.Path() / "Quellmoor.log.old"),
              static_cast<uintmax_t>(CLogFile::kMaxFileBytes + 1));
    const std::string fresh = ReadFile(path);
    EXPECT_EQ(fresh.find('\x01'), std::string::npos);
    EXPECT_EQ(fresh.substr(fresh.size() - 6), "fresh\n") << "the new file goes on";
}

} // namespace
