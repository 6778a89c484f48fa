// The sound schedule's least-used picker: the candidates are the least-used
// items that are neither excluded nor the last pick, and the last pick comes
// back alone only when nothing else is left.
#include "LeastUsedPicker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PickerCase {
    const char* what;
    std::vector<int> counts;
    int last;
    std::vector<int> excluded;
    std::vector<int> expected;
};

LeastUsedPicker<int> MakePicker(const PickerCase& c)
{
    LeastUsedPicker<int> picker;
    for (size_t i = 0; i < c.counts.size(); ++i)
        picker.Add(int(i));
    picker.m_UseCounts = c.counts;
    picker.m_nSelected = c.last;
    picker.m_Excluded = c.excluded;
    return picker;
}

TEST(LeastUsedPickerTest, CandidatesAreTheLeastUsedAllowedItems)
{
    const PickerCase cases[] = {
        {"all unused, the last pick left out", {0, 0, 0}, 1, {}, {0, 2}},
        {"the least used after the last pick", {2, 1, 1}, 2, {}, {1}},
        {"a single item picked last comes back", {4}, 0, {}, {0}},
        {"nothing picked yet", {3, 5}, -1, {}, {0}},
        {"no items", {}, -1, {}, {}},
        {"excluded items never count", {0, 1, 1}, -1, {0}, {1, 2}},
        {"everything else excluded: the last pick alone", {0, 5, 0}, 1, {0, 2}, {1}},
        {"everything excluded and no last pick", {0, 0}, -1, {0, 1}, {}},
    };
    for (const PickerCase& c : cases) {
        LeastUsedPicker<int> picker = MakePicker(c);
        EXPECT_EQ(picker.GetCandidates(), c.expected) << c.what;
        // The search borrows the exclusion list and gives it back unchanged.
        EXPECT_EQ(picker.m_Excluded, c.excluded) << c.what;
    }
}

TEST(LeastUsedPickerTest, PicksSpreadEvenlyWithoutRepeats)
{
    LeastUsedPicker<int> picker;
    for (int i = 0; i < 4; ++i)
        picker.Add(i);
    int previous = -1;
    for (int round = 0; round < 40; ++round) {
        const int pick = picker.Pick();
        EXPECT_NE(pick, previous);
        previous = pick;
    }
    for (int count : picker.m_UseCounts)
        EXPECT_EQ(count, 10);
}

} // namespace
