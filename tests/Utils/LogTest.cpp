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
#include <unistd.h>
#include <vector>

namespace {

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

TEST(MainLog, FileGetsOnlyWhatFollowsItsOpening)
{
    const auto folder = std::filesystem::temp_directory_path() / ("quellmoor-log-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    EXPECT_FALSE(OpenLogFile((folder / "missing" / "x.log").string().c_str()));
    EXPECT_EQ(MainLog.GetName(), "");

    LogPrintf(&MainLog, "before the file\n");
    // The system builds its paths with "\".
    const std::string path = folder.string() + "\\Quellmoor.log";
    ASSERT_TRUE(OpenLogFile(path.c_str()));
    LogPrintf(&MainLog, "in the file\n");
    LogPrintf(&ExternLog, "through the extern log\n");

    EXPECT_EQ(MainLog.GetName(), (folder / "Quellmoor.log").string());
    EXPECT_EQ(ExternLog.GetName(), MainLog.GetName());
    EXPECT_EQ(Masked(ReadFile(folder / "Quellmoor.log")), "<T>in the file\n<T>through the extern log\n");
    const std::string text = Masked(MainLog.GetText());
    EXPECT_NE(text.find("<T>before the file\n<T>in the file\n"), std::string::npos);

    MainLog.Close();
    LogPrintf(&MainLog, "after closing\n");
    EXPECT_EQ(Masked(ReadFile(folder / "Quellmoor.log")), "<T>in the file\n<T>through the extern log\n");
    EXPECT_NE(MainLog.GetText().find("after closing"), std::string::npos);

    // Opening again truncates the old file.
    ASSERT_TRUE(OpenLogFile(path.c_str()));
    LogPrintf(&MainLog, "fresh\n");
    MainLog.Close();
    EXPECT_EQ(Masked(ReadFile(folder / "Quellmoor.log")), "<T>fresh\n");
    std::filesystem::remove_all(folder);
}

} // namespace
