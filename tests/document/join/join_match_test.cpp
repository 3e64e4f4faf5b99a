// The matching run of the join: the edge cases of hashed and text keys as tables, a
// reference in the test (nested loops over the key texts, claims in first-line order)
// against the run for seeded key sets of every kind and flag combination on 1 to 15
// tasks, and the failures (out of memory, cancel) that must leave the pair list as it was.

#include "core/document/join/join_core.h"
#include "core/document/join/join_keys.h"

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

using Texts = std::vector<std::u16string>;
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);

/// The digest of a key text as the key pass makes it (the hash kernel over its UTF-16
/// bytes). clustered keeps only a few values of the first word, so that the search meets
/// long stretches of one first word.
void Digest(const std::u16string& text, uint64_t out[4], bool clustered)
{
    unsigned char digest[32];
    auto* sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    sha(reinterpret_cast<const unsigned char*>(text.empty() ? u"" : text.data()), unsigned(text.size() * 2), digest);
    std::memcpy(out, digest, 32);
    if (clustered && !text.empty())
        out[0] &= 0x3;
}

/// The non-empty values of a cell split at ';', in order.
Texts SplitValues(const std::u16string& cell)
{
    Texts out;
    size_t at = 0;
    while (at <= cell.size()) {
        size_t end = cell.find(u';', at);
        if (end == std::u16string::npos)
            end = cell.size();
        if (end > at)
            out.push_back(cell.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool IsText(uint8_t kind)
{
    return kind >= JoinKindContain;
}
bool IsFuzzy(uint8_t kind)
{
    return kind >= JoinKindFuzzy;
}

/// One join: the key cells of both documents (line i of a document is cell i), the kind
/// and the flags.
struct CJoinCase {
    Texts first;
    Texts second;
    uint8_t kind = JoinKindEqual;
    uint32_t flags = 0;
};

/// The records of both arrays as the key passes and sorts leave them.
struct CArrays {
    std::vector<HASH_INFO256_Y> y1, y2;
    std::vector<HASH_INFO256_YX> yx1, yx2;
    std::vector<LINE_STR_LEN> t1, t2;
    Texts texts1, texts2;  ///< the text of every hashed record (the reference reads them)
    Texts store1, store2;  ///< the texts the text keys point into
};

template <class KEY>
void FillRecord(KEY& r, const std::u16string& text, int64_t line, int32_t x, bool clustered)
{
    Digest(text, r.m_aHash, clustered);
    r.m_nY = line;
    if constexpr (std::is_same_v<KEY, HASH_INFO256_YX>)
        r.m_nX = x;
}

CArrays MakeArrays(const CJoinCase& c, bool clustered)
{
    CArrays a;
    const auto whole = [&](const Texts& cells, std::vector<HASH_INFO256_Y>& out, Texts& texts) {
        for (size_t i = 0; i < cells.size(); ++i) {
            out.emplace_back();
            FillRecord(out.back(), cells[i], int64_t(i), 0, clustered);
            texts.push_back(cells[i]);
        }
    };
    const auto split = [&](const Texts& cells, std::vector<HASH_INFO256_YX>& out, Texts& texts) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const Texts values = SplitValues(cells[i]);
            for (size_t v = 0; v < values.size(); ++v) {
                out.emplace_back();
                FillRecord(out.back(), values[v], int64_t(i), int32_t(v), clustered);
                texts.push_back(values[v]);
            }
        }
    };
    const auto byHash = [](auto& records, Texts& texts) {
        std::vector<size_t> order(records.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        using Rec = std::decay_t<decltype(records[0])>;
        std::sort(order.begin(), order.end(),
                  [&](size_t l, size_t r) { return CompareHashYX<Rec>()(records[l], records[r]); });
        auto sorted = records;
        Texts sortedTexts;
        for (size_t i = 0; i < order.size(); ++i) {
            sorted[i] = records[order[i]];
            sortedTexts.push_back(texts[order[i]]);
        }
        records = sorted;
        texts = sortedTexts;
    };
    switch (c.kind) {
    case JoinKindEqual:
        whole(c.first, a.y1, a.texts1);
        whole(c.second, a.y2, a.texts2);
        byHash(a.y2, a.texts2);
        break;
    case JoinKindSplitOne:
        whole(c.first, a.y1, a.texts1);
        split(c.second, a.yx2, a.texts2);
        byHash(a.yx2, a.texts2);
        break;
    case JoinKindSplitBoth:
        split(c.first, a.yx1, a.texts1);
        split(c.second, a.yx2, a.texts2);
        byHash(a.yx2, a.texts2);
        break;
    default:
        a.store1 = c.first;
        a.store2 = c.second;
        for (size_t i = 0; i < a.store1.size(); ++i)
            a.t1.push_back({a.store1[i].data(), a.store1[i].size(), int64_t(i)});
        for (size_t i = 0; i < a.store2.size(); ++i)
            a.t2.push_back({a.store2[i].data(), a.store2[i].size(), int64_t(i)});
        SortByLengthString(a.t2.data(), a.t2.data() + a.t2.size());
        break;
    }
    return a;
}

struct CResult {
    ov::HRESULT status = 0;
    JoinPairs pairs;
    std::vector<uint8_t> claimed;
};

/// The run of the project over the case.
CResult RunMatch(const CJoinCase& c, const CArrays& a, const CFuzzyCore& fuzzy, CJoinMatchSeams seams = {},
                 CDocProgress* progress = nullptr, JoinPairs pairs = {})
{
    CJoinCsvCore core;
    core.m_pFuzzy = &fuzzy;
    core.m_pProgress = progress;
    CResult r;
    r.pairs = std::move(pairs);
    if (seams.nTasks == 0)
        seams.nTasks = 1;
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
        in.nLines1 = int64_t(c.first.size());
        in.nLines2 = int64_t(c.second.size());
        r.status = core.MatchKeyArrays(r.pairs, in, &r.claimed, nullptr, &seams);
    };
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

// ---- The reference: the rules written out over the texts ------------------------------

/// The candidates of one first key in the kind's order: second lines.
std::vector<int64_t> RefCandidates(const CJoinCase& c, const CArrays& a, const std::u16string& t,
                                   const CFuzzyCore& fuzzy)
{
    std::vector<int64_t> out;
    if (!IsText(c.kind)) {
        if (t.empty())
            return out;
        // Records of equal text in the order of the array: by line, then value.
        std::vector<std::pair<int64_t, int32_t>> found;
        for (size_t i = 0; i < a.texts2.size(); ++i)
            if (a.texts2[i] == t) {
                if (c.kind == JoinKindEqual)
                    found.emplace_back(a.y2[i].m_nY, 0);
                else
                    found.emplace_back(a.yx2[i].m_nY, a.yx2[i].m_nX);
            }
        std::sort(found.begin(), found.end());
        for (const auto& f : found)
            out.push_back(f.first);
        return out;
    }
    if (IsFuzzy(c.kind)) {
        const bool matchCase = (c.flags & ovJoinMatchCase) != 0;
        std::u16string u;
        if (!(fuzzy.NeedTreat() && fuzzy.TreatStr(u, t.data(), t.data() + t.size())))
            u = t;
        if (!matchCase && !u.empty())
            ::MakeLowerFast(u.data(), u.data(), long(u.size()));
        for (const LINE_STR_LEN& r : a.t2) {
            CFuzzyFind pattern;
            if (!r.length || !fuzzy.SetFind(&pattern, r.text, int64_t(r.length), matchCase) || u.empty())
                continue;
            bool pass = false;
            if (c.kind == JoinKindFuzzyContain)
                pass = FuzzyCheckLine(fuzzy, u.data(), u.data(), u.data() + u.size(), pattern, nullptr, 0) != nullptr;
            else {
                const int n = FuzzyMatchAt(fuzzy, u.data(), int64_t(u.size()), pattern, false, nullptr);
                pass = c.kind == JoinKindFuzzy ? n == int(u.size()) : n != 0;
            }
            if (pass)
                out.push_back(r.line);
        }
        return out;
    }
    // Exact text kinds: (length, place, array index) of every key that matches.
    struct CHit {
        uint64_t length;
        size_t place;
        size_t index;
        int64_t line;
    };
    std::vector<CHit> hits;
    for (size_t i = 0; i < a.t2.size(); ++i) {
        const std::u16string key(a.t2[i].text, size_t(a.t2[i].length));
        if (key.empty() || key.size() > t.size())
            continue;
        size_t place = std::u16string::npos;
        if (c.kind == JoinKindContain)
            place = t.find(key);
        else if (c.kind == JoinKindStartWith)
            place = t.compare(0, key.size(), key) == 0 ? 0 : std::u16string::npos;
        else
            place = t.compare(t.size() - key.size(), key.size(), key) == 0 ? 0 : std::u16string::npos;
        if (place != std::u16string::npos)
            hits.push_back({key.size(), place, i, a.t2[i].line});
    }
    std::sort(hits.begin(), hits.end(), [](const CHit& l, const CHit& r) {
        return std::tie(l.length, l.place, l.index) < std::tie(r.length, r.place, r.index);
    });
    for (const CHit& h : hits)
        out.push_back(h.line);
    return out;
}

/// The pairs one task over every first key makes, in first-key order, with one claimed map.
CResult Reference(const CJoinCase& c, const CArrays& a, const CFuzzyCore& fuzzy, JoinPairs pairs = {})
{
    CResult r;
    r.pairs = std::move(pairs);
    r.claimed.assign(c.second.size(), 0);
    const uint32_t f = c.flags;
    const bool u1 = f & ovJoinUniqueKey1, u2 = f & ovJoinUniqueKey2, all1 = f & ovJoinIncludeAll1;
    const bool text = IsText(c.kind);
    std::vector<std::pair<int64_t, std::u16string>> keys;  // (line, text) in first-key order
    if (c.kind == JoinKindSplitBoth) {
        for (size_t i = 0; i < a.yx1.size(); ++i)
            keys.emplace_back(a.yx1[i].m_nY, a.texts1[i]);
    } else {
        for (size_t i = 0; i < c.first.size(); ++i)
            keys.emplace_back(int64_t(i), c.first[i]);
    }
    for (const auto& [line, t] : keys) {
        std::vector<int64_t> cand = RefCandidates(c, a, t, fuzzy);
        bool any = false;
        const auto take = [&](int64_t m) {
            r.pairs.emplace_back(line, m);
            r.claimed[size_t(m)] = 1;
            any = true;
        };
        if (!u1) {
            if (u2 && cand.size() > 1)
                cand.resize(1);
            for (int64_t m : cand)
                take(m);
        } else if (text && u2) {  // first mode, claiming
            if (!cand.empty()) {
                if (r.claimed[size_t(cand[0])])
                    continue;  // nothing at all
                take(cand[0]);
            }
        } else if (text || u2) {  // one pair: the first candidate not claimed
            for (int64_t m : cand)
                if (!r.claimed[size_t(m)]) {
                    take(m);
                    break;
                }
        } else {  // hashed: every candidate not claimed
            for (int64_t m : cand)
                if (!r.claimed[size_t(m)])
                    take(m);
        }
        if (!any && all1)
            r.pairs.emplace_back(line, -1);
    }
    if (!(f & (ovJoinUniqueKey1 | ovJoinIncludeAll2)))
        r.claimed.clear();
    return r;
}

std::string Describe(const CJoinCase& c)
{
    std::string s = "kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags) + "\nfirst:";
    const auto put = [&](const Texts& texts) {
        for (const auto& t : texts) {
            s += " \"";
            for (char16_t u : t)
                s += u < 0x80 ? char(u) : '?';
            s += '"';
        }
    };
    put(c.first);
    s += "\nsecond:";
    put(c.second);
    return s;
}

// ---- Edge cases ------------------------------------------------------------------------

struct CEdgeRow {
    const char* name;
    CJoinCase c;
    JoinPairs expected;
    int tasks = 1;
};

class JoinMatchEdgeTest : public ::testing::TestWithParam<CEdgeRow> {};

TEST_P(JoinMatchEdgeTest, Pairs)
{
    const CEdgeRow& row = GetParam();
    CFuzzyCore fuzzy;
    fuzzy.m_nFlags = 0;  // no differences allowed, no treatment
    const CArrays a = MakeArrays(row.c, false);
    CJoinMatchSeams seams;
    seams.nTasks = row.tasks;
    const CResult r = RunMatch(row.c, a, fuzzy, seams);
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
    for (uint8_t kind : {1, 4, 6, 8, 10, 13, 15, 16, 255}) {
        CJoinCase c{{u"a"}, {u"a"}, kind, ovJoinIncludeAll2};
        CArrays a;
        a.store1 = c.first;
        a.store2 = c.second;
        a.t1.push_back({a.store1[0].data(), 1, 0});
        a.t2.push_back({a.store2[0].data(), 1, 0});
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
    EXPECT_EQ(JoinTaskParts(keys.data(), keys.size(), 4, false), (Parts{{0, 2}, {2, 4}, {4, 6}, {6, 10}}));
    EXPECT_EQ(JoinTaskParts(keys.data(), 1, 8, false).back(), (std::pair<size_t, size_t>{0, 1}));
}

// ---- The model check -------------------------------------------------------------------

CJoinCase RandomCase(std::mt19937& rng, uint8_t kind, uint32_t flags)
{
    const char16_t alphabet[] = u"abcA";
    const auto word = [&](int maxLength, bool values) {
        std::u16string w;
        const int n = int(rng() % unsigned(maxLength + 1));
        for (int i = 0; i < n; ++i)
            w += values && rng() % 4 == 0 ? u';' : alphabet[rng() % 4];
        return w;
    };
    CJoinCase c;
    c.kind = kind;
    c.flags = flags;
    const bool split = kind == JoinKindSplitBoth || kind == JoinKindSplitOne;
    const int maxFirst = IsText(kind) ? 6 : 2, maxSecond = IsText(kind) ? 3 : 2;
    const size_t n1 = 1 + rng() % 40, n2 = rng() % 30;
    for (size_t i = 0; i < n1; ++i)
        c.first.push_back(word(kind == JoinKindSplitBoth ? 5 : maxFirst, kind == JoinKindSplitBoth));
    for (size_t i = 0; i < n2; ++i)
        c.second.push_back(word(split ? 5 : maxSecond, split));
    return c;
}

class JoinMatchModelTest : public ::testing::TestWithParam<uint8_t> {};

TEST_P(JoinMatchModelTest, TasksGiveTheReferencePairs)
{
    const uint8_t kind = GetParam();
    CFuzzyCore fuzzy;  // similarity on: short keys allow no edit, keys of four units one
    std::mt19937 rng(1000u + kind);
    int runs = 0;
    for (int seed = 0; seed < 6; ++seed)
        for (uint32_t bits = 0; bits < 32; ++bits) {
            const uint32_t flags = (bits & 0xF) | (bits & 0x10 ? ovJoinMatchCase : 0);
            const CJoinCase c = RandomCase(rng, kind, flags);
            for (bool clustered : {false, true}) {
                if (clustered && IsText(kind))
                    continue;
                const CArrays a = MakeArrays(c, clustered);
                const JoinPairs heading{{0, 0}, {-1, 1}};
                const CResult want = Reference(c, a, fuzzy, heading);
                for (int tasks : {1, 2, 3, 8, 15}) {
                    CJoinMatchSeams seams;
                    seams.nTasks = tasks;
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
            for (uint32_t flags : {0u, ovJoinUniqueKey1, ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll1,
                                   ovJoinUniqueKey1 | ovJoinIncludeAll2}) {
                c.flags = flags;
                const CResult want = Reference(c, a, fuzzy);
                CJoinMatchSeams seams;
                seams.nTasks = 15;
                const CResult got = RunMatch(c, a, fuzzy, seams);
                ASSERT_EQ(got.status, 0);
                EXPECT_GT(want.pairs.size(), 100u);
                EXPECT_EQ(got.pairs, want.pairs) << int(kind) << ' ' << clustered << ' ' << flags;
                EXPECT_EQ(got.claimed, want.claimed) << int(kind) << ' ' << clustered << ' ' << flags;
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
    for (int64_t minimum : {0, 1, 4000}) {
        CJoinMatchSeams seams;
        seams.nMinItems = minimum;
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
        CDocProgress::ReportPos(pos, total, usePart);
        return ++m_nReports < m_nCancelAt;
    }
    int m_nCancelAt;
    int m_nReports = 0;
};

struct CSlowWait {
    int slices = 0;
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
        void (*set)(CJoinMatchSeams&);
        int cancelAt;  // 0: no progress object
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
    };
    std::mt19937 rng(3);
    for (const CRow& row : rows) {
        CJoinCase c = RandomCase(rng, row.kind, row.flags);
        while (c.first.size() < 8)
            c.first.push_back(u"ab");
        const CArrays a = MakeArrays(c, false);
        CJoinMatchSeams seams;
        seams.nTasks = 4;
        row.set(seams);
        CSlowWait wait{row.cancelAt + 2};
        seams.pfnWaitFor = &CSlowWait::WaitFor;
        seams.pWaitContext = &wait;
        CCancelAt progress(row.cancelAt);
        const CResult r = RunMatch(c, a, fuzzy, seams, row.cancelAt ? &progress : nullptr, heading);
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(r.pairs, heading) << row.name;
        if (row.cancelAt) {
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
    seams.pfnWaitFor = [](ov::AsyncTask* task, int64_t, void* context) {
        auto* self = static_cast<CSlowWait*>(context);
        ov::WaitAsyncTask(task);  // done, but report once first
        return self->slices++ > 0;
    };
    seams.pWaitContext = &wait;
    CCancelAt progress(1000);
    const CResult r = RunMatch(c, a, fuzzy, seams, &progress);
    ASSERT_EQ(r.status, 0);
    // Task 0 holds lines 0..9: its last line 9, times four tasks.
    EXPECT_EQ(progress.m_nLastPos, 36);
    EXPECT_EQ(r.pairs.size(), 40u);
}

TEST(JoinMatch, FuzzyCollectReadsTheStopFlagEvery4096Tests)
{
    CFuzzyCore fuzzy;
    std::u16string key = u"same";
    std::vector<LINE_STR_LEN> second(10000, LINE_STR_LEN{key.data(), key.size(), 0});
    for (size_t i = 0; i < second.size(); ++i)
        second[i].line = int64_t(i);
    CFuzzyFind pattern;
    ASSERT_TRUE(PrepareFuzzyJoinKey(fuzzy, second[0], false, pattern));
    std::vector<const CFuzzyFind*> patterns(second.size(), &pattern);
    std::atomic<bool> stop{true};
    std::vector<int64_t> lines;
    FuzzyFindEqualKeys(fuzzy, u"same", second.data(), second.data() + second.size(), patterns.data(), &lines, &stop);
    EXPECT_EQ(lines.size(), 4095u) << "the search ends at the first check after a stop";
    stop = false;
    lines.clear();
    FuzzyFindEqualKeys(fuzzy, u"same", second.data(), second.data() + second.size(), patterns.data(), &lines, &stop);
    EXPECT_EQ(lines.size(), second.size());
}

}  // namespace
