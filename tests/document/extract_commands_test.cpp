// The extract commands of the document object: the edge cases and the refusals as tables
// (a refused command leaves its result document as it was), a seeded model check against a
// reference extractor in memory and file-backed, several sources against single extracts
// one after another, and faults part-way (a line that cannot be stored, a source that
// fails, a cancel): the status, the lines that arrived, the final empty line, the wrap mode
// back and no found-line mark left; a source file cut after the open, before the call and
// while its lines are written; and what a cell range gives the find and replace commands.

#include "core/document/basic_doc.h"

#include "core/document/basic_doc_find.h"
#include "core/document/filter/filter_matches.h"
#include "core/document/find/extract_info.h"
#include "core/document/read/read_workers.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/too_long_status.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/lines/sorted_lines.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/list_doc.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint64_t KindFileLine = 0, KindFileNames = ovFindFileNamesOnly, KindLine = ovFindLineOnly,
                   KindMatched = ovFindFileNamesOnly | ovFindLineOnly, KindTruncated = ovFindReplaceOpenDoc;
constexpr ov::HRESULT E_NO_CSV = static_cast<ov::HRESULT>(0xA0000038u);
constexpr ov::HRESULT E_BAD_RANGE = static_cast<ov::HRESULT>(0xA0000039u);



bool AnyFoundMark(CDocCore& doc)
{
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        if (doc.RecordAt(i)->m_byFlags & LINE_FIND_MARK)
            return true;
    return doc.m_bFoundLines.load() != 0;
}

void Bookmark(CDocCore& doc, int64_t line)
{
    doc.RecordAt(line)->m_byFlags |= LINE_BOOKMARK;
    ++doc.m_nBookmarks;
}

/// What a user sees of a result document.
struct CSeen {
    std::vector<std::u16string> lines;
    uint8_t modified;
    uint8_t wrap;
    bool operator==(const CSeen& o) const { return lines == o.lines && modified == o.modified && wrap == o.wrap; }
};
CSeen Seen(CBasicDoc& doc)
{
    return CSeen{ListDocLines(doc), doc.m_bModified, doc.m_byWrapMode};
}

/// A document in large-file mode as the extracts see it: it has the model's bookmark set.
class CLargeFileDoc : public CBasicDoc {
public:
    CLargeFileDoc() : CBasicDoc(nullptr, nullptr) {}
    CBookmarkSet* GetFastViewBookmarks() override { return &m_set; }
    CBookmarkSet m_set;
};

// ---- Edge cases --------------------------------------------------------------------------

struct COutcome {
    ov::HRESULT status;
    std::vector<std::u16string> lines;
    bool modified;
};

struct CEdgeCase {
    const char* name;
    std::function<ov::HRESULT(CBasicDoc& src, CBasicDoc& result)> run;
    COutcome want;
};

TEST(ExtractCommands, EdgeCases)
{
    using V = std::vector<std::u16string>;
    const std::u16string ten = u"l1\nl2\nl3 x\nl4 x\nl5\nl6\nl7\nl8\nl9 x\nl10";
    auto items = [](const std::vector<std::u16string>& finds) {
        static std::vector<std::u16string> keep;
        keep = finds;
        std::vector<CBasicDoc::CExtractItem> out;
        for (const std::u16string& f : keep)
            out.push_back({&f, nullptr, 0});
        return out;
    };
    int64_t m = 0, l = 0;
    const CEdgeCase Cases[] = {
        {"no match: one empty line, status 1, not modified",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"zz", nullptr, KindLine, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         {1, V{u""}, false}},
        {"headings for items without matches",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(items({u"l2", u"zz"}), false, KindLine, r, &m, nullptr, 0, 0, nullptr,
                                        u"== $(Find) ==");
         },
         {0, V{u"== l2 ==", u"l2", u"== zz ==", u""}, true}},
        {"the batch's own items: each one's replace text per match, under its heading, in the list's order",
         [&](CBasicDoc& s, CBasicDoc& r) {
             const std::vector<CBasicDoc::CMultiItem> batch{{u"l4", u"four", 0}, {u"l1", u"one", 0}};
             return s.ExtractMulti(batch, true, KindLine, r, &m, nullptr, 0, 0, nullptr, u"$(Find)");
         },
         {0, V{u"l4", u"four", u"l1", u"one", u"one", u""}, true}},
        {"no item matches: only the headings, status 1",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(items({u"zz", u"qq"}), false, KindLine, r, &m, nullptr, 0, 0, nullptr, u"$(Find)");
         },
         {1, V{u"zz", u"qq", u""}, true}},
        {"nested $(Find) is inserted once and not expanded again",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(items({u"x$(Find)"}), false, KindLine, r, &m, nullptr, 0, 0, nullptr,
                                        u"[$(Find)|$(Find)]");
         },
         {1, V{u"[x$(Find)|x$(Find)]", u""}, true}},
        {"the result document among the sources is skipped",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractOpenDocs(u"x", nullptr, KindLine, r, &m, {&r, nullptr, &s}, 0, 0, nullptr, &l);
         },
         {0, V{u"l3 x", u"l4 x", u"l9 x", u""}, true}},
        {"an empty list extracts nothing",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractOpenDocs(u"x", nullptr, KindLine, r, &m, {}, 0, 0, nullptr, &l);
         },
         {1, V{u""}, false}},
        {"negative context counts are 0: no separator",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindLine, r, &m, nullptr, -3, -1, u"--", &l);
         },
         {0, V{u"l3 x", u"l4 x", u"l9 x", u""}, true}},
        {"context with the matched texts has no effect",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindMatched, r, &m, nullptr, 2, 2, u"--", &l);
         },
         {0, V{u"x", u"x", u"x", u""}, true}},
        {"a separator before every group, the first included",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindLine, r, &m, nullptr, 0, 1, u"--", &l);
         },
         {0, V{u"--", u"l3 x", u"l4 x", u"l5", u"--", u"l9 x", u"l10", u""}, true}},
        {"file names: one line per source with a match, status 0",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindFileNames, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         {0, V{u"/p/a.txt: ", u""}, true}},
        {"file and line",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"l9", nullptr, KindFileLine, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         {0, V{u"/p/a.txt(9): l9 x", u""}, true}},
        {"only the trailing line visible",
         [&](CBasicDoc& s, CBasicDoc& r) {
             FillListDoc(s, u"a\nb\n");
             EXPECT_EQ(s.Filter(u"zz", 0, 0, 0, nullptr), 1);
             const ov::HRESULT status = s.ExtractVisibleLines(r, &l);
             EXPECT_EQ(l, 0);
             return status;
         },
         {1, V{u""}, false}},
        {"visible lines of a filter",
         [&](CBasicDoc& s, CBasicDoc& r) {
             EXPECT_EQ(s.Filter(u"x", 0, 0, 0, nullptr), 0);
             const ov::HRESULT status = s.ExtractVisibleLines(r, &l);
             EXPECT_EQ(l, 3);
             return status;
         },
         {0, V{u"l3 x", u"l4 x", u"l9 x", u""}, true}},
        {"filter matches: heading lines first, not twice",
         [&](CBasicDoc& s, CBasicDoc& r) {
             FillListDoc(s, u"hx1 hx2\nb\nax3 c ax4\n");
             s.m_nHeadingLines = 1;
             EXPECT_EQ(s.Filter(u"x[0-9]", ovFindReplaceRegExp, 0, 0, nullptr), 0);
             const ov::HRESULT status = s.ExtractFilterMatches(r, true, u"\\t", &l);
             EXPECT_EQ(l, 2);
             return status;
         },
         {0, V{u"x1\tx2", u"x3\tx4", u""}, true}},
        {"bookmarked lines",
         [&](CBasicDoc& s, CBasicDoc& r) {
             Bookmark(s, 1);
             Bookmark(s, 9);
             return s.ExtractBookmarkedLines(r, &l);
         },
         {0, V{u"l2", u"l10", u""}, true}},
    };
    for (const CEdgeCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(src, ten);
        src.m_strPath = u"/p/a.txt";
        FillListDoc(result, u"old");
        EXPECT_EQ(c.run(src, result), c.want.status);
        EXPECT_EQ(ListDocLines(result), c.want.lines);
        EXPECT_EQ(result.m_bModified != 0, c.want.modified);
        EXPECT_FALSE(AnyFoundMark(src));
    }
}

// ---- Refusals ------------------------------------------------------------------------------

struct CRefusal {
    const char* name;
    std::function<ov::HRESULT(CBasicDoc& src, CBasicDoc& result)> run;
    ov::HRESULT want;
};

TEST(ExtractCommands, RefusedCallsLeaveTheResultAsItWas)
{
    int64_t m = 7, l = 0;
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = {0, 0};
    range.m_ptBottom = {2, 1};
    const std::u16string a = u"a", b = u"b";
    const std::vector<CBasicDoc::CExtractItem> items{{&a, nullptr, 0}, {&b, nullptr, 0}};
    const std::vector<CBasicDoc::CExtractItem> badItems{{&a, nullptr, 0}, {&b, nullptr, ovFindReplaceRegExp}};
    const std::u16string badExpr = u"a(";
    const std::vector<CBasicDoc::CExtractItem> badExprItems{{&a, nullptr, 0}, {&badExpr, nullptr, ovFindReplaceRegExp}};
    CBasicDoc::CReplaceRange cells;
    cells.m_ptTop = {1, 0};
    cells.m_ptBottom = {1, 1};
    cells.m_bCells = true;
    // A second source with a bookmark, which a file is still being read into while a row
    // runs.
    CBasicDoc reading(nullptr, nullptr);
    FillListDoc(reading, u"a\nb\n");
    Bookmark(reading, 0);
    auto whileReading = [&](const std::function<ov::HRESULT()>& run) {
        reading.m_bReading = 1;
        const ov::HRESULT status = run();
        reading.m_bReading = 0;
        return status;
    };
    const CRefusal Cases[] = {
        {"Extract into itself",
         [&](CBasicDoc& s, CBasicDoc&) {
             return s.Extract(u"a", nullptr, 0, s, &m, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"Extract without a match count",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a", nullptr, 0, r, nullptr, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"ExtractOpenDocs into itself",
         [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractOpenDocs(u"a", nullptr, 0, s, &m, {&s}, 0, 0, nullptr, &l); },
         ov::E_INVALIDARG},
        {"ExtractMulti into itself",
         [&](CBasicDoc& s, CBasicDoc&) {
             return s.ExtractMultiItems(items, false, 0, s, &m, nullptr, 0, 0, nullptr, nullptr);
         },
         ov::E_INVALIDARG},
        {"visible lines into itself", [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractVisibleLines(s, &l); }, ov::E_INVALIDARG},
        {"filter matches into itself",
         [&](CBasicDoc& s, CBasicDoc&) {
             return s.ExtractFilterMatches(s, true, u",", &l);
         },
         ov::E_INVALIDARG},
        {"bookmarks into itself", [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractBookmarkedLines(s, &l); }, ov::E_INVALIDARG},
        {"bookmarks of a list into itself",
         [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractBookmarkedLines({&s}, s, &l); }, ov::E_INVALIDARG},
        {"range without the selection-only flag",
         [&](CBasicDoc& s, CBasicDoc& r) { return s.Extract(u"a", nullptr, 0, r, &m, &range, 0, 0, nullptr, &l); },
         ov::E_INVALIDARG},
        {"selection-only flag without a range",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a", nullptr, ovFindReplaceSelOnly, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"ExtractMulti range without the flag",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(items, false, 0, r, &m, &range, 0, 0, nullptr, nullptr);
         },
         ov::E_INVALIDARG},
        {"template without an expression",
         [&](CBasicDoc& s, CBasicDoc& r) { return s.Extract(u"a", u"b", 0, r, &m, nullptr, 0, 0, nullptr, &l); },
         ov::E_INVALIDARG},
        {"empty template",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractOpenDocs(u"a", u"", ovFindReplaceRegExp, r, &m, {&s}, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"output bar",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a", nullptr, ovFindOutput, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_NOTIMPL},
        {"insert column flag",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractOpenDocs(u"a", nullptr, ovExFindInsertColumn, r, &m, {&s}, 0, 0, nullptr, &l);
         },
         ov::E_NOTIMPL},
        {"ExtractOpenDocs with a source still being read",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return whileReading([&] {
                 return s.ExtractOpenDocs(u"a", nullptr, 0, r, &m, {&s, &reading}, 0, 0, nullptr, &l);
             });
         },
         ov::E_FAIL},
        {"bookmarks of a list with a source still being read",
         [&](CBasicDoc& s, CBasicDoc& r) {
             Bookmark(s, 0);
             return whileReading([&] { return s.ExtractBookmarkedLines({&s, &reading}, r, &l); });
         },
         ov::E_FAIL},
        {"a cell range without a separated-values mode",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a", nullptr, ovFindReplaceSelOnly, r, &m, &cells, 0, 0, nullptr, &l);
         },
         E_NO_CSV},
        {"a cell range in a mode that has no settings",
         [&](CBasicDoc& s, CBasicDoc& r) {
             s.m_nCsvMode = 250;
             return s.ExtractMultiItems(items, false, ovFindReplaceSelOnly, r, &m, &cells, 0, 0, nullptr, nullptr);
         },
         E_NO_CSV},
        {"ExtractMulti with frequencies",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(items, false, ovExFindCountFrequency, r, &m, nullptr, 0, 0, nullptr, nullptr);
         },
         ov::E_NOTIMPL},
        {"find over a line break inside a range",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a\nb", nullptr, ovFindReplaceSelOnly, r, &m, &range, 0, 0, nullptr, &l);
         },
         ov::E_NOTIMPL},
        {"empty find",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"", nullptr, 0, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"expression that does not compile",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"a(", nullptr, ovFindReplaceRegExp, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         ov::E_INVALIDARG},
        {"number range that does not parse",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.Extract(u"[x,", nullptr, ovExFindNumberRange, r, &m, nullptr, 0, 0, nullptr, &l);
         },
         E_BAD_RANGE},
        {"an item that does not prepare, after a good one",
         [&](CBasicDoc& s, CBasicDoc& r) {
             return s.ExtractMultiItems(badExprItems, false, ovFindReplaceRegExp, r, &m, nullptr, 0, 0, nullptr, nullptr);
         },
         ov::E_INVALIDARG},
        {"no filter in force: visible lines", [&](CBasicDoc& s, CBasicDoc& r) { return s.ExtractVisibleLines(r, &l); }, 1},
        {"no filter in force: filter matches", [&](CBasicDoc& s, CBasicDoc& r) { return s.ExtractFilterMatches(r, false, nullptr, &l); }, 1},
        {"insert column: template without an expression",
         [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractInsertColumn(u"a", u"b", 0, {0, 0}, {0, 1}, &m); }, ov::E_INVALIDARG},
        {"insert column: no separated-values mode",
         [&](CBasicDoc& s, CBasicDoc&) { return s.ExtractInsertColumn(u"a", nullptr, 0, {0, 0}, {0, 1}, &m); }, E_NO_CSV},
        {"insert column: first line negative",
         [&](CBasicDoc& s, CBasicDoc&) {
             s.m_nCsvMode = 1;
             return s.ExtractInsertColumn(u"a", nullptr, 0, {0, -1}, {0, 1}, &m);
         },
         E_NO_CSV},
        {"insert column: last line before the first",
         [&](CBasicDoc& s, CBasicDoc&) {
             s.m_nCsvMode = 1;
             return s.ExtractInsertColumn(u"a", nullptr, 0, {0, 2}, {0, 1}, &m);
         },
         E_NO_CSV},
        {"insert column: a line break in the find",
         [&](CBasicDoc& s, CBasicDoc&) {
             s.m_nCsvMode = 1;
             return s.ExtractInsertColumn(u"a\nb", nullptr, 0, {0, 0}, {0, 1}, &m);
         },
         ov::E_NOTIMPL},
        {"insert column: a line break in the template",
         [&](CBasicDoc& s, CBasicDoc&) {
             s.m_nCsvMode = 1;
             return s.ExtractInsertColumn(u"a", u"x\\ny", ovFindReplaceRegExp, {0, 0}, {0, 1}, &m);
         },
         ov::E_NOTIMPL},
    };
    for (const CRefusal& c : Cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(src, u"a,b\nb,a\na\n");
        FillListDoc(result, u"keep\nthis");
        result.SetModifiedFlag(true);
        result.SetWrapMode(1, 0);
        const CSeen before = Seen(result);
        const std::u16string source = src.GetText();
        m = 7;
        EXPECT_EQ(c.run(src, result), c.want);
        EXPECT_EQ(Seen(result), before);
        EXPECT_EQ(src.GetText(), source);
        EXPECT_FALSE(AnyFoundMark(src));
    }
}

TEST(ExtractCommands, LargeFileModeRefusesTheFilterExtractsAndItsBookmarksWaitForTheModel)
{
    CLargeFileDoc src;
    CBasicDoc result(nullptr, nullptr);
    FillListDoc(src, u"a\nb\n");
    FillListDoc(result, u"keep");
    CSeen before = Seen(result);
    int64_t l = 5;
    EXPECT_EQ(src.ExtractVisibleLines(result, &l), ov::E_NOTIMPL);
    EXPECT_EQ(src.ExtractFilterMatches(result, false, nullptr, &l), ov::E_NOTIMPL);
    EXPECT_EQ(Seen(result), before);
    // No bookmark: nothing to write.
    EXPECT_EQ(src.ExtractBookmarkedLines(result, &l), 1);
    FillListDoc(result, u"keep");
    before = Seen(result);
    // The model's bookmarks cannot be written yet: refused in words, never success, alone
    // or in a list, before the result is touched.
    src.m_set.m_anLines = {1};
    EXPECT_EQ(src.ExtractBookmarkedLines(result, &l), ov::E_NOTIMPL);
    EXPECT_EQ(Seen(result), before);
    CBasicDoc other(nullptr, nullptr);
    FillListDoc(other, u"c\n");
    Bookmark(other, 0);
    EXPECT_EQ(other.ExtractBookmarkedLines({&other, &src}, result, &l), ov::E_NOTIMPL);
    EXPECT_EQ(Seen(result), before);
}

TEST(ExtractCommands, FrequencyModeListsTheCollectedTexts)
{
    // The matched texts and the found lines become a list of distinct texts and counts; a
    // kind that collects no texts is not frequency mode and writes its lines.
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(src, u"ab ab\ncd ab\n");
    result.SetWrapMode(1, 0);
    int64_t m = 0;
    EXPECT_EQ(src.Extract(u"ab", nullptr, KindMatched | ovExFindCountFrequency, result, &m, nullptr, 0, 0, nullptr,
                          nullptr),
              0);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(ListDocLines(result).size(), 2u);
    EXPECT_EQ(ListDocLines(result)[0].substr(0, 2), u"ab");
    EXPECT_EQ(ListDocLines(result)[0].back(), u'3');
    // The list is in a separated-values mode, which does not wrap.
    EXPECT_EQ(result.m_byWrapMode, 0);
    EXPECT_TRUE(result.m_bModified);
    EXPECT_FALSE(AnyFoundMark(src));
    EXPECT_EQ(src.ExtractOpenDocs(u"ab", nullptr, KindLine | ovExFindCountFrequency, result, &m, {&src}, 0, 0,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(ListDocLines(result).size(), 3u);
    EXPECT_FALSE(AnyFoundMark(src));
    EXPECT_EQ(src.Extract(u"ab", nullptr, KindFileLine | ovExFindCountFrequency, result, &m, nullptr, 0, 0, nullptr,
                          nullptr),
              0);
}

TEST(ExtractCommands, ATemplateLeavesTheSourcesRedoAlone)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(src, u"a1 a2\nb\n");
    long long replaced = 0;
    ASSERT_EQ(src.ReplaceAll(u"b", u"c", 0, &replaced, nullptr), 0);
    ASSERT_FALSE(src.IsUndoEmpty());
    ASSERT_TRUE(UndoOnce(src, false));
    ASSERT_FALSE(src.IsRedoEmpty());
    int64_t m = 0;
    EXPECT_EQ(src.Extract(u"a([0-9])", u"<\\1>", ovFindReplaceRegExp, result, &m, nullptr, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ListDocLines(result), (std::vector<std::u16string>{u"<1>", u"<2>", u""}));
    EXPECT_EQ(m, 2);
    EXPECT_FALSE(src.IsRedoEmpty());
    EXPECT_EQ(src.GetText(), u"a1 a2\nb\n");
}

TEST(ExtractCommands, FilterMatchesReadLinesLongerThanAnyTheReadRecorded)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(src, u"ab\ncd\n");
    // The longest line known is short; an edit makes one far longer.
    src.m_nMaxLineLength = 2;
    src.m_nLongestLine = 2;
    std::u16string longLine(5000, u'q');
    longLine += u"ab";
    CPointU at{0, 1};
    src.InsertStringLogical(at, longLine.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    src.m_nMaxLineLength = 2;
    src.m_nLongestLine = 2;
    ASSERT_EQ(src.Filter(u"Q+AB", ovFindReplaceRegExp, 0, 0, nullptr), 0);
    int64_t l = 0;
    EXPECT_EQ(src.ExtractFilterMatches(result, false, nullptr, &l), 0);
    EXPECT_EQ(ListDocLines(result), (std::vector<std::u16string>{std::u16string(5000, u'q') + u"ab", u""}));
}

// Every match of a line joined by the separator could pass the longest line a line may be:
// that line is refused as too long (neither written past the bound nor built on without
// end); the line before it stays.
TEST(ExtractCommands, FilterMatchesJoinedPastTheLongestLineAreRefusedAsTooLong)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    std::u16string many;
    for (int i = 0; i < 12000000; ++i)
        many += u"ab";
    FillListDoc(src, u"ab x ab\n" + many + u"\n");
    ASSERT_EQ(src.Filter(u"ab", 0, 0, 0, nullptr), 0);
    // The worker's block ends at the refused line: the line's text is never copied into it.
    std::atomic<int64_t> largest{0}, most{0};
    ov::filter::CFilterExtractSeams seams;
    seams.pLargestBlock = &largest;
    seams.pMostWaiting = &most;
    const ov::filter::CFilterExtractSeams* before = ov::filter::SetFilterExtractSeamsForTest(&seams);
    int64_t l = 0;
    const ov::HRESULT status = src.ExtractFilterMatches(result, true, u"------", &l);
    ov::filter::SetFilterExtractSeamsForTest(before);
    EXPECT_EQ(status, ov::E_EXTRACT_LINE_TOO_LONG);
    EXPECT_LT(largest.load(), 1000) << "units a block held";
    ASSERT_EQ(result.GetLineCount(), 2);
    EXPECT_EQ(result.GetLineText(0), u"ab------ab");
    EXPECT_EQ(result.GetLineText(1), u"");
    EXPECT_TRUE(result.m_bModified);
}

// ---- Model check -----------------------------------------------------------------------------

struct CRefLine {
    std::u16string text;
    uint8_t end;
};

/// The kinds' rules over a plain vector of lines.
struct CReference {
    std::vector<std::u16string> lines;
    std::vector<uint8_t> ends;  // the extracted line ends (the last line's as the job writes it)
    std::u16string path;
    uint8_t defaultEnd = 0;
    uint8_t kind = 2;
    int32_t before = 0, after = 0;
    std::u16string separator;

    /// Matches per line as (start, end) within the line; multi-line finds as (line, x)
    /// pairs.
    struct CHit {
        int64_t y1;
        int32_t x1;
        int64_t y2;
        int32_t x2;
        std::u16string replacement;
    };

    std::vector<CRefLine> Run(const std::vector<CHit>& hits) const
    {
        std::vector<CRefLine> out;
        const bool lineKind = kind == 0 || kind == 2 || kind == 6;
        if (kind == 1) {
            if (!hits.empty())
                out.push_back({path + u": ", defaultEnd});
            return out;
        }
        if (!lineKind) {
            for (const CHit& h : hits) {
                if (kind == 7) {
                    out.push_back({h.replacement, 0});
                    continue;
                }
                for (int64_t y = h.y1; y <= h.y2; ++y) {
                    const std::u16string& t = lines[size_t(y)];
                    const size_t from = y == h.y1 ? size_t(h.x1) : 0;
                    const size_t to = y == h.y2 ? size_t(h.x2) : t.size();
                    out.push_back({t.substr(from, to - from), ends[size_t(y)]});
                }
            }
            return out;
        }
        const int64_t n = int64_t(lines.size());
        std::vector<bool> mark(size_t(n), false);
        for (const CHit& h : hits)
            mark[size_t(h.y1)] = true;
        std::vector<bool> found = mark;
        for (int64_t i = 0, left = 0; i < n; ++i) {
            if (mark[size_t(i)])
                left = after;
            else if (left > 0 && after > 0) {
                found[size_t(i)] = true;
                --left;
            }
        }
        std::vector<bool> withBelow = found;
        for (int64_t i = n - 1, left = 0; i >= 0; --i) {
            if (withBelow[size_t(i)])
                left = before;
            else if (left > 0 && before > 0) {
                found[size_t(i)] = true;
                --left;
            }
        }
        int64_t bound = n;
        if (bound > 0 && lines.back().empty())
            --bound;
        const bool context = before != 0 || after != 0;
        for (int64_t i = 0; i < bound; ++i) {
            if (!found[size_t(i)])
                continue;
            if ((i == 0 || !found[size_t(i - 1)]) && context && !separator.empty())
                out.push_back({separator, ends[size_t(i)]});
            std::u16string text = lines[size_t(i)];
            if (kind != 2) {
                const std::string number = std::to_string(i + 1);
                text = path + u"(" + std::u16string(number.begin(), number.end()) + u"): " + text;
            }
            out.push_back({text, ends[size_t(i)]});
        }
        return out;
    }
};

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}
char16_t Fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}
bool WordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

enum class EPattern { Plain, PlainCase, Word, Regex, RegexTemplate, MultiLine, NumberRange };

struct CPatternCase {
    EPattern kind;
    std::u16string find;
    const char16_t* templ;
    uint64_t flags;
};

/// The matches of the pattern by brute force per line (or over the lines joined by LF for
/// a find over a line break), left to right without overlaps.
std::vector<CReference::CHit> RefHits(const std::vector<std::u16string>& lines, const CPatternCase& p)
{
    std::vector<CReference::CHit> hits;
    if (p.kind == EPattern::MultiLine) {
        std::u16string all;
        std::vector<std::pair<int64_t, int32_t>> at;  // position of each unit
        for (size_t y = 0; y < lines.size(); ++y) {
            for (size_t x = 0; x <= lines[y].size(); ++x)
                at.push_back({int64_t(y), int32_t(x)});
            all += lines[y];
            if (y + 1 < lines.size())
                all += u'\n';
        }
        for (size_t pos = all.find(p.find); pos != std::u16string::npos; pos = all.find(p.find, pos + p.find.size()))
            hits.push_back({at[pos].first, at[pos].second, at[pos + p.find.size()].first, at[pos + p.find.size()].second, {}});
        return hits;
    }
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& t = lines[y];
        auto add = [&](size_t from, size_t n, std::u16string repl = {}) {
            hits.push_back({int64_t(y), int32_t(from), int64_t(y), int32_t(from + n), std::move(repl)});
        };
        switch (p.kind) {
        case EPattern::Plain:
        case EPattern::PlainCase:
        case EPattern::Word: {
            const size_t n = p.find.size();
            for (size_t i = 0; i + n <= t.size();) {
                bool eq = true;
                for (size_t k = 0; k < n && eq; ++k)
                    eq = p.kind == EPattern::PlainCase ? t[i + k] == p.find[k] : Fold(t[i + k]) == Fold(p.find[k]);
                if (eq && p.kind == EPattern::Word)
                    eq = (i == 0 || !WordChar(t[i - 1])) && (i + n == t.size() || !WordChar(t[i + n]));
                if (eq) {
                    add(i, n);
                    i += n;
                } else {
                    ++i;
                }
            }
            break;
        }
        case EPattern::Regex:
        case EPattern::RegexTemplate: {
            const std::string s = Narrow(t);
            const std::regex re(Narrow(p.find));
            for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) {
                std::u16string repl;
                if (p.templ) {
                    // The template's \1 and \2.
                    for (const char16_t* c = p.templ; *c; ++c) {
                        if (*c == u'\\' && c[1] >= u'0' && c[1] <= u'9') {
                            repl += Wide((*it)[size_t(c[1] - u'0')].str());
                            ++c;
                        } else {
                            repl += *c;
                        }
                    }
                }
                add(size_t(it->position()), size_t(it->length()), repl);
            }
            break;
        }
        case EPattern::NumberRange: {
            for (size_t i = 0; i < t.size();) {
                if (t[i] < u'0' || t[i] > u'9') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < t.size() && t[j] >= u'0' && t[j] <= u'9')
                    ++j;
                const int value = std::stoi(Narrow(t.substr(i, j - i)));
                if (value >= 10 && value <= 20)
                    add(i, j - i);
                i = j;
            }
            break;
        }
        case EPattern::MultiLine:
            break;
        }
    }
    return hits;
}

std::u16string RandomLine(std::mt19937& rng, EPattern kind)
{
    static const char16_t* const Letters[] = {u"a", u"b", u"A", u"B", u"ab", u"a1", u"a2", u"x"};
    std::u16string line;
    const int tokens = int(rng() % 5);
    for (int i = 0; i < tokens; ++i) {
        if (i > 0 || rng() % 4 == 0)
            line += u' ';
        if (kind == EPattern::NumberRange)
            line += rng() % 2 ? Wide(std::to_string(rng() % 31)) : std::u16string(u"ab");
        else if (kind == EPattern::Word)
            line += rng() % 2 ? u"ab" : Letters[rng() % 8];
        else
            line += Letters[rng() % 8];
    }
    return line;
}

std::vector<CRefLine> Result(CDocCore& doc)
{
    std::vector<CRefLine> out;
    for (int64_t i = 0; i + 1 < doc.GetLineCount(); ++i)
        out.push_back({doc.RecordAt(i)->GetCString(&doc), doc.RecordAt(i)->GetLineEnd()});
    return out;
}

std::string Show(const std::vector<CRefLine>& lines)
{
    std::string out;
    for (const CRefLine& l : lines)
        out += "[" + Narrow(l.text) + "|" + std::to_string(l.end) + "]";
    return out;
}

TEST(ExtractCommands, ModelCheckAgainstAReferenceExtractor)
{
    const CPatternCase Patterns[] = {
        {EPattern::Plain, u"ab", nullptr, 0},
        {EPattern::PlainCase, u"a", nullptr, ovFindReplaceCase},
        {EPattern::Word, u"ab", nullptr, ovFindReplaceOnlyWord},
        {EPattern::Regex, u"a[0-9]", nullptr, ovFindReplaceRegExp | ovFindReplaceCase},
        {EPattern::RegexTemplate, u"(a)([0-9])", u"\\2-\\1", ovFindReplaceRegExp | ovFindReplaceCase},
        {EPattern::MultiLine, u"a\nb", nullptr, ovFindReplaceCase},
        {EPattern::NumberRange, u"[10,20]", nullptr, ovExFindNumberRange},
    };
    const std::pair<uint64_t, uint8_t> Kinds[] = {
        {KindFileLine, 0}, {KindFileNames, 1}, {KindLine, 2}, {KindMatched, 3}, {KindTruncated, 6}};
    static const char16_t* const Ends[] = {u"\n", u"\r\n", u"\r"};
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::TempFile, EDocStorage::Utf8File}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed);
            for (const CPatternCase& p : Patterns) {
                const int n = 1 + int(rng() % 9);
                std::u16string text;
                std::vector<std::u16string> lines;
                for (int i = 0; i < n; ++i)
                    lines.push_back(RandomLine(rng, p.kind));
                for (int i = 0; i < n; ++i) {
                    text += lines[size_t(i)];
                    // A CR before an empty line and its LF would be one line end.
                    if (i + 1 < n)
                        text += Ends[rng() % (lines[size_t(i + 1)].empty() ? 2 : 3)];
                }
                CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(src, storage, text, file));
                if (src.m_strPath.empty())
                    src.m_strPath = u"/p/model.txt";
                ASSERT_EQ(src.GetLineCount(), n);
                CReference ref;
                ref.lines = lines;
                ref.path = src.m_strPath;
                ref.defaultEnd = src.m_byDefReturnType;
                for (int64_t i = 0; i < n; ++i) {
                    const uint8_t end = src.RecordAt(i)->GetLineEnd();
                    ref.ends.push_back(i + 1 == n ? src.GetReturnType(n - 1) : end);
                    if (ref.ends.back() == 3)
                        ref.ends.back() = 0;
                }
                const std::vector<CReference::CHit> hits = RefHits(lines, p);
                auto kinds = std::vector<std::pair<uint64_t, uint8_t>>(std::begin(Kinds), std::end(Kinds));
                if (p.templ)
                    kinds = {{0, 7}};
                for (const auto& [kindFlags, kind] : kinds) {
                    ref.kind = kind;
                    ref.before = int32_t(rng() % 3);
                    ref.after = int32_t(rng() % 3);
                    ref.separator = rng() % 2 ? u"--" : u"";
                    SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " seed " << seed << " find "
                                                    << Narrow(p.find) << " kind " << int(kind) << " before "
                                                    << ref.before << " after " << ref.after << " text "
                                                    << Narrow(text));
                    int64_t matches = -1, matched = -1;
                    const ov::HRESULT status = src.Extract(p.find.c_str(), p.templ, p.flags | kindFlags, result, &matches,
                                                           nullptr, ref.before, ref.after, ref.separator.c_str(), &matched);
                    if (kind == 3 || kind == 7)
                        ref.before = ref.after = 0;
                    const std::vector<CRefLine> want = ref.Run(hits);
                    const std::vector<CRefLine> got = Result(result);
                    EXPECT_EQ(Show(got), Show(want));
                    EXPECT_EQ(status, hits.empty() ? 1 : 0);
                    if (kind == 3 || kind == 7) {
                        EXPECT_EQ(matches, int64_t(hits.size()));
                    }
                    EXPECT_EQ(result.GetLineCount(), int64_t(got.size()) + 1);
                    EXPECT_EQ(ListDocLines(result).back(), u"");
                    EXPECT_FALSE(AnyFoundMark(src));
                }
            }
        }
    }
}

// ---- Several sources -------------------------------------------------------------------------

TEST(ExtractCommands, OpenDocsEqualSingleExtractsOneAfterAnother)
{
    CBasicDoc a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(a, u"x1\ny\nx2 x3");
    FillListDoc(b, u"none\nhere\n");
    FillListDoc(c, u"x4\r\nzz\r\nx5\r\n");
    a.m_strPath = u"/a";
    b.m_strPath = u"/b";
    c.m_strPath = u"/c";
    for (const uint64_t kind : {KindFileLine, KindLine, KindMatched, KindFileNames}) {
        SCOPED_TRACE(kind);
        std::vector<CRefLine> want;
        int64_t matches = 0, lines = 0;
        for (CBasicDoc* doc : {&a, &b, &c}) {
            int64_t m = 0, l = 0;
            doc->Extract(u"x[0-9]", nullptr, kind | ovFindReplaceRegExp, result, &m, nullptr, 0, 1, u"--", &l);
            for (const CRefLine& line : Result(result))
                want.push_back(line);
            matches += m;
            lines += l;
        }
        int64_t m = 0, l = 0;
        EXPECT_EQ(a.ExtractOpenDocs(u"x[0-9]", nullptr, kind | ovFindReplaceRegExp, result, &m, {&a, &b, &c}, 0, 1,
                                    u"--", &l),
                  0);
        EXPECT_EQ(Show(Result(result)), Show(want));
        EXPECT_EQ(m, matches);
        EXPECT_EQ(l, lines);
    }
}

TEST(ExtractCommands, BookmarksOfSeveralDocuments)
{
    CBasicDoc a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(a, u"a0\na1\n");
    FillListDoc(b, u"b0\nb1\n");
    FillListDoc(c, u"c0\nc1\nc2");
    Bookmark(a, 1);
    Bookmark(c, 0);
    Bookmark(c, 2);
    int64_t l = 0;
    EXPECT_EQ(a.ExtractBookmarkedLines({&a, nullptr, &b, &result, &c}, result, &l), 0);
    EXPECT_EQ(ListDocLines(result), (std::vector<std::u16string>{u"a1", u"c0", u"c2", u""}));
    EXPECT_EQ(l, 3);
}

// The bookmark count decides the status: a bookmark on the empty last line alone writes no
// line, yet it was extracted (0, never "nothing extracted"), alone or in a list. The result
// is marked modified by the document rules: an untitled empty document stays clear, a titled
// one is marked.
TEST(ExtractCommands, ABookmarkOnTheEmptyLastLineAloneIsExtractedAsNoLine)
{
    for (const bool untitled : {true, false}) {
        for (const bool list : {false, true}) {
            SCOPED_TRACE(testing::Message() << "untitled " << untitled << " list " << list);
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            FillListDoc(src, u"a0\na1\n");
            ASSERT_EQ(src.GetLineCount(), 3);
            Bookmark(src, 2);
            result.m_bUntitled = untitled ? 1 : 0;
            int64_t l = -1;
            EXPECT_EQ(list ? src.ExtractBookmarkedLines({&src}, result, &l) : src.ExtractBookmarkedLines(result, &l), 0);
            EXPECT_EQ(l, 0);
            EXPECT_EQ(ListDocLines(result), (std::vector<std::u16string>{u""}));
            EXPECT_EQ(result.m_bModified != 0, !untitled);
        }
    }
}

// ---- Faults part-way -------------------------------------------------------------------------

int64_t g_nFailAt = -1;
bool StoreFails(int64_t line)
{
    return line == g_nFailAt;
}

/// A source whose find pass writes what it finds and then fails.
class CFailingSource : public CBasicDoc {
public:
    CFailingSource() : CBasicDoc(nullptr, nullptr) {}
    ov::HRESULT RunEnginePass(CEnginePass& pass) override
    {
        const ov::HRESULT status = CBasicDoc::RunEnginePass(pass);
        return ov::Failed(status) ? status : ov::E_FAIL;
    }
};

/// Cancels at the k-th report.
class CCancelAt : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_nLastTime = INT64_MIN / 2;
        return ++m_nReports < m_nCancelAt;
    }
    int m_nReports = 0;
    int m_nCancelAt = 1;
};

struct CAfterFault {
    ov::HRESULT status;
    size_t lines;  // lines that arrived, without the final empty one
};

void ExpectClosed(CBasicDoc& result, const std::vector<CBasicDoc*>& sources, size_t arrived)
{
    const std::vector<std::u16string> lines = ListDocLines(result);
    ASSERT_EQ(lines.size(), arrived + 1);
    EXPECT_EQ(lines.back(), u"");
    EXPECT_EQ(result.m_bModified, arrived > 0 ? 1 : 0);
    EXPECT_EQ(result.m_byWrapMode, result.CanWrap() ? 1 : 0);
    for (CBasicDoc* doc : sources)
        EXPECT_FALSE(AnyFoundMark(*doc));
}

TEST(ExtractCommands, ALineThatCannotBeStoredEndsTheExtractWithWhatArrived)
{
    for (const uint64_t kind : {KindLine, KindMatched, KindFileLine}) {
        for (int64_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " k " << k);
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            FillListDoc(src, u"x1\nx2\nx3\nx4\nx5\n");
            result.SetWrapMode(1, 0);
            src.m_pfnExtractStoreFailsForTest = StoreFails;
            g_nFailAt = k;
            int64_t m = 0;
            const ov::HRESULT status = src.Extract(u"x", nullptr, kind, result, &m, nullptr, 0, 0, nullptr, nullptr);
            EXPECT_LT(status, 0);
            ExpectClosed(result, {&src}, size_t(k));
        }
    }
    g_nFailAt = -1;
}

TEST(ExtractCommands, ASourceThatFailsStopsTheListAndNoLaterSourceIsWritten)
{
    for (const uint64_t kind : {KindMatched, KindLine}) {
        SCOPED_TRACE(kind);
        CBasicDoc a(nullptr, nullptr), c(nullptr, nullptr), result(nullptr, nullptr);
        CFailingSource b;
        FillListDoc(a, u"x1\ny\n");
        FillListDoc(b, u"x2\nx3\n");
        FillListDoc(c, u"x4\n");
        result.SetWrapMode(1, 0);
        int64_t m = 0, l = 0;
        EXPECT_EQ(a.ExtractOpenDocs(u"x[0-9]", nullptr, kind | ovFindReplaceRegExp, result, &m, {&a, &b, &c}, 0, 0,
                                    nullptr, &l),
                  ov::E_FAIL);
        // The matched texts of the failing source arrived before it failed; its marked lines
        // were never written.
        const std::vector<std::u16string> want =
            kind == KindMatched ? std::vector<std::u16string>{u"x1", u"x2", u"x3", u""}
                                : std::vector<std::u16string>{u"x1", u""};
        EXPECT_EQ(ListDocLines(result), want);
        ExpectClosed(result, {&a, &b, &c}, want.size() - 1);
    }
}

TEST(ExtractCommands, ACancelAtTheKthReportStopsTheExtract)
{
    CReplaceTuning tuning;
    tuning.m_nProgressMs = 0;
    tuning.m_nScanProgressLines = 1;
    for (const uint64_t kind : {KindMatched, KindLine}) {
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " k " << k);
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            std::u16string text;
            for (int i = 0; i < 40; ++i)
                text += u"x" + Wide(std::to_string(i)) + u"\n";
            FillListDoc(src, text);
            src.m_pReplaceTuning = &tuning;
            CCancelAt progress;
            progress.m_nCancelAt = k;
            src.m_pProgress = &progress;
            result.SetWrapMode(1, 0);
            int64_t m = 0;
            const ov::HRESULT status = src.Extract(u"x", nullptr, kind, result, &m, nullptr, 0, 0, nullptr, nullptr);
            EXPECT_EQ(status, ov::E_ABORT);
            const size_t arrived = ListDocLines(result).size() - 1;
            EXPECT_LT(arrived, size_t(40));
            ExpectClosed(result, {&src}, arrived);
            src.m_pProgress = nullptr;
        }
    }
}

TEST(ExtractCommands, ALargeResultMovesToItsTemporaryLineFile)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    std::u16string text;
    for (int i = 0; i < 30000; ++i)
        text += u"line x\n";
    FillListDoc(src, text);
    src.m_nExtractTempUnitsForTest = 1000;
    int64_t m = 0;
    EXPECT_EQ(src.Extract(u"x", nullptr, KindLine, result, &m, nullptr, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(result.UsesTempFile());
    EXPECT_EQ(result.GetLineCount(), 30001);
    EXPECT_EQ(result.GetLineText(29999), u"line x");
}

// A result line may be no longer than any line (67,108,860 units): a line at the bound
// extracted whole is written, but with a path in front of it, or a replacement that doubles
// it, it would pass the bound. That line is refused with "too long" (never told as memory
// running out, never written past the bound); the lines before it stay, the result ends
// with its empty line, is marked modified and its lines keep to the bound.
TEST(ExtractCommands, AResultLineLongerThanALineMayBeIsRefusedAsTooLongKeepingWhatCameBefore)
{
    CBasicDoc src(nullptr, nullptr);
    std::u16string longLine(size_t(MaxLineUnits) - 4, u'x');
    longLine.replace(10, 6, u"needle");
    FillListDoc(src, u"short needle\n" + longLine + u"\nlast needle");
    src.m_strPath = u"/p/long.txt";
    ASSERT_EQ(src.GetLineCount(), 3);
    struct CCase {
        const char* name;
        const char16_t* find;
        const char16_t* templ;
        uint64_t flags;
        ov::HRESULT status;
        std::vector<int64_t> lengths;  // the result's lines, its final empty one too
    };
    const int64_t Long = MaxLineUnits - 4;
    const CCase Cases[] = {
        {"whole lines", u"needle", nullptr, KindLine, 0, {12, Long, 11, 0}},
        {"file and line", u"needle", nullptr, KindFileLine, ov::E_EXTRACT_LINE_TOO_LONG, {28, 0}},
        {"a doubled match", u"x+", u"$0$0", ovFindReplaceRegExp, ov::E_EXTRACT_LINE_TOO_LONG, {20, 0}},
        {"a doubled short match", u"short", u"$0$0", ovFindReplaceRegExp, 0, {10, 0}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc result(nullptr, nullptr);
        int64_t matches = -1;
        EXPECT_EQ(src.Extract(c.find, c.templ, c.flags, result, &matches, nullptr, 0, 0, nullptr, nullptr), c.status);
        std::vector<int64_t> lengths;
        for (int64_t y = 0; y < result.GetLineCount(); ++y)
            lengths.push_back(result.GetLineLength(y, false));
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_TRUE(result.m_bModified);
        EXPECT_FALSE(AnyFoundMark(src));
    }
}

// The separated-values modes a test sets, given back when it ends however it ends.
class CCsvModesScope {
public:
    CCsvModesScope() : m_saved(g_SVArray) { ov::MakeDefaultCsvModes(g_SVArray); }
    ~CCsvModesScope() { g_SVArray = m_saved; }
    CCsvModesScope(const CCsvModesScope&) = delete;
    CCsvModesScope& operator=(const CCsvModesScope&) = delete;

private:
    std::vector<CSV> m_saved;
};

TEST(ExtractCommands, InsertColumnWritesTheMatchesAsANewColumnAsOneUndoStep)
{
    const CCsvModesScope modes;
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a1,b\nx,y\na2,c\n", file));
    doc.m_nCsvMode = 1;
    int64_t m = 0;
    const ov::HRESULT status =
        doc.ExtractInsertColumn(u"a[0-9]", u"<\\0>", ovFindReplaceRegExp | ovFindReplaceCase, {0, 0}, {0, 2}, &m);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(doc.GetText(), u"a1,<a1>,b\nx,,y\na2,<a2>,c\n");
    EXPECT_EQ(doc.m_bModified, 1);
    EXPECT_FALSE(AnyFoundMark(doc));
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.GetText(), u"a1,b\nx,y\na2,c\n");
}

// A row made too long by its new cell stops the pass. The status tells what is true: rows
// before it took theirs and one Undo takes them back; rows changed but the history is off,
// so they stay changed, marked modified, with nothing to undo; or the first row is the one
// and nothing changed. (Undo given up during a pass: the view's Replace All tests.)
TEST(ExtractCommands, InsertColumnStoppedByARowMadeTooLongTellsWhetherRowsBeforeItChanged)
{
    const CCsvModesScope modes;
    const std::u16string longRow = u"a1," + std::u16string(size_t(MaxLineUnits) - 5, u'x');
    enum class EUndo { On, Off };
    struct CCase {
        const char* name;
        std::u16string text;
        EUndo undo;
        ov::HRESULT status;
        bool changed;
    };
    const CCase Cases[] = {
        {"a row before it changed", u"a1,b\n" + longRow + u"\na2,c\n", EUndo::On,
         ov::E_REPLACE_LINE_TOO_LONG_PART_KEPT, true},
        {"undo off", u"a1,b\n" + longRow + u"\na2,c\n", EUndo::Off, ov::E_REPLACE_LINE_TOO_LONG_NO_UNDO, true},
        {"the first row too long", longRow + u"\na2,c\n", EUndo::On, ov::E_REPLACE_LINE_TOO_LONG, false},
        {"the first row too long, undo off", longRow + u"\na2,c\n", EUndo::Off, ov::E_REPLACE_LINE_TOO_LONG, false},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, c.text, file));
        doc.m_nCsvMode = 1;
        doc.GetEditState().m_bHistoryOff = c.undo == EUndo::Off;
        int64_t m = 0;
        EXPECT_EQ(doc.ExtractInsertColumn(u"a[0-9]", u"<\\0>", ovFindReplaceRegExp | ovFindReplaceCase, {0, 0},
                                          {0, doc.GetLineCount() - 2}, &m),
                  c.status);
        doc.GetEditState().m_bHistoryOff = false;
        EXPECT_EQ(doc.m_bModified != 0, c.changed);
        EXPECT_EQ(doc.GetUndoGroupCount(false, 10), c.undo == EUndo::On && c.changed ? 1 : 0);
        EXPECT_FALSE(AnyFoundMark(doc));
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            EXPECT_LE(doc.GetLineLength(y, false), MaxLineUnits) << y;
        }
        if (c.changed) {
            EXPECT_EQ(doc.GetLineText(0), u"a1,<a1>,b");
        }
        if (c.changed && c.undo == EUndo::On) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(doc.GetText(), c.text);
        }
    }
}

// Frequency mode counting whole lines: an item is quoted and its quotes doubled, so a line
// under the bound gives a list line past it. The list is refused as too long, never told as
// memory running out; the lines before it stay, and no list line passes the bound.
TEST(ExtractCommands, AFrequencyListLinePastTheLongestLineIsRefusedAsTooLong)
{
    const CCsvModesScope modes;
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    std::u16string quoted = u"needle ";
    quoted += std::u16string(64, u'"');
    quoted += std::u16string(size_t(MaxLineUnits) - quoted.size() - 8, u'x');
    ASSERT_LE(int64_t(quoted.size()), int64_t(MaxLineUnits));
    FillListDoc(src, u"short needle\nshort needle\n" + quoted + u"\n");
    int64_t m = 0;
    EXPECT_EQ(src.Extract(u"needle", nullptr, KindLine | ovExFindCountFrequency, result, &m, nullptr, 0, 0, nullptr,
                          nullptr),
              ov::E_EXTRACT_LINE_TOO_LONG);
    ASSERT_GE(result.GetLineCount(), 1);
    EXPECT_EQ(result.GetLineText(0).substr(0, 12), u"short needle");
    for (int64_t y = 0; y < result.GetLineCount(); ++y) {
        EXPECT_LE(result.GetLineLength(y, false), MaxLineUnits) << y;
    }
    EXPECT_TRUE(result.m_bModified);
    EXPECT_FALSE(AnyFoundMark(src));
}

// The writer tests a line's whole length against the bound before any cut to 32 bits: a
// length that would wrap to a small or negative count is refused, never stored short.
TEST(ExtractCommands, TheLongestLineBoundIsTestedBeforeTheCutTo32Bits)
{
    // The lengths that the old cut turned into a line that passed the bound.
    const int64_t wraps[] = {int64_t(1) << 31, (int64_t(1) << 32) + 10, (int64_t(1) << 32) + MaxLineUnits};
    for (const int64_t n : wraps) {
        SCOPED_TRACE(n);
        EXPECT_LE(int32_t(n), int32_t(MaxLineUnits)) << "the cut would pass the bound";
        EXPECT_GT(n, int64_t(MaxLineUnits)) << "the whole length does not";
    }
    // A one-line template whose text is longer than a line may be: refused whole.
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(src, u"ab\n");
    CExtractInfo job;
    job.m_nKind = ExtractReplacement;
    job.m_pDestDoc = &result;
    const std::u16string text(size_t(MaxLineUnits) + 1, u'y');
    EXPECT_FALSE(job.ExtractSub(text.c_str()));
    EXPECT_EQ(job.PartialStatus(), ov::E_EXTRACT_LINE_TOO_LONG);
    EXPECT_EQ(job.m_nLinesWritten, 0);
}

}  // namespace

namespace {

// A find over line breaks whose replacement text cannot be kept: the collector makes no
// record without its text and stops; the extract passes that on, never writes the match as
// nothing.
TEST(ExtractCommands, AReplacementTextThatCannotBeKeptIsAFailureNotAnEmptyLine)
{
    for (const int64_t failAt : {int64_t(1), int64_t(2)}) {
        SCOPED_TRACE(failAt);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(src, u"xa\nb1\nxa\nb2\n");
        src.m_nFindHeapFailAtForTest = failAt;
        result.SetWrapMode(1, 0);
        int64_t m = 0;
        const ov::HRESULT status =
            src.Extract(u"a\\nb([0-9])", u"<\\1>", ovFindReplaceRegExp, result, &m, nullptr, 0, 0, nullptr, nullptr);
        EXPECT_EQ(status, ov::E_OUTOFMEMORY);
        // The first match's text arrived before the second could not be kept.
        ExpectClosed(result, {&src}, 0);
        src.m_nFindHeapFailAtForTest = 0;
        EXPECT_EQ(src.Extract(u"a\\nb([0-9])", u"<\\1>", ovFindReplaceRegExp, result, &m, nullptr, 0, 0, nullptr,
                              nullptr),
                  0);
        EXPECT_EQ(ListDocLines(result), (std::vector<std::u16string>{u"<1>", u"<2>", u""}));
    }
}

// ---- A source file cut after the open --------------------------------------------------

constexpr ov::HRESULT E_SOURCE_CUT = static_cast<ov::HRESULT>(0x8007001Eu);
constexpr int CutFileLines = 20000;

/// A source whose lines are read in place from a UTF-8 file of its own: "x0" to "x19999",
/// the lines from 10 on bookmarked every 1000.
class CInPlaceSource {
public:
    CInPlaceSource() : m_file(ToUtf8Bytes(Text()))
    {
        g_bUseTempFileRead = true;
        m_doc.NewDocument(2);
        m_bOpened = m_doc.OpenFile(m_file.Path(), 65001, 1, 0, ~uint64_t(0)) == int64_t(Text().size()) &&
                    m_doc.ReadsLinesInPlace() && m_doc.GetLineCount() == CutFileLines + 1;
        if (m_bOpened)
            for (int64_t y = 10; y < CutFileLines; y += 1000)
                Bookmark(m_doc, y);
    }
    ~CInPlaceSource() { g_bUseTempFileRead = m_bKeep; }
    CInPlaceSource(const CInPlaceSource&) = delete;
    CInPlaceSource& operator=(const CInPlaceSource&) = delete;

    static std::u16string Text()
    {
        std::u16string text;
        for (int i = 0; i < CutFileLines; ++i) {
            const std::string line = "x" + std::to_string(i) + "\n";
            text += std::u16string(line.begin(), line.end());
        }
        return text;
    }
    std::string Path() const { return std::string(m_file.m_path.begin(), m_file.m_path.end()); }
    /// Cuts the file to half its size, as another program might.
    bool Cut() const { return ::truncate(Path().c_str(), off_t(Text().size() / 2)) == 0; }

    bool m_bKeep = g_bUseTempFileRead;
    CTempTestFile m_file;
    CBasicDoc m_doc{nullptr, nullptr};
    bool m_bOpened = false;
};

/// The commands that read a source, each as a user reaches it.
struct CSourceRoad {
    const char* name;
    std::function<ov::HRESULT(CBasicDoc& src, CBasicDoc& other, CBasicDoc& result)> run;
};

std::vector<CSourceRoad> SourceRoads()
{
    static int64_t m = 0, l = 0;
    static const std::u16string x = u"x";
    static const std::vector<CBasicDoc::CExtractItem> items{{&x, nullptr, 0}};
    return {
        {"found lines", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindLine, r, &m, nullptr, 0, 0, nullptr, &l);
         }},
        {"matched texts", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindMatched, r, &m, nullptr, 0, 0, nullptr, &l);
         }},
        {"file names and lines", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) {
             return s.Extract(u"x", nullptr, KindFileLine, r, &m, nullptr, 0, 0, nullptr, &l);
         }},
        {"open documents", [](CBasicDoc& s, CBasicDoc& o, CBasicDoc& r) {
             return o.ExtractOpenDocs(u"x", nullptr, KindMatched, r, &m, {&o, &s}, 0, 0, nullptr, &l);
         }},
        {"several strings", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) {
             return s.ExtractMultiItems(items, false, KindLine, r, &m, nullptr, 0, 0, nullptr, nullptr);
         }},
        {"bookmarked lines", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) { return s.ExtractBookmarkedLines(r, &l); }},
        {"bookmarked lines of a list", [](CBasicDoc& s, CBasicDoc& o, CBasicDoc& r) {
             return o.ExtractBookmarkedLines({&o, &s}, r, &l);
         }},
        {"visible lines", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) { return s.ExtractVisibleLines(r, &l); }},
        {"filter matches", [](CBasicDoc& s, CBasicDoc&, CBasicDoc& r) {
             return s.ExtractFilterMatches(r, true, u",", &l);
         }},
    };
}

TEST(ExtractCommands, ASourceFileCutBeforeTheCallIsRefusedAndTheResultKept)
{
    for (const CSourceRoad& road : SourceRoads()) {
        SCOPED_TRACE(road.name);
        CInPlaceSource src;
        ASSERT_TRUE(src.m_bOpened);
        CBasicDoc other(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(other, u"x\n");
        Bookmark(other, 0);
        FillListDoc(result, u"keep\nthis");
        result.SetModifiedFlag(true);
        result.SetWrapMode(1, 0);
        const CSeen before = Seen(result);
        ASSERT_TRUE(src.Cut());
        EXPECT_EQ(road.run(src.m_doc, other, result), E_SOURCE_CUT);
        EXPECT_EQ(Seen(result), before);
        EXPECT_FALSE(AnyFoundMark(src.m_doc));
    }
}

TEST(ExtractCommands, ARangeOfASourceReadInPlaceIsRefusedBeforeTheResultIsTouched)
{
    // The engine works a range on lines in memory only; the whole document has the
    // sequential collector.
    CInPlaceSource src;
    ASSERT_TRUE(src.m_bOpened);
    CBasicDoc result(nullptr, nullptr);
    FillListDoc(result, u"keep");
    const CSeen before = Seen(result);
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = {0, 0};
    range.m_ptBottom = {2, 1};
    int64_t m = 0;
    EXPECT_EQ(src.m_doc.Extract(u"x", nullptr, KindLine | ovFindReplaceSelOnly, result, &m, &range, 0, 0, nullptr,
                                nullptr),
              ov::E_NOTIMPL);
    EXPECT_EQ(Seen(result), before);
}

std::string g_strCutPath;
off_t g_nCutTo = 0;
/// The store seam cuts the source file once the fifth line was written, and stores on.
bool CutAtTheFifthLine(int64_t line)
{
    if (line == 5) {
        EXPECT_EQ(::truncate(g_strCutPath.c_str(), g_nCutTo), 0);
    }
    return false;
}

TEST(ExtractCommands, ASourceFileCutWhileItsLinesAreWrittenFailsAndTheResultIsPartial)
{
    // The lines written after the cut are read from a file that no longer holds them: the
    // extract fails with the source-changed status, never reports them as extracted, and
    // closes the result as a partial one (what arrived, the final empty line, no marks).
    const char* const Roads[] = {"found lines", "matched texts", "file names and lines", "open documents",
                                 "several strings", "bookmarked lines", "bookmarked lines of a list"};
    for (const CSourceRoad& road : SourceRoads()) {
        if (std::find_if(std::begin(Roads), std::end(Roads), [&](const char* n) {
                return std::string(n) == road.name;
            }) == std::end(Roads))
            continue;
        SCOPED_TRACE(road.name);
        CInPlaceSource src;
        ASSERT_TRUE(src.m_bOpened);
        CBasicDoc other(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(other, u"x\n");
        Bookmark(other, 0);
        result.SetWrapMode(1, 0);
        g_strCutPath = src.Path();
        g_nCutTo = off_t(CInPlaceSource::Text().size() / 2);
        // The seam is the calling document's.
        src.m_doc.m_pfnExtractStoreFailsForTest = CutAtTheFifthLine;
        other.m_pfnExtractStoreFailsForTest = CutAtTheFifthLine;
        EXPECT_EQ(road.run(src.m_doc, other, result), E_SOURCE_CUT);
        const std::vector<std::u16string> lines = ListDocLines(result);
        EXPECT_GT(lines.size(), 5u) << "what arrived before the cut is kept";
        EXPECT_EQ(lines.back(), u"");
        EXPECT_EQ(result.m_bModified, 1);
        EXPECT_EQ(result.m_byWrapMode, result.CanWrap() ? 1 : 0);
        EXPECT_FALSE(AnyFoundMark(src.m_doc));
        EXPECT_FALSE(AnyFoundMark(other));
    }
}

// ---- Cell ranges of the find and replace commands ---------------------------------------

/// What a find or replace command left: its status and count, the text, the bookmarked
/// lines and the selections it made ("line:from-to").
struct CCellOutcome {
    ov::HRESULT status = 0;
    long long count = 0;
    std::u16string text;
    std::vector<int64_t> bookmarks;
    std::vector<std::string> sels;
    bool operator==(const CCellOutcome&) const = default;
};

struct CCellCommand {
    const char* name;
    /// Runs the command over the cells of column 1, lines 0 to 2, with extra flag bits.
    std::function<ov::HRESULT(CBasicDoc&, uint64_t extra, CBasicDoc::CReplaceRange&, long long&,
                              std::vector<CSel>&)>
        run;
    ov::HRESULT status;
    long long count;
    const char16_t* text;
    std::vector<int64_t> bookmarks;
    std::vector<std::string> sels;
};

constexpr const char16_t* CellText = u"a,ab\nab,a\nb,a\nab,ab\n";

CCellOutcome RunCellCommand(const CCellCommand& c, uint8_t mode, uint64_t extra)
{
    CBasicDoc doc(nullptr, nullptr);
    FillListDoc(doc, CellText);
    doc.m_nCsvMode = mode;
    CBasicDoc::CReplaceRange cells;
    cells.m_ptTop = {1, 0};
    cells.m_ptBottom = {1, 2};
    cells.m_bCells = true;
    CCellOutcome out;
    std::vector<CSel> sels;
    out.status = c.run(doc, extra, cells, out.count, sels);
    out.text = doc.GetText();
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        if (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK)
            out.bookmarks.push_back(y);
        // A line record never holds a line break.
        const std::u16string line = doc.RecordAt(y)->GetCString(&doc);
        EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos) << "line " << y;
    }
    for (const CSel& sel : sels)
        out.sels.push_back(std::to_string(sel.m_nStartLine) + ":" + std::to_string(sel.m_nStartPos) + "-" +
                           std::to_string(sel.m_nEndPos));
    std::sort(out.sels.begin(), out.sels.end());
    return out;
}

// A cell range given to replace all, count, bookmark and select all works on the cells of
// its columns only, its first line included (these commands once worked the whole lines of
// the range and left its first line out); without the settings of a separated-values mode
// it is refused with 0xA0000038 and changes nothing. The flags of the inserted column,
// which only its own command may give, change nothing when a caller passes them: a
// replacement with a line break still takes the road that splits lines.
TEST(ExtractCommands, CellRangesOfTheFindAndReplaceCommands)
{
    CModeScope scope;
    const uint8_t mode = scope.AddMode(TestMode(u",", false, false, false));
    auto replaceAll = [](const char16_t* find, const char16_t* with) {
        return [find, with](CBasicDoc& d, uint64_t extra, CBasicDoc::CReplaceRange& r, long long& n,
                            std::vector<CSel>&) {
            return d.ReplaceAll(find, with, ovFindReplaceSelOnly | extra, &n, &r);
        };
    };
    auto findAll = [](const char16_t* find, uint64_t flags, bool select) {
        return [find, flags, select](CBasicDoc& d, uint64_t extra, CBasicDoc::CReplaceRange& r, long long& n,
                                     std::vector<CSel>& sels) {
            return d.FindAll(find, ovFindReplaceSelOnly | flags | extra, &n, &r, select ? &sels : nullptr, nullptr);
        };
    };
    const CCellCommand Cases[] = {
        {"replace b", replaceAll(u"b", u"X"), 0, 1, u"a,aX\nab,a\nb,a\nab,ab\n", {}, {}},
        {"replace a", replaceAll(u"a", u"X"), 0, 3, u"a,Xb\nab,X\nb,X\nab,ab\n", {}, {}},
        {"count a", findAll(u"a", 0, false), 0, 3, CellText, {}, {}},
        {"count b", findAll(u"b", 0, false), 0, 1, CellText, {}, {}},
        {"bookmark a", findAll(u"a", ovFindBookmark, false), 0, 3, CellText, {0, 1, 2}, {}},
        {"bookmark b", findAll(u"b", ovFindBookmark, false), 0, 1, CellText, {0}, {}},
        {"select all a", findAll(u"a", 0, true), 0, 3, CellText, {}, {"0:2-3", "1:3-4", "2:2-3"}},
    };
    for (const CCellCommand& c : Cases) {
        SCOPED_TRACE(c.name);
        const CCellOutcome want{c.status, c.count, c.text, c.bookmarks, c.sels};
        EXPECT_EQ(RunCellCommand(c, mode, 0), want);
        // The inserted column's flags from a caller are dropped.
        EXPECT_EQ(RunCellCommand(c, mode, ovFindExtract | ovExFindInsertColumn), want);
        for (const uint8_t without : {uint8_t(0), uint8_t(250)}) {
            SCOPED_TRACE(int(without));
            const CCellOutcome refused{E_NO_CSV, 0, CellText, {}, {}};
            EXPECT_EQ(RunCellCommand(c, without, 0), refused);
        }
    }
    // A replacement with a line break, with and without the inserted column's flags: the
    // same lines, none holding a line break.
    const CCellCommand breaking{"replace with a line break", replaceAll(u"b", u"X\nY"), 0, 0, nullptr, {}, {}};
    const CCellOutcome plain = RunCellCommand(breaking, mode, 0);
    EXPECT_EQ(RunCellCommand(breaking, mode, ovFindExtract | ovExFindInsertColumn), plain);
}

// ---- The threaded extract pass -------------------------------------------------------------

/// The threaded passes of this scope run on `workers` workers over pieces of a few lines
/// (1: the one-thread road); `pieces` counts the pieces the workers ran.
class CWorkersScope {
public:
    CWorkersScope(int workers, int64_t pieceLines)
    {
        m_tuning.m_nWorkers = workers;
        m_tuning.m_nZoneLines = pieceLines;
        m_tuning.m_nLinesPerWorker = 1;
        m_tuning.m_nPollMs = 1;
        m_tuning.m_pContext = this;
        m_tuning.m_pfnBeforePiece = [](void* context, CThreadReplaceData* data, int, int64_t) {
            auto* self = static_cast<CWorkersScope*>(context);
            const int piece = self->pieces.fetch_add(1);
            if (self->m_nNoMemoryAt == piece)
                ov::RaiseNoMemory();
            // A piece from m_nWaitFrom on waits for the cancel the runner's progress report
            // gives (asleep until the report answers, then the moment until the runner
            // raises the stop).
            if (self->m_nWaitFrom >= 0 && piece >= self->m_nWaitFrom) {
                {
                    std::unique_lock<std::mutex> hold(self->m_waitLock);
                    self->m_cancelGiven.wait(hold, [self] { return self->m_bCancelGiven; });
                }
                while (!data->Aborted())
                    std::this_thread::yield();
            }
        };
        m_pBefore = SetThreadedReplaceTuningForTest(&m_tuning);
    }
    ~CWorkersScope() { SetThreadedReplaceTuningForTest(m_pBefore); }
    CWorkersScope(const CWorkersScope&) = delete;
    CWorkersScope& operator=(const CWorkersScope&) = delete;

    /// The units of finished pieces that may wait to be written, per worker; where the
    /// next threaded extract notes the most units that waited at once and of one piece.
    void LimitWaiting(size_t units, size_t* most, size_t* largest)
    {
        m_tuning.m_nWaitingUnitsPerWorker = units;
        m_tuning.m_pMostWaitingUnits = most;
        m_tuning.m_pLargestPieceUnits = largest;
    }
    /// The cancel was given: the pieces waiting for it go on.
    void GiveCancel()
    {
        {
            const std::lock_guard<std::mutex> hold(m_waitLock);
            m_bCancelGiven = true;
        }
        m_cancelGiven.notify_all();
    }

    std::atomic<int> pieces{0};
    int m_nNoMemoryAt = -1;
    int m_nWaitFrom = -1;

private:
    std::mutex m_waitLock;
    std::condition_variable m_cancelGiven;
    bool m_bCancelGiven = false;
    CThreadedReplaceTuning m_tuning;
    const CThreadedReplaceTuning* m_pBefore = nullptr;
};

/// Seeded lines of tokens (letters, numbers, a1 a2 ...) with mixed line ends.
std::u16string ThreadedText(std::mt19937& rng, int lines)
{
    static const char16_t* const Tokens[] = {u"a", u"ab", u"A", u"AB", u"a1", u"a27", u"b", u"12", u"19", u"x"};
    static const char16_t* const Ends[] = {u"\n", u"\r\n", u"\r"};
    std::u16string text;
    for (int i = 0; i < lines; ++i) {
        const int tokens = int(rng() % 6);
        for (int k = 0; k < tokens; ++k) {
            if (k > 0)
                text += rng() % 3 ? u" " : u"-";
            text += Tokens[rng() % 10];
        }
        text += tokens == 0 ? u"\n" : Ends[rng() % 3];
    }
    return text;
}

/// What an extract leaves: its status and counts, the result's lines with their line ends
/// and modified flag, and the source's lines, modified flag and found-line marks.
struct CExtractRun {
    ov::HRESULT status = 0;
    int64_t matches = 0, lines = 0;
    std::string result;
    bool resultModified = false;
    std::vector<std::u16string> source;
    bool sourceModified = false, marks = false;
};

CExtractRun RunThreadedExtract(CBasicDoc& src, const char16_t* find, const char16_t* templ, uint64_t flags,
                               bool* movedToTempFile = nullptr, const CBasicDoc::CReplaceRange* range = nullptr)
{
    CBasicDoc result(nullptr, nullptr);
    CExtractRun run;
    run.status = src.Extract(find, templ, flags, result, &run.matches, range, 0, 0, nullptr, &run.lines);
    run.result = Show(Result(result));
    run.resultModified = result.m_bModified != 0;
    EXPECT_EQ(ListDocLines(result).back(), u"") << "the final empty line";
    run.source = ListDocLines(src);
    run.sourceModified = src.m_bModified != 0;
    run.marks = AnyFoundMark(src);
    if (movedToTempFile)
        *movedToTempFile = result.UsesTempFile();
    return run;
}

struct CThreadedCase {
    const char* name;
    const char16_t* find;
    const char16_t* templ;
    uint64_t flags;
    /// Over the cells of column 1 of a separated-values mode (cells split at '-').
    bool cells = false;
};

const CThreadedCase ThreadedCases[] = {
    {"plain", u"ab", nullptr, KindMatched},
    {"plain_case", u"a", nullptr, KindMatched | ovFindReplaceCase},
    {"word", u"ab", nullptr, KindMatched | ovFindReplaceOnlyWord},
    {"expression", u"a[0-9]+", nullptr, KindMatched | ovFindReplaceRegExp | ovFindReplaceCase},
    {"template", u"(a)([0-9])", u"\\2-\\1", ovFindReplaceRegExp | ovFindReplaceCase},
    {"number_range", u"[10,20]", nullptr, KindMatched | ovExFindNumberRange},
    {"frequency", u"a[0-9]", nullptr, KindMatched | ovFindReplaceRegExp | ovExFindCountFrequency},
    {"template_line_breaks", u"(a)([0-9])", u"\\1\\n\\2", ovFindReplaceRegExp | ovFindReplaceCase},
    {"fuzzy", u"ab", nullptr, KindMatched | ovExFindFuzzy},
    {"cells", u"ab", nullptr, KindMatched | ovFindReplaceSelOnly, true},
    {"cells_expression", u"a[0-9]*", nullptr, KindMatched | ovFindReplaceRegExp | ovFindReplaceSelOnly, true},
};

// Matched texts, replacement texts and the frequency list on 2 and 15 workers over pieces
// of 1 to 40 lines equal what the one-thread road writes (text, line ends, counts, flags),
// filtered or not; the source is left as it was.
TEST(ExtractCommands, TheThreadedPassWritesWhatOneThreadWrites)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u"-", false, false, false));
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        for (const CThreadedCase& c : ThreadedCases) {
            std::mt19937 rng(seed);
            CBasicDoc src(nullptr, nullptr);
            FillListDoc(src, ThreadedText(rng, 200 + int(rng() % 800)));
            CBasicDoc::CReplaceRange cells;
            cells.m_ptTop = {1, 0};
            cells.m_ptBottom = {1, src.GetLineCount() - 1};
            cells.m_bCells = true;
            if (c.cells)
                src.m_nCsvMode = mode;
            if (seed % 3 == 0) {
                int64_t shown = 0;
                ASSERT_GE(src.Filter(u"b", 0, 0, 0, &shown), 0);
            }
            const int64_t pieceLines = 1 + int64_t(rng() % 40);
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed << " pieces of " << pieceLines);
            CExtractRun one;
            {
                CWorkersScope scope(1, pieceLines);
                one = RunThreadedExtract(src, c.find, c.templ, c.flags, nullptr, c.cells ? &cells : nullptr);
                EXPECT_EQ(scope.pieces.load(), 0) << "one thread";
            }
            ASSERT_GE(one.status, 0);
            EXPECT_GT(one.matches, 0);
            EXPECT_FALSE(one.sourceModified);
            EXPECT_FALSE(one.marks);
            for (const int workers : {2, 15}) {
                SCOPED_TRACE(testing::Message() << workers << " workers");
                CWorkersScope scope(workers, pieceLines);
                const CExtractRun many =
                    RunThreadedExtract(src, c.find, c.templ, c.flags, nullptr, c.cells ? &cells : nullptr);
                EXPECT_GT(scope.pieces.load(), 1) << "the threaded road";
                EXPECT_EQ(many.status, one.status);
                EXPECT_EQ(many.matches, one.matches);
                EXPECT_EQ(many.lines, one.lines);
                EXPECT_EQ(many.result, one.result);
                EXPECT_EQ(many.resultModified, one.resultModified);
                EXPECT_EQ(many.source, one.source);
                EXPECT_FALSE(many.sourceModified);
                EXPECT_FALSE(many.marks);
            }
        }
    }
}

/// A cancel at the first report that wakes the pieces of `scope` waiting for it.
class CSignalledCancel : public CCancelAt {
public:
    explicit CSignalledCancel(CWorkersScope& scope) : m_scope(scope) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        const bool goOn = CCancelAt::ReportPos(pos, total, usePart);
        if (!goOn)
            m_scope.GiveCancel();
        return goOn;
    }

private:
    CWorkersScope& m_scope;
};

bool TempMoveFails()
{
    return true;
}

// A result past the temporary line file's size on 15 workers: the text, counts and flags
// one thread gives, moved to the file while the pass runs, the finished pieces waiting to
// be written bounded; the move failing: the status, beginning and counts of one thread.
TEST(ExtractCommands, TheThreadedPassMovesALargeResultToItsTemporaryLineFileAsOneThread)
{
    std::mt19937 rng(5);
    CBasicDoc src(nullptr, nullptr);
    FillListDoc(src, ThreadedText(rng, 30000));
    src.m_nExtractTempUnitsForTest = 1000;
    const uint64_t flags = KindMatched | ovFindReplaceRegExp | ovFindReplaceCase;
    for (const bool moveFails : {false, true}) {
        SCOPED_TRACE(moveFails ? "the move fails" : "the move");
        src.m_pfnExtractTempMoveFailsForTest = moveFails ? TempMoveFails : nullptr;
        CExtractRun one;
        bool oneMoved = false;
        {
            CWorkersScope scope(1, 64);
            one = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags, &oneMoved);
        }
        EXPECT_EQ(oneMoved, !moveFails);
        EXPECT_EQ(one.status, moveFails ? ov::E_FAIL : ov::S_OK);
        CWorkersScope scope(15, 64);
        size_t most = 0, largest = 0;
        scope.LimitWaiting(4, &most, &largest);
        bool moved = false;
        const CExtractRun many = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags, &moved);
        EXPECT_GT(scope.pieces.load(), 30) << "the threaded road";
        EXPECT_EQ(moved, oneMoved);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.matches, one.matches);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.resultModified, one.resultModified);
        EXPECT_EQ(many.source, one.source);
        // A worker waits once more than 4 units a worker wait: at most one piece a worker
        // over that.
        EXPECT_GT(largest, 0u);
        EXPECT_LE(most, 4 * 15 + 15 * largest) << "units of finished pieces waiting";
    }
    src.m_pfnExtractTempMoveFailsForTest = nullptr;
}

// A result line that cannot be stored, memory running out in a worker, and a cancel: the
// status, the result a beginning of the whole one (the same lines as on one thread for the
// line that cannot be stored), its final empty line, the source as it was.
TEST(ExtractCommands, AFaultInTheThreadedPassKeepsABeginningAndTheSource)
{
    std::mt19937 rng(77);
    CBasicDoc src(nullptr, nullptr);
    FillListDoc(src, ThreadedText(rng, 900));
    const std::vector<std::u16string> before = ListDocLines(src);
    const uint64_t flags = KindMatched | ovFindReplaceRegExp | ovFindReplaceCase;
    CExtractRun whole;
    {
        CWorkersScope scope(1, 7);
        whole = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags);
    }
    ASSERT_EQ(whole.status, 0);
    auto expectBeginning = [&](const CExtractRun& run) {
        EXPECT_EQ(whole.result.compare(0, run.result.size(), run.result), 0) << run.result;
        EXPECT_LT(run.result.size(), whole.result.size());
        EXPECT_EQ(run.source, before);
        EXPECT_FALSE(run.sourceModified);
        EXPECT_FALSE(run.marks);
    };
    for (const int64_t k : {0, 1, 5, 40}) {
        SCOPED_TRACE(testing::Message() << "line " << k << " cannot be stored");
        src.m_pfnExtractStoreFailsForTest = StoreFails;
        g_nFailAt = k;
        CExtractRun one;
        {
            CWorkersScope scope(1, 7);
            one = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags);
        }
        EXPECT_LT(one.status, 0);
        expectBeginning(one);
        for (const int workers : {2, 15}) {
            CWorkersScope scope(workers, 7);
            const CExtractRun many = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.result, one.result);
            EXPECT_EQ(many.matches, one.matches) << workers << " workers";
            EXPECT_EQ(many.lines, one.lines) << workers << " workers";
            EXPECT_EQ(many.resultModified, one.resultModified);
            expectBeginning(many);
        }
        src.m_pfnExtractStoreFailsForTest = nullptr;
        g_nFailAt = -1;
    }
    for (const int workers : {2, 15}) {
        for (const int piece : {0, 3, 20}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, no memory at piece " << piece);
            CWorkersScope scope(workers, 7);
            scope.m_nNoMemoryAt = piece;
            const CExtractRun run = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags);
            EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
            expectBeginning(run);
        }
        SCOPED_TRACE(testing::Message() << workers << " workers, cancelled");
        CWorkersScope scope(workers, 7);
        scope.m_nWaitFrom = 4;
        CSignalledCancel progress(scope);
        progress.m_nCancelAt = 1;
        src.m_pProgress = &progress;
        const CExtractRun run = RunThreadedExtract(src, u"a[0-9]+", nullptr, flags);
        src.m_pProgress = nullptr;
        EXPECT_EQ(run.status, ov::E_ABORT);
        expectBeginning(run);
    }
}

}  // namespace
