// Duplicate removal through the sort entry: the edge cases of the driver and of the
// adjacent workers as tables (three equal lines, bookmarks counted once, selection walks,
// combining with its quoting, separators and missing cells), a seeded model check of
// removals with undo and redo, parallel runs against one worker, the faults a failed
// combine or an unreadable line must not turn into lost text, and differential runs against
// awk, uniq and sort on 50,000 seeded lines.

#include "core/document/sort/delete_duplicates.h"

#include "core/document/basic_doc.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::dedup;
constexpr uint32_t Remove = ov::sortdoc::ovRemoveDuplicates;
constexpr ov::HRESULT SelSpans = static_cast<ov::HRESULT>(0xA0000016u);
constexpr ov::HRESULT SelSameLine = static_cast<ov::HRESULT>(0xA0000017u);
constexpr ov::HRESULT Cancelled = static_cast<ov::HRESULT>(0x80004004u);

struct MLine {
    std::u16string text;
    uint8_t kind = LineEndLf;
    bool bookmark = false;
    bool operator==(const MLine& o) const { return text == o.text && kind == o.kind && bookmark == o.bookmark; }
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string Describe(const std::vector<MLine>& lines)
{
    std::string out;
    for (const MLine& l : lines)
        out += "[" + Narrow(l.text) + "|" + std::to_string(l.kind) + (l.bookmark ? "*" : "") + "]";
    return out;
}

/// Lines with LF ends, the last without one.
std::vector<MLine> Texts(std::initializer_list<const char16_t*> texts)
{
    std::vector<MLine> out;
    for (const char16_t* t : texts)
        out.push_back({t, LineEndLf, false});
    out.back().kind = LineEndNone;
    return out;
}

std::vector<std::u16string> TextsOf(const std::vector<MLine>& lines)
{
    std::vector<std::u16string> out;
    for (const MLine& l : lines)
        out.push_back(l.text);
    return out;
}

void LoadDoc(CTestDoc& doc, const std::vector<MLine>& lines)
{
    AppendTestLines(doc, TextsOf(lines), LineEndLf);
    for (size_t i = 0; i < lines.size(); ++i) {
        CStrLine* rec = doc.RecordAt(int64_t(i));
        rec->SetLineEnd(lines[i].kind);
        if (lines[i].bookmark) {
            rec->m_byFlags |= LINE_BOOKMARK;
            doc.m_nBookmarks.fetch_add(1);
        }
    }
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

std::vector<MLine> ReadDoc(CTestDoc& doc)
{
    std::vector<MLine> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        out.push_back({doc.TextOf(y), rec->GetLineEnd(), (rec->m_byFlags & LINE_BOOKMARK) != 0});
    }
    return out;
}

int64_t CountBookmarks(const std::vector<MLine>& lines)
{
    return std::count_if(lines.begin(), lines.end(), [](const MLine& l) { return l.bookmark; });
}

CSel SelOn(int64_t y, int32_t a, int32_t b) { return CSel{y, y, y, a, b, b, 0}; }

/// A duplicate request as a command makes it: the typing run closed, a new undo group.
ov::HRESULT Dedup(CTestDoc& doc, const std::vector<CSortInfo>& keys, CPointU start, CPointU end,
                  const std::vector<CSel>* sels = nullptr, std::vector<CSel>** outSels = nullptr,
                  int64_t* count = nullptr, const char16_t* separator = nullptr, uint32_t combine = 0)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    int64_t n = 0;
    return doc.OnSortColumn(&keys, start, end, count ? count : &n, u"", sels, outSels, separator, combine, nullptr);
}

/// The whole document: from its start to the end of its last line.
CPointU DocEnd(CTestDoc& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    return {doc.GetLineLength(last, true), last};
}

// ---- The reference ----------------------------------------------------------------

std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return s;
}

/// Cell k of an unquoted comma-separated line; missing cells are empty.
std::u16string CellOf(const std::u16string& t, int32_t k, bool* has = nullptr)
{
    if (k < 0)
        return t;
    size_t at = 0;
    for (int32_t i = 0; i < k; ++i) {
        const size_t c = t.find(u',', at);
        if (c == std::u16string::npos) {
            if (has)
                *has = false;
            return u"";
        }
        at = c + 1;
    }
    if (has)
        *has = !t.empty();
    const size_t c = t.find(u',', at);
    return t.substr(at, c == std::u16string::npos ? std::u16string::npos : c - at);
}

struct MRequest {
    std::vector<int32_t> keys{-1};
    uint32_t flags = 0;
    CPointU start{0, 0};
    CPointU end{0, 0};
    std::vector<CSel> sels;
    bool withSels = false;
};

/// What the request does to the model: the status and count of the entry.
ov::HRESULT ModelDedup(std::vector<MLine>& lines, const MRequest& r, int64_t& count, int64_t& newBookmarks)
{
    count = newBookmarks = 0;
    const int64_t n = int64_t(lines.size());
    const bool bookmark = (r.flags & ovBookmark) != 0;
    const bool includeAll = (r.flags & ovIncludeAll) != 0, noCase = (r.flags & ovSortIgnoreCase) != 0;
    const bool ignLines = (r.flags & ovIgnoreEmptyLines) != 0, ignCells = (r.flags & ovIgnoreEmptyCells) != 0;
    CPointU end = r.end;
    if (end.y >= n)
        end = {int64_t(lines.back().text.size()), n - 1};
    int64_t rangeEnd = end.y;
    bool b = false;
    if (bookmark) {
        if (end.y <= r.start.y)
            return 1;
        rangeEnd = end.y + 1;
    } else {
        if (end.x != 0) {
            if (end.y != n - 1)
                end = {0, end.y + 1};
            else
                b = true;
        }
        rangeEnd = b ? end.y + 1 : end.y;
        if (end.y <= r.start.y)
            return 1;
    }
    const bool whole = r.keys.size() == 1 && r.keys[0] < 0;
    const bool selMode = whole && r.withSels && (r.flags & ovSortInspectSelOnly);
    // Items from the top: lines, or the selection records walked from the end of the vector.
    std::vector<int64_t> itemLines;
    std::vector<const CSel*> itemSels;
    if (selMode) {
        for (size_t k = r.sels.size(); k-- > 0;) {
            itemLines.push_back(r.sels[k].m_nStartLine);
            itemSels.push_back(&r.sels[k]);
        }
    } else {
        for (int64_t y = r.start.y; y < rangeEnd; ++y)
            itemLines.push_back(y);
    }
    auto part = [&](size_t i) {
        const std::u16string& t = lines[size_t(itemLines[i])].text;
        if (!selMode)
            return t;
        const int32_t len = int32_t(t.size());
        const int32_t a = std::clamp(itemSels[i]->m_nStartPos, 0, len), e = std::clamp(itemSels[i]->m_nEndPos, 0, len);
        return e > a ? t.substr(size_t(a), size_t(e - a)) : std::u16string();
    };
    std::set<int64_t> marked;
    if (r.flags & ovAdjacentOnly) {
        for (size_t i = 0; i + 1 < itemLines.size(); ++i) {
            const std::u16string& ta = lines[size_t(itemLines[i])].text;
            const std::u16string& tb = lines[size_t(itemLines[i + 1])].text;
            bool dup = false;
            if (whole) {
                if (ta.empty())
                    dup = tb.empty() && !ignLines;
                else
                    dup = noCase ? Lower(part(i)) == Lower(part(i + 1)) : part(i) == part(i + 1);
            } else if (!(ignLines && (ta.empty() || tb.empty()))) {
                dup = true;
                size_t cells = 0;
                for (int32_t k : r.keys) {
                    const std::u16string ca = CellOf(ta, k), cb = CellOf(tb, k);
                    dup = dup && (noCase ? Lower(ca) == Lower(cb) : ca == cb);
                    cells += ca.size();
                }
                dup = dup && !(cells == 0 && ignCells);
            }
            if (dup) {
                marked.insert(itemLines[i + 1]);
                if (includeAll)
                    marked.insert(itemLines[i]);
            }
        }
    } else {
        bool anyText = false;
        std::map<std::u16string, std::vector<int64_t>> groups;
        for (size_t i = 0; i < itemLines.size(); ++i) {
            const std::u16string& t = lines[size_t(itemLines[i])].text;
            std::u16string key;
            bool skip = false;
            if (whole) {
                key = part(i);
                anyText = anyText || !key.empty();
                skip = t.empty() && ignLines;
            } else {
                size_t cells = 0;
                for (size_t k = 0; k < r.keys.size(); ++k) {
                    if (k > 0)
                        key += u',';
                    const std::u16string c = CellOf(t, r.keys[k]);
                    key += c;
                    cells += c.size();
                }
                skip = (ignCells && cells == 0) || (key.empty() && ignLines && t.empty());
            }
            if (noCase)
                key = Lower(key);
            if (!skip)
                groups[key].push_back(itemLines[i]);
        }
        if (selMode && itemLines.size() > 1 && !anyText)
            return static_cast<ov::HRESULT>(0xA0000020u);
        for (auto& [key, members] : groups) {
            if (members.size() < 2)
                continue;
            std::sort(members.begin(), members.end());
            for (size_t j = includeAll ? 0 : 1; j < members.size(); ++j)
                marked.insert(members[j]);
        }
    }
    if (bookmark) {
        for (int64_t y : marked) {
            newBookmarks += lines[size_t(y)].bookmark ? 0 : 1;
            lines[size_t(y)].bookmark = true;
        }
        count = int64_t(marked.size());
        return count ? 0 : 1;
    }
    std::set<int64_t> carry;
    for (const CSel& s : r.sels)
        carry.insert(s.m_nStartLine);
    std::vector<MLine> out;
    const uint8_t lastKind = lines.back().kind;
    for (int64_t y = 0; y < n; ++y) {
        const bool go = marked.count(y) && (!r.withSels || carry.count(y));
        if (go)
            ++count;
        else
            out.push_back(lines[size_t(y)]);
    }
    if (count == 0)
        return 1;
    if (b && int64_t(out.size()) == r.start.y)
        out.push_back({u"", lastKind, false});
    else if (b)
        out.back().kind = lastKind;
    // A CR-only line over an empty LF-only line reads back as one CR LF: the CR becomes
    // CR LF (above the range the empty line does).
    const int64_t m = int64_t(out.size()), newEnd = rangeEnd - count;
    std::vector<int64_t> hits;
    for (int64_t p = std::max<int64_t>(r.start.y - 1, 0); p <= std::min<int64_t>(m - 3, newEnd - 1); ++p)
        if (out[size_t(p)].kind == LineEndCr && out[size_t(p + 1)].kind == LineEndLf && out[size_t(p + 1)].text.empty())
            hits.push_back(p);
    for (const int64_t p : hits)
        out[size_t(p < r.start.y ? p + 1 : p)].kind = LineEndCrLf;
    lines = out;
    return 0;
}

// ---- Edge cases ------------------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    std::vector<MLine> doc;
    std::vector<CSortInfo> keys;
    ov::HRESULT status;
    int64_t count;
    std::vector<std::u16string> want;
};

std::vector<std::u16string> After(CTestDoc& doc) { return TextsOf(ReadDoc(doc)); }

TEST(DeleteDuplicatesEdges, LinesAndKeyColumnsOfBothRoads)
{
    const uint32_t adj = Remove | ovAdjacentOnly;
    const CEdgeCase cases[] = {
        {"three_equal_first_stays", Texts({u"a", u"b", u"a", u"a"}), {{-1, Remove}}, 0, 2, {u"a", u"b"}},
        {"three_equal_include_all", Texts({u"a", u"b", u"a", u"a"}), {{-1, Remove | ovIncludeAll}}, 0, 3, {u"b"}},
        {"adjacent_three_equal", Texts({u"a", u"a", u"a", u"b"}), {{-1, adj}}, 0, 2, {u"a", u"b"}},
        {"adjacent_three_include_all", Texts({u"a", u"a", u"a", u"b"}), {{-1, adj | ovIncludeAll}}, 0, 3, {u"b"}},
        {"adjacent_line_between", Texts({u"a", u"a", u"b", u"a"}), {{-1, adj}}, 0, 1, {u"a", u"b", u"a"}},
        {"all_different", Texts({u"a", u"b", u"c"}), {{-1, Remove}}, 1, 0, {u"a", u"b", u"c"}},
        {"one_line", Texts({u"a"}), {{-1, Remove}}, 1, 0, {u"a"}},
        {"empty_lines_adjacent", Texts({u"x", u"", u"", u"y"}), {{-1, adj}}, 0, 1, {u"x", u"", u"y"}},
        {"empty_lines_ignored_adjacent", Texts({u"x", u"", u"", u"y"}), {{-1, adj | ovIgnoreEmptyLines}}, 1, 0,
         {u"x", u"", u"", u"y"}},
        {"empty_lines_ignored_hashed", Texts({u"", u"x", u"", u"x"}), {{-1, Remove | ovIgnoreEmptyLines}}, 0, 1,
         {u"", u"x", u""}},
        {"case_kept", Texts({u"Ab", u"ab"}), {{-1, Remove}}, 1, 0, {u"Ab", u"ab"}},
        {"case_ignored_upper_stays", Texts({u"Ab", u"ab"}), {{-1, Remove | ovSortIgnoreCase}}, 0, 1, {u"Ab"}},
        {"case_ignored_adjacent", Texts({u"Ab", u"aB", u"x"}), {{-1, adj | ovSortIgnoreCase}}, 0, 1, {u"Ab", u"x"}},
        {"column_key", Texts({u"1,a", u"2,a", u"3,b"}), {{1, Remove}}, 0, 1, {u"1,a", u"3,b"}},
        {"column_key_adjacent", Texts({u"1,a", u"2,a", u"3,b"}), {{1, adj}}, 0, 1, {u"1,a", u"3,b"}},
        {"two_columns", Texts({u"k,1,x", u"k,2,x", u"k,1,y"}), {{0, Remove}, {2, Remove}}, 0, 1, {u"k,1,x", u"k,1,y"}},
        {"missing_cell_equal", Texts({u"a", u"b"}), {{3, adj}}, 0, 1, {u"a"}},
        {"missing_cell_ignored", Texts({u"a", u"b"}), {{3, adj | ovIgnoreEmptyCells}}, 1, 0, {u"a", u"b"}},
        {"missing_cell_hashed_ignored", Texts({u"a", u"b"}), {{3, Remove | ovIgnoreEmptyCells}}, 1, 0, {u"a", u"b"}},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        LoadDoc(doc, c.doc);
        int64_t count = -1;
        EXPECT_EQ(Dedup(doc, c.keys, {0, 0}, DocEnd(doc), nullptr, nullptr, &count), c.status);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(After(doc), c.want);
        if (c.status == 1) {
            EXPECT_TRUE(doc.m_UndoList.Empty());
        }
    }
}

// Escape mode: a separator after a backslash does not end a cell.
TEST(DeleteDuplicatesEdges, EscapedSeparatorsStayInTheirCell)
{
    const std::vector<CSV> keptModes = g_SVArray;
    g_SVArray.push_back(CSV(u"esc", -1, u",", 1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"'));
    CTestDoc doc;
    doc.m_nCsvMode = uint8_t(g_SVArray.size());
    LoadDoc(doc, Texts({u"a\\,b,1", u"a\\,c,1", u"a\\,b,2"}));
    int64_t count = 0;
    EXPECT_EQ(Dedup(doc, {{0, Remove | ovAdjacentOnly}}, {0, 0}, DocEnd(doc), nullptr, nullptr, &count), 1);
    EXPECT_EQ(Dedup(doc, {{1, Remove | ovAdjacentOnly}}, {0, 0}, DocEnd(doc), nullptr, nullptr, &count), 0);
    EXPECT_EQ(After(doc), (std::vector<std::u16string>{u"a\\,b,1", u"a\\,b,2"}));
    g_SVArray = keptModes;
}

TEST(DeleteDuplicatesEdges, BookmarksAreCountedOnceAndTheEndLineTakesPart)
{
    for (const uint32_t road : {0u, uint32_t(ovAdjacentOnly)}) {
        SCOPED_TRACE(road ? "adjacent" : "hashed");
        CTestDoc doc;
        std::vector<MLine> lines = Texts({u"a", u"a", u"a", u"b"});
        lines[2].bookmark = true;
        LoadDoc(doc, lines);
        ASSERT_EQ(doc.m_nBookmarks.load(), 1);
        int64_t count = 0;
        // The end line (line 2) is the last line of the range.
        EXPECT_EQ(Dedup(doc, {{-1, Remove | ovBookmark | road}}, {0, 0}, {0, 2}, nullptr, nullptr, &count), 0);
        EXPECT_EQ(count, 2);
        const std::vector<MLine> got = ReadDoc(doc);
        EXPECT_EQ(TextsOf(got), TextsOf(lines));
        EXPECT_FALSE(got[0].bookmark);
        EXPECT_TRUE(got[1].bookmark);
        EXPECT_TRUE(got[2].bookmark);
        EXPECT_EQ(doc.m_nBookmarks.load(), 2);
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_FALSE(doc.m_bModified);
    }
}

struct CSelCase {
    const char* name;
    std::vector<MLine> doc;
    std::vector<CSel> sels;
    uint32_t flags;
    ov::HRESULT status;
    std::vector<std::u16string> want;
    /// The lines of the records after the deletion (empty: found by their texts).
    std::vector<int64_t> outLines = {};
    /// The range's first line and end (column 0); {0, 0}: the whole document.
    CPointU end = {0, 0};
};

TEST(DeleteDuplicatesEdges, SelectionWalks)
{
    const uint32_t adjSel = Remove | ovAdjacentOnly | ovSortInspectSelOnly;
    const std::vector<MLine> ten =
        Texts({u"0", u"1", u"2", u"p:key", u"4", u"q:key", u"6", u"7", u"8", u"r:key", u"10"});
    const CSelCase cases[] = {
        // The walk starts at the end of the vector: records in array order 3, 5, 9.
        {"order_3_5_9", ten, {SelOn(3, 0, 1), SelOn(5, 2, 5), SelOn(9, 2, 5)}, adjSel, 0,
         {u"0", u"1", u"2", u"p:key", u"4", u"6", u"7", u"8", u"r:key", u"10"}},
        {"order_3_5_9_all_equal", ten, {SelOn(3, 2, 5), SelOn(5, 2, 5), SelOn(9, 2, 5)}, adjSel, 0,
         {u"0", u"1", u"2", u"4", u"6", u"7", u"8", u"r:key", u"10"}},
        {"bottom_first_order", ten, {SelOn(9, 2, 5), SelOn(5, 2, 5), SelOn(3, 0, 1)}, adjSel, 0,
         {u"0", u"1", u"2", u"p:key", u"4", u"q:key", u"6", u"7", u"8", u"10"}},
        {"hashed_parts", ten, {SelOn(9, 2, 5), SelOn(5, 2, 5), SelOn(3, 2, 5)}, Remove | ovSortInspectSelOnly, 0,
         {u"0", u"1", u"2", u"p:key", u"4", u"6", u"7", u"8", u"10"}},
        {"empty_ranges_equal", ten, {SelOn(9, 1, 1), SelOn(5, 3, 3)}, adjSel, 0,
         {u"0", u"1", u"2", u"p:key", u"4", u"q:key", u"6", u"7", u"8", u"10"}},
        {"start_after_end_is_empty", ten, {SelOn(9, 4, 1), SelOn(5, 0, 0)}, adjSel, 0,
         {u"0", u"1", u"2", u"p:key", u"4", u"q:key", u"6", u"7", u"8", u"10"}},
        {"record_over_two_lines", ten, {SelOn(9, 2, 5), CSel{5, 6, 5, 2, 5, 5, 0}}, adjSel, SelSpans, TextsOf(ten)},
        // The last item of the walk (the first record of the vector) is checked as well.
        {"last_record_over_two_lines", ten, {CSel{9, 10, 9, 2, 5, 5, 0}, SelOn(5, 2, 5)}, adjSel, SelSpans,
         TextsOf(ten)},
        {"record_past_the_document", ten, {SelOn(40, 0, 1), SelOn(5, 2, 5)}, Remove, E_DUP_FAIL, TextsOf(ten)},
        {"record_outside_the_range", ten, {SelOn(9, 2, 5), SelOn(5, 2, 5)}, adjSel, E_DUP_FAIL, TextsOf(ten), {},
         {0, 7}},
        {"two_records_one_line", ten, {SelOn(9, 2, 5), SelOn(5, 3, 5), SelOn(5, 0, 1)}, adjSel, SelSameLine,
         TextsOf(ten)},
        {"hashed_two_records_one_line", ten, {SelOn(9, 2, 5), SelOn(5, 3, 5), SelOn(5, 0, 1)},
         Remove | ovSortInspectSelOnly, SelSameLine, TextsOf(ten)},
        // Without selection mode only lines that carry a record may go.
        {"records_limit_the_deletion", Texts({u"a", u"b", u"a", u"a"}), {SelOn(3, 0, 0), SelOn(0, 0, 0)}, Remove, 0,
         {u"a", u"b", u"a"}, {0}},
    };
    for (const CSelCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        LoadDoc(doc, c.doc);
        std::vector<CSel>* out = nullptr;
        const CPointU end = c.end.y > 0 ? c.end : DocEnd(doc);
        EXPECT_EQ(Dedup(doc, {{-1, c.flags}}, {0, 0}, end, &c.sels, &out), c.status);
        EXPECT_EQ(After(doc), c.want);
        if (c.status == 0) {
            // Exactly the records of surviving lines, renumbered, in their old order.
            ASSERT_NE(out, nullptr);
            if (!c.outLines.empty()) {
                std::vector<int64_t> lines;
                for (const CSel& s : *out)
                    lines.push_back(s.m_nStartLine);
                EXPECT_EQ(lines, c.outLines);
                delete out;
                continue;
            }
            std::vector<std::u16string> texts;
            for (const CSel& s : *out)
                texts.push_back(doc.TextOf(s.m_nStartLine));
            std::vector<std::u16string> want;
            for (const CSel& s : c.sels)
                if (std::find(c.want.begin(), c.want.end(), c.doc[size_t(s.m_nStartLine)].text) != c.want.end())
                    want.push_back(c.doc[size_t(s.m_nStartLine)].text);
            EXPECT_EQ(texts, want);
        }
        delete out;
    }
}

// ---- Combining ------------------------------------------------------------------------

struct CCombineCase {
    const char* name;
    std::vector<MLine> doc;
    const char16_t* separator;
    uint32_t options;
    std::vector<CSortInfo> keys;
    ov::HRESULT status;
    std::vector<std::u16string> want;
};

TEST(DeleteDuplicatesCombine, GroupsMergeIntoTheirFirstLine)
{
    const std::vector<CSortInfo> byKey{{0, 0}, {1, CombineColumn}};
    const CCombineCase cases[] = {
        {"x_x_y", Texts({u"x,1", u"x,2", u"y,3"}), u";", 0, byKey, 0, {u"x,1;2", u"y,3"}},
        {"three_in_a_group", Texts({u"x,1", u"x,2", u"x,3"}), u";", 0, byKey, 0, {u"x,1;2;3"}},
        {"separator_in_combined_text", Texts({u"x,a", u"x,b"}), u",", 0, byKey, 0, {u"x,\"a,b\""}},
        {"quoted_source_stays_quoted", Texts({u"x,\"1\"", u"x,2"}), u";", 0, byKey, 0, {u"x,\"1;2\""}},
        {"line_break_in_separator", Texts({u"x,1", u"x,2"}), u"\n", 0, byKey, 0, {u"x,\"1\n2\""}},
        {"empty_separator", Texts({u"x,1", u"x,2"}), u"", 0, byKey, 0, {u"x,12"}},
        {"remove_empty_all_empty", Texts({u"x,", u"x,"}), u";", ovSortRemoveEmpty, byKey, 0, {u"x,"}},
        {"remove_empty_quoted", Texts({u"x,\"\"", u"x,"}), u";", ovSortRemoveEmpty, byKey, 0, {u"x,\"\""}},
        {"remove_empty_some", Texts({u"x,", u"x,2", u"x,"}), u";", ovSortRemoveEmpty, byKey, 0, {u"x,2"}},
        // A head without the combine column gains it: no value is lost.
        {"head_lacks_the_column", Texts({u"x", u"x,2"}), u";", 0, byKey, 0, {u"x,2"}},
        {"head_lacks_the_column_of_two", Texts({u"x", u"x,2", u"x,3"}), u";", 0, byKey, 0, {u"x,2;3"}},
        {"values_sorted", Texts({u"x,3", u"x,1", u"x,2"}), u";", CombineSortValues | ov::SortAscendingBit, byKey, 0,
         {u"x,1;2;3"}},
        {"values_unique", Texts({u"x,1", u"x,1", u"x,2"}), u";", CombineUniqueValues, byKey, 0, {u"x,1;2"}},
        {"case_of_keys", Texts({u"X,1", u"x,2"}), u";", ovCombineLinesIgnoreCase, byKey, 0, {u"X,1;2"}},
        {"two_combine_columns", Texts({u"x,1,a", u"x,2,b"}), u"+", 0, {{0, 0}, {1, CombineColumn}, {2, CombineColumn}},
         0, {u"x,1+2,a+b"}},
        {"bookmark_is_ignored", Texts({u"x,1", u"x,2", u"y,3"}), u";", 0, {{0, ovBookmark}, {1, CombineColumn}}, 0,
         {u"x,1;2", u"y,3"}},
    };
    for (const CCombineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        LoadDoc(doc, c.doc);
        int64_t count = -1;
        EXPECT_EQ(Dedup(doc, c.keys, {0, 0}, DocEnd(doc), nullptr, nullptr, &count, c.separator, c.options),
                  c.status);
        EXPECT_EQ(After(doc), c.want);
        EXPECT_EQ(count, int64_t(c.doc.size() - c.want.size()));
        // One undo step gives the lines back.
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(After(doc), TextsOf(c.doc));
    }
}

// Combining lines with bookmarks on them, memory running out at each allocation in turn
// inside a command's memory scope, in each line storage: the lines are either as they were
// with no step and not modified (the user told), or combined with one undo step that gives
// them back, or combined with undo given up, the history gone and the user told. The
// failures after the heads were rewritten (a head read back, the deletion, the lines' ends,
// their layout, the bookmark steps and text records) never leave a changed text without a
// step, nor a step that gives back part of it.
TEST(DeleteDuplicatesCombine, EachAllocationFailingLeavesTheLinesOrAStepThatGivesThemBack)
{
    const std::vector<std::u16string> lines = {u"x,1", u"x,2", u"y,3", u"x,4"};
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        int failed = 0;
        for (int64_t n = 1; n < 5000; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, u"x,1\nx,2\ny,3\nx,4", file));
            doc.m_nCsvMode = 1;
            doc.BookmarkToggle(1, 1);
            doc.BookmarkToggle(3, 1);
            doc.m_prompt.m_asked.reserve(16);
            bool spent = false;
            ov::HRESULT status = 0;
            {
                CFailOneAllocation fail(n);
                // As a command runs it: inside a memory scope, whose failure it tells, as it
                // tells a failure the request answers.
                const ov::HRESULT scope = ov::RunNoMemoryScope([&] {
                    status = Dedup(doc, {{0, 0}, {1, CombineColumn}}, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr,
                                   u";");
                });
                status = scope != 0 ? scope : status;
                spent = CFailOneAllocation::Spent();
            }
            if (!spent)
                break;
            ++failed;
            const std::vector<std::string>& asked = doc.m_prompt.m_asked;
            const auto askedOf = [&](const char* prefix) {
                return std::any_of(asked.begin(), asked.end(),
                                   [&](const std::string& a) { return a.starts_with(prefix); });
            };
            if (After(doc) == lines) {
                EXPECT_TRUE(doc.IsUndoEmpty()) << "no change, no step";
                EXPECT_EQ(doc.m_bModified, 0) << "no change, not modified";
                EXPECT_TRUE(status < 0 || askedOf("ErrorCode")) << "the user is told";
                continue;
            }
            EXPECT_NE(doc.m_bModified, 0) << "a change marks the document modified";
            if (doc.IsUndoEmpty() && doc.IsRedoEmpty()) {
                // Undo given up for the step (no room for the old text): the history went with
                // it, the user asked or told.
                EXPECT_TRUE(askedOf("ConfirmNoUndo") || status < 0) << "the history given up without a word";
                continue;
            }
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(After(doc), lines) << "Undo gives the lines back";
            EXPECT_TRUE(doc.IsUndoEmpty()) << "one step";
        }
        EXPECT_GT(failed, 0);
    }
}

TEST(DeleteDuplicatesCombine, NoSeparatedValuesModeMarksNothing)
{
    CTestDoc doc;
    LoadDoc(doc, Texts({u"x,1", u"x,2"}));
    EXPECT_EQ(Dedup(doc, {{0, 0}, {1, CombineColumn}}, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, u";"),
              E_DUP_FAIL);
    EXPECT_EQ(After(doc), (std::vector<std::u16string>{u"x,1", u"x,2"}));
    // A column key without a mode fails before reading too.
    EXPECT_EQ(Dedup(doc, {{0, Remove | ovAdjacentOnly}}, {0, 0}, DocEnd(doc)), E_DUP_FAIL);
}

/// A document state to compare before and after a failed request.
struct CDocState {
    std::vector<MLine> lines;
    bool modified;
    size_t undo;
    int64_t bookmarks;
    bool operator==(const CDocState& o) const
    {
        return lines == o.lines && modified == o.modified && undo == o.undo && bookmarks == o.bookmarks;
    }
};
CDocState StateOf(CTestDoc& doc)
{
    return {ReadDoc(doc), doc.m_bModified != 0, doc.m_UndoList.Size(), doc.m_nBookmarks.load()};
}

class DeleteDuplicatesCombineFaults : public ::testing::TestWithParam<EDocStorage> {};

// A combine that fails after it stored heads (a failing store, memory running out, a
// cancel) puts every head back: the document is as before and the status is the failure.
TEST_P(DeleteDuplicatesCombineFaults, AFailedCombineLeavesTheDocumentAsBefore)
{
    struct CCase {
        const char* name;
        void (*arm)(CDuplicateSeams&);
        ov::HRESULT status;
    } const cases[] = {
        {"store_fails_at_second_head", [](CDuplicateSeams& s) { s.nFailHeadStore = 1; }, E_DUP_FAIL},
        {"store_fails_at_first_head", [](CDuplicateSeams& s) { s.nFailHeadStore = 0; }, E_DUP_FAIL},
        {"no_memory_after_first_head", [](CDuplicateSeams& s) { s.nNoMemoryAfterHeads = 1; }, E_DUP_NO_MEMORY},
        {"cancel_after_two_heads", [](CDuplicateSeams& s) { s.nCancelAfterHeads = 2; }, Cancelled},
        {"unreadable_line_after_heads", [](CDuplicateSeams& s) { s.nUnreadableLine = 7; }, E_DUP_READ_FAULT},
        // A combined head longer than a line may be ("a,0;1" is five units) is never stored cut.
        {"head_past_the_longest_line", [](CDuplicateSeams& s) { s.nLongestLine = 4; }, ov::E_TOO_LONG},
    };
    std::u16string text;
    for (int i = 0; i < 9; ++i)
        text += std::u16string(1, char16_t(u'a' + i / 2)) + u"," + std::u16string(1, char16_t(u'0' + i)) + u"\n";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        doc.m_nCsvMode = 1;
        CDuplicateSeams seams;
        c.arm(seams);
        doc.m_pDuplicateSeams = &seams;
        const CDocState before = StateOf(doc);
        const std::vector<int64_t> changedBefore = ChangedLines(doc);
        EXPECT_EQ(Dedup(doc, {{0, 0}, {1, CombineColumn}}, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, u";"),
                  c.status);
        EXPECT_TRUE(StateOf(doc) == before) << Describe(ReadDoc(doc));
        EXPECT_EQ(ChangedLines(doc), changedBefore);
        doc.m_pDuplicateSeams = nullptr;
        // The same request then runs through.
        ASSERT_EQ(Dedup(doc, {{0, 0}, {1, CombineColumn}}, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, u";"), 0);
        EXPECT_EQ(After(doc), (std::vector<std::u16string>{u"a,0;1", u"b,2;3", u"c,4;5", u"d,6;7", u"e,8", u""}));
    }
}

// A combined head that passes the longest line stops the run where it passes it: no later
// column of the head is looked up (its length would be taken in 32 bits), the document is
// as before and the run fails with "too long".
TEST_P(DeleteDuplicatesCombineFaults, AHeadPastTheLongestLineStopsWhereItPassesIt)
{
    struct CCase {
        const char* name;
        const char16_t* text;
        int64_t longest;
        int64_t lookups;  // cells looked up in the head before the run stops
        std::vector<std::u16string> combined;
    } const cases[] = {
        // "a,0,x" becomes "a,0;1,x" (seven units) at the first combine column.
        {"first_join_passes", u"a,0,x\na,1,y\nb,2,z\n", 6, 1, {u"a,0;1,x;y", u"b,2,z", u""}},
        // "a,0" becomes "a,0;1" (five units), then gains an empty cell for the second column.
        {"empty_cells_pass", u"a,0\na,1,y\nb,2\n", 5, 2, {u"a,0;1,y", u"b,2", u""}},
        // The second join passes it: the check after the last column.
        {"second_join_passes", u"a,0,x\na,1,y\n", 8, 2, {u"a,0;1,x;y", u""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), c.text, file));
        doc.m_nCsvMode = 1;
        std::atomic<int64_t> lookups{0};
        CDuplicateSeams seams;
        seams.nLongestLine = c.longest;
        seams.pHeadCellLookups = &lookups;
        doc.m_pDuplicateSeams = &seams;
        const std::vector<CSortInfo> keys = {{0, 0}, {1, CombineColumn}, {2, CombineColumn}};
        const CDocState before = StateOf(doc);
        EXPECT_EQ(Dedup(doc, keys, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, u";"), ov::E_TOO_LONG);
        EXPECT_EQ(lookups.load(), c.lookups);
        EXPECT_TRUE(StateOf(doc) == before) << Describe(ReadDoc(doc));
        doc.m_pDuplicateSeams = nullptr;
        ASSERT_EQ(Dedup(doc, keys, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, u";"), 0);
        EXPECT_EQ(After(doc), c.combined);
    }
}

std::string StorageName(const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); }
INSTANTIATE_TEST_SUITE_P(Storages, DeleteDuplicatesCombineFaults, testing::ValuesIn(AllDocStorages), StorageName);

// A line the reader cannot supply fails the pass on either road; nothing goes.
TEST(DeleteDuplicatesFaults, AnUnreadableLineFailsThePass)
{
    for (const uint32_t road : {0u, uint32_t(ovAdjacentOnly)}) {
        SCOPED_TRACE(road ? "adjacent" : "hashed");
        CTestDoc doc;
        LoadDoc(doc, Texts({u"", u"x", u"", u"y", u"y"}));
        CDuplicateSeams seams;
        CSortKeySeams keySeams;
        seams.nUnreadableLine = 1;
        keySeams.nUnreadableItem = 1;
        seams.pKeySeams = &keySeams;
        doc.m_pDuplicateSeams = &seams;
        const CDocState before = StateOf(doc);
        EXPECT_EQ(Dedup(doc, {{-1, Remove | road}}, {0, 0}, DocEnd(doc)), E_DUP_READ_FAULT);
        EXPECT_TRUE(StateOf(doc) == before);
    }
}

TEST(DeleteDuplicatesFaults, NoMarkArrayLeavesTheDocumentAlone)
{
    CTestDoc doc;
    LoadDoc(doc, Texts({u"a", u"a"}));
    CDuplicateSeams seams;
    seams.bFailMarks = true;
    doc.m_pDuplicateSeams = &seams;
    const CDocState before = StateOf(doc);
    EXPECT_EQ(Dedup(doc, {{-1, Remove}}, {0, 0}, DocEnd(doc)), E_DUP_NO_MEMORY);
    EXPECT_TRUE(StateOf(doc) == before);
    ASSERT_FALSE(doc.m_prompt.m_asked.empty());
    EXPECT_EQ(doc.m_prompt.m_asked.back(), "ErrorCode " + std::to_string(E_DUP_NO_MEMORY));
}

// ---- The model check ------------------------------------------------------------------

const char16_t* const Pool[] = {u"a", u"A", u"b", u"a,b", u"A,b", u"a,c", u"", u",", u"x,1", u"b,1", u",b"};

std::vector<MLine> RandomLines(std::mt19937& rng, size_t n)
{
    std::vector<MLine> lines;
    for (size_t i = 0; i < n; ++i)
        lines.push_back({Pool[rng() % (sizeof(Pool) / sizeof(Pool[0]))], uint8_t(rng() % 3), rng() % 5 == 0});
    lines.back().kind = LineEndNone;
    // A CR-only line over an empty LF-only line has no text form of its own (it reads back
    // as one CR LF), so a document read from a file never holds one.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].kind == LineEndCr && lines[i + 1].kind == LineEndLf && lines[i + 1].text.empty())
            lines[i].kind = LineEndCrLf;
    return lines;
}

MRequest RandomRequest(std::mt19937& rng, const std::vector<MLine>& lines)
{
    MRequest r;
    const int64_t n = int64_t(lines.size());
    const uint32_t options[] = {ovSortIgnoreCase, ovIncludeAll, ovIgnoreEmptyLines, ovIgnoreEmptyCells,
                                ovAdjacentOnly, ovBookmark};
    r.flags = Remove;
    for (const uint32_t o : options)
        if (rng() % 3 == 0)
            r.flags |= o;
    switch (rng() % 5) {
    case 0: r.keys = {0}; break;
    case 1: r.keys = {1}; break;
    case 2: r.keys = {0, 1}; break;
    default: r.keys = {-1}; break;
    }
    const int64_t y0 = int64_t(rng() % uint64_t(n));
    const int64_t y1 = y0 + int64_t(rng() % uint64_t(n - y0));
    r.start = {0, y0};
    r.end = {rng() % 2 ? 0 : int64_t(lines[size_t(y1)].text.size()), y1};
    if (rng() % 3 == 0) {
        r.withSels = true;
        if (r.keys[0] < 0 && rng() % 2)
            r.flags |= ovSortInspectSelOnly;
        // Records lie inside the range: the end line counts when the end is past its start
        // (or the request bookmarks).
        const bool endCounts = r.end.x != 0 || (r.flags & ovBookmark);
        const int64_t last = std::min<int64_t>(endCounts ? y1 + 1 : y1, n);
        for (int64_t y = last - 1; y >= y0; --y) {
            if (rng() % 2)
                continue;
            const int32_t len = int32_t(lines[size_t(y)].text.size());
            const int32_t a = int32_t(rng() % uint32_t(len + 1));
            r.sels.push_back(SelOn(y, a, a + int32_t(rng() % uint32_t(len - a + 1))));
        }
    }
    return r;
}

class DeleteDuplicatesModel : public ::testing::TestWithParam<uint32_t> {};

// 250 seeded removals per seed (options, ranges, multi-selections, bookmarking) against
// the model; each change undone (text, line ends, bookmarks and their count as before)
// and redone.
TEST_P(DeleteDuplicatesModel, RemovalsUndoAndRedoMatchTheModel)
{
    std::mt19937 rng(GetParam());
    auto docPtr = std::make_unique<CTestDoc>();
    docPtr->m_nCsvMode = 1;
    std::vector<MLine> model = RandomLines(rng, 3 + rng() % 30);
    LoadDoc(*docPtr, model);
    std::ostringstream log;
    auto check = [&](const std::vector<MLine>& want, const char* when) {
        CTestDoc& doc = *docPtr;
        const std::vector<MLine> got = ReadDoc(doc);
        ASSERT_TRUE(got == want) << when << "\ndoc   " << Describe(got) << "\nmodel " << Describe(want) << "\n"
                                 << log.str();
        ASSERT_EQ(doc.m_nBookmarks.load(), CountBookmarks(want)) << when << "\n" << log.str();
    };
    auto checkText = [&](const std::vector<MLine>& want, const char* when) {
        CTestDoc& doc = *docPtr;
        const std::vector<MLine> got = ReadDoc(doc);
        ASSERT_EQ(got.size(), want.size())
            << when << "\ndoc   " << Describe(got) << "\nmodel " << Describe(want) << "\n" << log.str();
        // The last line's end kind is not compared: text put back into the last line gives
        // it the kind new breaks take, and the last line's end is never written or read.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].text == want[i].text && got[i].bookmark == want[i].bookmark &&
                        (got[i].kind == want[i].kind || i + 1 == got.size()))
                << when << " line " << i << "\ndoc   " << Describe(got) << "\nmodel " << Describe(want) << "\n"
                << log.str();
        ASSERT_EQ(doc.m_nBookmarks.load(), CountBookmarks(got)) << when << "\n" << log.str();
    };
    for (int step = 0; step < 250; ++step) {
        if (model.size() < 3 || rng() % 40 == 0) {
            docPtr = std::make_unique<CTestDoc>();
            docPtr->m_nCsvMode = 1;
            model = RandomLines(rng, 3 + rng() % 30);
            LoadDoc(*docPtr, model);
            log << "reload\n";
        }
        CTestDoc& doc = *docPtr;
        const MRequest r = RandomRequest(rng, model);
        std::vector<CSortInfo> keys;
        for (const int32_t k : r.keys)
            keys.push_back({k, r.flags});
        log << "dedup " << r.start.y << "-" << r.end.y << ":" << r.end.x << " flags " << std::hex << r.flags
            << std::dec << " keys";
        for (const int32_t k : r.keys)
            log << " " << k;
        log << " sels " << (r.withSels ? int(r.sels.size()) : -1) << "\n";
        std::vector<MLine> next = model;
        int64_t wantCount = 0, newMarks = 0;
        const ov::HRESULT want = ModelDedup(next, r, wantCount, newMarks);
        std::vector<CSel>* out = nullptr;
        int64_t count = -1;
        const ov::HRESULT got = Dedup(doc, keys, r.start, r.end, r.withSels ? &r.sels : nullptr, &out, &count);
        delete out;
        ASSERT_EQ(got, want) << log.str() << Describe(model);
        if (got >= 0) {
            ASSERT_EQ(count, wantCount) << log.str();
        }
        check(next, "after");
        if (HasFatalFailure())
            return;
        if (got == 0 && !(r.flags & ovBookmark)) {
            ASSERT_TRUE(UndoOnce(doc, false)) << log.str();
            checkText(model, "undone");
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(UndoOnce(doc, true)) << log.str();
            checkText(next, "redone");
            if (HasFatalFailure())
                return;
            next.back().kind = doc.RecordAt(doc.GetLineCount() - 1)->GetLineEnd();
        }
        model = next;
    }
}

std::string SeedName(const testing::TestParamInfo<uint32_t>& info) { return "seed_" + std::to_string(info.param); }
INSTANTIATE_TEST_SUITE_P(Seeds, DeleteDuplicatesModel, testing::Values(1u, 2u, 3u, 4u), SeedName);

// ---- Parallel runs ----------------------------------------------------------------------

// With the least items per worker lowered, 1 to 15 workers mark, count and bookmark what
// one worker does; include-all across chunk boundaries counts each line once.
TEST(DeleteDuplicatesParallel, WorkersAgreeWithOneWorker)
{
    std::mt19937 rng(77);
    std::vector<MLine> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back({std::u16string(1, char16_t(u'a' + rng() % 3)) + u"," + char16_t(u'0' + rng() % 2),
                         LineEndLf, rng() % 7 == 0});
    lines.back().kind = LineEndNone;
    const uint32_t flagSets[] = {Remove | ovAdjacentOnly, Remove | ovAdjacentOnly | ovIncludeAll,
                                 Remove | ovAdjacentOnly | ovIncludeAll | ovBookmark,
                                 Remove | ovAdjacentOnly | ovBookmark, Remove, Remove | ovIncludeAll | ovBookmark};
    for (const uint32_t flags : flagSets) {
        for (const int32_t column : {-1, 0}) {
            std::vector<MLine> want;
            int64_t wantCount = 0, wantMarks = 0;
            for (int workers = 1; workers <= 15; ++workers) {
                SCOPED_TRACE("flags " + std::to_string(flags) + " column " + std::to_string(column) + " workers " +
                             std::to_string(workers));
                CTestDoc doc;
                doc.m_nCsvMode = 1;
                LoadDoc(doc, lines);
                CDuplicateSeams seams;
                CSortKeySeams keySeams;
                seams.nForceSlots = workers;
                seams.nMinItems = 7;
                keySeams.nForceSlots = workers;
                keySeams.nMinItems = 7;
                seams.pKeySeams = &keySeams;
                seams.search.nBucketsFrom = 16;
                seams.search.nBigBucketFrom = 64;
                doc.m_pDuplicateSeams = &seams;
                int64_t count = 0;
                ASSERT_EQ(Dedup(doc, {{column, flags}}, {0, 0}, DocEnd(doc), nullptr, nullptr, &count), 0);
                if (workers == 1) {
                    want = ReadDoc(doc);
                    wantCount = count;
                    wantMarks = doc.m_nBookmarks.load();
                    MRequest r;
                    r.keys = {column};
                    r.flags = flags;
                    r.end = DocEnd(doc);
                    std::vector<MLine> model = lines;
                    int64_t modelCount = 0, newMarks = 0;
                    r.end = {int64_t(lines.back().text.size()), int64_t(lines.size()) - 1};
                    ModelDedup(model, r, modelCount, newMarks);
                    ASSERT_TRUE(want == model);
                    ASSERT_EQ(count, modelCount);
                    ASSERT_EQ(wantMarks, CountBookmarks(model));
                } else {
                    ASSERT_TRUE(ReadDoc(doc) == want);
                    ASSERT_EQ(count, wantCount);
                    ASSERT_EQ(doc.m_nBookmarks.load(), wantMarks);
                }
            }
        }
    }
}

// ---- Against the command-line tools ---------------------------------------------------

/// Runs a shell command over the lines written to a file of the test's temporary folder;
/// its output lines.
std::vector<std::string> RunProgram(const std::vector<std::string>& lines, const std::string& command)
{
    std::string folder = testing::TempDir() + "dedupXXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string path = folder + "/lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines)
            out << l << '\n';
    }
    std::vector<std::string> result;
    const std::string full = "LC_ALL=C " + command + " '" + path + "'";
    if (FILE* pipe = ::popen(full.c_str(), "r")) {
        std::string all;
        char buf[65536];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            all.append(buf, got);
        ::pclose(pipe);
        for (size_t at = 0; at < all.size();) {
            const size_t nl = all.find('\n', at);
            result.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}

std::vector<std::string> SeededLines(uint32_t seed, size_t n, bool csv)
{
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    const char letters[] = "abcABC";
    for (size_t i = 0; i < n; ++i) {
        std::string l;
        if (csv) {
            const int cells = 1 + int(rng() % 4);
            for (int c = 0; c < cells; ++c) {
                if (c)
                    l += ',';
                for (unsigned k = rng() % 3; k > 0; --k)
                    l += letters[rng() % 6];
            }
        } else {
            // Half short lines that repeat, half longer ones that mostly do not.
            for (unsigned k = rng() % 2 ? rng() % 4 : 4 + rng() % 5; k > 0; --k)
                l += letters[rng() % 6];
        }
        lines.push_back(l);
    }
    return lines;
}

struct CToolCase {
    const char* name;
    uint32_t flags;
    int32_t column;
    bool sortFirst;
    bool csv;
    const char* command;
};

class DeleteDuplicatesTools : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(DeleteDuplicatesTools, RemovalsMatchTheTools)
{
    const CToolCase cases[] = {
        {"keep_order", 0, -1, false, false, "awk '!seen[$0]++'"},
        {"include_all", ovIncludeAll, -1, false, false,
         "awk '{c[$0]++; l[NR]=$0} END {for (i = 1; i <= NR; i++) if (c[l[i]] == 1) print l[i]}'"},
        {"ignore_case", ovSortIgnoreCase, -1, false, false, "awk '!seen[tolower($0)]++'"},
        {"adjacent_only", ovAdjacentOnly, -1, false, false, "uniq"},
        {"sorted_removal", ovAdjacentOnly, -1, true, false, "sort -u"},
        {"column_key", 0, 2, false, true, "awk -F, '!seen[$3]++'"},
    };
    for (const CToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = SeededLines(11, 50000, c.csv);
        const std::vector<std::string> want = RunProgram(lines, c.command);
        ASSERT_FALSE(want.empty());
        ASSERT_LT(want.size(), lines.size());
        std::u16string text;
        for (const std::string& l : lines)
            text += std::u16string(l.begin(), l.end()) + u"\n";
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        doc.m_nCsvMode = c.csv ? 1 : 0;
        if (c.sortFirst) {
            ASSERT_EQ(doc.Sort(ov::ovSortBinaryComparison | ov::SortAscendingBit, nullptr, -1), 0);
        }
        int64_t count = 0;
        if (c.column < 0) {
            ASSERT_EQ(doc.DeleteDuplicates(c.flags, &count), 0);
        } else {
            const std::vector<CSortInfo> keys{{c.column, c.flags | Remove}};
            CPointU start{0, 0}, end{0, doc.GetLineCount() - 1};
            ASSERT_EQ(doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr), 0);
        }
        EXPECT_EQ(count, int64_t(lines.size() - want.size()));
        std::vector<std::string> got;
        for (int64_t y = 0; y + 1 < doc.GetLineCount(); ++y)
            got.push_back(Narrow(doc.RecordAt(y)->GetCString(&doc)));
        EXPECT_EQ(doc.GetLineLength(doc.GetLineCount() - 1, true), 0);
        EXPECT_TRUE(got == want) << got.size() << " lines against " << want.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, DeleteDuplicatesTools, testing::ValuesIn(AllDocStorages), StorageName);

}  // namespace

namespace {

// A bookmarking search that runs out of memory after some groups were bookmarked keeps
// those bookmarks, and the document's count is raised by exactly them.
TEST(DeleteDuplicatesFaults, AFailedBookmarkSearchCountsTheBookmarksItSet)
{
    std::vector<MLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back({u"a", LineEndLf, false});
    for (int i = 0; i < 300; ++i)
        lines.push_back({u"k" + std::u16string(1, char16_t(u'A' + i % 150)) + char16_t(u'0' + i / 150 % 2), LineEndLf,
                         false});
    for (int i = 0; i < 300; ++i)
        lines.push_back({u"k" + std::u16string(1, char16_t(u'A' + i % 150)), LineEndLf, i % 9 == 0});
    lines.back().kind = LineEndNone;
    for (int run = 0; run < 20; ++run) {
        CTestDoc doc;
        LoadDoc(doc, lines);
        CDuplicateSeams seams;
        seams.search.nBucketsFrom = 16;
        seams.search.nBucketShift = 4;
        seams.search.nBigBucketFrom = 64;
        seams.search.nFailAfterMarks = 40 + run * 10;
        doc.m_pDuplicateSeams = &seams;
        EXPECT_EQ(Dedup(doc, {{-1, Remove | ovBookmark}}, {0, 0}, DocEnd(doc)), E_DUP_NO_MEMORY);
        const std::vector<MLine> got = ReadDoc(doc);
        EXPECT_EQ(TextsOf(got), TextsOf(lines));
        EXPECT_GT(CountBookmarks(got), CountBookmarks(lines));
        EXPECT_EQ(doc.m_nBookmarks.load(), CountBookmarks(got));
    }
}

}  // namespace

namespace {

struct CRangeCase {
    const char* name;
    std::vector<MLine> doc;
    CPointU start, end;
    uint32_t flags;
    std::vector<MLine> want;
    CPointU endAfter;
};

// The end position: column 0 leaves its line out; after column 0 of a line above the last
// it takes the line in and comes back to the end of the range's last line; after column 0
// of the last line the range reaches the document's end, whose line keeps having no line
// end. A range emptied to the end of the document leaves one empty line in its place.
TEST(DeleteDuplicatesRange, EndPositionsAndTheLastLine)
{
    auto l = [](const char16_t* t, uint8_t k) { return MLine{t, k, false}; };
    const CRangeCase cases[] = {
        {"column_zero", {l(u"a", 2), l(u"a", 2), l(u"a", 3)}, {0, 0}, {0, 2}, Remove,
         {l(u"a", 2), l(u"a", 3)}, {0, 1}},
        {"inside_a_line", {l(u"a", 2), l(u"a", 0), l(u"b", 2), l(u"c", 3)}, {0, 0}, {1, 1}, Remove,
         {l(u"a", 2), l(u"b", 2), l(u"c", 3)}, {1, 0}},
        {"last_line_goes", {l(u"x", 2), l(u"a", 1), l(u"a", 3)}, {0, 0}, {1, 2}, Remove,
         {l(u"x", 2), l(u"a", 3)}, {1, 1}},
        {"include_all_everything", {l(u"a", 0), l(u"a", 3)}, {0, 0}, {1, 1}, Remove | ovIncludeAll, {l(u"", 3)},
         {0, 0}},
        {"include_all_to_the_end", {l(u"h", 1), l(u"a", 2), l(u"a", 3)}, {0, 1}, {1, 2}, Remove | ovIncludeAll,
         {l(u"h", 1), l(u"", 3)}, {0, 1}},
    };
    for (const CRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        LoadDoc(doc, c.doc);
        CPointU start = c.start, end = c.end;
        int64_t count = 0;
        doc.GetMacroRecorder()->FinishInsert(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::vector<CSortInfo> keys{{-1, c.flags}};
        ASSERT_EQ(doc.OnSortColumn(&keys, start, end, &count, u"", nullptr, nullptr, nullptr, 0, nullptr), 0);
        EXPECT_TRUE(ReadDoc(doc) == c.want) << Describe(ReadDoc(doc));
        EXPECT_EQ(end.x, c.endAfter.x);
        EXPECT_EQ(end.y, c.endAfter.y);
        EXPECT_TRUE(doc.m_bModified);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(After(doc), TextsOf(c.doc));
    }
}

}  // namespace

namespace {

/// The user presses Cancel at the first progress report.
struct CCancelAtFirstReport : CDocProgress {
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_bCancel = true;
        return false;
    }
};

// A cancel during the hashing pass ends the request with 0x80004004 before anything is
// marked: the document, its modified mark and its history are as before.
TEST(DeleteDuplicatesFaults, ACancelledHashingPassChangesNothing)
{
    for (const uint32_t extra : {0u, uint32_t(ovBookmark)}) {
        SCOPED_TRACE(extra ? "bookmarking" : "deleting");
        CTestDoc doc;
        LoadDoc(doc, Texts({u"a", u"b", u"a", u"a"}));
        CCancelAtFirstReport cancelling;
        CDuplicateSeams seams;
        seams.pProgress = &cancelling;
        doc.m_pDuplicateSeams = &seams;
        const CDocState before = StateOf(doc);
        EXPECT_EQ(Dedup(doc, {{-1, Remove | extra}}, {0, 0}, DocEnd(doc)), Cancelled);
        EXPECT_TRUE(StateOf(doc) == before);
        ASSERT_FALSE(doc.m_prompt.m_asked.empty());
        EXPECT_EQ(doc.m_prompt.m_asked.back(), "ErrorCode " + std::to_string(Cancelled));
    }
}

}  // namespace

namespace {

// The undo pair holds text; the bookmarks of the range come back with steps of their own,
// on undo and on redo, and the document's count follows them.
TEST(DeleteDuplicatesUndo, BookmarksComeBackWithTheLines)
{
    CTestDoc doc;
    std::vector<MLine> lines = Texts({u"a", u"a", u"b", u"a", u"c"});
    lines[1].bookmark = lines[2].bookmark = lines[4].bookmark = true;
    LoadDoc(doc, lines);
    ASSERT_EQ(Dedup(doc, {{-1, Remove}}, {0, 0}, DocEnd(doc)), 0);
    std::vector<MLine> removed = ReadDoc(doc);
    ASSERT_EQ(TextsOf(removed), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_EQ(doc.m_nBookmarks.load(), 2);
    // The last line's end kind is never written: only texts and bookmarks are compared.
    auto marks = [](const std::vector<MLine>& l) {
        std::vector<bool> out;
        for (const MLine& m : l)
            out.push_back(m.bookmark);
        return out;
    };
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(TextsOf(ReadDoc(doc)), TextsOf(lines));
    EXPECT_EQ(marks(ReadDoc(doc)), marks(lines)) << Describe(ReadDoc(doc));
    EXPECT_EQ(doc.m_nBookmarks.load(), 3);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(TextsOf(ReadDoc(doc)), TextsOf(removed));
    EXPECT_EQ(marks(ReadDoc(doc)), marks(removed)) << Describe(ReadDoc(doc));
    EXPECT_EQ(doc.m_nBookmarks.load(), 2);
    EXPECT_FALSE(UndoOnce(doc, true));
}

}  // namespace

namespace {

/// Records the layout checks asked of it.
class CValidateDoc : public CTestDoc {
public:
    int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options) override
    {
        m_calls.push_back({column, first, last, options});
        return 0;
    }
    struct CCall {
        int32_t column;
        int64_t first, last;
        uint32_t options;
    };
    std::vector<CCall> m_calls;
};

// After combining, the separator layout of the whole document is checked again as the two
// host settings ask; removals that combine nothing leave it alone.
TEST(DeleteDuplicatesCombine, TheLayoutIsCheckedAfterCombining)
{
    struct CCase {
        const char* name;
        bool visible, automatic, combine;
        std::vector<uint32_t> want;
    } const cases[] = {
        {"visible_and_auto", true, true, true, {0x27}},
        {"visible_only", true, false, true, {0x23}},
        {"not_visible", false, true, true, {}},
        {"no_combine", true, true, false, {}},
    };
    const bool visible = g_HostSettings.m_bAdjustColumnVisible, automatic = g_HostSettings.m_bAdjustColumnAuto;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_HostSettings.m_bAdjustColumnVisible = c.visible;
        g_HostSettings.m_bAdjustColumnAuto = c.automatic;
        CValidateDoc doc;
        doc.m_nCsvMode = 1;
        LoadDoc(doc, Texts({u"x,1", u"x,2", u"y,3"}));
        const std::vector<CSortInfo> keys = c.combine ? std::vector<CSortInfo>{{0, 0}, {1, CombineColumn}}
                                                      : std::vector<CSortInfo>{{0, Remove}};
        ASSERT_EQ(Dedup(doc, keys, {0, 0}, DocEnd(doc), nullptr, nullptr, nullptr, c.combine ? u";" : nullptr), 0);
        std::vector<uint32_t> got;
        for (const auto& call : doc.m_calls) {
            EXPECT_EQ(call.first, 0);
            EXPECT_EQ(call.last, -1);
            got.push_back(call.options);
        }
        EXPECT_EQ(got, c.want);
    }
    g_HostSettings.m_bAdjustColumnVisible = visible;
    g_HostSettings.m_bAdjustColumnAuto = automatic;
}

}  // namespace
