// The line-key sort kernels: key order, direction, stable tie-breaks, NaN
// keys, UTF-8 chunk keys, occurrence counts and duplicate runs.
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/line_keys.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace psort_test;

// Direction is this one bit: flags without it, including 0, sort in descending order.
constexpr unsigned Asc = ov::SortAscendingBit;
constexpr unsigned Stable = ov::ovSortStable;

// Reads the original positions in sorted order, which shows how ties were broken where the keys
// alone could not.
template <class T>
std::vector<int64_t> Indexes(const std::vector<T>& v)
{
    std::vector<int64_t> out;
    for (const auto& r : v)
        out.push_back(r.index);
    return out;
}

TEST(SortLineInt, DirectionAndStableTies)
{
    // Holds both int limits, so a comparison by subtraction would overflow, and ties: 5 at indexes
    // 0, 3 and 7, and 0 at 2 and 6. The smallest value is written as a difference because
    // 2147483648 doesn't fit an int literal.
    const int32_t Keys[] = {5, -1, 0, 5, 2147483647, -2147483647 - 1, 0, 5};
    struct CCase { const char* name; unsigned flags; std::vector<int64_t> expected; };
    // Descending is not the ascending result reversed: the three fives stay 0, 3, 7 in both rows,
    // as stable ties follow the index whatever the direction.
    const CCase Cases[] = {
        {"ascending_stable", Asc | Stable, {5, 1, 2, 6, 0, 3, 7, 4}},
        {"descending_stable_keeps_index_order", Stable, {4, 0, 3, 7, 2, 6, 1, 5}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        std::vector<LINE_INT> v;
        for (int64_t i = 0; i < 8; ++i)
            v.push_back({Keys[i], i});
        ov::scalar::SortLineInt(v.data(), v.data() + v.size(), c.flags);
        EXPECT_EQ(Indexes(v), c.expected);
    }
    // An empty vector's data() may be null, so the kernel must accept an empty range without
    // reading from it.
    std::vector<LINE_INT> none;
    ov::scalar::SortLineInt(none.data(), none.data(), Asc);
    std::vector<LINE_INT> one{{3, 9}};
    ov::scalar::SortLineInt(one.data(), one.data() + 1, 0);
    EXPECT_EQ(one[0].index, 9);
}

TEST(SortLineAddresses, UnsignedAndHighWordFirst)
{
    // 0x80000000 is above 0x7FFFFFFF only as an unsigned number; a signed comparison would put
    // index 0 first.
    std::vector<LINE_IPV4> v4{{0x80000000u, 0}, {0x7FFFFFFFu, 1}, {0, 2}};
    ov::scalar::SortLineIPv4(v4.data(), v4.data() + 3, Asc);
    EXPECT_EQ(Indexes(v4), (std::vector<int64_t>{2, 1, 0}));
    // The second field is the high word and decides first: {~0, 0} comes before {0, 1} although
    // its low word is the largest. The low word only orders records with the same high word, such
    // as indexes 3 and 1.
    std::vector<LINE_IPV6> v6{{0, 1, 0}, {~0ull, 0, 1}, {5, 1, 2}, {0, 0, 3}};
    ov::scalar::SortLineIPv6(v6.data(), v6.data() + 4, Asc);
    EXPECT_EQ(Indexes(v6), (std::vector<int64_t>{3, 1, 0, 2}));
    // All four keys differ, so the exact reverse is expected even without the stable flag.
    ov::scalar::SortLineIPv6(v6.data(), v6.data() + 4, 0);
    EXPECT_EQ(Indexes(v6), (std::vector<int64_t>{2, 0, 1, 3}));
}

TEST(SortLineDbl, NaNKeysGoLastInIndexOrder)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // -0.0 and 0.0 are equal as keys, so they keep the index order 2, 3 in both directions. The
    // sign of a NaN doesn't matter either: -NaN at index 4 stays between 1 and 6.
    const double Keys[] = {2.5, NaN, -0.0, 0.0, -NaN, -1e300, NaN, 2.5};
    struct CCase { const char* name; unsigned flags; std::vector<int64_t> expected; };
    // The NaN indexes 1, 4, 6 end both rows; the direction only turns the numbers.
    const CCase Cases[] = {
        {"ascending_stable", Asc | Stable, {5, 2, 3, 0, 7, 1, 4, 6}},
        {"descending_stable", Stable, {0, 7, 2, 3, 5, 1, 4, 6}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        std::vector<LINE_DBL> v;
        for (int64_t i = 0; i < 8; ++i)
            v.push_back({Keys[i], i});
        ov::scalar::SortLineDbl(v.data(), v.data() + v.size(), c.flags);
        EXPECT_EQ(Indexes(v), c.expected);
    }
}

// Many NaN keys on a team: without the NaN order the comparator is not a
// strict ordering and the partitions could run off the array.
TEST(SortLineDbl, ManyNaNKeysOnATeam)
{
    CTeamScope scope(8, nullptr, HighLoad);
    std::mt19937 rng(3);
    // About a third of the keys are NaN and the rest take only 1000 values, so the input is full
    // of ties of both kinds.
    std::vector<LINE_DBL> v(200000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = {rng() % 3 == 0 ? std::nan("") : double(rng() % 1000), int64_t(i)};
    // Neither run asks for a stable sort, so the order of equal numbers is left open below, while
    // NaN keys must still follow their index.
    for (unsigned flags : {Asc, 0u}) {
        auto s = v;
        ov::scalar::SortLineDbl(s.data(), s.data() + s.size(), flags);
        // The position of the first NaN splits the result: before it the numbers must be in order,
        // and from it on there may be only NaN keys.
        size_t firstNan = 0;
        while (firstNan < s.size() && !std::isnan(s[firstNan].key))
            ++firstNan;
        for (size_t i = 1; i < firstNan; ++i)
            ASSERT_TRUE(flags ? s[i - 1].key <= s[i].key : s[i - 1].key >= s[i].key) << i;
        // Starts one later because the first NaN is already known. If there were no NaN, firstNan
        // would equal the size and the loop would not run.
        for (size_t i = firstNan + 1; i < s.size(); ++i)
            ASSERT_TRUE(std::isnan(s[i].key) && s[i - 1].index < s[i].index) << i;
    }
}

// Builds LINE_STR8_F keys in the chunk form the builders use.
class CStr8Keys {
public:
    // A chunk is 16 bytes, or two words. Dividing and adding one leaves at least one zero byte at
    // the end, so a text of exactly 16 bytes gets a second chunk that is all zero. This padding
    // puts "ab" before "abc".
    LINE_STR8_F Make(const std::string& text, int64_t index)
    {
        size_t chunks = text.size() / 16 + 1;
        std::vector<uint64_t> words(chunks * 2, 0);
        // The first byte goes to the top of the word (shift 56) and the eighth to the bottom
        // (shift 0), so comparing words as unsigned numbers compares the bytes in text order. "ab"
        // becomes 0x6162000000000000. The cast to uint8_t stops a byte such as 0xC3 from being
        // sign-extended over the others.
        for (size_t i = 0; i < text.size(); ++i)
            words[i / 8] |= uint64_t(uint8_t(text[i])) << (56 - 8 * (i % 8));
        // The first two words go into the key itself and only the later chunks are stored here.
        m_tails.push_back(std::vector<uint64_t>(words.begin() + 2, words.end()));
        if (m_tails.back().empty())
            m_tails.back().push_back(0xDEAD);  // never read for keys below 16 bytes
        return LINE_STR8_F{words[0], words[1], m_tails.back().data(), index};
    }

private:
    // Owns the memory the keys point to, so this object must outlive them. When the outer vector
    // grows, the inner ones are moved and keep their buffers, so pointers in earlier keys stay
    // valid.
    std::vector<std::vector<uint64_t>> m_tails;
};

TEST(SortLineStr8F, ByteOrderInChunks)
{
    // Four texts share their first 16 bytes with "0123456789abcdef", so only the words behind the
    // tail pointer can separate these five. The two bytes starting with 0xC3 must sort above "z",
    // which needs an unsigned comparison.
    const std::vector<std::string> Texts = {
        "abc", "ab", "", "z", "\xC3\xA9", "0123456789abcdefXY", "0123456789abcdefXA",
        "0123456789abcdef", "0123456789abcdef0123456789abcdef!", "0123456789abcdef0123456789abcdef",
    };
    CStr8Keys keys;
    std::vector<LINE_STR8_F> v;
    for (size_t i = 0; i < Texts.size(); ++i)
        v.push_back(keys.Make(Texts[i], int64_t(i)));
    auto sorted = v;
    ov::scalar::SortLineStr8F(sorted.data(), sorted.data() + sorted.size(), Asc);
    std::vector<std::string> got;
    for (const auto& r : sorted)
        got.push_back(Texts[size_t(r.index)]);
    // std::string compares its characters as unsigned bytes, so the standard sort gives the byte
    // order the kernel has to match.
    auto expected = Texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // Sorts the ascending result again, so the input here is already in exactly the opposite
    // order.
    ov::scalar::SortLineStr8F(sorted.data(), sorted.data() + sorted.size(), 0);
    EXPECT_EQ(Texts[size_t(sorted.front().index)], "\xC3\xA9");
    EXPECT_EQ(Texts[size_t(sorted.back().index)], "");
}

HASH_INFO256_COUNT Hash(uint64_t w0, uint64_t w1, int64_t index)
{
    return HASH_INFO256_COUNT{w0, w1, 0, 0, index};
}

TEST(SortLineHash, CountsAndGroups)
{
    // Three different hashes: (2, 9) at indexes 0 and 4, (2, 4) at 2 and 6, and (3, 5) at 1, 3 and
    // 5.
    std::vector<HASH_INFO256_COUNT> v{Hash(2, 9, 0), Hash(3, 5, 1), Hash(2, 4, 2), Hash(3, 5, 3),
                                      Hash(2, 9, 4), Hash(3, 5, 5), Hash(2, 4, 6)};
    struct CCase { const char* name; unsigned flags; std::vector<int64_t> expected; };
    // With grouping, the direction applies to w0 only: among the records with w0 = 2, w1 = 4 comes
    // before 9 in both directions, and identical hashes follow their index. Stable without
    // grouping ignores w1, so those records come out as 0, 2, 4, 6 and the two hashes mix.
    const CCase Cases[] = {
        {"group_descending", ov::ovSortGroupIdentical, {1, 3, 5, 2, 6, 0, 4}},
        {"group_wins_over_stable", ov::ovSortGroupIdentical | Stable, {1, 3, 5, 2, 6, 0, 4}},
        {"group_ascending", ov::ovSortGroupIdentical | Asc, {2, 6, 0, 4, 1, 3, 5}},
        {"stable_descending_by_index", Stable, {1, 3, 5, 0, 2, 4, 6}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        auto s = v;
        ov::scalar::SortLineHash(s.data(), s.data() + s.size(), c.flags);
        EXPECT_EQ(Indexes(s), c.expected);
    }
}

TEST(MarkDuplicateRuns, FirstOfRunIsZero)
{
    // The run of three gets marks 0, 3, 3 and the single record gets 0. The last record shares w0
    // with the run, so w1 must be compared too. The marks overwrite w0, so the hash can't be read
    // from it afterwards.
    std::vector<HASH_INFO256_COUNT> v{Hash(7, 1, 0), Hash(7, 1, 1), Hash(7, 1, 2), Hash(7, 2, 3)};
    EXPECT_EQ(MarkDuplicateRuns(v.data(), v.data() + v.size()), 0);
    std::vector<uint64_t> marks;
    for (const auto& r : v)
        marks.push_back(r.w0);
    EXPECT_EQ(marks, (std::vector<uint64_t>{0, 3, 3, 0}));
    EXPECT_EQ(MarkDuplicateRuns(v.data(), v.data()), 0);
}

TEST(SortHashCountKeys, ThreadSettingOfOneSortsSerially)
{
    std::vector<HASH_INFO256_COUNT> v(50000);
    std::mt19937_64 rng(1);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = Hash(rng(), rng(), int64_t(i));
    // The setting is global, so it is put back at the end for the tests that follow. The loop uses
    // only EXPECT checks, which don't leave the test early.
    const int saved = g_HostSettings.m_nMaxThreads;
    for (int setting : {1, 0}) {
        g_HostSettings.m_nMaxThreads = setting;
        CTeamScope scope(8, CountingPool);
        // Cleared after the scope is made, so that only submissions of the sort below are counted.
        g_nSubmissions = 0;
        auto s = v;
        SortHashCountKeys(s.data(), s.data() + s.size(), Compare256<HASH_INFO256_COUNT>{});
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), Compare256<HASH_INFO256_COUNT>{}));
        // With a setting of 1 nothing may reach the pool, while with 0 the same 50000 records must
        // use it.
        EXPECT_EQ(g_nSubmissions.load() > 0, setting == 0) << setting;
        // Sorting by index restores the input order, where each record's index is its position;
        // one place in the middle is sampled.
        SortHashCountKeys(s.data(), s.data() + s.size(), CompareLine<HASH_INFO256_COUNT>{});
        EXPECT_EQ(s[12345].index, 12345);
    }
    g_HostSettings.m_nMaxThreads = saved;
}

// Every kernel with stable flags gives one order for 1 to 15 threads.
TEST(KeySortKernels, SameResultForAnyThreadCount)
{
    std::mt19937_64 rng(9);
    const size_t N = 30000;
    std::vector<LINE_INT> ints(N);
    std::vector<LINE_IPV6> v6(N);
    std::vector<HASH_INFO256_COUNT> hashes(N);
    // The key ranges are small on purpose for this check: 500 integers, 21 addresses and 80 hashes
    // over 30000 records. Most of the order then comes from tie-breaking, where a dependence on
    // the thread count would show.
    for (size_t i = 0; i < N; ++i) {
        ints[i] = {int32_t(rng() % 500), int64_t(i)};
        v6[i] = {rng() % 7, rng() % 3, int64_t(i)};
        hashes[i] = Hash(rng() % 20, rng() % 4, int64_t(i));
    }
    // Filled by the run with one thread, which all later runs are compared with.
    std::vector<std::vector<int64_t>> first;
    for (int threads = 1; threads <= 15; ++threads) {
        // Odd thread counts run with LowLoad and even ones with HighLoad, so the result must not
        // depend on that either.
        CTeamScope scope(threads, nullptr, threads % 2 ? LowLoad : HighLoad);
        auto a = ints;
        auto b = v6;
        auto c = hashes;
        ov::scalar::SortLineInt(a.data(), a.data() + N, Stable);
        ov::scalar::SortLineIPv6(b.data(), b.data() + N, Asc | Stable);
        // No stable flag is needed here, because grouping already keeps identical hashes in index
        // order.
        ov::scalar::SortLineHash(c.data(), c.data() + N, ov::ovSortGroupIdentical);
        std::vector<std::vector<int64_t>> got{Indexes(a), Indexes(b), Indexes(c)};
        if (first.empty())
            first = got;
        ASSERT_EQ(got, first) << threads << " threads";
    }
}

}  // namespace

namespace {

// The kernel table stores the sort kernels in their slots.
TEST(KernelTable, SortSlotsHoldTheSortKernels)
{
    // Must come first, as it fills the global pointers; the same names in ov::scalar are the
    // functions they are compared with.
    ov::SetScalarKernels();
    EXPECT_EQ(::SortLineInt, &ov::scalar::SortLineInt);
    EXPECT_EQ(::SortLineDbl, &ov::scalar::SortLineDbl);
    EXPECT_EQ(::SortLineIPv4, &ov::scalar::SortLineIPv4);
    EXPECT_EQ(::SortLineIPv6, &ov::scalar::SortLineIPv6);
    EXPECT_EQ(::SortLineStr8F, &ov::scalar::SortLineStr8F);
    EXPECT_EQ(::SortLineHash, &ov::scalar::SortLineHash);
    EXPECT_EQ(::SortLineStrW, &ov::scalar::SortLineStrW);
}

}  // namespace
