// Batch find in a document: `FindMultiSimpleCore` against a one-thread reference scan
// (seeded documents, starts, both directions, a filter hiding lines, every line storage,
// 1 to 15 workers with two lines a worker), the wrap-around pass, the worker rule, and
// the refusals: malformed lists, items that disagree with the caller's, expressions that
// do not compile, ranges that do not parse, a cancel.

#include "core/document/find/find_multi.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/num_range.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::multi::CFindSimpleBatch;
using ov::multi::CFindSimpleItem;

// Puts the global worker rule back when a test ends, also when an ASSERT leaves it early, so that
// worker counts set in one test do not reach the next.
struct CRuleGuard {
    CFindMultiWorkerRule saved = g_FindMultiWorkerRule;
    ~CRuleGuard() { g_FindMultiWorkerRule = saved; }
};

/// A batch's items: plain ones in lists, expressions and ranges as items with their
/// compiled and parsed forms for the start line.
struct CBatch {
    CFindSimpleBatch plain;
    std::vector<std::u16string> texts;  // of the expression and range items
    std::vector<CReplaceItem> regexItems, rangeItems;
    std::vector<CRegex*> regexes;
    std::vector<std::unique_ptr<CNumRange>> owned;
    std::vector<CNumRange*> ranges;

    // Copying is ruled out because the destructor deletes the raw expression pointers, and a copy
    // would delete them a second time.
    CBatch() = default;
    CBatch(const CBatch&) = delete;
    ~CBatch()
    {
        for (CRegex* r : regexes)
            DeleteRegexHost(r);
    }
    void AddRegex(const std::u16string& pattern, uint64_t flags)
    {
        // The items keep pointers into these strings. If the vector grew, short strings would move
        // together with their characters and leave the pointers dangling, so a batch may hold at
        // most 16 expressions and ranges in total.
        texts.reserve(16);
        texts.push_back(pattern);
        regexItems.push_back({texts.back().data(), int32_t(pattern.size()), nullptr, 0, flags});
        uint32_t status = 0;
        regexes.push_back(NewRegexItemHost(flags, pattern.c_str(), status));
    }
    void AddRange(const std::u16string& text)
    {
        texts.reserve(16);
        texts.push_back(text);
        rangeItems.push_back({texts.back().data(), int32_t(text.size()), nullptr, 0, 0});
        owned.push_back(std::make_unique<CNumRange>());
        const CNumberLocale locale = BasicNumberLocale();
        owned.back()->ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, 0);
        // This list borrows the pointers that owned keeps alive; the range objects do not move
        // when owned grows.
        ranges.push_back(owned.back().get());
    }
};

// The default value means no match, and a plain CAnswer{} is what tests compare with for that.
// Position and length count in a comparison if both statuses are 0.
struct CAnswer {
    ov::HRESULT status = 1;
    CPointU at{-1, -1};
    uint32_t len = 0;
    bool operator==(const CAnswer& o) const
    {
        return status == o.status && (status != 0 || (at.x == o.at.x && at.y == o.at.y && len == o.len));
    }
};

// Lets a failed comparison print both answers; the stream goes back to decimal after the status so
// that columns and lengths stay readable.
std::ostream& operator<<(std::ostream& out, const CAnswer& a)
{
    return out << "status " << std::hex << a.status << std::dec << " at (" << a.at.x << "," << a.at.y << ") len "
               << a.len;
}

CAnswer Find(CDocCore& doc, CBatch& b, CPointU from, bool forward, bool around = false)
{
    CAnswer a;
    a.status = doc.FindMultiSimpleCore(from, b.plain.m_aLists, forward ? ovFindNext : 0, around, b.regexes, b.ranges,
                                       &b.regexItems, &b.rangeItems, a.at, a.len);
    return a;
}

/// One line by the line scanners from a column (0 or the line end for whole lines).
CAnswer ScanLine(const std::u16string& text, int64_t y, int32_t start, bool forward, CBatch& b)
{
    std::u16string lower(text.size() + 64, u'\0');
    MakeLowerFast(text.data(), lower.data(), long(text.size()));
    const int32_t n = int32_t(text.size());
    CFindMultiPair pair;
    CFindMultiSide side;
    const int32_t shortest = MinMultiItemLength(b.plain.m_aLists);
    const int status =
        forward ? FindMultiNextRegexAt(start, text.data(), lower.data(), n, b.plain.m_aLists, pair, shortest, b.regexes,
                                       side, b.ranges)
                : FindMultiPrevRegexAt(start, text.data(), lower.data(), n, b.plain.m_aLists, pair, shortest, b.regexes,
                                       side, b.ranges);
    if (status == 1)
        return CAnswer{};
    // The column comes from pair in every case, but the length has two sources: pair for status 0
    // and side for any other status that reports a match.
    return CAnswer{0, CPointU{pair.m_nCol, y}, uint32_t(status == 0 ? pair.m_nLen : side.m_nLen)};
}

/// The reference: the start line from its column, then the other lines in search order,
/// one thread, lines the filter hides left out (the start line is always tried).
CAnswer Reference(const std::vector<find_model::CLine>& lines, CBatch& b, CPointU from, bool forward, bool filter)
{
    const int64_t n = int64_t(lines.size());
    const std::u16string& first = lines[size_t(from.y)].text;
    // A forward start beyond the text lies in the line end, so the line has nothing left to offer.
    // For "abc", column 4 skips the line while column 3 still scans it; backward, column 4 is cut
    // to 3 and the whole line is searched.
    if (!(forward && from.x > int64_t(first.size()))) {
        const int32_t start = int32_t(std::min<int64_t>(from.x, int64_t(first.size())));
        const CAnswer a = ScanLine(first, from.y, start, forward, b);
        if (a.status == 0)
            return a;
    }
    // Lines after the start line are scanned whole, from column 0 forward or from the text's end
    // backward. The first line with a match decides, and there is no wrap-around here.
    for (int64_t y = forward ? from.y + 1 : from.y - 1; forward ? y < n : y >= 0; y += forward ? 1 : -1) {
        const find_model::CLine& line = lines[size_t(y)];
        if (filter && line.hidden)
            continue;
        const CAnswer a = ScanLine(line.text, y, forward ? 0 : int32_t(line.text.size()), forward, b);
        if (a.status == 0)
            return a;
    }
    return CAnswer{};
}

std::u16string Join(const std::vector<find_model::CLine>& lines)
{
    std::u16string text;
    // No line end follows the last line, so the document gets as many lines as the list: {"a",
    // "b"} gives "a\nb", not a third, empty line. Record indexes therefore agree with list
    // indexes.
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i].text + (i + 1 < lines.size() ? u"\n" : u"");
    return text;
}

/// Fills doc in a storage; with filter, the hidden lines are marked and the filter is on.
bool FillFiltered(CDocCore& doc, EDocStorage storage, const std::vector<find_model::CLine>& lines, bool filter,
                  std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, storage, Join(lines), file))
        return false;
    if (filter) {
        // Hidden marks are set after the fill, since the joined text carries none, and are left
        // out altogether when the filter is off.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].hidden)
                doc.RecordAt(int64_t(i))->m_byFlags |= LINE_HIDDEN;
        SetFilterInForce(doc, true);
    }
    return true;
}

class FindMultiCoreTest : public testing::TestWithParam<EDocStorage> {};

TEST_P(FindMultiCoreTest, AgreesWithAOneThreadScan)
{
    CRuleGuard guard;
    // The documents have at most 60 lines, so the minimum must be this low for several workers to
    // take part.
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    static const char16_t* const Words[] = {u"alpha", u"Beta", u"gamma", u"delta", u"150", u"10.0.0.7", u"x",
                                            u"\U0001F600", u"needle", u"Needle", u"cat", u"concat"};
    int found = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::vector<find_model::CLine> lines(size_t(pick(1, 60)));
        for (find_model::CLine& line : lines) {
            // A line of five words begins without a space, and shorter ones begin with a space, so
            // matches occur at column 0 as well as further in.
            for (int k = pick(0, 5); k > 0; --k)
                line.text += std::u16string(k < 5 ? u" " : u"") + Words[pick(0, int(std::size(Words)) - 1)];
            line.hidden = pick(0, 5) == 0;
        }
        // Rare items, so that matches lie far apart.
        CBatch b;
        std::vector<CFindSimpleItem> items;
        if (pick(0, 1))
            items.push_back({u"needle", true, false});
        if (pick(0, 1))
            items.push_back({u"GAMMA", false, pick(0, 1) == 1});
        // As a whole word, "cat" must be found on its own but not inside "concat", which is also
        // among the words.
        if (pick(0, 2) == 0)
            items.push_back({u"cat", true, true});
        // All the draws may fail, so a batch with no plain items, or with no items of any sort, is
        // tried too.
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(items, b.plain));
        if (pick(0, 2) == 0)
            b.AddRegex(u"be+ta", 0);
        if (pick(0, 2) == 0)
            b.AddRange(pick(0, 1) ? u"[140,160]" : u"10.0.0.0/8");
        const bool filter = pick(0, 1) == 1;
        find_model::CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillFiltered(doc, GetParam(), lines, filter, file));
        for (int query = 0; query < 6; ++query) {
            const int64_t y = pick(0, int(lines.size()) - 1);
            // The column may be one past the text, which puts the start in the line end and
            // reaches the case where the reference skips the line going forward.
            const CPointU from{pick(0, int(lines[size_t(y)].text.size()) + 1), y};
            const bool forward = pick(0, 1) == 1;
            const CAnswer want = Reference(lines, b, from, forward, filter);
            // The expected answer is worked out once per query, so every worker count is held to
            // the same match, not just to some valid one.
            for (const int workers : {1, 2, 4, 15}) {
                g_FindMultiWorkerRule.m_nWorkers = workers;
                const CAnswer got = Find(doc, b, from, forward);
                ASSERT_EQ(got, want) << "seed " << seed << " query " << query << " workers " << workers << " from ("
                                     << from.x << "," << from.y << ") " << (forward ? "forward" : "backward")
                                     << (filter ? " filter" : "");
            }
            found += want.status == 0 ? 1 : 0;
        }
    }
    // Of the 144 queries, more than 40 must find something; otherwise agreement on "no match"
    // could make the test pass without checking positions.
    EXPECT_GT(found, 40);
}

/// Twenty items of one kind (a prefix and 10 ... 29: match case, ignore case, whole word or
/// both), which the column filter serves, over thousands of lines (the runs of lines a
/// worker would take are several lines long): the first match after the start is put at
/// the edge of a run of the worker count queried, and the answer is the one-thread scan's.
TEST_P(FindMultiCoreTest, RunsOfLinesAgreeWithAOneThreadScan)
{
    CRuleGuard guard;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    static const char16_t* const Prefixes[] = {u"needle", u"N\u00E9edle", u"\U0001F600ne"};
    // Several fillers are near misses: "needle1" lacks the second digit, and "needle3x" continues
    // with a digit that no item has after the prefix. They resemble an item without being one.
    static const char16_t* const Filler[] = {u"INFO", u"worker-03", u"served", u"in", u"ms", u"\U0001F600",
                                             u"needle1", u"needle3x", u"NEEDLE", u"n\u00E9edle0", u"\U0001F600n"};
    int found = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed * 7919);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const std::u16string prefix = Prefixes[pick(0, 2)];
        const bool matchCase = pick(0, 1) == 1, wholeWord = pick(0, 2) == 0;
        std::vector<CFindSimpleItem> items;
        for (int k = 10; k < 30; ++k) {
            const std::string digits = std::to_string(k);
            items.push_back({prefix + std::u16string(digits.begin(), digits.end()), matchCase, wholeWord});
        }
        CBatch b;
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(items, b.plain));
        ov::multi::CFindMultiSkip skip;
        skip.Build(b.plain.m_aLists);
        // Makes sure that the column filter really serves these items; without it the test would
        // pass while running another path.
        ASSERT_NE(skip.m_pfnColumnStart, nullptr) << "seed " << seed;
        std::vector<find_model::CLine> lines(size_t(pick(3000, 5000)));
        for (find_model::CLine& line : lines) {
            for (int k = pick(1, 12); k > 0; --k)
                line.text += std::u16string(u" ") + Filler[pick(0, int(std::size(Filler)) - 1)];
            line.hidden = pick(0, 7) == 0;
        }
        const int64_t count = int64_t(lines.size());
        const int workers = std::initializer_list<int>{2, 4, 15}.begin()[pick(0, 2)];
        const bool forward = pick(0, 1) == 1;
        const int64_t y = pick(0, int(count) - 1);
        // The searched range after the start line and its runs of lines for this worker count.
        const int64_t first = forward ? y + 1 : 0, end = forward ? count : y;
        // For 4,000 lines and 4 workers this is 4,000 / 256 = 15 lines a run. The value decides
        // where matches are planted and is printed on failure, while the expected answer comes
        // from the reference scan.
        const int64_t block = std::clamp<int64_t>((end - first) / (int64_t(workers) * 64), 1, 256);
        std::vector<int64_t> hits;
        for (int k = pick(0, 3); k > 0 && end > first; --k) {
            // Lands on the first line of a run or the last line of the run before it: with runs of
            // 15 and a draw of 3, offset 45 or 44. The offset counts away from the start line, so
            // a backward search measures it down from end - 1.
            const int64_t pos = std::min<int64_t>(end - first - 1, block * pick(1, 40) - pick(0, 1));
            hits.push_back(forward ? first + std::max<int64_t>(pos, 0) : end - 1 - std::max<int64_t>(pos, 0));
        }
        for (const int64_t hit : hits) {
            std::u16string item = items[size_t(pick(0, 19))].m_strFind;
            // Changes ASCII letters alone to upper case, so an accented letter in the prefix stays
            // as it is while the rest must match without regard to case.
            if (!matchCase && pick(0, 1))
                for (char16_t& c : item)
                    if (c >= u'a' && c <= u'z')
                        c = char16_t(c - 32);
            std::u16string& text = lines[size_t(hit)].text;
            const size_t at = size_t(pick(0, int(text.size())));
            // A planted item need not be a match: a following "x" spoils a whole-word item, and
            // the line may be hidden. That is why the expected answer comes from a scan and not
            // from hits.
            text.insert(at, (pick(0, 1) ? u" " : u"") + item + (pick(0, 1) ? u" " : u"x"));
        }
        const bool filter = pick(0, 1) == 1;
        find_model::CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillFiltered(doc, GetParam(), lines, filter, file));
        const CPointU from{pick(0, int(lines[size_t(y)].text.size()) + 1), y};
        const CAnswer want = Reference(lines, b, from, forward, filter);
        for (const int n : {1, workers}) {
            g_FindMultiWorkerRule.m_nWorkers = n;
            const CAnswer got = Find(doc, b, from, forward);
            ASSERT_EQ(got, want) << "seed " << seed << " workers " << n << " block " << block << " from (" << from.x
                                 << "," << from.y << ") " << (forward ? "forward" : "backward")
                                 << (filter ? " filter" : "");
        }
        found += want.status == 0 ? 1 : 0;
    }
    // About a quarter of the seeds plant nothing, so the floor is well below 24 but still requires
    // real matches.
    EXPECT_GT(found, 8);
}

INSTANTIATE_TEST_SUITE_P(Storages, FindMultiCoreTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

std::vector<find_model::CLine> Lines(const std::vector<std::u16string>& texts)
{
    std::vector<find_model::CLine> lines;
    // Kind and hidden keep their defaults, giving visible lines with LF ends.
    for (const std::u16string& t : texts)
        lines.push_back({t});
    return lines;
}

TEST(FindMultiCore, TheWrapAroundPassFindsAMatchBeforeTheStartOnTheStartLine)
{
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({u"a", u"needle here", u"b"}), false);
    CBatch b;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch({{u"needle", true, false}}, b.plain));
    // The match starts at column 0, before the start at column 3, so the first pass fails. The
    // wrap-around pass must therefore search the start line again, including the part before the
    // start.
    EXPECT_EQ(Find(doc, b, CPointU{3, 1}, true), CAnswer{});
    EXPECT_EQ(Find(doc, b, CPointU{3, 1}, true, true), (CAnswer{0, CPointU{0, 1}, 6}));
    // Backward, the wrap-around pass runs from the last line down to the start line.
    EXPECT_EQ(Find(doc, b, CPointU{0, 0}, false), CAnswer{});
    EXPECT_EQ(Find(doc, b, CPointU{0, 0}, false, true), (CAnswer{0, CPointU{0, 1}, 6}));
}

TEST(FindMultiCore, ExpressionsAndRangesOfTheItemsOnEveryLine)
{
    CRuleGuard guard;
    g_FindMultiWorkerRule.m_nWorkers = 4;
    g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
    // Forty lines at two lines a worker leave room for all four workers, with the two matching
    // lines well apart.
    std::vector<std::u16string> texts(40, u"nothing here");
    texts[25] = u"code 150 ok";
    texts[31] = u"host 10.1.2.3";
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines(texts), false);
    CBatch ranges;
    ranges.AddRange(u"10.0.0.0/8");
    ranges.AddRange(u"[100,200]");
    EXPECT_EQ(Find(doc, ranges, CPointU{0, 0}, true), (CAnswer{0, CPointU{5, 25}, 3}));
    EXPECT_EQ(Find(doc, ranges, CPointU{0, 39}, false), (CAnswer{0, CPointU{5, 31}, 8}));
    CBatch regex;
    regex.AddRegex(u"ok$", 0);
    EXPECT_EQ(Find(doc, regex, CPointU{0, 0}, true), (CAnswer{0, CPointU{9, 25}, 2}));
}

TEST(FindMultiCore, Refusals)
{
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({u"one needle", u"two", u"three 150"}), false);
    CPointU at{}, from{0, 0};
    uint32_t len = 0;
    // A list out of order, with a repeat or with an empty item after others.
    const char16_t* const b = u"b";
    const char16_t* const a = u"a";
    // The last list shows that length comes before alphabet: "ab" may not precede "b", since
    // shorter items go first. Items of equal length must then rise without repeats, and an empty
    // one may not follow a longer one.
    for (const std::vector<CFindSimple>& bad :
         {std::vector<CFindSimple>{{b, 1}, {a, 1}}, std::vector<CFindSimple>{{a, 1}, {a, 1}},
          std::vector<CFindSimple>{{a, 1}, {b, 0}}, std::vector<CFindSimple>{{u"ab", 2}, {b, 1}}}) {
        std::vector<CFindSimple> lists[4];
        lists[2] = bad;
        EXPECT_EQ(uint32_t(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, {}, {}, nullptr, nullptr, at, len)),
                  0x80070057u);
    }
    // Empty items at the front are allowed.
    std::vector<CFindSimple> lists[4];
    // The length alone makes an item empty; its pointer still refers to a character. The match in
    // "one needle" at column 4 shows that the second item is still searched.
    lists[0] = {{a, 0}, {u"needle", 6}};
    EXPECT_EQ(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, {}, {}, nullptr, nullptr, at, len), 0);
    EXPECT_EQ(at.x, 4);
    // The caller's items and the items must agree.
    CBatch regex;
    regex.AddRegex(u"t[wh]", 0);
    std::vector<CRegex*> none;
    // One expression item against an empty list of compiled ones: the counts differ and the call
    // is refused.
    EXPECT_EQ(uint32_t(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, none, {}, &regex.regexItems, nullptr,
                                               at, len)),
              0x80070057u);
    CBatch range;
    range.AddRange(u"[100,200]");
    CBatch other;
    other.AddRange(u"[100,201]");
    // Here the counts agree but the bounds do not, 200 against 201, so the refusal shows that the
    // contents of a range are compared and not just the number of ranges.
    EXPECT_EQ(uint32_t(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, {}, other.ranges, nullptr,
                                               &range.rangeItems, at, len)),
              0x80070057u);
    // An expression that compiles nowhere, a range that does not parse.
    std::vector<CReplaceItem> badRegex{{u"a(", 2, nullptr, 0, 0}};
    // One compiled expression is passed so that the counts agree and the call gets as far as
    // compiling "a(". The pointer is borrowed; the batch named regex still owns and deletes it.
    std::vector<CRegex*> stand{regex.regexes[0]};
    EXPECT_EQ(uint32_t(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, stand, {}, &badRegex, nullptr, at,
                                               len)),
              0xA0000040u);
    // The lower bound is above the upper one. The error differs from the one for disagreeing
    // lists, so callers can tell a bad range from a mismatch.
    std::vector<CReplaceItem> badRange{{u"[5,1]", 5, nullptr, 0, 0}};
    EXPECT_EQ(uint32_t(doc.FindMultiSimpleCore(from, lists, ovFindNext, false, {}, range.ranges, nullptr, &badRange,
                                               at, len)),
              0xA0000039u);
}

/// Refuses the k-th report and every one after it.
class CRefusingProgress : public CDocProgress {
public:
    // The count goes on rising after a refusal, so a test can read how many reports arrived in
    // all. With m_nRefuseAt at 4, reports 1 to 3 pass and the fourth is refused.
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports < m_nRefuseAt; }
    int m_nReports = 0;
    int m_nRefuseAt = 1;
};

class CRefusingDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    CRefusingProgress m_progress;
};

TEST(FindMultiCore, ARefusedProgressReportCancels)
{
    CRuleGuard guard;
    CRefusingDoc doc;
    // Worker 0 reports every 65,536 lines it walks: at least four reports before the match.
    std::vector<std::u16string> texts(300000, u"line");
    texts[299000] = u"needle";
    find_model::Fill(doc, Lines(texts), false);
    CBatch b;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch({{u"needle", true, false}}, b.plain));
    for (const int workers : {1, 4}) {
        for (const int k : {1, 2, 4}) {
            g_FindMultiWorkerRule.m_nWorkers = workers;
            g_FindMultiWorkerRule.m_nMinLinesPerWorker = 2;
            // Without this reset, reports from the round before would count towards k and the
            // refusal would come too early.
            doc.m_progress.m_nReports = 0;
            doc.m_progress.m_nRefuseAt = k;
            const CAnswer got = Find(doc, b, CPointU{0, 0}, true);
            EXPECT_EQ(got.status, ov::E_ABORT) << workers << " workers, refused at report " << k;
            // More than k reports are allowed, since others may still arrive after the refusal.
            EXPECT_GE(doc.m_progress.m_nReports, k);
        }
    }
    // Never refused: the match.
    doc.m_progress.m_nRefuseAt = INT32_MAX;
    EXPECT_EQ(Find(doc, b, CPointU{0, 0}, true), (CAnswer{0, CPointU{0, 299000}, 6}));
}

TEST(FindMultiCore, EveryForwardFlagSearchesForward)
{
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({u"needle", u"x", u"needle x"}), false);
    CBatch b;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch({{u"needle", true, false}}, b.plain));
    for (const uint64_t flags : {uint64_t(ovFindNext), uint64_t(ovFindSelectAll), uint64_t(ovFindBookmark),
                                 uint64_t(ovFindExtract)}) {
        CPointU from{1, 0}, at{};
        uint32_t len = 0;
        EXPECT_EQ(doc.FindMultiSimpleCore(from, b.plain.m_aLists, flags, false, b.regexes, b.ranges, &b.regexItems,
                                          &b.rangeItems, at, len),
                  0)
            << std::hex << flags;
        EXPECT_EQ(at.y, 2) << std::hex << flags;
    }
    // No forward flag: backward, so the match before the start.
    CPointU from{0, 2}, at{};
    uint32_t len = 0;
    EXPECT_EQ(doc.FindMultiSimpleCore(from, b.plain.m_aLists, ovFindReplaceCase, false, b.regexes, b.ranges,
                                      &b.regexItems, &b.rangeItems, at, len),
              0);
    EXPECT_EQ(at.y, 0);
}

TEST(FindMultiCore, WorkerRule)
{
    CRuleGuard guard;
    // The guard does not cover this setting, so it is saved here and restored on the last line.
    // The checks are EXPECT and not ASSERT, so a failure does not return before the restore.
    const int saved = g_HostSettings.m_nMaxThreads;
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({u"a"}), false);
    g_HostSettings.m_nMaxThreads = 1;
    EXPECT_EQ(FindMultiWorkerCount(&doc, 1000000), 1);
    g_HostSettings.m_nMaxThreads = 8;
    EXPECT_EQ(FindMultiWorkerCount(&doc, 9999), 1);   // short lines: 10,000 lines a worker
    EXPECT_EQ(FindMultiWorkerCount(&doc, 25000), 3);  // 25,000 / 10,000 + 1
    // By line count alone this would be 1,000,000 / 10,000 + 1 = 101; the thread setting caps it
    // at 8.
    EXPECT_EQ(FindMultiWorkerCount(&doc, 1000000), 8);
    doc.m_nLongestLine = 1000000;
    // With a very long line in the document the share drops to two lines, so 5 / 2 + 1 = 3.
    EXPECT_EQ(FindMultiWorkerCount(&doc, 5), 3);  // two lines a worker
    g_HostSettings.m_nMaxThreads = 5000;
    // The long line is still in force, so the count would be 100,000 / 2 + 1 = 50,001. The setting
    // of 5,000 does not decide either, because 1,024 is the upper limit.
    EXPECT_EQ(FindMultiWorkerCount(&doc, 100000), 1024);
    g_HostSettings.m_nMaxThreads = saved;
}

}  // namespace
