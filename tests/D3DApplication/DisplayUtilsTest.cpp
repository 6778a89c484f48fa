#include "DisplayUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(DisplayUtilsTest, PowerOfTwoIsExact)
{
    const std::vector<std::pair<DWORD, bool>> cases = {
        {0, false},
        {1, true},
        {2, true},
        {3, false},
        {4096, true},
        {4097, false},
        {1u << 21, true},
        {(1u << 21) + 1, false},
        {(1u << 31), true},
        {0xFFFFFFFFu, false},
        {(1u << 24) - 1, false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(expected, IsPowerOfTwo(value)) << value;
}

TEST(DisplayUtilsTest, AllDigits)
{
    EXPECT_TRUE(IsAllDigits("007"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("-1"));
}

} // namespace
