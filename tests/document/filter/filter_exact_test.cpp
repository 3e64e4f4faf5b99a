// The whole-string path of the filter run: which lists take it, that its hidden bits and
// counts equal those of the per-line test over seeded lists in every line storage, its
// edge cases, its failures (out of memory, cancel and unreadable lines in the hashing pass
// and in the lookup: the status, no half filter) and a clear waiting for it.

#include "core/document/filter/filter_pass.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/psort/team.h"
#include "tests/document/filter/filter_fixture.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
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

/// A comma-separated mode with quotes added to the process's modes for a test's length.
class CQuotedCommaScope {
public:
    CQuotedCommaScope() : m_saved(g_SVArray)
    {
        g_SVArray.push_back(CSV(u"comma", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"'));
        m_nMode = uint8_t(g_SVArray.size());
    }
    ~CQuotedCommaScope() { g_SVArray = m_saved; }
    uint8_t m_nMode = 0;

private:
    std::vector<CSV> m_saved;
};

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// The process's threads (the parallel loop's team and the most threads a run takes) set
/// for a scope.
class CThreadsScope {
public:
    explicit CThreadsScope(int threads)
        : m_nTeam(ParallelSortDetail::SetTeamThreadsForTest(threads)), m_nMaxThread(g_nMaxThread)
    {
        g_nMaxThread = threads;
    }
    ~CThreadsScope()
    {
        g_nMaxThread = m_nMaxThread;
        ParallelSortDetail::SetTeamThreadsForTest(m_nTeam);
    }
    CThreadsScope(const CThreadsScope&) = delete;
    CThreadsScope& operator=(const CThreadsScope&) = delete;

private:
    int m_nTeam;
    int m_nMaxThread;
};

constexpr uint64_t W = ovFindWholeString;
constexpr uint64_t Or = ovFindLogicalOr;

TEST(FilterExact, ThePathChoiceOfConditionLists)
{
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        bool exact;
    } cases[] = {
        {"empty_list", {}, false},
        {"one_whole_string", {Cond(u"a", W)}, true},
        {"ored_whole_strings", {Cond(u"a", W), Cond(u"b", W | Or)}, true},
        {"a_later_one_without_or", {Cond(u"a", W), Cond(u"b", W | Or), Cond(u"c", W)}, false},
        {"first_linked_file_without_or", {Cond(u"f", W | ovExFindLinkFile)}, false},
        {"first_linked_file_with_or", {Cond(u"f", W | ovExFindLinkFile | Or)}, true},
        {"a_later_linked_file_with_or", {Cond(u"a", W), Cond(u"f", W | ovExFindLinkFile | Or)}, true},
        {"column_minus_2", {Cond(u"a", W, -2)}, false},
        {"a_column_with_text", {Cond(u"a", W, 1)}, true},
        {"a_column_with_an_empty_text", {Cond(u"", W, 1)}, false},
        {"an_empty_text_on_the_whole_line", {Cond(u"", W)}, true},
        {"without_whole_string", {Cond(u"a")}, false},
        {"match_case_and_escapes_kept", {Cond(u"a", W | ovFindReplaceCase | ovFindReplaceEscSeq)}, true},
        {"regular_expression", {Cond(u"a", W | ovFindReplaceRegExp)}, false},
        {"negative", {Cond(u"a", W | ovFindNegative)}, false},
        {"newline_kind", {Cond(u"a", W | ovExFindMatchNL)}, false},
        {"bookmarked_only", {Cond(u"a", W | ovExFindBookmarkedOnly)}, false},
        {"unbookmarked_only", {Cond(u"a", W | ovExFindUnbookmarkedOnly)}, false},
        {"number_range", {Cond(u"a", W | ovExFindNumberRange)}, false},
        {"fuzzy", {Cond(u"a", W | ovExFindFuzzy)}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterListIsExact(c.list), c.exact);
    }
    // A disabled condition still counts.
    std::vector<CFilterDlgItem> disabled = {Cond(u"a", W), Cond(u"b", W | Or | ovFindNegative)};
    disabled[1].m_nFlags &= ~FilterItemEnabled;
    EXPECT_FALSE(FilterListIsExact(disabled));
}

/// Runs the list over the document by the digest route and by the per-line test; both
/// must give the same status, count and hidden bits. The digest route runs four ways: its
/// bit table keyed as the items ask and on one bit (then most lines pass the table, and the
/// table of positions must reject those whose digest differs), every item in one chain of
/// that table, and the hashing pass cut into chunks of 5 and 7 lines. Without oneChain the
/// two ways of one chain are left out (with many values they cost a walk of every value a
/// line).
void ExpectRoutesEqual(CDocCore& doc, const std::vector<CFilterDlgItem>& list, const std::string& trace,
                       bool oneChain = true)
{
    SCOPED_TRACE(trace);
    ASSERT_TRUE(FilterListIsExact(list));
    // A list whose conditions all name columns past the column count runs no group.
    const bool groupsRun = std::any_of(list.begin(), list.end(), [&](const CFilterDlgItem& c) {
        return c.m_nColumn < int32_t(doc.m_anSepPos.size());
    });
    CFilterRunSeams seams;
    seams.exact.nForceSlots = 3;
    seams.exact.nMinLines = 7;
    doc.m_pFilterSeams = &seams;
    struct CWay {
        const char* name;
        int32_t topBits;
        bool collide;
        int64_t chunk;
    };
    static const CWay ways[] = {{"bits by the items, one chunk", 0, false, 0},
                                {"one bit, chunks of 5", 1, false, 5},
                                {"one bit, one chain, one chunk", 1, true, 0},
                                {"bits by the items, one chain, chunks of 7", 0, true, 7}};
    constexpr size_t n = std::size(ways);
    int64_t exactCount[n];
    ov::HRESULT exact[n];
    std::string exactShown[n];
    for (size_t k = 0; k < n; ++k) {
        if (ways[k].collide && !oneChain)
            continue;
        seams.exact.nTopBits = ways[k].topBits;
        seams.exact.bCollideSlots = ways[k].collide;
        seams.exact.nChunkLines = ways[k].chunk;
        doc.SetAllFlags(4, 0, -1);
        exactCount[k] = -5;
        exact[k] = doc.FilterCSV(0, -1, &list, true, &exactCount[k], nullptr, 0, nullptr);
        exactShown[k] = Shown(doc);
        if (groupsRun) {
            EXPECT_GE(seams.exact.nPasses, 1) << "the digest route ran";
        }
        EXPECT_EQ(seams.exact.nLookups, seams.exact.nPasses * doc.GetLineCount()) << "every line was probed";
    }
    seams.exact.bGeneralOnly = true;
    seams.exact.nPasses = 0;
    doc.SetAllFlags(4, 0, -1);
    int64_t generalCount = -5;
    const ov::HRESULT general = doc.FilterCSV(0, -1, &list, true, &generalCount, nullptr, 0, nullptr);
    EXPECT_EQ(seams.exact.nPasses, 0);
    doc.m_pFilterSeams = nullptr;
    for (size_t k = 0; k < n; ++k) {
        if (ways[k].collide && !oneChain)
            continue;
        SCOPED_TRACE(ways[k].name);
        EXPECT_EQ(exact[k], general);
        EXPECT_EQ(exactCount[k], generalCount);
        EXPECT_EQ(exactShown[k], Shown(doc));
    }
}

std::u16string RandomValue(std::mt19937& rng)
{
    static const char16_t* const words[] = {u"apple", u"Apple", u"APPLE", u"pear", u"x", u"", u"\"q\"", u"\"a\"\"b\"",
                                            u"a b", u"\u00c4rger", u"\u00e4rger", u"123", u"z9"};
    return words[rng() % std::size(words)];
}

/// Seeded comma-separated text of lines lines: each of zero to three cells from the value
/// pool (a cell may be quoted with doubled quotes), so some lines are empty and some have
/// fewer cells.
std::u16string SeededCellText(std::mt19937& rng, int lines)
{
    std::u16string text;
    for (int i = 0; i < lines; ++i) {
        const int cells = int(rng() % 4);
        for (int c = 0; c < cells; ++c) {
            if (c)
                text += u',';
            text += RandomValue(rng);
        }
        if (i + 1 < lines)
            text += u'\n';
    }
    return text;
}

/// A seeded OR list of conds whole-string conditions over documents of three columns: the
/// whole line or columns 0 to 3 (3 lies past the column count and matches no line), either
/// case. pastCountOnly gives every condition column 3, so that no group runs.
std::vector<CFilterDlgItem> SeededExactList(std::mt19937& rng, int conds, bool pastCountOnly)
{
    std::vector<CFilterDlgItem> list;
    for (int k = 0; k < conds; ++k) {
        const uint64_t flags = W | (k ? Or : 0) | ((rng() & 1) ? ovFindReplaceCase : 0);
        const int32_t column = pastCountOnly ? 3 : int32_t(rng() % 5) - 1;
        std::u16string value = RandomValue(rng);
        if (column >= 0 && value.empty())
            value = u"x";
        list.push_back(Cond(value, flags, column));
    }
    return list;
}

TEST(FilterExact, TheDigestRouteEqualsThePerLineTestOverSeededLists)
{
    CQuotedCommaScope comma;
    for (const EDocStorage storage : AllDocStorages) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed * 7919u + uint32_t(storage));
            const std::u16string text = SeededCellText(rng, 40 + int(rng() % 60));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            doc.m_nCsvMode = comma.m_nMode;
            doc.m_anSepPos.assign(3, 0);
            const std::vector<CFilterDlgItem> list = SeededExactList(rng, 1 + int(rng() % 5), seed % 4 == 0);
            ExpectRoutesEqual(doc, list, std::string(DocStorageName(storage)) + " seed " + std::to_string(seed));
        }
    }
}

// The table of positions holds at least twice as many slots as values, so that every walk
// ends at an empty slot even when every value lies on one chain: lists of 1 to 65 values
// (around every power of two), each value given twice, an empty value, values of 70,000
// units that differ only in their last unit or are a line's prefix.
TEST(FilterExact, ValueCountsRepeatsEmptyAndLongValuesEqualThePerLineTest)
{
    const std::u16string longValue(70000, u'a');
    std::vector<std::u16string> lines = {u"", longValue, longValue + u"b", longValue.substr(1), u"v0", u"v1 "};
    for (int i = 0; i < 80; ++i)
        lines.push_back(u"v" + Ascii(std::to_string(i)));
    CTestDoc doc;
    doc.AppendLines(lines);
    for (const size_t count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65}) {
        std::vector<CFilterDlgItem> list;
        for (size_t k = 0; k < count; ++k) {
            std::u16string value = k == 0   ? u""
                                   : k == 1 ? longValue + u"b"
                                   : k == 2 ? longValue + u"c"
                                            : u"v" + Ascii(std::to_string(k * 3));
            for (int copy = 0; copy < 2; ++copy)
                list.push_back(Cond(value, W | (list.empty() ? 0 : Or)));
        }
        ExpectRoutesEqual(doc, list, std::to_string(count) + " values");
    }
}

// Linked files of values with repeats and TAB notes, in both case modes, against the
// per-line test: small ones with every mix of line ends (LF, CR, CR LF, and CR-only lines
// beside LF-only ones, where the room made for the lines at once falls short and the list
// grows), a file of 5,000 values, which two workers enter into the digest set at once
// (also all on one chain of its table of positions, racing for each slot), and files of
// 40,000 values (over 1 MiB of decoded text, UTF-8 and UTF-16, whose text, items and table
// of positions are made present on the parallel loop). The large files run with three
// threads whatever the machine has. Values are numbers written in 12 digits behind a "v".
TEST(FilterExact, ALinkedFileOfValuesWithRepeatsEqualsThePerLineTest)
{
    struct CFile {
        const char* name;
        int values;
        /// The line end of value i.
        const char* (*end)(int i);
        bool utf16;
    };
    static const CFile files[] = {
        {"LF and some CR LF", 300, [](int i) { return i % 11 == 0 ? "\r\n" : "\n"; }, false},
        {"CR only", 300, [](int) { return "\r"; }, false},
        {"CR LF only", 300, [](int) { return "\r\n"; }, false},
        {"CR-only lines beside LF-only ones", 300, [](int i) { return i % 3 ? "\n" : "\r"; }, false},
        {"5,000 values entered by two workers", 5000, [](int) { return "\n"; }, false},
        {"40,000 values, LF", 40000, [](int) { return "\n"; }, false},
        {"40,000 values, CR LF, UTF-16", 40000, [](int) { return "\r\n"; }, true},
    };
    auto value = [](uint32_t v) {
        const std::string digits = std::to_string(v);
        return "v" + std::string(12 - digits.size(), '0') + digits;
    };
    for (const CFile& f : files) {
        const CThreadsScope threads(f.values >= 5000 ? 3 : 1);
        std::string values;
        std::mt19937 rng(42);
        const int range = f.values * 5 / 3;
        for (int i = 0; i < f.values; ++i) {
            const uint32_t v = rng() % uint32_t(range);
            values += value(v) + (i % 7 == 0 ? "\tnote" : "") + f.end(i);
            if (i % 13 == 0)
                values += value(v) + f.end(i + 1);  // a repeat
        }
        if (f.utf16) {
            std::string wide = "\xFF\xFE";
            for (const char c : values)
                wide += std::string{c, '\0'};
            values = wide;
        }
        // Fewer lines against many values: the per-line test tries every value on each.
        std::vector<std::u16string> lines;
        for (int i = 0; i < (f.values < 1000 ? 2000 : 200); ++i)
            lines.push_back((i % 3 ? u"" : u"V") + Ascii(value(rng() % uint32_t(2 * range))).substr(i % 3 ? 0 : 1));
        CTempTestFile file(values);
        std::u16string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? u"\n" : u"");
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> docFile;
            ASSERT_TRUE(FillDocument(doc, storage, text, docFile));
            for (const uint64_t match : {uint64_t(0), uint64_t(ovFindReplaceCase)}) {
                const std::vector<CFilterDlgItem> list = {Cond(file.Path(), W | ovExFindLinkFile | Or | match)};
                ExpectRoutesEqual(doc, list,
                                  std::string(f.name) + ", " + DocStorageName(storage) + (match ? ", match case" : ", any case"),
                                  f.values < 10000);
            }
        }
    }
}

TEST(FilterExact, EdgeCases)
{
    CQuotedCommaScope comma;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::vector<CFilterDlgItem> list;
        const char* shown;
        int64_t count;
        int32_t passes;
        /// Lines hidden before the run ('1' hidden; null none).
        const char* hiddenBefore = nullptr;
    } cases[] = {
        {"an_empty_text_shows_the_empty_lines", {u"a", u"", u"b", u""}, {Cond(u"", W)}, "0101", 2, 1},
        {"any_case", {u"apple", u"APPLE", u"Apple", u"apples"}, {Cond(u"Apple", W)}, "1110", 3, 1},
        {"match_case", {u"apple", u"APPLE", u"Apple", u"apples"}, {Cond(u"Apple", W | ovFindReplaceCase)}, "0010", 1, 1},
        {"a_line_equal_to_two_texts_counts_once",
         {u"a", u"b", u"a"},
         {Cond(u"a", W), Cond(u"A", W | Or), Cond(u"a", W | Or)},
         "101",
         2,
         1},
        {"three_groups",
         {u"x,Apple", u"apple", u"Apple", u"q,z"},
         {Cond(u"apple", W), Cond(u"Apple", W | Or | ovFindReplaceCase), Cond(u"Apple", W | Or | ovFindReplaceCase, 1)},
         "1110",
         3,
         3},
        {"a_column_past_the_column_count_matches_none_the_others_work",
         {u"a,b,c,d", u"a"},
         {Cond(u"d", W, 3), Cond(u"a", W | Or)},
         "01",
         1,
         1},
        {"only_a_column_past_the_column_count_hides_every_line",
         {u"a,b,c,d", u"a", u"d"},
         {Cond(u"d", W, 3)},
         "000",
         0,
         0,
         "010"},
        {"a_column_beyond_the_cells_of_some_lines_matches_those_that_have_it",
         {u"a,b,c", u"c", u"x,y,c"},
         {Cond(u"c", W, 2)},
         "101",
         2,
         1},
        {"a_quoted_cell_is_not_its_text", {u"\"x\",1", u"x,1"}, {Cond(u"x", W, 0)}, "01", 1, 1},
        {"a_quoted_cell_as_written", {u"\"x\",1", u"x,1"}, {Cond(u"\"x\"", W, 0)}, "10", 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = comma.m_nMode;
        doc.m_anSepPos.assign(3, 0);
        for (size_t i = 0; c.hiddenBefore && c.hiddenBefore[i]; ++i)
            if (c.hiddenBefore[i] == '1')
                doc.RecordAt(int64_t(i))->m_byFlags |= LINE_HIDDEN;
        CFilterRunSeams seams;
        doc.m_pFilterSeams = &seams;
        int64_t count = -1;
        int32_t threads = 0;
        ASSERT_EQ(doc.FilterCSV(0, -1, &c.list, false, &count, &threads, 0, nullptr), 0);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(seams.exact.nPasses, c.passes);
        if (c.passes > 0) {
            EXPECT_GE(threads, 1) << "the hashing workers";
        }
        doc.m_pFilterSeams = nullptr;
    }
}

TEST(FilterExact, AnEmptyCellValueKeepsThePerLineTest)
{
    // An empty line of a linked file on a column: the empty cell matches, a missing one not.
    CQuotedCommaScope comma;
    CTempTestFile file(std::string("x\n\ny\n"));
    CTestDoc doc;
    doc.AppendLines({u"a,x", u"b", u"c,", u"d,y"});
    doc.m_nCsvMode = comma.m_nMode;
    doc.m_anSepPos.assign(2, 0);
    CFilterRunSeams seams;
    doc.m_pFilterSeams = &seams;
    const std::vector<CFilterDlgItem> list = {Cond(file.Path(), W | Or | ovExFindLinkFile, 1)};
    ASSERT_TRUE(FilterListIsExact(list));
    int64_t count = 0;
    ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Shown(doc), "1011");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(seams.exact.nPasses, 0);
    doc.m_pFilterSeams = nullptr;
}

TEST(FilterExact, ALoneLinkedFileIsOredWithOrAndAndedWithoutItOutsideTheMultiStringMode)
{
    // The lines of a linked file combine as separate conditions: ANDed unless the condition
    // has OR; a plain lone file (the multi-string mode) takes every line as an alternative.
    CTempTestFile file(std::string("apple\npear\n"));
    const std::vector<std::u16string> lines = {u"apple", u"pear", u"apple pear", u"fig"};
    struct CCase {
        const char* name;
        uint64_t flags;
        const char* shown;
        int64_t count;
        int32_t passes;
    } cases[] = {
        {"whole_string_with_or_digest_route", W | Or, "1100", 2, 1},
        {"whole_string_without_or_anded", W, "0000", 0, 0},
        {"plain_without_or_alternatives", 0, "1110", 3, 0},
        {"plain_with_or_alternatives", Or, "1110", 3, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(lines);
        CFilterRunSeams seams;
        doc.m_pFilterSeams = &seams;
        const std::vector<CFilterDlgItem> list = {Cond(file.Path(), c.flags | ovExFindLinkFile)};
        int64_t count = -1;
        ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(seams.exact.nPasses, c.passes);
        doc.m_pFilterSeams = nullptr;
    }
}

TEST(FilterExact, LinesOutsideTheRangeKeepTheirBits)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"a", u"b", u"a"});
    doc.SetAllFlags(2, 0, 1);
    const std::vector<CFilterDlgItem> list = {Cond(u"b", W)};
    int64_t count = 0;
    ASSERT_EQ(doc.FilterCSV(1, 4, &list, false, &count, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Shown(doc), "01011");
    EXPECT_EQ(count, 2);
}

TEST(FilterExact, FindFirstAndRestrictKeepThePerLineTest)
{
    // Begin and end blocks run the boundary lists in find-first mode and the others in
    // restrict mode: neither may hide or show lines outside what those modes change.
    CTestDoc doc;
    doc.AppendLines({u"x", u"BEGIN", u"a", u"b", u"END", u"a", u"BEGIN", u"b", u"END"});
    CFilterRunSeams seams;
    doc.m_pFilterSeams = &seams;
    const std::vector<CFilterDlgItem> list = {Cond(u"BEGIN", ovExFilterBegin | W), Cond(u"END", ovExFilterEnd | W),
                                              Cond(u"a", W), Cond(u"END", W | Or)};
    int64_t count = 0, blocks = 0;
    ASSERT_EQ(doc.FilterBeginEnd(0, -1, &list, false, &count, nullptr, &blocks), 0);
    EXPECT_EQ(Shown(doc), "001010001");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(seams.exact.nPasses, 0);
    doc.m_pFilterSeams = nullptr;
}

/// A progress object that cancels at its k-th report, or runs an action there.
class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        if (++m_nReports != m_nAt)
            return true;
        m_onReport();
        if (m_bCancelAt)
            m_bCancel = true;
        return !m_bCancelAt;
    }
    int m_nAt = 1;
    bool m_bCancelAt = true;
    std::function<void()> m_onReport = [] {};
    int m_nReports = 0;
};

std::vector<std::u16string> ValueLines(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(u"v" + Ascii(std::to_string(i % 17)));
    return lines;
}

TEST(FilterExact, FailuresEndTheRunWithTheirStatusAndLeaveNoCompiledState)
{
    const std::vector<CFilterDlgItem> list = {Cond(u"v1", W), Cond(u"v2", W | Or), Cond(u"V3", W | Or | ovFindReplaceCase),
                                              Cond(u"v4", W | Or)};
    struct CCase {
        const char* name;
        std::function<void(CFilterRunSeams&, CSortKeySeams&, CCancellingProgress&)> set;
        ov::HRESULT status;
        /// Lines the lookup probed (-1: not checked).
        int64_t lookups = -1;
    } cases[] = {
        {"out_of_memory_in_the_hashing_pass",
         [](CFilterRunSeams&, CSortKeySeams& k, CCancellingProgress&) { k.nNoMemoryItem = 40; },
         static_cast<ov::HRESULT>(0x8007000Eu)},
        {"a_line_that_cannot_be_read",
         [](CFilterRunSeams&, CSortKeySeams& k, CCancellingProgress&) { k.nUnreadableItem = 55; },
         static_cast<ov::HRESULT>(0x8007001Eu)},
        {"cancel_in_the_hashing_pass",
         [](CFilterRunSeams&, CSortKeySeams&, CCancellingProgress& p) { p.m_nAt = 1; },
         static_cast<ov::HRESULT>(0x80004004u)},
        {"out_of_memory_in_the_first_lookup",
         [](CFilterRunSeams& s, CSortKeySeams&, CCancellingProgress&) { s.exact.nNoMemoryAtGroup = 0; },
         static_cast<ov::HRESULT>(0x8007000Eu)},
        {"out_of_memory_in_the_second_lookup",
         [](CFilterRunSeams& s, CSortKeySeams&, CCancellingProgress&) { s.exact.nNoMemoryAtGroup = 1; },
         static_cast<ov::HRESULT>(0x8007000Eu)},
        // Chunks of 16 lines, a report every 16: the cancel at the first report comes before
        // the chunk that holds the unreadable line 100 is hashed.
        {"a_cancel_after_the_first_chunk_before_an_unreadable_line",
         [](CFilterRunSeams& s, CSortKeySeams& k, CCancellingProgress& p) {
             k.nUnreadableItem = 100;
             p.m_nAt = 1;
             s.exact.nLookupInterval = 16;
             s.exact.nChunkLines = 16;
         },
         static_cast<ov::HRESULT>(0x80004004u), 16},
        {"a_line_that_cannot_be_read_in_a_later_chunk",
         [](CFilterRunSeams& s, CSortKeySeams& k, CCancellingProgress&) {
             k.nUnreadableItem = 100;
             s.exact.nChunkLines = 16;
         },
         static_cast<ov::HRESULT>(0x8007001Eu), 96},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(ValueLines(200));
        CFilterRunSeams seams;
        CSortKeySeams keys;
        CCancellingProgress progress;
        progress.m_nAt = 1000000;
        seams.pProgress = &progress;
        seams.exact.pKeySeams = &keys;
        seams.exact.nForceSlots = 2;
        seams.exact.nMinLines = 16;
        c.set(seams, keys, progress);
        doc.m_pFilterSeams = &seams;
        int64_t count = 99;
        EXPECT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), c.status);
        if (c.lookups >= 0) {
            EXPECT_EQ(seams.exact.nLookups, c.lookups) << "no chunk after the failure was looked up";
        }
        EXPECT_EQ(count, 99) << "no count after a failure";
        EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "the compiled state is freed";
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
        doc.m_pFilterSeams = nullptr;
    }
}

/// A progress object that records every report.
class CRecordingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool) override
    {
        m_aReports.emplace_back(pos, total);
        return true;
    }
    std::vector<std::pair<int64_t, int64_t>> m_aReports;
};

TEST(FilterExact, TheLookupReportsTheLinesItsWorkersProbedAgainstTheLinesToProbe)
{
    // Chunks of the hashing pass that are the group, divide the interval, or cut across it.
    for (const auto& [workers, chunk] : {std::pair<int32_t, int64_t>{1, 0}, {4, 0}, {4, 30}, {1, 25}, {4, 7}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, chunk " + std::to_string(chunk));
        CTestDoc doc;
        doc.AppendLines(ValueLines(200));
        CRecordingProgress progress;
        CFilterRunSeams seams;
        seams.pProgress = &progress;
        seams.exact.nLookupInterval = 50;
        seams.exact.nChunkLines = chunk;
        seams.exact.nForceSlots = workers;
        seams.exact.nMinLines = 16;
        doc.m_pFilterSeams = &seams;
        // Two groups (case ignored, case matched): 200 lines to probe in each.
        const std::vector<CFilterDlgItem> list = {Cond(u"v1", W), Cond(u"none", W | Or),
                                                  Cond(u"V2", W | Or | ovFindReplaceCase), Cond(u"v2", W | Or)};
        int64_t count = 0;
        ASSERT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), 0);
        EXPECT_EQ(count, 24);
        EXPECT_EQ(seams.exact.nLookups, 400);
        std::vector<std::pair<int64_t, int64_t>> lookup;
        for (const auto& report : progress.m_aReports)
            if (report.second == 400)
                lookup.push_back(report);
        EXPECT_EQ(lookup, (std::vector<std::pair<int64_t, int64_t>>{
                              {50, 400}, {100, 400}, {150, 400}, {200, 400}, {250, 400}, {300, 400}, {350, 400}, {400, 400}}));
        for (const auto& [pos, total] : progress.m_aReports)
            EXPECT_LE(pos, total) << "a report past the end";
        doc.m_pFilterSeams = nullptr;
    }
}

/// A progress object that cancels once the lookup's workers have probed m_nAt lines.
class CLookupCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        if (m_pSeams->nLookups < m_nAt)
            return true;
        if (!m_bCancel)
            m_nCancelledAt = m_nReports;
        m_bCancel = true;
        return false;
    }
    const CFilterExactSeams* m_pSeams = nullptr;
    int64_t m_nAt = 0;
    int m_nReports = 0;
    int m_nCancelledAt = 0;
};

TEST(FilterExact, ACancelInTheLookupStopsItAtOnceWithTheCancelStatus)
{
    // v1 and v2 are on lines i with i % 17 in {1, 2}: before the cancel the first 64 lines
    // were probed (lines 1, 2, 18, 19, 35, 36, 52, 53 shown), and no line after them.
    const std::vector<CFilterDlgItem> list = {Cond(u"v1", W), Cond(u"v2", W | Or)};
    for (const auto& [workers, chunk] : {std::pair<int32_t, int64_t>{1, 0}, {4, 0}, {4, 20}, {1, 9}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, chunk " + std::to_string(chunk));
        CTestDoc doc;
        doc.AppendLines(ValueLines(200));
        CFilterRunSeams seams;
        CLookupCancellingProgress progress;
        progress.m_pSeams = &seams.exact;
        progress.m_nAt = 64;
        seams.pProgress = &progress;
        seams.exact.nLookupInterval = 32;
        seams.exact.nChunkLines = chunk;
        seams.exact.nForceSlots = workers;
        seams.exact.nMinLines = 16;
        doc.m_pFilterSeams = &seams;
        int64_t count = 99;
        EXPECT_EQ(doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr), static_cast<ov::HRESULT>(0x80004004u));
        EXPECT_EQ(seams.exact.nLookups, 64) << "no line probed after the cancel";
        EXPECT_EQ(progress.m_nReports, progress.m_nCancelledAt) << "no report after the cancel";
        std::string shown(200, '0');
        for (int i = 0; i < 64; ++i)
            if (i % 17 == 1 || i % 17 == 2)
                shown[size_t(i)] = '1';
        EXPECT_EQ(Shown(doc), shown);
        EXPECT_EQ(count, 99);
        EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "the compiled state is freed";
        EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
        doc.m_pFilterSeams = nullptr;
    }
}

// Without test seams the lookup reports its progress and looks for a cancel every
// 1,000,000 lines, also inside a hashing chunk (of 2,000,000 lines): 1,500,000 lines in a
// file read in place are one chunk with reports at 1,000,000 and at the end, and a cancel
// at the first report leaves the lines after it unprobed.
TEST(FilterExact, TheLookupReportsAndSeesACancelEveryMillionLinesInsideAChunk)
{
    constexpr int64_t Lines = 1500000;
    std::u16string text;
    text.reserve(size_t(Lines) * 4);
    for (int64_t i = 0; i < Lines; ++i) {
        text += u"v";
        text += char16_t(u'a' + i % 17);
        text += u'\n';
    }
    text.pop_back();  // no empty line after the last
    const std::vector<CFilterDlgItem> list = {Cond(u"vb", W), Cond(u"vc", W | Or)};
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel at the first report" : "every report");
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, text, file));
        CFilterRunSeams seams;
        CLookupCancellingProgress progress;
        progress.m_pSeams = &seams.exact;
        progress.m_nAt = cancel ? 1 : Lines + 1;
        CRecordingProgress reports;
        seams.pProgress = cancel ? static_cast<CDocProgress*>(&progress) : &reports;
        doc.m_pFilterSeams = &seams;
        int64_t count = 99;
        const ov::HRESULT status = doc.FilterCSV(0, -1, &list, false, &count, nullptr, 0, nullptr);
        if (cancel) {
            EXPECT_EQ(status, static_cast<ov::HRESULT>(0x80004004u));
            EXPECT_EQ(seams.exact.nLookups, 1000000) << "no line probed after the cancel";
            EXPECT_EQ(progress.m_nCancelledAt, 1) << "the cancel came at the first report";
            EXPECT_EQ(progress.m_nReports, 1) << "no report after the cancel";
            EXPECT_EQ(count, 99);
        } else {
            ASSERT_EQ(status, 0);
            EXPECT_EQ(seams.exact.nPasses, 1);
            EXPECT_EQ(seams.exact.nLookups, Lines);
            EXPECT_EQ(count, 2 * ((Lines + 16) / 17));
            std::vector<std::pair<int64_t, int64_t>> lookup;
            for (const auto& report : reports.m_aReports)
                if (report.second == Lines)
                    lookup.push_back(report);
            EXPECT_EQ(lookup, (std::vector<std::pair<int64_t, int64_t>>{{1000000, Lines}, {Lines, Lines}}));
        }
        doc.m_pFilterSeams = nullptr;
    }
}

TEST(FilterExact, AClearWhileARunHoldsTheGuardTakesEffectAfterTheRun)
{
    CTestDoc doc;
    doc.AppendLines(ValueLines(100));
    std::mutex mutex;
    std::condition_variable cv;
    bool paused = false, goOn = false;
    CCancellingProgress progress;
    progress.m_bCancelAt = false;
    progress.m_nAt = 1;  // the lookup's first report (the hashing pass reports nothing itself)
    CFilterRunSeams seams;
    int64_t probedAtPause = 0;
    progress.m_onReport = [&] {
        probedAtPause = seams.exact.nLookups;
        std::unique_lock lock(mutex);
        paused = true;
        cv.notify_all();
        cv.wait(lock, [&] { return goOn; });
    };
    seams.pProgress = &progress;
    seams.exact.nLookupInterval = 1;
    doc.m_pFilterSeams = &seams;
    doc.m_Filter.m_aFilter = {Cond(u"v1", W), Cond(u"v2", W | Or)};
    int64_t count = 0;
    ov::HRESULT status = 1;
    std::thread run([&] { status = doc.FilterCSV(0, -1, &doc.m_Filter.m_aFilter, false, &count, nullptr, 0, nullptr); });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return paused; });
    }
    std::thread clear([&] { doc.ClearFilterConditions(false); });
    while (doc.m_Filter.m_bFilterBusy.Waiting() == 0)
        std::this_thread::yield();
    EXPECT_EQ(probedAtPause, 1) << "paused in the lookup, after its first line";
    EXPECT_EQ(doc.m_Filter.m_aFilter.size(), 2u) << "the clear waits";
    {
        std::lock_guard lock(mutex);
        goOn = true;
        cv.notify_all();
    }
    run.join();
    clear.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(doc.m_Filter.m_aFilter.empty());
    EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty());
    doc.m_pFilterSeams = nullptr;
}


/// A progress object that records every report and cancels at report m_nCancelAt (from 1;
/// 0 never).
class CReportsThenCancel : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool) override
    {
        m_aReports.emplace_back(pos, total);
        if (m_nCancelAt > 0 && int64_t(m_aReports.size()) >= m_nCancelAt)
            m_bCancel = true;
        return !m_bCancel;
    }
    std::vector<std::pair<int64_t, int64_t>> m_aReports;
    int64_t m_nCancelAt = 0;
};

// The lookup inside the hashing workers against the road before it (each chunk hashed, then
// looked up on its own): over seeded documents in every storage, with lines hidden before
// the run and a range that leaves some outside it, lists of several groups (whole lines and
// columns, both cases), worker counts, chunks and report intervals, both roads give the
// same status, count, hidden bits, lines probed, passes and progress reports: when they
// succeed, when the run is cancelled at each of its reports, when a worker runs out of
// memory or cannot read at each line, and when memory runs out in each group's tables.
TEST(FilterExact, TheLookupInsideTheHashingWorkersEqualsTheSeparateLookup)
{
    CQuotedCommaScope comma;
    struct COutcome {
        ov::HRESULT status = 0;
        int64_t count = 0;
        std::string shown;
        int64_t lookups = 0;
        int32_t passes = 0;
        std::vector<std::pair<int64_t, int64_t>> reports;
    };
    int64_t compared = 0, failed = 0;
    for (const EDocStorage storage : AllDocStorages) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            std::mt19937 rng(seed * 104729u + uint32_t(storage));
            const std::u16string text = SeededCellText(rng, 20 + int(rng() % 40));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            doc.m_nCsvMode = comma.m_nMode;
            doc.m_anSepPos.assign(3, 0);
            const int64_t count = doc.GetLineCount();
            std::vector<bool> hiddenBefore(static_cast<size_t>(count));
            for (size_t i = 0; i < hiddenBefore.size(); ++i)
                hiddenBefore[i] = rng() % 3 == 0;
            const int64_t first = int64_t(rng() % 4);
            const int64_t last = rng() % 2 ? -1 : count - int64_t(rng() % 4);
            const std::vector<CFilterDlgItem> list = SeededExactList(rng, 2 + int(rng() % 5), seed == 4);
            CFilterRunSeams seams;
            CSortKeySeams keys;
            seams.exact.pKeySeams = &keys;
            seams.exact.nForceSlots = 1 + int32_t(rng() % 4);
            seams.exact.nMinLines = 3 + int64_t(rng() % 6);
            // Chunks and report intervals (0: the run's own). Where the chunk divides the
            // interval (or both hold the range) both roads hash and look up the same pieces;
            // where a chunk spans reports, or cuts across one, the road inside the workers
            // hashes and looks up piece by piece up to each report, so a failure in hashing
            // can come after a different number of lines looked up and reports made.
            static const std::pair<int64_t, int64_t> pieces[] = {{0, 0}, {4, 16}, {8, 16}, {7, 7},
                                                                 {5, 7}, {16, 4}, {64, 7}};
            const auto [chunk, interval] = pieces[rng() % std::size(pieces)];
            seams.exact.nChunkLines = chunk;
            seams.exact.nLookupInterval = interval;
            const bool samePieces = chunk == 0 || (interval > 0 && interval % chunk == 0);
            auto run = [&](bool separate, int64_t cancelAt) {
                CReportsThenCancel progress;
                progress.m_nCancelAt = cancelAt;
                seams.pProgress = &progress;
                seams.exact.bSeparateLookup = separate;
                doc.m_pFilterSeams = &seams;
                for (int64_t i = 0; i < count; ++i) {
                    CStrLine* rec = doc.RecordAt(i);
                    rec->m_byFlags = uint8_t(hiddenBefore[size_t(i)] ? rec->m_byFlags | LINE_HIDDEN
                                                                     : rec->m_byFlags & ~LINE_HIDDEN);
                }
                COutcome out;
                out.count = -5;
                out.status = doc.FilterCSV(first, last, &list, true, &out.count, nullptr, 0, nullptr);
                out.shown = Shown(doc);
                out.lookups = seams.exact.nLookups;
                out.passes = seams.exact.nPasses;
                out.reports = progress.m_aReports;
                doc.m_pFilterSeams = nullptr;
                EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "the guard is free";
                if (out.status < 0) {
                    EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty()) << "a failed run frees its compiled state";
                }
                return out;
            };
            // The shown lines of the whole run: a failed run never shows a line it does not
            // show, nor touches a line outside the range.
            std::string wholeShown;
            const int64_t rangeEnd = last < 0 ? count : last;
            auto withinWhole = [&](const std::string& shown) {
                for (int64_t i = 0; i < count; ++i) {
                    const char got = shown[size_t(i)], all = wholeShown[size_t(i)];
                    if (i < first || i >= rangeEnd ? got != all : got > all)
                        return false;
                }
                return true;
            };
            // A hashing failure in a later group: the workers that finished their steps of
            // the failing piece have shown the lines they found there, which the separate
            // lookup never looked up (a failed run's bits within its failing piece are
            // unspecified; the document removes a failed run's filter).
            bool laterPass = false;
            auto compare = [&](const std::string& way, int64_t cancelAt) {
                SCOPED_TRACE(std::string(DocStorageName(storage)) + " seed " + std::to_string(seed) + ": " + way);
                const COutcome before = run(true, cancelAt), hooked = run(false, cancelAt);
                EXPECT_EQ(hooked.status, before.status);
                EXPECT_EQ(hooked.count, before.count);
                EXPECT_EQ(hooked.passes, before.passes);
                const bool hashingFailed = before.status < 0 && before.status != static_cast<ov::HRESULT>(0x80004004u);
                if (!hashingFailed || (samePieces && !laterPass)) {
                    EXPECT_EQ(hooked.shown, before.shown);
                } else if (samePieces) {
                    for (size_t i = 0; i < before.shown.size(); ++i)
                        EXPECT_LE(before.shown[i], hooked.shown[i]) << "line " << i;
                }
                if (samePieces || !hashingFailed) {
                    EXPECT_EQ(hooked.lookups, before.lookups);
                    EXPECT_EQ(hooked.reports, before.reports);
                }
                if (!wholeShown.empty()) {
                    EXPECT_TRUE(withinWhole(before.shown)) << before.shown << " against " << wholeShown;
                    EXPECT_TRUE(withinWhole(hooked.shown)) << hooked.shown << " against " << wholeShown;
                }
                ++compared;
                failed += before.status < 0 ? 1 : 0;
                return before;
            };
            const COutcome whole = compare("the whole run", 0);
            ASSERT_EQ(whole.status, 0);
            if (seed != 4) {
                ASSERT_GE(whole.passes, 1) << "the digest route ran";
            }
            wholeShown = whole.shown;
            for (int64_t at = 1; at <= int64_t(whole.reports.size()); ++at)
                EXPECT_EQ(compare("a cancel at report " + std::to_string(at), at).status,
                          static_cast<ov::HRESULT>(0x80004004u));
            // Out of memory and an unreadable line at each line: in every pass (the first
            // group fails), then in each later pass alone. No group hashes a line when every
            // condition names a column past the count.
            const int64_t end = whole.passes > 0 ? rangeEnd : first;
            for (int32_t pass = -1; pass < whole.passes; ++pass) {
                if (pass == 0)
                    continue;
                seams.exact.nKeySeamsPass = pass;
                laterPass = pass > 0;
                const std::string where = pass < 0 ? "" : " of pass " + std::to_string(pass);
                for (int64_t line = first; line < end; ++line) {
                    keys.nNoMemoryItem = line;
                    EXPECT_EQ(compare("out of memory at line " + std::to_string(line) + where, 0).status,
                              static_cast<ov::HRESULT>(0x8007000Eu));
                    keys.nNoMemoryItem = -1;
                    keys.nUnreadableItem = line;
                    EXPECT_EQ(compare("line " + std::to_string(line) + " cannot be read" + where, 0).status,
                              static_cast<ov::HRESULT>(0x8007001Eu));
                    keys.nUnreadableItem = -1;
                }
            }
            seams.exact.nKeySeamsPass = -1;
            laterPass = false;
            for (int64_t group = 0; group < whole.passes; ++group) {
                seams.exact.nNoMemoryAtGroup = group;
                EXPECT_EQ(compare("out of memory in the tables of group " + std::to_string(group), 0).status,
                          static_cast<ov::HRESULT>(0x8007000Eu));
            }
            seams.exact.nNoMemoryAtGroup = -1;
        }
    }
    EXPECT_GT(failed, compared / 2) << "most comparisons end in a failure";
}

}  // namespace
