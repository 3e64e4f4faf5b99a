// The order of the several-strings lists: the four comparators through both sort teams on
// 1, 2 and 15 threads with a low threshold give the serial order; SortByLengthString on
// those thread counts gives the reference order (by length, then by units as unsigned
// numbers); the removal of repeats keeps the first of each run and leaves short lists and
// empty entries alone.
#include "core/search/multi/sort_by_length.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/team.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace psort_test;
using ov::multi::CompareFindLength;
using ov::multi::CompareFindText;
using ov::multi::CompareReplaceLength;
using ov::multi::CompareReplaceText;

/// Units that compare differently as signed numbers, a surrogate pair's halves among them.
constexpr char16_t Alphabet[] = {u'a', u'b', u'Z', 0x00E9, 0x8000, 0xD83D, 0xDE00, 0xFFFF};

/// Texts of random lengths (fixed: every text that long) from a small alphabet, so that
/// many repeat.
std::deque<std::u16string> RandomTexts(size_t n, unsigned seed, int fixed)
{
    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::deque<std::u16string> texts;
    for (size_t i = 0; i < n; ++i) {
        // Without a fixed length a text has 0 to 6 units, so empty texts occur too.
        const int len = fixed > 0 ? fixed : int(rng() % 7);
        std::u16string t;
        for (int k = 0; k < len; ++k)
            t += Alphabet[rng() % std::size(Alphabet)];
        texts.push_back(t);
    }
    return texts;
}

/// n texts, half of length 9 and the rest of 0 to 40 units: one group larger than a
/// thread's share of 15 and many smaller ones.
std::deque<std::u16string> MixedTexts(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::deque<std::u16string> texts;
    for (size_t i = 0; i < n; ++i) {
        // For 30001 texts about 15000 get length 9, while a fifteenth of the list is only about
        // 2000; this group therefore cannot fit into one thread's share.
        const int len = rng() % 2 ? 9 : int(rng() % 41);
        std::u16string t;
        for (int k = 0; k < len; ++k)
            t += Alphabet[rng() % std::size(Alphabet)];
        texts.push_back(t);
    }
    return texts;
}

// The records point into `texts` and copy nothing, so the deque has to outlive them and stay
// unchanged.
template <class TItem>
std::vector<TItem> Records(const std::deque<std::u16string>& texts)
{
    std::vector<TItem> out;
    for (const std::u16string& t : texts) {
        // The braces give members not set here, such as the replacement of a replace record, a
        // defined value.
        TItem item{};
        item.m_pszFind = t.data();
        item.m_nFind = int32_t(t.size());
        out.push_back(item);
    }
    return out;
}

template <class TItem>
std::u16string TextOf(const TItem& item)
{
    return std::u16string(item.m_pszFind, size_t(item.m_nFind));
}

/// What a comparator orders by: the lengths, or the texts.
template <class TItem>
std::vector<std::u16string> Keys(const std::vector<TItem>& v, bool byLength)
{
    // For a length comparator the key is one unit holding the length, so records of equal length
    // count as equal whichever comes first. The lengths used with it are at most 6 and fit easily.
    std::vector<std::u16string> keys;
    for (const TItem& item : v)
        keys.push_back(byLength ? std::u16string(1, char16_t(item.m_nFind)) : TextOf(item));
    return keys;
}

/// The records as a set: the sorts only permute them.
template <class TItem>
std::vector<const char16_t*> Pointers(const std::vector<TItem>& v)
{
    // Compares the records by address. Equal texts have different addresses, so a record that is
    // lost while another is doubled shows here, even where the keys would still agree.
    std::vector<const char16_t*> p;
    for (const TItem& item : v)
        p.push_back(item.m_pszFind);
    std::sort(p.begin(), p.end());
    return p;
}

// `fixed` sets the length of the texts and `byLength` the key to compare; both have to suit
// `comp`, or the comparison of the keys tests the wrong order.
template <class TItem, class TComp>
void ExpectTeamsGiveSerialOrder(TComp comp, int fixed, bool byLength, const char* name)
{
    const std::deque<std::u16string> texts = RandomTexts(20000, 97, fixed);
    const std::vector<TItem> input = Records<TItem>(texts);
    std::vector<TItem> serial = input;
    // The reference: a serial sort by the standard library with the same comparator.
    std::stable_sort(serial.begin(), serial.end(), comp);
    for (int threads : {1, 2, 15}) {
        for (ParallelSortDetail::PFN_Submit pool : {ParallelSortDetail::PFN_Submit(nullptr),
                                                   ParallelSortDetail::PFN_Submit(RefusingPool)}) {
            CTeamScope scope(threads, pool);
            for (int team = 0; team < 2; ++team) {
                SCOPED_TRACE(testing::Message() << name << ", " << threads << " threads, refusing "
                                                << (pool != nullptr) << ", " << (team ? "merge" : "quick"));
                // A fresh copy for each run, since the teams sort in place and would otherwise
                // start from sorted data.
                std::vector<TItem> v = input;
                if (team)
                    ParallelSortDetail::ParallelMergeSort(v.data(), v.size(), comp, 64);
                else
                    ParallelSortDetail::ParallelQuickSort(v.data(), v.size(), comp, 64);
                // Only the keys are compared, so the teams need not be stable. `EXPECT_TRUE` on
                // the comparison keeps a failure from printing 20000 entries.
                EXPECT_TRUE(Keys(v, byLength) == Keys(serial, byLength));
                EXPECT_TRUE(Pointers(v) == Pointers(input));
            }
        }
    }
}

TEST(SortByLengthComparators, BothTeamsGiveTheSerialOrderOnAnyThreadCount)
{
    ExpectTeamsGiveSerialOrder<CReplaceSimple>(CompareReplaceLength{}, 0, true, "replace by length");
    // The text comparators are built for one length, here 5, so they get texts of exactly 5 units;
    // the length comparators get mixed lengths.
    ExpectTeamsGiveSerialOrder<CReplaceSimple>(CompareReplaceText{5}, 5, false, "replace by text");
    ExpectTeamsGiveSerialOrder<CFindSimple>(CompareFindLength{}, 0, true, "find by length");
    ExpectTeamsGiveSerialOrder<CFindSimple>(CompareFindText{5}, 5, false, "find by text");
}

/// The reference order: by length, then by units as unsigned 16-bit numbers.
bool ReferenceLess(const std::u16string& a, const std::u16string& b)
{
    // Strings of `char16_t` compare their units as unsigned numbers: 0x00E9 comes before 0x8000,
    // and a single 0xFFFF comes before "aa" because it is shorter.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

/// Sets the process-wide thread limit for its lifetime.
class CMaxThreadScope {
public:
    // The initialiser saves the old limit before the body overwrites it. The destructor puts it
    // back on every way out of the scope, so later tests see the former value.
    explicit CMaxThreadScope(int n) : m_nOld(g_nMaxThread) { g_nMaxThread = n; }
    ~CMaxThreadScope() { g_nMaxThread = m_nOld; }

private:
    int m_nOld;
};

TEST(SortByLengthString, GivesTheReferenceOrderOnAnyThreadCount)
{
    // 30001 also serves as the mark that selects `MixedTexts`; changing that number here alone
    // would drop the mixed case.
    for (size_t n : {size_t(0), size_t(1), size_t(2047), size_t(2048), size_t(30000), size_t(30001)}) {
        const std::deque<std::u16string> texts =
            n == 30001 ? MixedTexts(n, unsigned(n)) : RandomTexts(n, unsigned(n) + 3, 0);
        std::vector<std::u16string> expected(texts.begin(), texts.end());
        std::stable_sort(expected.begin(), expected.end(), ReferenceLess);
        for (int threads : {1, 2, 15}) {
            // The reported memory load may change how the sort works but never its result, so each
            // size and thread count runs under both.
            for (ParallelSortDetail::PFN_MemoryLoad load : {ParallelSortDetail::PFN_MemoryLoad(LowLoad),
                                                           ParallelSortDetail::PFN_MemoryLoad(HighLoad)}) {
                SCOPED_TRACE(testing::Message() << n << " texts, " << threads << " threads, load " << load());
                // Both limits get the same number: this scope for the teams and the next for the
                // process-wide setting.
                CTeamScope scope(threads, nullptr, load);
                CMaxThreadScope limit(threads);
                std::vector<CReplaceSimple> replace = Records<CReplaceSimple>(texts);
                SortByLengthString(replace.data(), replace.data() + replace.size());
                std::vector<CFindSimple> find = Records<CFindSimple>(texts);
                SortByLengthString(find.data(), find.data() + find.size());
                // Whole texts are compared here, but equal texts cannot be told apart, so this
                // does not check the order among repeats.
                EXPECT_TRUE(Keys(replace, false) == expected);
                EXPECT_TRUE(Keys(find, false) == expected);
            }
        }
    }
}

TEST(SortByLengthString, SortsOnTheCallingThreadAloneWhenOneThreadIsAllowed)
{
    const std::deque<std::u16string> texts = RandomTexts(20000, 5, 0);
    std::vector<std::u16string> expected(texts.begin(), texts.end());
    std::stable_sort(expected.begin(), expected.end(), ReferenceLess);
    struct CCase {
        const char* name;
        int maxThread;
        int hostSetting;
        bool parallel;
    };
    // A host setting of 0 puts no limit on the threads. Either limit at 1 is enough to keep the
    // sort on the calling thread, even while the other allows many.
    const CCase cases[] = {
        {"both allow many", 15, 0, true},
        {"the process-wide limit is 1", 1, 0, false},
        {"the host's thread setting is 1", 15, 1, false},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        CTeamScope scope(15, CountingPool);  // teams of 15 on any machine, a pool that counts
        CMaxThreadScope limit(k.maxThread);
        // Saved and restored by hand, so nothing up to the restoring line may leave the loop
        // early, such as a fatal assertion.
        const int savedSetting = g_HostSettings.m_nMaxThreads;
        g_HostSettings.m_nMaxThreads = k.hostSetting;
        // Reset for each case and counted over both sorts below: a serial case needs zero
        // submissions from the two together.
        g_nSubmissions = 0;
        std::vector<CFindSimple> find = Records<CFindSimple>(texts);
        SortByLengthString(find.data(), find.data() + find.size());
        std::vector<CReplaceSimple> replace = Records<CReplaceSimple>(texts);
        SortByLengthString(replace.data(), replace.data() + replace.size());
        g_HostSettings.m_nMaxThreads = savedSetting;
        EXPECT_TRUE(Keys(find, false) == expected);
        EXPECT_TRUE(Keys(replace, false) == expected);
        EXPECT_EQ(g_nSubmissions.load() > 0, k.parallel);
    }
}

TEST(RemoveDuplicateItems, KeepsTheFirstOfEachRunAndLeavesShortListsAndEmptyEntries)
{
    // `b`, `c` and `d` are separate strings with equal units, as are `e` and `f`, so repeats must
    // be recognised by text and not by pointer.
    const std::u16string a = u"a", b = u"bb", c = u"bb", d = u"bb", e = u"cc", f = u"cc", empty;
    const std::u16string r1 = u"1", r2 = u"2", r3 = u"3", r4 = u"4", r5 = u"5";
    // The records borrow from the strings above, which live until the end of the test.
    auto rec = [](const std::u16string& find, const std::u16string& repl) {
        return CReplaceSimple{find.data(), repl.data(), int32_t(find.size()), int32_t(repl.size())};
    };
    struct CCase {
        const char* name;
        std::vector<CReplaceSimple> list;
        std::vector<std::u16string> replacements;  // of the entries left, in order
    };
    // The lists are in sorted order, so repeats stand side by side. The replacement shows which
    // entry survived: the run of three "bb" carries 2, 3 and 4 and keeps 2, and the two "cc" carry
    // 5 and 1 and keep 5.
    const CCase cases[] = {
        {"empty", {}, {}},
        {"one", {rec(b, r1)}, {u"1"}},
        {"a run of three and one of two", {rec(a, r1), rec(b, r2), rec(c, r3), rec(d, r4), rec(e, r5), rec(f, r1)},
         {u"1", u"2", u"5"}},
        {"empty entries at the front stay", {rec(empty, r1), rec(empty, r2), rec(b, r3), rec(c, r4)},
         {u"1", u"2", u"3"}},
        {"no repeat", {rec(a, r1), rec(b, r2), rec(e, r3)}, {u"1", u"2", u"3"}},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        // A copy, because the removal changes the list in place and `k.list` is read again for the
        // find records.
        std::vector<CReplaceSimple> list = k.list;
        RemoveDuplicateReplaceItems(list);
        std::vector<std::u16string> got;
        for (const CReplaceSimple& item : list)
            got.push_back(std::u16string(item.m_pszReplace, size_t(item.m_nReplace)));
        EXPECT_TRUE(got == k.replacements);
        std::vector<CFindSimple> find;
        for (const CReplaceSimple& item : k.list)
            find.push_back(CFindSimple{item.m_pszFind, item.m_nFind});
        // Find records carry no replacement that would tell repeats apart, so only the number left
        // is checked; it must equal that of the replace list.
        RemoveDuplicateFindItems(find);
        EXPECT_EQ(find.size(), k.replacements.size());
    }
}

}  // namespace
