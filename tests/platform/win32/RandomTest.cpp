#include <windows.h>

#include <gtest/gtest.h>

TEST(Random, FollowsTheRuntimeSequence)
{
    srand(1);
    // The first values the runtime generator gives for seed 1.
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    EXPECT_EQ(RAND_MAX, 32767);
}

TEST(Random, StaysWithinFifteenBits)
{
    srand(12345);
    for (int i = 0; i < 10000; ++i) {
        int value = std::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RAND_MAX);
    }
}
