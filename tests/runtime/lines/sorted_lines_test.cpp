// Merging new line numbers into a bookmark set with its size limit.

#include "core/runtime/lines/sorted_lines.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The result rises strictly and holds only even numbers, so every odd number is new to it:
// Evens(99999) runs from 0 to 199996.
std::vector<int64_t> Evens(size_t n)
{
    std::vector<int64_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int64_t(2 * i);
    return v;
}

TEST(AddSortedLines, Table)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> set;
        std::vector<int64_t> lines;
        std::vector<int64_t> expected;
        bool result;
    };
    const CCase cases[] = {
        {"merge", {1, 5}, {3, 5, 7}, {1, 3, 5, 7}, true},
        {"empty_lines", {1, 5}, {}, {1, 5}, true},
        {"into_empty", {}, {0, 9}, {0, 9}, true},
        {"all_present", {1, 2, 3}, {1, 3}, {1, 2, 3}, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBookmarkSet set;
        set.m_anLines = c.set;
        EXPECT_EQ(AddSortedLines(set, c.lines), c.result);
        EXPECT_EQ(set.m_anLines, c.expected);
        // The counter goes up once per call, even for "empty_lines" and "all_present", where the
        // set stays as it was.
        EXPECT_EQ(set.m_nChanges, 1);
    }
}

TEST(AddSortedLines, LimitKeepsTheSmallestNewNumbers)
{
    CBookmarkSet set;
    // One place is left below the limit of 100000, so of 1, 3 and 5 only the 1 gets in and the
    // call returns false.
    set.m_anLines = Evens(99999);
    EXPECT_FALSE(AddSortedLines(set, {1, 3, 5}));
    ASSERT_EQ(set.m_anLines.size(), 100000u);
    EXPECT_TRUE(std::is_sorted(set.m_anLines.begin(), set.m_anLines.end()));
    EXPECT_TRUE(std::binary_search(set.m_anLines.begin(), set.m_anLines.end(), 1));
    EXPECT_FALSE(std::binary_search(set.m_anLines.begin(), set.m_anLines.end(), 3));

    CBookmarkSet full;
    full.m_anLines = Evens(100000);
    // The set has no room for 1, so the call returns false and the size stays, yet the change
    // still counts.
    EXPECT_FALSE(AddSortedLines(full, {1}));
    EXPECT_EQ(full.m_anLines.size(), 100000u);
    EXPECT_EQ(full.m_nChanges, 1);
    EXPECT_TRUE(AddSortedLines(full, {0, 2})) << "numbers already present leave nothing out";
    EXPECT_EQ(full.m_nChanges, 2);
}

}  // namespace
