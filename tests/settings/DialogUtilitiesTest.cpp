// The settings program's small helpers: whole numbers in a range from the
// runtime's generator, new GUID texts and the system's version text.
#include "DialogUtilities.h"

#include <Random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

TEST(DialogUtilities, RandomNumbersStayInTheirRangeAndFollowTheGenerator)
{
    srand(1);
    // The generator's first draw after seed 1 is 41.
    EXPECT_EQ(RandomInRange(0, 9), 1);
    const struct {
        int low, high;
    } ranges[] = {{3, 3}, {0, 1}, {-5, 5}, {100, 32867}};
    for (const auto& r : ranges) {
        int least = r.high, most = r.low;
        for (int i = 0; i < 2000; ++i) {
            const int n = RandomInRange(r.low, r.high);
            ASSERT_GE(n, r.low);
            ASSERT_LE(n, r.high);
            least = std::min(least, n);
            most = std::max(most, n);
        }
        if (r.high - r.low < 20) {
            EXPECT_EQ(least, r.low) << "every value comes up";
            EXPECT_EQ(most, r.high);
        }
    }
}

TEST(DialogUtilities, GuidTextsHaveTheirShapeAndDiffer)
{
    const std::string a = MakeGuidString(), b = MakeGuidString();
    ASSERT_EQ(a.size(), 36u);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(a[i], '-') << i;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) && !std::islower(a[i])) << a;
    }
    EXPECT_NE(a, b);
}

TEST(DialogUtilities, TheSystemNamesItsVersion)
{
    std::string version = "stale";
    ASSERT_TRUE(GetWindowsVersion(version));
    EXPECT_NE(version.find("kernel"), std::string::npos) << version;
}

} // namespace
