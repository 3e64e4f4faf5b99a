// The pivot and join key records' sorts: the quick sort and the merge sort give the order
// of the standard sort under a total comparator around the 2,048-record cutoff and on
// 10 million records, also when their buffers cannot be had, with several team sizes and
// a pool that refuses every worker; with the record's own comparators against the
// standard stable sort on many equal keys.

#include "core/runtime/psort/hash_yx.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using psort_test::CTeamScope;

/// The record of line y: a few distinct hash words (many equal first words), so that the
/// comparators must look past word 0; X repeats.
HASH_INFO256_YX RecordOf(int64_t y, uint64_t seed)
{
    uint64_t z = uint64_t(y) * 0x9E3779B97F4A7C15ull + seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    HASH_INFO256_YX r{};
    r.m_aHash[0] = z % 7;
    r.m_aHash[1] = z >> 40;
    r.m_aHash[2] = z & 0xFF;
    r.m_aHash[3] = z;
    r.m_nY = y;
    r.m_nX = int32_t(z % 1000);
    return r;
}

std::vector<HASH_INFO256_YX> Records(int64_t n, uint64_t seed)
{
    std::vector<HASH_INFO256_YX> v(static_cast<size_t>(n));
    for (int64_t y = 0; y < n; ++y)
        v[size_t(y)] = RecordOf(y, seed);
    std::shuffle(v.begin(), v.end(), std::mt19937_64(seed));
    return v;
}

bool SameRecords(const std::vector<HASH_INFO256_YX>& a, const std::vector<HASH_INFO256_YX>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.m_nY == y.m_nY && x.m_nX == y.m_nX && HashInfoYX::SameHash(x, y);
           });
}

bool ByHashAndLine(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return HashInfoYX::Compare256Y(a, b);
}

bool ByXAndLine(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nX != b.m_nX ? a.m_nX < b.m_nX : a.m_nY < b.m_nY;
}

using PFN_Sort = void (*)(HASH_INFO256_YX*, HASH_INFO256_YX*, PFN_HashInfoYXLess);

struct CSortCase {
    const char* name;
    PFN_Sort sort;
    int threads;
    bool refuseAllocations;
    bool refusingPool;
};

const CSortCase SortCases[] = {
    {"quick_8_threads", &SortHashInfoYX, 8, false, false},
    {"merge_8_threads", &MergeSortHashInfoYX, 8, false, false},
    {"merge_5_threads", &MergeSortHashInfoYX, 5, false, false},
    {"quick_no_memory", &SortHashInfoYX, 8, true, false},
    {"merge_no_memory", &MergeSortHashInfoYX, 8, true, false},
    {"merge_refusing_pool", &MergeSortHashInfoYX, 8, false, true},
    {"quick_one_thread", &SortHashInfoYX, 1, false, false},
};

class HashInfoYXSortTest : public ::testing::TestWithParam<size_t> {};

TEST_P(HashInfoYXSortTest, OrderOfTheStandardSortAroundTheCutoff)
{
    const CSortCase& c = SortCases[GetParam()];
    CTeamScope scope(c.threads, c.refusingPool ? &psort_test::RefusingPool : nullptr);
    const bool refused = ParallelSortDetail::SetRefuseAllocationsForTest(c.refuseAllocations);
    for (const int64_t n : {0, 1, 2047, 2048, 2049, 70001}) {
        for (const PFN_HashInfoYXLess less : {&ByHashAndLine, &ByXAndLine}) {
            SCOPED_TRACE(testing::Message() << c.name << " n " << n);
            std::vector<HASH_INFO256_YX> v = Records(n, uint64_t(n) + 11), expected = v;
            std::sort(expected.begin(), expected.end(), less);
            c.sort(v.data(), v.data() + v.size(), less);
            EXPECT_TRUE(SameRecords(v, expected));
        }
    }
    ParallelSortDetail::SetRefuseAllocationsForTest(refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HashInfoYXSortTest, ::testing::Range(size_t(0), std::size(SortCases)),
                         [](const auto& info) { return std::string(SortCases[info.param].name); });

// Ten million records: the result is sorted under a total comparator and still holds
// every record once, which is the standard sort's one answer.
TEST(HashInfoYXSort, TenMillionRecords)
{
    constexpr int64_t N = 10000000;
    CTeamScope scope(8);
    for (const PFN_Sort sort : {&MergeSortHashInfoYX, &SortHashInfoYX}) {
        std::vector<HASH_INFO256_YX> v = Records(N, 5);
        sort(v.data(), v.data() + v.size(), &ByHashAndLine);
        ASSERT_TRUE(std::is_sorted(v.begin(), v.end(), &ByHashAndLine));
        std::vector<bool> seen(static_cast<size_t>(N));
        for (const HASH_INFO256_YX& r : v) {
            ASSERT_TRUE(r.m_nY >= 0 && r.m_nY < N && !seen[size_t(r.m_nY)]);
            seen[size_t(r.m_nY)] = true;
            const HASH_INFO256_YX want = RecordOf(r.m_nY, 5);
            ASSERT_TRUE(HashInfoYX::SameHash(r, want) && r.m_nX == want.m_nX);
        }
    }
}

/// Records with many equal keys: each hash word takes one of a few values, so runs of
/// equal hashes are long and the comparators often reach word 3; X takes ten values.
std::vector<HASH_INFO256_YX> ManyEqualKeys(int64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<HASH_INFO256_YX> v(static_cast<size_t>(n));
    for (int64_t y = 0; y < n; ++y) {
        const uint64_t z = rng();
        HASH_INFO256_YX r{};
        r.m_aHash[0] = z % 3;
        r.m_aHash[1] = (z >> 8) % 2 ? 0x8000000000000000ull : 1;
        r.m_aHash[2] = (z >> 16) % 3;
        r.m_aHash[3] = (z >> 24) % 5;
        r.m_nY = y;
        r.m_nX = int32_t((z >> 32) % 10) - 5;
        v[size_t(y)] = r;
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

/// Equal under less at every position and the same records (compared by line).
bool SameKeysSameRecords(std::vector<HASH_INFO256_YX> got, std::vector<HASH_INFO256_YX> want,
                         PFN_HashInfoYXLess less)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (less(got[i], want[i]) || less(want[i], got[i]))
            return false;
    std::sort(got.begin(), got.end(), &HashInfoYX::CompareY);
    std::sort(want.begin(), want.end(), &HashInfoYX::CompareY);
    return SameRecords(got, want);
}

// The merge sort with the record's own comparators (the inlined instances) against the
// standard stable sort, on many equal keys: the same records in the same order under the
// total comparators, the same keys in order under the others. Sizes cover the serial
// cutoff, the piece counts of the teams (odd and even merge levels) and short last pieces.
TEST(HashInfoYXSort, KnownComparatorsAgainstTheStableSort)
{
    const PFN_HashInfoYXLess Total[] = {&HashInfoYX::Compare256Y, &HashInfoYX::CompareY};
    const PFN_HashInfoYXLess Partial[] = {&HashInfoYX::Compare256, &HashInfoYX::CompareX};
    const int64_t Sizes[] = {0, 1, 2, 17, 100, 2047, 2048, 2049, 4096, 4097, 8193, 16384, 16385, 32769, 70001};
    for (const int threads : {2, 3, 8, 15}) {
        CTeamScope scope(threads);
        for (const int64_t n : Sizes) {
            const std::vector<HASH_INFO256_YX> input = ManyEqualKeys(n, uint64_t(n) * 31 + uint64_t(threads));
            for (const PFN_HashInfoYXLess less : Total) {
                SCOPED_TRACE(testing::Message() << "threads " << threads << " n " << n << " total");
                std::vector<HASH_INFO256_YX> v = input, expected = input;
                std::stable_sort(expected.begin(), expected.end(), less);
                MergeSortHashInfoYX(v.data(), v.data() + v.size(), less);
                EXPECT_TRUE(SameRecords(v, expected));
            }
            for (const PFN_HashInfoYXLess less : Partial) {
                SCOPED_TRACE(testing::Message() << "threads " << threads << " n " << n << " partial");
                std::vector<HASH_INFO256_YX> v = input, expected = input;
                std::stable_sort(expected.begin(), expected.end(), less);
                MergeSortHashInfoYX(v.data(), v.data() + v.size(), less);
                EXPECT_TRUE(SameKeysSameRecords(v, expected, less));
            }
        }
    }
}

// Ten million records with many equal keys on 15 threads: the stable sort's order.
TEST(HashInfoYXSort, TenMillionEqualKeysAgainstTheStableSort)
{
    CTeamScope scope(15);
    const std::vector<HASH_INFO256_YX> input = ManyEqualKeys(10000000, 9);
    std::vector<HASH_INFO256_YX> v = input, expected = input;
    std::stable_sort(expected.begin(), expected.end(), &HashInfoYX::Compare256Y);
    MergeSortHashInfoYX(v.data(), v.data() + v.size(), &HashInfoYX::Compare256Y);
    EXPECT_TRUE(SameRecords(v, expected));
}

TEST(HashInfoYXCompare, WordsInOrderAsUnsignedNumbers)
{
    HASH_INFO256_YX a{}, b{};
    a.m_aHash[0] = 1;
    b.m_aHash[0] = 1;
    a.m_aHash[1] = 0x8000000000000000ull;  // above every signed value
    b.m_aHash[1] = 1;
    EXPECT_TRUE(HashInfoYX::Compare256(b, a));
    EXPECT_FALSE(HashInfoYX::Compare256(a, b));
    b = a;
    a.m_nY = 5;
    b.m_nY = -3;
    EXPECT_FALSE(HashInfoYX::Compare256(a, b));
    EXPECT_FALSE(HashInfoYX::Compare256(b, a));
    EXPECT_TRUE(HashInfoYX::Compare256Y(b, a));
    EXPECT_TRUE(HashInfoYX::CompareY(b, a));
    a.m_nX = -1;
    b.m_nX = 2;
    EXPECT_TRUE(HashInfoYX::CompareX(a, b));
    EXPECT_FALSE(HashInfoYX::CompareX(b, a));
}

}  // namespace
