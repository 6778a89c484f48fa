#include "TempFolder.h"

#include "Utils/CpuSpeed.h"
#include "Utils/Log.h"
#include "Utils/PerlinNoise.h"
#include "Utils/StringUtils.h"
#include "Utils/StringsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

TEST(FormatString, FormatsTextsOfAnyLength)
{
    EXPECT_EQ(FormatString("ModeWidth%i", 2), "ModeWidth2");
    EXPECT_EQ(FormatString("%u: %f", 1u, 0.5), "1: 0.500000");
    EXPECT_EQ(FormatString("%s", ""), "");
    for (size_t length : {4090u, 4091u, 70000u}) {
        const std::string text(length, 'a');
        EXPECT_EQ(FormatString("%s", text.c_str()), text) << length;
    }
}

TEST(PerlinNoise, MatchesTheReferenceNoise)
{
    EXPECT_EQ(PerlinNoise(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(PerlinNoise(0.5f, 0.5f, 0.5f), -0.25f);
    for (float x : {-3.0f, 1.0f, 7.0f, 255.0f, 256.0f})
        EXPECT_EQ(PerlinNoise(x, 2, -5), 0) << x;

    float low = 0;
    float high = 0;
    for (int i = 0; i < 2000; ++i) {
        const float v = PerlinNoise(i * 0.173f, i * 0.071f, i * 0.031f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, -1.1f);
    EXPECT_LE(high, 1.1f);
    EXPECT_LT(low, -0.3f);
    EXPECT_GT(high, 0.3f);
    // Periodic over 256 lattice cells.
    EXPECT_FLOAT_EQ(PerlinNoise(0.25f, 1.75f, 2.125f), PerlinNoise(256.25f, 1.75f, 2.125f));
}

TEST(PerlinNoise, ThePermutationFillsBothHalves)
{
    int table[512];
    std::fill(std::begin(table), std::end(table), -1);
    InitPermutation(table);
    // The reference permutation's first, middle and last entries, twice.
    const struct {
        int index, value;
    } entries[] = {{0, 151}, {1, 160}, {128, 52}, {255, 180}, {256, 151}, {384, 52}, {511, 180}};
    for (const auto& e : entries)
        EXPECT_EQ(table[e.index], e.value) << e.index;
    // Each half holds every value once.
    std::vector<int> half(table, table + 256);
    std::sort(half.begin(), half.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(half[size_t(i)], i);
}

TEST(LoadStringsFile, SplitsAtEveryCarriageReturnAndLineFeed)
{
    std::vector<std::string> lines = {"old"};
    DXUtil::LoadStringsFile("lines.txt", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "second", "third"}));
}

TEST(LoadStringsFile, MissingOrEmptyFileIsLoggedAndChangesNothing)
{
    for (const char* name : {"missing.txt", "empty.txt"}) {
        std::vector<std::string> lines = {"kept"};
        DXUtil::LoadStringsFile(name, lines);
        EXPECT_EQ(lines, std::vector<std::string>{"kept"});
        EXPECT_NE(MainLog.GetText().find("Error: Failed to open strings file name \"" + std::string(name) + "\".\n"),
                  std::string::npos);
    }
}

TEST(ListEntries, TakesNamesOfListsWithAnyLineEnd)
{
    const struct {
        const char* list;
        std::vector<std::string> entries;
    } cases[] = {
        {"a.ogg\nb.ogg\n", {"a.ogg", "b.ogg"}},
        {"a.ogg\r\nb.ogg\r\n", {"a.ogg", "b.ogg"}},
        {"a.ogg\r\nb.ogg", {"a.ogg", "b.ogg"}},
        {"# music\r\n\r\na.ogg\r\n\r\n", {"a.ogg"}},
        {"a.ogg\r\n#b.ogg\nc.ogg", {"a.ogg", "c.ogg"}},
        {"\r\n\n\r\n", {}},
        {"a.ogg\r", {"a.ogg"}},
        // Only a CR that ends a line goes.
        {"a\rb.ogg\n", {"a\rb.ogg"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListEntries(c.list), c.entries) << testing::PrintToString(std::string(c.list));
}

TEST(CollectExistingFiles, KeepsExistingNamesInListOrder)
{
    TempFolder folder("collect");
    folder.Write("song.ogg", "x");
    folder.Write("other.ogg", "x");
    const std::string absolute = (folder.Path() / "other.ogg").string();
    const std::string list = "song.ogg\n#other.ogg\n\n\nmissing.ogg\n" + absolute + "\n";

    std::vector<std::string> files = {"already there"};
    EXPECT_TRUE(CollectExistingFiles(files, folder.WindowsPath(), list));
    EXPECT_EQ(files, (std::vector<std::string>{"already there", folder.WindowsPath() + "song.ogg", absolute}));

    std::vector<std::string> none;
    EXPECT_FALSE(CollectExistingFiles(none, folder.WindowsPath(), "#song.ogg\nmissing.ogg"));
    EXPECT_TRUE(none.empty());
}

TEST(MeasureCpuSpeed, GivesAPlausibleClock)
{
    const int mhz = DXUtil::MeasureCpuSpeed();
    EXPECT_GT(mhz, 100);
    EXPECT_LT(mhz, 20000);
}

} // namespace
