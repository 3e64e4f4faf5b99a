// The filter run FilterCSV and the begin and end filter FilterBeginEnd: what a run compiles
// (case, escapes, the evaluation mode, number ranges), what it refuses before touching a
// line (a busy filter, a column without a separated-values mode, an expression that does
// not compile, a range that does not parse), the count and found line of each mode, the
// blocks of begin and end conditions, and seeded lists against the literal reference.

#include "tests/document/filter/filter_fixture.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/comma_mode.h"
#include "tests/support/document/doc_storage.h"
#include "core/runtime/memory/alloc_seam.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace filter_test;

CFilterDlgItem Cond(std::u16string text, uint64_t flags = 0, int32_t column = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    return item;
}

std::string Shown(const CDocCore& doc)
{
    std::string out;
    for (const bool hidden : HiddenBits(doc))
        out += hidden ? '0' : '1';
    return out;
}

/// Fills the document in the storage and sets the filter's worker count and least lines
/// a worker; false when the document could not be filled.
bool FillForWorkers(CTestDoc& doc, EDocStorage storage, const std::u16string& text, std::unique_ptr<CTempTestFile>& file,
                    int workers, int lines)
{
    if (!FillDocument(doc, storage, text, file))
        return false;
    doc.m_nFilterWorkersForTest = workers;
    doc.m_nFilterLinesForTest = lines;
    return true;
}

void FillLines(CTestDoc& doc, const std::vector<std::u16string>& lines)
{
    doc.AppendLines(lines);
}

TEST(FilterRun, CompilesCaseAndChoosesTheMode)
{
    CTestDoc doc;
    FillLines(doc, {u"x 123", u"ABC", u"abc", u"q"});
    int64_t count = 0;
    const std::vector<CFilterDlgItem> list = {Cond(u"123"), Cond(u"Abc", ovFindLogicalOr)};
    ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
    // Multi-string mode: the two texts in their lists, 123 with match case.
    EXPECT_EQ(doc.m_Filter.m_aFilterSimple[0].size(), 1u);
    ASSERT_EQ(doc.m_Filter.m_aFilterSimple[1].size(), 1u);
    EXPECT_EQ(std::u16string(doc.m_Filter.m_aFilterSimple[1][0].m_pszFind), u"abc");
    EXPECT_EQ(Shown(doc), "1110");
    EXPECT_EQ(count, 3);
    // Outside multi mode the same texts are items.
    const std::vector<CFilterDlgItem> fold = {Cond(u"123"), Cond(u"Abc", ovFindNegative)};
    ASSERT_EQ(doc.FilterCSV(0, -1, &fold, false, &count, nullptr, 0, nullptr), 0);
    ASSERT_EQ(doc.m_Filter.m_aFilterItem.size(), 2u);
    EXPECT_TRUE(doc.m_Filter.m_aFilterItem[0].m_nFlags & ovFindReplaceCase);
    EXPECT_EQ(std::u16string(doc.m_Filter.m_aFilterItem[1].m_pszFind), u"abc");
    EXPECT_EQ(Shown(doc), "1000");
    EXPECT_EQ(count, 1);
}

TEST(FilterRun, RefusalsTouchNoLine)
{
    CTestDoc doc;
    FillLines(doc, {u"a", u"b", u"c"});
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        ov::HRESULT status;
        const char* message;
    } cases[] = {
        {"a_disabled_column_without_a_mode", {Cond(u"a"), [] {
                                                  CFilterDlgItem c = Cond(u"b", 0, 2);
                                                  c.m_nFlags &= ~FilterItemEnabled;
                                                  return c;
                                              }()},
         ov::E_FAIL, nullptr},
        {"an_expression_that_does_not_compile", {Cond(u"a"), Cond(u"(", ovFindReplaceRegExp)}, ov::E_FAIL, nullptr},
        {"a_range_that_does_not_parse", {Cond(u"no range", ovExFindNumberRange)}, ov::E_FAIL, "Message 761 style 64"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_prompt.m_asked.clear();
        int64_t count = 77;
        EXPECT_EQ(doc.FilterCSV(0, -1, &c.list, false, &count, nullptr, 0, nullptr), c.status);
        EXPECT_EQ(Shown(doc), "101");
        EXPECT_EQ(count, 77);
        if (c.message) {
            ASSERT_EQ(doc.m_prompt.m_asked.size(), 1u);
            EXPECT_EQ(doc.m_prompt.m_asked[0], c.message);
            doc.m_prompt.m_asked.clear();
            EXPECT_EQ(doc.FilterCSV(0, -1, &c.list, true, &count, nullptr, 0, nullptr), c.status);
            EXPECT_TRUE(doc.m_prompt.m_asked.empty()) << "quiet";
        }
    }
    // A run while another holds the filter.
    {
        auto hold = doc.m_Filter.m_bFilterBusy.TryRun();
        const std::vector<CFilterDlgItem> list = {Cond(u"a")};
        int64_t count = 77;
        EXPECT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), E_FILTER_BUSY);
        EXPECT_EQ(count, 77);
        EXPECT_EQ(Shown(doc), "101");
    }
    EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "every run released the filter";
}

TEST(FilterRun, CountsAndFoundLines)
{
    CTestDoc doc;
    FillLines(doc, {u"a", u"b", u"a", u"c"});
    int64_t count = 0, found = 0;
    const std::vector<CFilterDlgItem> empty = {Cond(u""), Cond(u"")};
    EXPECT_EQ(doc.FilterCSV(0, -1, &empty, false, &count, nullptr, 0, nullptr), 0);
    EXPECT_EQ(count, -1) << "no usable condition outside multi mode";
    const std::vector<CFilterDlgItem> none = {Cond(u"zz", ovFindNegative | ovFindLogicalOr), Cond(u"q")};
    EXPECT_EQ(doc.FilterCSV(0, -1, &none, false, &count, nullptr, 1, &found), 0);
    EXPECT_EQ(found, 4) << "find first without a passing line: the range end";
    EXPECT_EQ(count, 0);
    const std::vector<CFilterDlgItem> a = {Cond(u"a")};
    EXPECT_EQ(doc.FilterCSV(1, 4, &a, false, &count, nullptr, 1, &found), 0);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(Shown(doc), "1111");
    EXPECT_EQ(doc.FilterCSV(1, 4, &a, false, &count, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Shown(doc), "1010") << "lines outside the range keep their flags";
    EXPECT_EQ(count, 1);
    CCommaMode comma;
    doc.m_nCsvMode = comma.m_nMode;
    const std::vector<CFilterDlgItem> cell = {Cond(u"b", 0, 0)};
    EXPECT_EQ(doc.FilterCSV(0, -1, &cell, false, &count, nullptr, 2, nullptr), 0);
    EXPECT_EQ(Shown(doc), "0000") << "restrict hides the shown lines that fail";
    EXPECT_EQ(count, 0);
}

TEST(FilterRun, BeginAndEndBlocks)
{
    const std::vector<std::u16string> lines = {u"x", u"BEGIN", u"y", u"END", u"z", u"BEGIN", u"w", u"END z", u"v",
                                               u"BEGIN", u"u"};
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        const char* shown;
        int64_t count, blocks;
    } cases[] = {
        {"begin_and_end", {Cond(u"BEGIN", ovExFilterBegin | ovFindReplaceCase), Cond(u"END", ovExFilterEnd | ovFindReplaceCase)},
         "01110111011", 8, 3},
        {"end_only", {Cond(u"END", ovExFilterEnd | ovFindReplaceCase)}, "11110000000", 4, 0},
        {"begin_only", {Cond(u"BEGIN", ovExFilterBegin | ovFindReplaceCase)}, "01111111111", 10, 1},
        {"blocks_with_another_condition",
         {Cond(u"BEGIN", ovExFilterBegin | ovFindReplaceCase), Cond(u"END", ovExFilterEnd | ovFindReplaceCase),
          Cond(u"z")},
         "00000001000", 1, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        FillLines(doc, lines);
        int64_t count = 0, blocks = 0;
        EXPECT_EQ(doc.FilterBeginEnd(0, -1, &c.list, false, &count, nullptr, &blocks), 0);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST(FilterRun, BeginAndEndBlocksOfASubRangeAndListsWithNothingUsable)
{
    const std::vector<std::u16string> lines = {u"x", u"BEGIN", u"y", u"END", u"z", u"BEGIN", u"w", u"END z", u"v",
                                               u"BEGIN", u"u"};
    const CFilterDlgItem begin = Cond(u"BEGIN", ovExFilterBegin | ovFindReplaceCase);
    const CFilterDlgItem end = Cond(u"END", ovExFilterEnd | ovFindReplaceCase);
    // Two ANDed conditions of empty text: nothing usable outside multi-string mode.
    const CFilterDlgItem noBegin = Cond(u"", ovExFilterBegin), noEnd = Cond(u"", ovExFilterEnd);
    // Line 0 starts hidden and every run starts at line 2: lines 0 and 1 keep their flags.
    const char* const unchanged = "01111111111";
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        ov::HRESULT status;
        const char* shown;
        int64_t count, blocks;
    } cases[] = {
        {"a_sub_range", {begin, end}, 0, "01000111011", 5, 2},
        {"a_sub_range_with_ends_only", {end}, 0, "01110000000", 2, 0},
        {"an_unusable_begin", {noBegin, noBegin}, ov::E_FAIL, unchanged, 77, 0},
        {"an_unusable_begin_before_an_end", {noBegin, noBegin, end}, ov::E_FAIL, unchanged, 77, 0},
        {"an_unusable_end", {noEnd, noEnd}, ov::E_FAIL, unchanged, 77, 0},
        {"an_unusable_end_after_a_begin", {begin, noEnd, noEnd}, ov::E_FAIL, unchanged, 77, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        FillLines(doc, lines);
        doc.RecordAt(0)->m_byFlags |= LINE_HIDDEN;
        int64_t count = 77, blocks = 0;
        EXPECT_EQ(doc.FilterBeginEnd(2, -1, &c.list, false, &count, nullptr, &blocks), c.status);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock());
    }
}

TEST(FilterRun, ARangeThatStartsBeforeTheDocumentOrAfterItsEndIsRefusedBeforeAnyChange)
{
    CTestDoc doc;
    FillLines(doc, {u"a", u"b", u"a"});
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    const std::vector<CFilterDlgItem> list = {Cond(u"a")};
    const std::vector<CFilterDlgItem> blocksList = {Cond(u"a", ovExFilterBegin), Cond(u"b", ovExFilterEnd)};
    struct CCase {
        int64_t first, last;
        ov::HRESULT status;
    } cases[] = {
        {-1, -1, ov::E_INVALIDARG}, {-2, 2, ov::E_INVALIDARG}, {INT64_MIN, -1, ov::E_INVALIDARG},
        {2, 1, ov::E_INVALIDARG},   {3, 0, ov::E_INVALIDARG},  {INT64_MAX, 5, ov::E_INVALIDARG},
        // Valid and empty: nothing to test, nothing changes.
        {2, 2, 0},                  {3, -1, 0},                {7, 9, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.last));
        for (const uint8_t mode : {0, 1, 2}) {
            int64_t count = 77, found = 77;
            EXPECT_EQ(doc.FilterCSV(c.first, c.last, &list, false, &count, nullptr, mode, &found), c.status);
            EXPECT_EQ(Shown(doc), "101");
            if (c.status < 0) {
                EXPECT_EQ(count, 77);
                EXPECT_EQ(found, 77);
            } else if (mode == 1) {
                EXPECT_EQ(found, std::min<int64_t>(c.last < 0 ? 3 : c.last, 3)) << "the range end";
            }
        }
        int64_t count = 77, blocks = 0;
        EXPECT_EQ(doc.FilterBeginEnd(c.first, c.last, &blocksList, false, &count, nullptr, &blocks), c.status);
        EXPECT_EQ(Shown(doc), "101");
        EXPECT_EQ(blocks, 0);
        if (c.status < 0) {
            EXPECT_EQ(count, 77);
        }
    }
    EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock());
}

// Begin and end blocks over seeded documents, against blocks found line by line: the
// pass walks its shares on every worker as if no block were open at a share's first line
// and joins the shares afterwards, so shares of one to five lines on 1 to 15 workers put
// block boundaries at every place a share can start or end (a block spanning many shares,
// a begin line that is also an end line, no end after the last begin, a sub-range).
TEST(FilterRun, SeededBlocksEqualTheLineByLineReferenceOnEveryWorkerCountAndShare)
{
    static const std::u16string letters[] = {u"a", u"b", u"c", u"B", u"E", u"x", u" "};
    const uint64_t cs = ovFindReplaceCase;
    // Boundary lists through each evaluation mode: multi-string, any-of, the fold, and
    // expressions (made in every worker).
    const std::vector<std::vector<CCond>> beginLists = {
        {CCond(u"B", cs)},
        {CCond(u"B", cs), CCond(u"x", cs | ovFindLogicalOr)},
        {CCond(u"a", ovFindNegative)},
        {CCond(u"b", 0), CCond(u"c", ovFindReplaceOnlyWord | ovFindLogicalOr)},
        {CCond(u"B", cs), CCond(u"E", cs | ovFindNegative)},
        {CCond(u"^B|cB", cs | ovFindReplaceRegExp)},
    };
    const std::vector<std::vector<CCond>> endLists = {
        {CCond(u"E", cs)},
        {CCond(u"E", cs), CCond(u"B", cs | ovFindLogicalOr)},
        {CCond(u"x", cs | ovFindNegative)},
        {CCond(u"E", 0), CCond(u"a", cs)},
        {CCond(u"E$", cs | ovFindReplaceRegExp), CCond(u"x", cs | ovFindLogicalOr)},
    };
    const std::vector<std::vector<CCond>> otherLists = {{}, {CCond(u"a")}, {CCond(u"b", cs | ovFindNegative)}};
    auto toItems = [](const std::vector<CCond>& conds, uint64_t extra) {
        std::vector<CFilterDlgItem> items;
        for (const CCond& c : conds)
            items.push_back(Cond(c.text, c.flags | extra));
        return items;
    };
    int compared = 0, longBlocks = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const int lineCount = 20 + int(rng() % 200);
        // Sparse boundaries in some seeds, so that blocks span many shares.
        const int rare = rng() % 3 == 0 ? 6 : 1;
        std::vector<std::u16string> texts;
        std::u16string joined;
        for (int i = 0; i < lineCount; ++i) {
            std::u16string t;
            for (int k = int(rng() % 4); k > 0; --k) {
                const std::u16string& l = letters[rng() % std::size(letters)];
                t += (l == u"B" || l == u"E" || l == u"x") && rng() % rare != 0 ? u"a" : l;
            }
            texts.push_back(t);
            joined += t + (i + 1 < lineCount ? u"\n" : u"");
        }
        const std::vector<CCond>& beginConds = beginLists[rng() % beginLists.size()];
        const std::vector<CCond>& endConds = endLists[rng() % endLists.size()];
        const std::vector<CCond>& otherConds = otherLists[rng() % otherLists.size()];
        std::vector<CFilterDlgItem> list = toItems(beginConds, ovExFilterBegin);
        for (const CFilterDlgItem& c : toItems(endConds, ovExFilterEnd))
            list.push_back(c);
        for (const CFilterDlgItem& c : toItems(otherConds, 0))
            list.push_back(c);
        const CReference begins(beginConds), ends(endConds), others(otherConds);
        const int first = int(rng() % 5);
        const int last = rng() % 2 ? -1 : lineCount - int(rng() % 5);
        const int stop = last < 0 ? lineCount : last;
        std::vector<bool> preHidden;
        for (int i = 0; i < lineCount; ++i)
            preHidden.push_back(rng() % 3 == 0);
        // The reference: blocks from each begin line through the next end line.
        std::string want;
        for (int i = 0; i < lineCount; ++i)
            want += preHidden[size_t(i)] ? '0' : '1';
        int64_t wantBlocks = 0, wantCount = 0;
        for (int d = first; d < stop;) {
            int b = d;
            while (b < stop && !begins.Passes(texts[size_t(b)]))
                want[size_t(b++)] = '0';
            if (b >= stop)
                break;
            int e = b;
            while (e < stop && !ends.Passes(texts[size_t(e)]))
                ++e;
            const int blockEnd = e < stop ? e + 1 : stop;
            ++wantBlocks;
            longBlocks += blockEnd - b >= 10;
            for (int i = b; i < blockEnd; ++i) {
                const bool pass = otherConds.empty() || others.Passes(texts[size_t(i)]);
                want[size_t(i)] = pass ? '1' : '0';
                wantCount += pass;
            }
            d = blockEnd;
        }
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
            for (const int workers : {1, 2, 4, 15}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage) + " workers " +
                             std::to_string(workers));
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillForWorkers(doc, storage, joined, file, workers, 1 + int(seed % 5)));
                for (int i = 0; i < lineCount; ++i)
                    if (preHidden[size_t(i)])
                        doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
                int64_t count = 77, blocks = 0;
                ASSERT_EQ(doc.FilterBeginEnd(first, last, &list, false, &count, nullptr, &blocks), 0);
                EXPECT_EQ(Shown(doc), want);
                EXPECT_EQ(count, wantCount);
                EXPECT_EQ(blocks, wantBlocks);
                EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock());
                ++compared;
            }
        }
    }
    EXPECT_GT(longBlocks, 20) << "blocks spanning many shares were compared";
    EXPECT_GT(compared, 0);
}

// A block pass that fails on one of its workers (a line that cannot be read, memory
// running out as a worker starts) or is cancelled ends with that status, gives no count
// and frees the compiled state and the guard, on one worker and on four.
TEST(FilterRun, ABlockPassThatFailsOnAWorkerEndsWithItsStatusAndFreesTheGuard)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back(i % 10 == 0 ? u"B" : i % 10 == 5 ? u"E" : u"a");
    const std::vector<CFilterDlgItem> list = {Cond(u"B", ovExFilterBegin | ovFindReplaceCase),
                                              Cond(u"E", ovExFilterEnd | ovFindReplaceCase)};
    for (const int workers : {1, 4}) {
        for (const bool readFault : {true, false}) {
            SCOPED_TRACE(std::string(readFault ? "read fault" : "out of memory") + " workers " +
                         std::to_string(workers));
            CTestDoc doc;
            FillLines(doc, lines);
            doc.m_nFilterWorkersForTest = workers;
            doc.m_nFilterLinesForTest = 10;
            CFilterRunSeams seams;
            std::atomic<int> starts{0};
            if (readFault) {
                seams.pfnBlockReadFails = [](int64_t line) { return line == 137; };
            } else {
                doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
                    if (starts.fetch_add(1) == workers - 1)
                        ov::RaiseNoMemory();
                };
            }
            doc.m_pFilterSeams = &seams;
            int64_t count = 77, blocks = 0;
            EXPECT_EQ(doc.FilterBeginEnd(0, -1, &list, false, &count, nullptr, &blocks),
                      readFault ? E_FILTER_READ_FAULT : ov::E_OUTOFMEMORY);
            EXPECT_EQ(count, 77) << "no count after a failure";
            EXPECT_EQ(blocks, 0);
            EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "the compiled state is freed";
            EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
            doc.m_pFilterSeams = nullptr;
            doc.m_threadStart = nullptr;
        }
    }
}

// After a block run without other conditions the compiled state left for highlighting
// is the list the last boundary search used: the end list when the last block reaches
// the range end (no end line after its begin, or the end line the range's last), else
// the begin list.
TEST(FilterRun, ABlockRunLeavesTheLastBoundarySearchsListCompiled)
{
    const std::vector<CFilterDlgItem> list = {Cond(u"B", ovExFilterBegin | ovFindReplaceCase),
                                              Cond(u"E", ovExFilterEnd | ovFindReplaceCase)};
    struct CCase {
        std::vector<std::u16string> lines;
        const char16_t* compiled;
    } const cases[] = {
        {{u"B", u"x", u"E", u"y"}, u"B"},
        {{u"y", u"B", u"x"}, u"E"},
        {{u"B", u"x", u"E"}, u"E"},
        {{u"x", u"y"}, u"B"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CCase& c = cases[i];
        for (const int workers : {1, 3}) {
            SCOPED_TRACE("case " + std::to_string(i) + " workers " + std::to_string(workers));
            CTestDoc doc;
            FillLines(doc, c.lines);
            doc.m_nFilterWorkersForTest = workers;
            doc.m_nFilterLinesForTest = 1;
            int64_t count = 0, blocks = 0;
            ASSERT_EQ(doc.FilterBeginEnd(0, -1, &list, false, &count, nullptr, &blocks), 0);
            // The texts of the compiled state, items and plain strings alike.
            std::vector<std::u16string> texts;
            for (const CFilterItem& item : doc.m_Filter.m_aFilterItem)
                texts.emplace_back(item.m_pszFind, size_t(std::max(item.m_nLen, 0)));
            for (const std::vector<CFindSimple>& simple : doc.m_Filter.m_aFilterSimple)
                for (const CFindSimple& item : simple)
                    texts.emplace_back(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
            EXPECT_EQ(texts, std::vector<std::u16string>{c.compiled});
        }
    }
}

TEST(FilterRun, OutOfMemoryInARunFreesTheCompiledStateAndTheGuard)
{
    // Texts, an escape, a number range and an expression: the compile step copies strings,
    // fills the heap and the items, and makes ranges; one worker below the threshold.
    const std::vector<CFilterDlgItem> list = {Cond(u"Abc"), Cond(u"[10,200]", ovExFindNumberRange | ovFindLogicalOr),
                                              Cond(u"x\\ty", ovFindReplaceEscSeq | ovFindLogicalOr),
                                              Cond(u"q+", ovFindReplaceRegExp | ovFindLogicalOr)};
    const std::vector<CFilterDlgItem> blocksList = {Cond(u"BEGIN", ovExFilterBegin), Cond(u"END", ovExFilterEnd),
                                                    Cond(u"abc")};
    const std::vector<std::u16string> lines = {u"abc", u"BEGIN", u"x\ty 150", u"qq", u"END abc", u"z"};
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "FilterBeginEnd" : "FilterCSV");
        // What a run without failures shows.
        std::string cleanShown;
        int64_t cleanCount = 0;
        {
            CTestDoc doc;
            FillLines(doc, lines);
            doc.m_nFilterWorkersForTest = 1;
            int64_t blockCount = 0;
            ASSERT_EQ(blocks ? doc.FilterBeginEnd(0, -1, &blocksList, true, &cleanCount, nullptr, &blockCount)
                             : doc.FilterCSV(0, -1, &list, true, &cleanCount, nullptr, 0, nullptr),
                      0);
            cleanShown = Shown(doc);
        }
        bool succeeded = false;
        for (int64_t k = 1; k < 10000 && !succeeded; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            CTestDoc doc;
            FillLines(doc, lines);
            doc.m_nFilterWorkersForTest = 1;
            int64_t count = 77, blockCount = 0;
            ov::HRESULT status = 0;
            bool fired = false;
            {
                CAllocationCountdown fail(k);
                status = blocks ? doc.FilterBeginEnd(0, -1, &blocksList, true, &count, nullptr, &blockCount)
                                : doc.FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr);
                fired = fail.Fired();
            }
            EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
            if (!fired) {
                EXPECT_EQ(status, 0);
                succeeded = true;
                continue;
            }
            if (status == 0) {
                // The failure met a step with a fallback (a worker that could not be handed
                // to the pool runs on the calling thread): the run is whole.
                EXPECT_EQ(Shown(doc), cleanShown);
                EXPECT_EQ(count, cleanCount);
                continue;
            }
            ASSERT_EQ(status, ov::E_OUTOFMEMORY);
            EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "no half-built state";
            for (const std::vector<CFindSimple>& simple : doc.m_Filter.m_aFilterSimple)
                EXPECT_TRUE(simple.empty());
            // A block run may have shown and hidden lines before it failed; the caller
            // removes the filter.
            if (!blocks) {
                EXPECT_EQ(count, 77);
                EXPECT_EQ(Shown(doc), "111111") << "no line changed";
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

TEST(FilterRun, SeededListsEqualTheReferenceOnEveryStorageAndWorkerCount)
{
    static const std::u16string words[] = {u"ab", u"x", u"Foo", u"12", u"150", u"q"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::u16string> texts;
        std::u16string joined;
        for (int i = 0; i < 80; ++i) {
            std::u16string t;
            for (int k = int(rng() % 4); k > 0; --k)
                t += words[rng() % std::size(words)] + u" ";
            texts.push_back(t);
            joined += t + (i + 1 < 80 ? u"\n" : u"");
        }
        std::vector<CFilterDlgItem> list;
        // The same conditions as plain data, compiled by the reference itself.
        std::vector<CCond> conds;
        for (int n = 1 + int(rng() % 3), i = 0; i < n; ++i) {
            uint64_t flags = (rng() % 2 ? ovFindReplaceCase : 0) | (i > 0 && rng() % 2 ? ovFindLogicalOr : 0);
            const uint32_t kind = rng() % 4;
            std::u16string text = words[rng() % std::size(words)];
            if (kind == 1)
                flags |= ovFindNegative;
            else if (kind == 2)
                flags |= ovFindReplaceOnlyWord;
            else if (kind == 3) {
                flags |= ovExFindNumberRange;
                text = u"[10,200]";
            }
            list.push_back(Cond(text, flags));
            conds.push_back(CCond(text, flags));
        }
        const CReference ref(conds);
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
            for (const int workers : {1, 4}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage) + " workers " +
                             std::to_string(workers));
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillForWorkers(doc, storage, joined, file, workers, 3));
                int64_t count = 0;
                ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
                int64_t want = 0;
                std::string wantShown;
                for (const std::u16string& t : texts) {
                    const bool pass = ref.Passes(t);
                    want += pass;
                    wantShown += pass ? '1' : '0';
                }
                EXPECT_EQ(Shown(doc), wantShown);
                EXPECT_EQ(count, want);
            }
        }
    }
}

/// Makes aligned allocations that do not raise, of [from, below) bytes, fail while alive.
class CFailLargeNoThrowAllocs {
public:
    CFailLargeNoThrowAllocs(uint64_t from, uint64_t below)
    {
        ov::g_nAlignedAllocFailBelowForTest.store(below);
        ov::g_nAlignedAllocFailFromForTest.store(from);
    }
    ~CFailLargeNoThrowAllocs() { ov::g_nAlignedAllocFailFromForTest.store(0); }
    CFailLargeNoThrowAllocs(const CFailLargeNoThrowAllocs&) = delete;
    CFailLargeNoThrowAllocs& operator=(const CFailLargeNoThrowAllocs&) = delete;
};

// A line longer than the worker's read buffer makes the getter grow the buffer without
// raising; when memory runs out there, the run answers out of memory (0x8007000E) and not
// that a line cannot be read (0x8007001E), leaves that line as it was and the guard free;
// the same run with memory back is whole.
TEST(FilterRun, AGetterThatRunsOutOfMemoryIsOutOfMemoryNotAReadFault)
{
    std::u16string text;
    for (int i = 0; i < 20; ++i)
        text += i % 2 ? u"plain line\n" : u"needle line\n";
    text += std::u16string(3000000, u'x') + u" needle\n";
    const std::vector<CFilterDlgItem> list = {Cond(u"needle")};
    struct CCase {
        const char* name;
        EDocStorage storage;
        int32_t workers;
    } cases[] = {
        {"utf8_file_one_worker", EDocStorage::Utf8File, 1},
        {"utf8_file_four_workers", EDocStorage::Utf8File, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, c.storage, text, file));
        ASSERT_EQ(doc.GetLineCount(), 22);
        // The worker sizes its read buffer from these: the long line does not fit it.
        doc.m_nLongestLine = 8;
        doc.m_nMaxLineLength = 8;
        doc.m_nFilterWorkersForTest = c.workers;
        doc.m_nFilterLinesForTest = 4;
        const std::string before = Shown(doc);
        int64_t count = 77;
        ov::HRESULT status = 0;
        {
            // The long line's buffer (about 6 MB) fails; the file's read window (a larger
            // block) and the worker's small buffers do not.
            CFailLargeNoThrowAllocs fail(5 << 20, 32 << 20);
            status = doc.FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr);
        }
        EXPECT_EQ(status, ov::E_OUTOFMEMORY);
        EXPECT_EQ(count, 77);
        // A failure stops the workers and leaves the failing line as it was (lines other
        // workers reached may have changed; the caller removes the filter).
        EXPECT_EQ(Shown(doc)[20], before[20]) << "the long line is as it was";
        EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "no half-built state";
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
        // With memory back the same run is whole.
        ASSERT_EQ(doc.FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(count, 11);
        EXPECT_EQ(Shown(doc), "1010101010101010101010") << "the long line shown, the empty last line hidden";
    }
}

}  // namespace
