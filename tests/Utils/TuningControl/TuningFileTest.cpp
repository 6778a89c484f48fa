#include "GermanLocale.h"
#include "TempFolder.h"
#include "TuningTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <vector>

// The files synced, by name, recorded by an fsync of this program's own that passes
// the call on to the C library.
std::vector<std::string> g_syncedFiles;

extern "C" int fsync(int fd)
{
    char path[PATH_MAX] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1) > 0)
        g_syncedFiles.push_back(path);
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}

namespace {

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class TuningFileTest : public ::testing::Test {
protected:
    const TempFolder m_Folder{"tuning"};
    const std::string m_sDir = m_Folder.Path().string() + "/";
};

const char* const SOURCE_TEXT = "#Tuning.Pos.x 10 10 <0, > (int)\r\n"
                                "Fog.Mode 1 {NONE = 0} {EXP = 1}\r\n"
                                "Fog.LayeredFog.Opacity 0.72 0.01 <0, 1> (-3)\r\n"
                                "V[] 1; 2\r\n"
                                "Flag 1 (bool)\r\n"
                                "Precise 2 (float)\r\n"
                                "%Fog \r\n"
                                "%V[] \r\n"
                                "(Fog.Mode) \r\n";

// Branches come before the parameters of their parent; never-read parameters get "#";
// expanded nodes follow as state lines and the cursor comes last.
const char* const SAVED_TEXT = "#Tuning.Pos.x 10.0000000000 10.0000000000 <0.0000000000, > (int)\n"
                               "#Fog.LayeredFog.Opacity 0.7200000286 0.0099999998 <0.0000000000, 1.0000000000> (-3)\n"
                               "Fog.Mode 1.0000000000 {NONE = 0.000000} {EXP = 1.000000}\n"
                               "V[] 1.0000000000; 2.0000000000\n"
                               "#Flag 1.0000000000 (bool)\n"
                               "#Precise 2.0000000000\n"
                               "%Fog \n"
                               "%V[] \n"
                               "(Fog.Mode) \n";

TEST_F(TuningFileTest, SaveWritesTheFormatBack)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText(SOURCE_TEXT));
    tuning.GetValuePtr("Fog.Mode");
    tuning.GetValuePtr("V");
    tuning.Save(m_sDir + "values.txt");
    EXPECT_EQ(ReadFile(m_sDir + "values.txt"), SAVED_TEXT);
    EXPECT_FALSE(FileExists(m_sDir + "values.txt.tmp"));

    // The saved text reads back into the same tree.
    TuningControl again;
    ASSERT_TRUE(again.LoadFromText(ReadFile(m_sDir + "values.txt")));
    again.GetValuePtr("Fog.Mode");
    again.GetValuePtr("V");
    again.Save(m_sDir + "again.txt");
    EXPECT_EQ(ReadFile(m_sDir + "again.txt"), SAVED_TEXT);
}

TEST_F(TuningFileTest, SaveWritesCurrentValuesAndTheStepOfTheMoment)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("A 1 0.1\nI 3 0.1 (int)\n"));
    *tuning.GetValuePtr("A") = 2.5f;
    FindLeaf(tuning, "A")->ChangeStep(-1);
    tuning.Save(m_sDir + "values.txt");
    EXPECT_EQ(ReadFile(m_sDir + "values.txt"), "A 2.5000000000 0.0099999998\n#I 3.0000000000 (int)\n");
}

TEST_F(TuningFileTest, SaveKeepsFiveOlderCopies)
{
    const std::string name = m_sDir + "values.txt";
    WriteFile(name, "current");
    for (int n = 1; n <= 5; ++n)
        WriteFile(name + ".bak" + std::to_string(n), "old" + std::to_string(n));

    TuningControl tuning;
    tuning.GetValuePtr("A");
    tuning.Save(name);

    EXPECT_EQ(ReadFile(name), "A 0.0000000000\n");
    EXPECT_EQ(ReadFile(name + ".bak1"), "current");
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(ReadFile(name + ".bak" + std::to_string(n)), "old" + std::to_string(n - 1));
    EXPECT_FALSE(FileExists(name + ".bak6"));
}

TEST_F(TuningFileTest, SaveSkipsMissingOlderCopies)
{
    const std::string name = m_sDir + "values.txt";
    TuningControl tuning;
    tuning.Save(name);
    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(name + ".bak1"));

    tuning.Save(name);
    tuning.Save(name);
    EXPECT_TRUE(FileExists(name + ".bak1"));
    EXPECT_TRUE(FileExists(name + ".bak2"));
    EXPECT_FALSE(FileExists(name + ".bak3"));
}

// A save that cannot write its temporary file reports it and touches
// neither the current file nor its older copies.
TEST_F(TuningFileTest, SaveSyncsTheNewFileBeforeItTakesTheName)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("A 1 0.1\n"));
    g_syncedFiles.clear();
    tuning.Save(m_sDir + "values.txt");
    ASSERT_EQ(g_syncedFiles.size(), 1u);
    EXPECT_EQ(std::filesystem::path(g_syncedFiles[0]).filename(), "values.txt.tmp");
}

TEST_F(TuningFileTest, NumbersKeepTheirPointUnderAGermanLocale)
{
    const GermanLocale german;
    ASSERT_TRUE(german.IsActive());
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromText("A 0.5 0.25 <0.125, 1.5> {HALF = 0.5}\n"));
    EXPECT_FLOAT_EQ(*tuning.GetValuePtr("A"), 0.5f);
    tuning.Save(m_sDir + "values.txt");
    EXPECT_EQ(ReadFile(m_sDir + "values.txt"), "A 0.5000000000 <0.1250000000, 1.5000000000> {HALF = 0.500000}\n");
    TuningControl again;
    ASSERT_TRUE(again.LoadFromText(ReadFile(m_sDir + "values.txt")));
    EXPECT_FLOAT_EQ(*again.GetValuePtr("A"), 0.5f);
}

TEST_F(TuningFileTest, AFailedSaveLeavesEveryCopyAlone)
{
    const std::string name = m_sDir + "values.txt";
    const struct {
        const char* why;
        std::function<int(const std::string& temporary)> block;
        const char* logged;
    } cases[] = {
        {"the temporary file cannot be opened", [](const std::string& t) { return mkdir(t.c_str(), 0700); },
         "values.txt.tmp"},
        {"every write fails for want of space", [](const std::string& t) { return symlink("/dev/full", t.c_str()); },
         "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(name + ".tmp");
        WriteFile(name, "current");
        WriteFile(name + ".bak1", "old1");
        ASSERT_EQ(c.block(name + ".tmp"), 0);

        TuningControl tuning;
        tuning.GetValuePtr("A");
        const CLogCapture log;
        tuning.Save(name);
        EXPECT_EQ(ReadFile(name), "current");
        EXPECT_EQ(ReadFile(name + ".bak1"), "old1");
        EXPECT_FALSE(FileExists(name + ".bak2"));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos);
    }
}

// This test program carries no resources.
TEST(TuningControlFileTest, AMissingResourceGivesFalseAndAnEmptyTree)
{
    TuningControl tuning;
    const CLogCapture log;
    EXPECT_FALSE(tuning.LoadControlFile());
    EXPECT_NE(log.Text().find("Tuning: the resource CONTROLFILE 108 is missing"), std::string::npos);
    EXPECT_TRUE(tuning.GetRoot().GetBranches().empty());
    EXPECT_TRUE(tuning.GetRoot().GetLeaves().empty());
    EXPECT_EQ(tuning.GetCurrentLine().m_pNode, &tuning.GetRoot());
}

} // namespace
