// The matching run of the join: the edge cases of hashed and text keys as tables, a
// reference in the test (nested loops over the key texts, claims in first-line order)
// against the run for seeded key sets of every kind and flag combination on 1 to 15
// tasks, and the failures (out of memory, cancel) that must leave the pair list as it was.

#include "core/document/join/join_core.h"
#include "core/document/join/join_keys.h"
#include "core/document/join/match_impl.h"
#include "tests/document/join/join_reference.h"

#include "core/document/workpool/async_task.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace join_reference;

/// The run of the project over the case.
CResult RunMatch(const CJoinCase& c, const CArrays& a, const CFuzzyCore& fuzzy, CJoinMatchSeams seams = {},
                 CDocProgress* progress = nullptr, JoinPairs pairs = {})
{
    CJoinCsvCore core;
    core.m_pFuzzy = &fuzzy;
    core.m_pProgress = progress;
    CResult r;
    // The caller's pairs are moved in first, so the run starts on a list that already has content.
    // This is how the tests see whether it appends after that content on success and leaves it
    // alone on failure.
    r.pairs = std::move(pairs);
    // A zero task count is turned into one here, so a test that leaves nTasks unset gets a
    // one-task run through this helper. Tests that want the run to pick the count itself call
    // MatchKeyArrays directly.
    if (seams.nTasks == 0)
        seams.nTasks = 1;
    // The generic lambda takes the key types from the pointers, so each case of the switch below
    // instantiates MatchKeyArrays for its own pair of key structures. The const of the arrays has
    // to be stripped, because CJoinMatchInput is named by the plain key types.
    const auto run = [&](const auto* k1, size_t n1, const auto* k2, size_t n2) {
        using K1 = std::remove_cv_t<std::remove_pointer_t<decltype(k1)>>;
        using K2 = std::remove_cv_t<std::remove_pointer_t<decltype(k2)>>;
        CJoinMatchInput<K1, K2> in;
        in.pKey1 = k1;
        in.nKey1 = n1;
        in.pKey2 = k2;
        in.nKey2 = n2;
        in.nFlags = c.flags;
        in.nKind = c.kind;
        // These count document lines, not keys, and the two can differ. A cell "a;b" split into
        // values gives two keys on one line, and an empty first cell still needs its line counted
        // to come out as {0, -1} under ovJoinIncludeAll1.
        in.nLines1 = int64_t(c.first.size());
        in.nLines2 = int64_t(c.second.size());
        r.status = core.MatchKeyArrays(r.pairs, in, &r.claimed, nullptr, &seams);
    };
    // The kind decides which arrays are read. An equal join uses whole-cell hashes on both sides,
    // split-one uses whole first cells against the values of the second, and split-both uses
    // values on both sides. What remains is matched on the key texts.
    switch (c.kind) {
    case JoinKindEqual:
        run(a.y1.data(), a.y1.size(), a.y2.data(), a.y2.size());
        break;
    case JoinKindSplitOne:
        run(a.y1.data(), a.y1.size(), a.yx2.data(), a.yx2.size());
        break;
    case JoinKindSplitBoth:
        run(a.yx1.data(), a.yx1.size(), a.yx2.data(), a.yx2.size());
        break;
    default:
        run(a.t1.data(), a.t1.size(), a.t2.data(), a.t2.size());
        break;
    }
    return r;
}

// ---- Edge cases ------------------------------------------------------------------------

struct CEdgeRow {
    const char* name;
    CJoinCase c;
    JoinPairs expected;
    // Only the run takes this count; the reference is called without one. A row with several tasks
    // therefore demands the same pairs that a single task would give.
    int tasks = 1;
};

class JoinMatchEdgeTest : public ::testing::TestWithParam<CEdgeRow> {};

// The hand-written pairs are compared with the run and, separately, with the reference. The second
// comparison matters for the seeded tests further down, where the reference is the only judge of
// what is right.
TEST_P(JoinMatchEdgeTest, Pairs)
{
    const CEdgeRow& row = GetParam();
    CFuzzyCore fuzzy;
    fuzzy.m_nFlags = 0;  // no differences allowed, no treatment
    const CArrays a = MakeArrays(row.c, false);
    CJoinMatchSeams seams;
    seams.nTasks = row.tasks;
    const CResult r = RunMatch(row.c, a, fuzzy, seams);
    // A failed run ends the test here, since its pair list would say nothing about matching.
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.pairs, row.expected) << Describe(row.c);
    // Every row is the reference's answer too, and one task's.
    EXPECT_EQ(Reference(row.c, a, fuzzy).pairs, row.expected);
}

Texts Lines(std::initializer_list<std::pair<int, const char16_t*>> at, size_t n)
{
    Texts out(n);
    for (const auto& [i, t] : at)
        out[size_t(i)] = t;
    return out;
}

const CEdgeRow kHashRows[] = {
    {"EmptyFirstCellNeverMatches", {{u"", u"a"}, {u"", u"a"}, JoinKindEqual, ovJoinIncludeAll1}, {{0, -1}, {1, 1}}},
    {"PartnersInSecondLineOrder",
     {{u"k"}, Lines({{7, u"k"}, {3, u"k"}, {9, u"k"}}, 10), JoinKindEqual, 0},
     {{0, 3}, {0, 7}, {0, 9}}},
    {"UniqueKey2TakesTheFirst",
     {{u"k"}, Lines({{7, u"k"}, {3, u"k"}, {9, u"k"}}, 10), JoinKindEqual, ovJoinUniqueKey2},
     {{0, 3}}},
    {"UniqueKey1OneTask",
     {Lines({{1, u"k"}, {4, u"k"}}, 5), Lines({{3, u"k"}, {7, u"k"}}, 8), JoinKindEqual,
      ovJoinUniqueKey1 | ovJoinIncludeAll1},
     {{0, -1}, {1, 3}, {1, 7}, {2, -1}, {3, -1}, {4, -1}}},
    {"UniqueKey1WithoutIncludeAll",
     {Lines({{1, u"k"}, {4, u"k"}}, 5), Lines({{3, u"k"}, {7, u"k"}}, 8), JoinKindEqual, ovJoinUniqueKey1},
     {{1, 3}, {1, 7}}},
    {"UniqueKey1And2",
     {Lines({{1, u"k"}, {4, u"k"}}, 5), Lines({{3, u"k"}, {7, u"k"}}, 8), JoinKindEqual,
      ovJoinUniqueKey1 | ovJoinUniqueKey2},
     {{1, 3}, {4, 7}}},
    // Mended: with lines 1 and 4 in different tasks the answer is the one task's.
    {"UniqueKey1DifferentTasks",
     {Lines({{1, u"k"}, {4, u"k"}}, 5), Lines({{3, u"k"}, {7, u"k"}}, 8), JoinKindEqual, ovJoinUniqueKey1},
     {{1, 3}, {1, 7}},
     3},
    {"UniqueKey1And2DifferentTasks",
     {Lines({{1, u"k"}, {4, u"k"}}, 5), Lines({{3, u"k"}, {7, u"k"}}, 8), JoinKindEqual,
      ovJoinUniqueKey1 | ovJoinUniqueKey2},
     {{1, 3}, {4, 7}},
     5},
    {"SplitValuesInOneSecondLineGiveTwoPairs", {{u"a;b"}, {u"x", u"b;a"}, JoinKindSplitBoth, 0}, {{0, 1}, {0, 1}}},
    {"SplitMatchedAndUnmatchedValue",
     {{u"a;c"}, {u"a"}, JoinKindSplitBoth, ovJoinIncludeAll1},
     {{0, 0}, {0, -1}}},
    {"SplitOneWholeFirstCell", {{u"b", u"a;b"}, {u"a;b", u"b"}, JoinKindSplitOne, 0}, {{0, 0}, {0, 1}}},
    {"OneKeyEightTasks", {{u"q"}, {u"p", u"q"}, JoinKindEqual, 0}, {{0, 1}}, 8},
    {"NoSecondKeys", {{u"a", u"b"}, {}, JoinKindEqual, ovJoinIncludeAll1}, {{0, -1}, {1, -1}}},
};
// The row's name becomes part of the test's name, so googletest needs it to be unique within the
// table and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Hashed, JoinMatchEdgeTest, ::testing::ValuesIn(kHashRows),
                         [](const auto& info) { return std::string(info.param.name); });

const CEdgeRow kTextRows[] = {
    {"ContainCollectByLengthThenPlace",
     {{u"abcabc"}, Lines({{4, u"bc"}, {2, u"abc"}, {9, u"c"}}, 10), JoinKindContain, 0},
     {{0, 9}, {0, 4}, {0, 2}}},
    {"ContainFirstModeShortest",
     {{u"abcabc"}, Lines({{4, u"bc"}, {2, u"abc"}, {9, u"c"}}, 10), JoinKindContain, ovJoinUniqueKey2},
     {{0, 9}}},
    {"StartWithStopsAtLongerKeys", {{u"abc"}, {u"abcd", u"ab", u"a", u"b"}, JoinKindStartWith, 0}, {{0, 2}, {0, 1}}},
    {"EndWith", {{u"report.txt"}, {u"report", u".txt"}, JoinKindEndWith, 0}, {{0, 1}}},
    {"EqualKeyTextsBothCandidates", {{u"xaay"}, {u"aa", u"b", u"aa"}, JoinKindContain, 0}, {{0, 0}, {0, 2}}},
    {"EmptyCellsNeverMatch", {{u"", u"ab"}, {u"", u"a"}, JoinKindContain, ovJoinIncludeAll1}, {{0, -1}, {1, 1}}},
    {"UniqueKey1OnePairEach",
     {Lines({{1, u"pq"}, {2, u"pq"}, {3, u"pq"}}, 4), Lines({{5, u"p"}, {6, u"q"}}, 7), JoinKindContain,
      ovJoinUniqueKey1 | ovJoinIncludeAll1},
     {{0, -1}, {1, 5}, {2, 6}, {3, -1}}},
    {"UniqueKey1And2ClaimedFirstGivesNothing",
     {{u"pq", u"pq"}, {u"p", u"q"}, JoinKindContain, ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll1},
     {{0, 0}}},
    {"FuzzyWholeFoldsCase", {{u"Apple"}, {u"apple"}, JoinKindFuzzy, 0}, {{0, 0}}},
    {"FuzzyWholeMatchCase", {{u"Apple"}, {u"apple"}, JoinKindFuzzy, ovJoinMatchCase}, {}},
    {"FuzzyStartWithNeedsOnlyTheStart", {{u"applesauce"}, {u"apple"}, JoinKindFuzzyStart, 0}, {{0, 0}}},
    {"FuzzyWholeNeedsTheEnd", {{u"applesauce"}, {u"apple"}, JoinKindFuzzy, 0}, {}},
    {"FuzzyContainAnywhere", {{u"my apple"}, {u"apple", u"pear"}, JoinKindFuzzyContain, 0}, {{0, 0}}},
};
INSTANTIATE_TEST_SUITE_P(Text, JoinMatchEdgeTest, ::testing::ValuesIn(kTextRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JoinMatch, KindsTheTasksDoNotMatchFailBeforeAnyWork)
{
    CFuzzyCore fuzzy;
    // Most of these are kinds that JoinMatchKind can return: 1 for a simple merge, and 4, 6, 8,
    // 10, 13 and 15 for the swapped forms of the one-sided kinds. 16 and 255 lie above the kinds
    // listed in KindOfFlags.
    for (uint8_t kind : {1, 4, 6, 8, 10, 13, 15, 16, 255}) {
        CJoinCase c{{u"a"}, {u"a"}, kind, ovJoinIncludeAll2};
        CArrays a;
        // The key structures below hold bare pointers into these strings, so the stores are filled
        // first and must not change while the keys are in use.
        a.store1 = c.first;
        a.store2 = c.second;
        a.t1.push_back({a.store1[0].data(), 1, 0});
        a.t2.push_back({a.store2[0].data(), 1, 0});
        // The list starts with one pair, so a run that cleared it would be noticed as well as one
        // that appended to it.
        JoinPairs heading{{0, 0}};
        CJoinCsvCore core;
        core.m_pFuzzy = &fuzzy;
        CJoinMatchInput<LINE_STR_LEN, LINE_STR_LEN> in{nullptr, nullptr, a.t1.data(), 1, a.t2.data(), 1, c.flags,
                                                       kind, 1, 1, 0, 0};
        std::vector<uint8_t> claimed;
        EXPECT_EQ(core.MatchKeyArrays(heading, in, &claimed, nullptr), E_FAIL) << int(kind);
        EXPECT_EQ(heading, (JoinPairs{{0, 0}}));
        EXPECT_TRUE(claimed.empty()) << "no map is made before the kind is known";
    }
    // The hashed instances take only their own kinds.
    HASH_INFO256_Y y{};
    CJoinCsvCore core;
    JoinPairs pairs;
    // Both key types are whole-cell hashes here, while a split-one join needs split values on the
    // second side. The kind does not fit the instance and the call has to fail.
    CJoinMatchInput<HASH_INFO256_Y, HASH_INFO256_Y> in{nullptr, nullptr, &y, 1, &y, 1, 0, JoinKindSplitOne, 1, 1, 0, 0};
    EXPECT_EQ(core.MatchKeyArrays(pairs, in, nullptr, nullptr), E_FAIL);
    in.nFlags = ovJoinUniqueKey1;
    in.nKind = JoinKindEqual;
    EXPECT_EQ(core.MatchKeyArrays(pairs, in, nullptr, nullptr), E_BAD_ARG) << "a claimed map is needed";
    y.m_nY = 5;
    std::vector<uint8_t> claimed;
    EXPECT_EQ(core.MatchKeyArrays(pairs, in, &claimed, nullptr), E_BAD_ARG) << "a second line past the document";
    EXPECT_TRUE(pairs.empty());
}

// Kinds are written as plain numbers, so a renumbered constant shows up here. A swap adds one to
// the one-sided kinds, such as 5 to 6 for contain, but leaves split-both at 2. A simple merge wins
// over the fuzzy flag, and flag bits outside the kind field leave the kind at 0.
TEST(JoinMatch, KindOfFlags)
{
    struct CRow {
        uint32_t flags;
        uint8_t kind;
    } rows[] = {
        {0, 0},
        {0x7fu & ~JoinKindField, 0},
        {ovJoinFuzzy, 11},
        {ovJoinSimpleMerge | ovJoinFuzzy, 1},
        {ovJoinMatchSplitBoth | ovJoinSwap, 2},
        {ovJoinMatchSplitOne, 3},
        {ovJoinMatchSplitOne | ovJoinSwap, 4},
        {ovJoinContain, 5},
        {ovJoinContain | ovJoinSwap, 6},
        {ovJoinStartWith, 7},
        {ovJoinStartWith | ovJoinSwap, 8},
        {ovJoinEndWith, 9},
        {ovJoinEndWith | ovJoinSwap, 10},
        {ovJoinContain | ovJoinFuzzy, 12},
        {ovJoinContain | ovJoinFuzzy | ovJoinSwap, 13},
        {ovJoinStartWith | ovJoinFuzzy, 14},
        {ovJoinStartWith | ovJoinFuzzy | ovJoinSwap, 15},
        {0x600, 0},  // a kind field that names no kind
    };
    for (const CRow& r : rows)
        EXPECT_EQ(JoinMatchKind(r.flags), r.kind) << std::hex << r.flags;
}

TEST(JoinMatch, SplitBothPartsNeverDivideALine)
{
    // Ten keys: the first seven of one line, then lines of two and one value... four tasks.
    std::vector<HASH_INFO256_YX> keys(10);
    const int64_t lines[] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 2};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].m_nY = lines[i];
    using Parts = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(JoinTaskParts(keys.data(), keys.size(), 4, true), (Parts{{0, 7}, {7, 9}, {9, 10}, {10, 10}}));
    // Without the line rule the parts are cut at 2, 4 and 6, and the last one takes the remainder,
    // four keys instead of two.
    EXPECT_EQ(JoinTaskParts(keys.data(), keys.size(), 4, false), (Parts{{0, 2}, {2, 4}, {4, 6}, {6, 10}}));
    // With fewer keys than tasks the share rounds down to zero, so the single key falls to the
    // last part.
    EXPECT_EQ(JoinTaskParts(keys.data(), 1, 8, false).back(), (std::pair<size_t, size_t>{0, 1}));
}

// ---- The model check -------------------------------------------------------------------

CJoinCase RandomCase(std::mt19937& rng, uint8_t kind, uint32_t flags)
{
    // Few letters and short words make equal keys and partial matches frequent. "A" differs from
    // "a" in case alone, which gives ovJoinMatchCase something to decide.
    const char16_t alphabet[] = u"abcA";
    const auto word = [&](int maxLength, bool values) {
        std::u16string w;
        // A length of 0 is possible, so empty cells turn up by themselves. With values on, about
        // one character in four is a separator, which also gives empty values, as in ";a" or
        // "b;;c".
        const int n = int(rng() % unsigned(maxLength + 1));
        for (int i = 0; i < n; ++i)
            w += values && rng() % 4 == 0 ? u';' : alphabet[rng() % 4];
        return w;
    };
    CJoinCase c;
    c.kind = kind;
    c.flags = flags;
    // Both split kinds divide the second cell, but only split-both divides the first. That is why
    // the first cells below test for JoinKindSplitBoth and the second cells use this flag.
    const bool split = kind == JoinKindSplitBoth || kind == JoinKindSplitOne;
    // For text kinds the second keys are at most half as long as the longest first ones, so they
    // often occur inside them.
    const int maxFirst = IsText(kind) ? 6 : 2, maxSecond = IsText(kind) ? 3 : 2;
    // The first document has at least one line, while the second may have none, which covers a
    // join without second keys.
    const size_t n1 = 1 + rng() % 40, n2 = rng() % 30;
    for (size_t i = 0; i < n1; ++i)
        c.first.push_back(word(kind == JoinKindSplitBoth ? 5 : maxFirst, kind == JoinKindSplitBoth));
    for (size_t i = 0; i < n2; ++i)
        c.second.push_back(word(split ? 5 : maxSecond, split));
    return c;
}

class JoinMatchModelTest : public ::testing::TestWithParam<uint8_t> {};

// Each kind runs 6 rounds of 32 flag sets, 192 random cases. A case is repeated with five task
// counts, and for hashed kinds with both digest layouts, so one kind makes 960 or 1920 runs.
TEST_P(JoinMatchModelTest, TasksGiveTheReferencePairs)
{
    const uint8_t kind = GetParam();
    CFuzzyCore fuzzy;  // similarity on: short keys allow no edit, keys of four units one
    // The seed is fixed per kind, so a failing case comes up again on the next run and does not
    // depend on which other kinds were tested.
    std::mt19937 rng(1000u + kind);
    int runs = 0;
    for (int seed = 0; seed < 6; ++seed)
        for (uint32_t bits = 0; bits < 32; ++bits) {
            // The low four bits are used as flags directly, and the fifth stands in for
            // ovJoinMatchCase wherever that flag sits in the word.
            const uint32_t flags = (bits & 0xF) | (bits & 0x10 ? ovJoinMatchCase : 0);
            const CJoinCase c = RandomCase(rng, kind, flags);
            for (bool clustered : {false, true}) {
                // Clustering concerns the digests of hashed keys, so text kinds would only repeat
                // the first pass. The case is drawn before this loop, so skipping does not shift
                // the random sequence.
                if (clustered && IsText(kind))
                    continue;
                const CArrays a = MakeArrays(c, clustered);
                // The same heading goes to the reference and to the run, so the comparison also
                // covers the pairs that were in the list before.
                const JoinPairs heading{{0, 0}, {-1, 1}};
                const CResult want = Reference(c, a, fuzzy, heading);
                // With as few as one first line, 8 or 15 tasks often leave some without keys.
                for (int tasks : {1, 2, 3, 8, 15}) {
                    CJoinMatchSeams seams;
                    seams.nTasks = tasks;
                    seams.bCountFirst = tasks % 2 == 1;  // the lists counted before they grow, or not
                    const CResult got = RunMatch(c, a, fuzzy, seams, nullptr, heading);
                    ASSERT_EQ(got.status, 0) << Describe(c);
                    ASSERT_EQ(got.pairs, want.pairs) << tasks << " tasks\n" << Describe(c);
                    ASSERT_EQ(got.claimed, want.claimed) << tasks << " tasks\n" << Describe(c);
                    ++runs;
                }
            }
        }
    EXPECT_GT(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JoinMatchModelTest,
                         ::testing::Values(JoinKindEqual, JoinKindSplitBoth, JoinKindSplitOne, JoinKindContain,
                                           JoinKindStartWith, JoinKindEndWith, JoinKindFuzzy, JoinKindFuzzyContain,
                                           JoinKindFuzzyStart),
                         [](const auto& info) { return "kind" + std::to_string(int(info.param)); });

// With 3000 first lines over 20 letters, a key is shared by about 150 lines, so under
// ovJoinUniqueKey1 lines in different tasks constantly want the same second lines.
TEST(JoinMatch, ManyKeysSharingCandidatesOnManyTasks)
{
    // Many first lines of few distinct keys: most keys compete, on 15 tasks with claims;
    // enough second keys for the digest directory, with digests spread and clustered.
    std::mt19937 rng(7);
    CFuzzyCore fuzzy;
    for (uint8_t kind : {JoinKindEqual, JoinKindSplitOne})
        for (bool clustered : {false, true}) {
            CJoinCase c;
            c.kind = kind;
            for (int i = 0; i < 3000; ++i)
                c.first.push_back(std::u16string(1, char16_t(u'a' + rng() % 20)));
            for (int i = 0; i < 500; ++i)
                c.second.push_back(kind == JoinKindEqual ? std::u16string(1, char16_t(u'a' + rng() % 26))
                                                         : std::u16string(1, char16_t(u'a' + rng() % 26)) + u";" +
                                                               std::u16string(1, char16_t(u'a' + rng() % 26)));
            const CArrays a = MakeArrays(c, clustered);
            // One set of arrays serves all four flag sets; the flags are put into the case
            // afterwards and read by each run and each reference call.
            for (uint32_t flags : {0u, ovJoinUniqueKey1, ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll1,
                                   ovJoinUniqueKey1 | ovJoinIncludeAll2}) {
                c.flags = flags;
                const CResult want = Reference(c, a, fuzzy);
                for (bool countFirst : {false, true}) {
                    CJoinMatchSeams seams;
                    seams.nTasks = 15;
                    seams.bCountFirst = countFirst;
                    const CResult got = RunMatch(c, a, fuzzy, seams);
                    ASSERT_EQ(got.status, 0);
                    // Keeps the comparison from passing on nearly empty lists. The tightest set is
                    // ovJoinUniqueKey1 alone, where an equal join pairs a second line at most
                    // once: of 500 lines about 20 in 26 have a partner, roughly 385.
                    EXPECT_GT(want.pairs.size(), 100u);
                    EXPECT_EQ(got.pairs, want.pairs)
                        << int(kind) << ' ' << clustered << ' ' << flags << ' ' << countFirst;
                    EXPECT_EQ(got.claimed, want.claimed) << int(kind) << ' ' << clustered << ' ' << flags;
                }
            }
        }
}

TEST(JoinMatch, TaskCountIsTheSecondDocumentsChoiceAndEveryTaskStartsItsHook)
{
    CTestDoc doc1, doc2;
    std::vector<HASH_INFO256_Y> first(5000), second(10);
    for (size_t i = 0; i < first.size(); ++i)
        first[i].m_nY = int64_t(i);
    for (size_t i = 0; i < second.size(); ++i)
        second[i].m_nY = int64_t(i);
    CJoinCsvCore core;
    CJoinMatchInput<HASH_INFO256_Y, HASH_INFO256_Y> in{&doc1, &doc2, first.data(), first.size(), second.data(),
                                                     second.size(), 0, JoinKindEqual, 5000, 10, 0, 0};
    // A minimum of 0 leaves the run its own default, which the expectation below spells out as 100
    // items. nTasks stays unset, so the count really comes from the document.
    for (int64_t minimum : {0, 1, 4000}) {
        CJoinMatchSeams seams;
        seams.nMinItems = minimum;
        // The counter belongs to doc1 and grows over all three rounds, so only the difference
        // belongs to this run.
        const int before = doc1.m_nThreadStarts.load();
        JoinPairs pairs;
        int32_t tasks = 0;
        ASSERT_EQ(core.MatchKeyArrays(pairs, in, nullptr, &tasks, &seams), 0);
        EXPECT_EQ(tasks, doc2.GetNumOfThreads(5000, false, minimum ? minimum : 100, true)) << minimum;
        EXPECT_EQ(doc1.m_nThreadStarts.load() - before, tasks) << "the first document's hook, once a task";
    }
}

// ---- Failures --------------------------------------------------------------------------

/// A progress object that cancels at its k-th report, and a wait that reports n times
/// before it lets a task finish.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int k) : m_nCancelAt(k) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        // The base class is called first, so the position of the cancelling report is recorded
        // too.
        CDocProgress::ReportPos(pos, total, usePart);
        // False asks for the cancel. With k = 3 the reports count 1, 2 and 3, and the third is the
        // first that is not below 3.
        return ++m_nReports < m_nCancelAt;
    }
    int m_nCancelAt;
    int m_nReports = 0;
};

struct CSlowWait {
    int slices = 0;
    // False means the task is not finished yet, which gives the run a chance to report progress.
    // The time limit is ignored and the slices are counted instead, so the number of reports does
    // not depend on how fast the tasks are. Once the slices are used up, each call blocks until
    // its task ends.
    static bool WaitFor(ov::AsyncTask* task, int64_t, void* context)
    {
        auto* self = static_cast<CSlowWait*>(context);
        if (self->slices-- > 0)
            return false;
        ov::WaitAsyncTask(task);
        return true;
    }
};

TEST(JoinMatch, FailuresLeaveThePairListAsItWas)
{
    CFuzzyCore fuzzy;
    const JoinPairs heading{{0, 0}, {1, -1}};
    struct CRow {
        const char* name;
        uint8_t kind;
        uint32_t flags;
        // A plain function pointer is enough because the lambdas capture nothing. Each sets just
        // the one seam its row is about.
        void (*set)(CJoinMatchSeams&);
        int cancelAt;  // 0: no progress object
        // A room of one byte fails in two ways. Under ovJoinUniqueKey1 the candidates are what
        // outgrows it, giving JoinTooManyCandidates; without that flag it is the pairs, giving
        // JoinTooManyPairs.
        ov::HRESULT status;
    } rows[] = {
        {"no memory in task 2", JoinKindEqual, 0, [](CJoinMatchSeams& s) { s.nNoMemoryTask = 2; }, 0, E_NO_MEMORY},
        {"no memory in task 0, text", JoinKindContain, ovJoinIncludeAll1,
         [](CJoinMatchSeams& s) { s.nNoMemoryTask = 0; }, 0, E_NO_MEMORY},
        {"no memory in a claiming task", JoinKindSplitBoth, ovJoinUniqueKey1,
         [](CJoinMatchSeams& s) { s.nNoMemoryTask = 3; }, 0, E_NO_MEMORY},
        {"no claimed map", JoinKindEqual, ovJoinIncludeAll2,
         [](CJoinMatchSeams& s) { s.bNoMemoryClaimedMap = true; }, 0, E_NO_MEMORY},
        {"no memory settling", JoinKindEqual, ovJoinUniqueKey1,
         [](CJoinMatchSeams& s) { s.bNoMemorySettle = true; }, 0, E_NO_MEMORY},
        {"cancel at the first report", JoinKindEqual, 0, [](CJoinMatchSeams&) {}, 1, E_ABORT},
        {"cancel at the third report, claims", JoinKindFuzzyContain, ovJoinUniqueKey1, [](CJoinMatchSeams&) {}, 3,
         E_ABORT},
        // The count before the lists: a cancel there ends the run before any list grows,
        // and so does a count that passes the room.
        {"cancel while counting", JoinKindEqual, 0, [](CJoinMatchSeams& s) { s.bCountFirst = true; }, 1, E_ABORT},
        {"cancel while counting text keys", JoinKindStartWith, ovJoinUniqueKey1,
         [](CJoinMatchSeams& s) { s.bCountFirst = true; }, 1, E_ABORT},
        {"no room", JoinKindEqual, ovJoinIncludeAll1, [](CJoinMatchSeams& s) { s.nRoomBytes = 1; }, 0,
         JoinTooManyPairs},
        {"no room, text", JoinKindContain, ovJoinIncludeAll1 | ovJoinUniqueKey2,
         [](CJoinMatchSeams& s) { s.nRoomBytes = 1; }, 0, JoinTooManyPairs},
        {"no room for the candidates", JoinKindEqual, ovJoinUniqueKey1 | ovJoinUniqueKey2,
         [](CJoinMatchSeams& s) { s.nRoomBytes = 1; }, 0, JoinTooManyCandidates},
        {"no room for the candidates, text", JoinKindEndWith, ovJoinUniqueKey1,
         [](CJoinMatchSeams& s) { s.nRoomBytes = 1; }, 0, JoinTooManyCandidates},
    };
    std::mt19937 rng(3);
    for (const CRow& row : rows) {
        CJoinCase c = RandomCase(rng, row.kind, row.flags);
        // A random case may have a single first line. Padding to eight gives the four tasks work
        // to share, so that a failure set for task 2 or 3 has a task to happen in.
        while (c.first.size() < 8)
            c.first.push_back(u"ab");
        const CArrays a = MakeArrays(c, false);
        CJoinMatchSeams seams;
        seams.nTasks = 4;
        row.set(seams);
        // Two more unfinished waits than the cancel needs: a run that kept reporting after the
        // cancel would have the chance to do so and be caught by the report count.
        CSlowWait wait{row.cancelAt + 2};
        seams.pfnWaitFor = &CSlowWait::WaitFor;
        seams.pWaitContext = &wait;
        CCancelAt progress(row.cancelAt);
        const CResult r = RunMatch(c, a, fuzzy, seams, row.cancelAt ? &progress : nullptr, heading);
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(r.pairs, heading) << row.name;
        if (row.cancelAt) {
            // Equality proves both halves: the run got as far as the k-th report, and it stopped
            // there.
            EXPECT_EQ(progress.m_nReports, row.cancelAt) << row.name << ": no report after the cancel";
        }
    }
}

TEST(JoinMatch, ProgressScalesTaskZerosPosition)
{
    CJoinCase c;
    c.kind = JoinKindEqual;
    for (int i = 0; i < 40; ++i)
        c.first.push_back(u"x");
    c.second = {u"x"};
    CFuzzyCore fuzzy;
    const CArrays a = MakeArrays(c, false);
    CJoinMatchSeams seams;
    seams.nTasks = 4;
    CSlowWait wait{0};
    // Waiting before returning false makes the report come after the task is done, so it shows the
    // task's final position every time. The counter then lets the second call, and those for the
    // other tasks, return true at once.
    seams.pfnWaitFor = [](ov::AsyncTask* task, int64_t, void* context) {
        auto* self = static_cast<CSlowWait*>(context);
        ov::WaitAsyncTask(task);  // done, but report once first
        return self->slices++ > 0;
    };
    seams.pWaitContext = &wait;
    // The cancel is set far out of reach; the object serves here only to keep the last reported
    // position.
    CCancelAt progress(1000);
    const CResult r = RunMatch(c, a, fuzzy, seams, &progress);
    ASSERT_EQ(r.status, 0);
    // Task 0 holds lines 0..9: its last line 9, times four tasks.
    EXPECT_EQ(progress.m_nLastPos, 36);
    EXPECT_EQ(r.pairs.size(), 40u);
}

/// A progress object that keeps every report.
class CReports : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_aReports.emplace_back(pos, total);
        return true;
    }
    std::vector<std::pair<int64_t, int64_t>> m_aReports;
};

TEST(JoinMatch, ProgressRunsOnFromOneRoundIntoTheNext)
{
    // 40 first keys in four tasks, each round's bar a share of the whole: the count round,
    // then the pair round (or the collect and settle rounds of a unique first key). The bar
    // never moves back, and each round ends at its share's end: task 0's last line 9,
    // times four tasks, past the rounds before.
    CJoinCase c;
    c.kind = JoinKindEqual;
    for (int i = 0; i < 40; ++i)
        c.first.push_back(u"x");
    c.second = {u"x", u"x"};
    CFuzzyCore fuzzy;
    const CArrays a = MakeArrays(c, false);
    // A plain run has one round, and a unique first key replaces it with two, collect and settle.
    // Counting first adds one more, which makes three at most.
    const struct {
        uint32_t flags;
        bool countFirst;
        int64_t rounds;
    } rows[] = {{0, false, 1}, {0, true, 2}, {ovJoinUniqueKey1, false, 2}, {ovJoinUniqueKey1, true, 3}};
    for (const auto& row : rows) {
        c.flags = row.flags;
        CJoinMatchSeams seams;
        seams.nTasks = 4;
        seams.bCountFirst = row.countFirst;
        // The flag flips on each call, so a task is reported on the first wait and let go on the
        // second, leaving the flag false for the next one. Unlike a running counter, this gives
        // reports in every round.
        seams.pfnWaitFor = [](ov::AsyncTask* task, int64_t, void* context) {
            bool& reported = *static_cast<bool*>(context);
            ov::WaitAsyncTask(task);  // done, but report once first
            reported = !reported;
            return !reported;
        };
        bool reported = false;
        seams.pWaitContext = &reported;
        CReports progress;
        const CResult r = RunMatch(c, a, fuzzy, seams, &progress);
        const std::string what = "flags " + std::to_string(row.flags) + (row.countFirst ? " counted" : "");
        ASSERT_EQ(r.status, 0) << what;
        ASSERT_FALSE(progress.m_aReports.empty()) << what;
        int64_t last = 0;
        for (const auto& [pos, total] : progress.m_aReports) {
            EXPECT_EQ(total, 40 * row.rounds) << what;
            EXPECT_GE(pos, last) << what << ": the bar never moves back";
            last = pos;
        }
        // Earlier rounds count 40 each and the last one ends at 36: one round ends at 36, two at
        // 76, three at 116.
        EXPECT_EQ(last, 40 * (row.rounds - 1) + 36) << what;
    }
}

TEST(JoinMatch, ATasksCountSaturatesAndStopsPastTheRoom)
{
    // Keys whose counts add past 2^64 (two documents of more than 2^32 lines sharing one
    // key): the task's count saturates instead of wrapping into a small number that would
    // pass the room, and it stops at the first key past the room.
    const int64_t keys[] = {0, 1, 2, 3, 4, 5};
    const struct {
        uint64_t each, room, count;
        // In the first row two keys of 2^63 saturate at UINT64_MAX, which equals the room but does
        // not pass it, so all six are asked. In the second, three keys fill the room exactly and
        // the fourth passes it, so counting stops at 4 times 2^40. The last row shows that a zero
        // count in a zero room does not stop either.
        int asked;  // keys counted
    } rows[] = {{UINT64_MAX / 2 + 1, UINT64_MAX, UINT64_MAX, 6},
                {uint64_t(1) << 40, uint64_t(3) << 40, uint64_t(4) << 40, 4},
                {7, 100, 42, 6},
                {0, 0, 0, 6}};
    for (const auto& row : rows) {
        CJoinCsvDataBase data;
        data.m_nRound = ov::join::RoundCount;
        data.m_nCountRoom = row.room;
        CJoinCsvUniqueDataBase task;
        JoinPairs pairs;
        task.m_pPairs = &pairs;
        int asked = 0;
        // The count round has no use for the candidates themselves, so this does nothing; it is
        // there because RunJoinTask takes both callbacks.
        const auto find = [](int64_t, bool, std::vector<int64_t>&) {};
        const auto count = [&](int64_t, bool) {
            ++asked;
            return row.each;
        };
        const auto lineOf = [](int64_t k) { return k; };
        ASSERT_EQ(ov::join::RunJoinTask(data, task, std::begin(keys), std::end(keys), false, find, count, lineOf), 0);
        EXPECT_EQ(task.m_nCount, row.count) << row.each;
        EXPECT_EQ(asked, row.asked) << row.each;
        EXPECT_TRUE(pairs.empty());
    }
}

TEST(JoinMatch, FuzzyCollectReadsTheStopFlagEvery4096Tests)
{
    CFuzzyCore fuzzy;
    std::u16string key = u"same";
    // Every entry points at the same text, so each test is a match and the number of lines found
    // tells how many tests were completed. The string has to outlive the keys.
    std::vector<LINE_STR_LEN> second(10000, LINE_STR_LEN{key.data(), key.size(), 0});
    for (size_t i = 0; i < second.size(); ++i)
        second[i].line = int64_t(i);
    CFuzzyFind pattern;
    ASSERT_TRUE(PrepareFuzzyJoinKey(fuzzy, second[0], false, pattern));
    // One prepared pattern can stand for all 10000 keys because their texts are identical.
    std::vector<const CFuzzyFind*> patterns(second.size(), &pattern);
    // The flag is set before the search begins, so the result shows exactly where it is first
    // read: 4095 matches are stored and the 4096th test ends the search.
    std::atomic<bool> stop{true};
    std::vector<int64_t> lines;
    FuzzyFindEqualKeys(fuzzy, u"same", second.data(), second.data() + second.size(), patterns.data(), &lines, &stop);
    EXPECT_EQ(lines.size(), 4095u) << "the search ends at the first check after a stop";
    stop = false;
    lines.clear();
    FuzzyFindEqualKeys(fuzzy, u"same", second.data(), second.data() + second.size(), patterns.data(), &lines, &stop);
    // With the flag clear, the checks at tests 4096 and 8192 let the search go on to the end.
    EXPECT_EQ(lines.size(), second.size());
}

}  // namespace
