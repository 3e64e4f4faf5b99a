// Every command a user reaches over the lines of a file read in place, after another program
// cut the file or wrote other bytes over it: each either refuses in words with nothing
// changed (the text, the caret and selection, the bookmarks and the filter, the modified
// flag, what Undo and Redo offer) or gives exactly what it gives over the unchanged file.
// Never a result made of the zeros a cut view reads, nor of the other program's bytes.
// One table of commands, run over UTF-8, UTF-16 LE and code page 1252 files, each cut to
// half and rewritten with other bytes of the same size. The cut leaves the caret's line
// beyond the file's last page in every encoding: a read of it in the mapped view faults and
// meets the map-fault guard, where a lost line inside the last page reads zeros.

#include "core/document/csv/column_entries.h"
#include "core/document/csv/pivot.h"
#include "core/document/join/join_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/support/alloc/fixed_memory_load.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::CChangeAtItem;
using ov::test::ChangeFile;
using ov::test::CItemHook;
using ov::test::CFileChange;
using ov::test::CState;
using ov::test::EFileChange;
using ov::test::FileChanges;
using ov::test::SourceBytes;
using ov::test::StateOf;

constexpr uint32_t Changed = 0x8007001Eu;
constexpr int Lines = 1500;
/// Lines of the document whose commands put their work on the worker pool.
constexpr int WorkLines = 40000;
/// Lines 0 to Held are loaded before the change (as the lines on screen are).
constexpr int64_t Held = 40;
/// The line the caret is on: in the half a cut takes away, beyond the page the cut file
/// ends in, never loaded.
constexpr int64_t At = 1200;
/// The width conversions' ids (the core's default table converts).
constexpr uint32_t UpperCase = 1, FullWidth = 2;

/// Line i: a number, a word and a word with a letter outside ASCII; line i + 150 repeats
/// line i (for the duplicate commands).
std::u16string LineText(int64_t i)
{
    const int64_t k = i % 150;
    const std::string line = std::to_string((k * 37) % 97) + ",w" + std::to_string(k) + ",caf";
    return std::u16string(line.begin(), line.end()) + u"\u00E9";
}

/// The file's text of so many lines, each ended by a line feed.
std::u16string FileText(int64_t lines = Lines)
{
    std::u16string text;
    for (int64_t i = 0; i < lines; ++i)
        text += LineText(i) + u"\n";
    return text;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

/// What the window records when it is told the file changed on disk.
std::string ToldChanged()
{
    return "ReportError " + std::to_string(Changed);
}

/// Everything the user sees of the document and the pane without reading lines from the
/// file: where each line's text lies (its record without the bit that tells whether it is
/// loaded), the text of each line held in memory, the history and modified flag, the
/// bookmarks, the filter, the caret and the selection.
struct CSeen {
    std::vector<uint64_t> records;
    /// Each line's marks the user sees: its line end, hidden and bookmark bits, its changed
    /// marks (since the open, and before the last save).
    std::vector<uint32_t> marks;
    std::vector<std::optional<std::u16string>> held;
    size_t undo = 0, redo = 0;
    bool modified = false;
    int64_t bookmarks = 0;
    bool filtered = false;
    int64_t viewLines = 0;
    CPointU caret, selStart, selEnd;
    uint8_t sel = 0;
    size_t selections = 0;
};

CSeen SeenOf(CPaneDoc& doc, const CTestPaneView& pane)
{
    CSeen s;
    const CState state = StateOf(doc);
    for (size_t i = 0; i < state.records.size(); ++i)
        s.records.push_back(i % 2 ? state.records[i] & ~uint64_t(1) : state.records[i]);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (rec && rec->m_pText)
            s.held.emplace_back(std::u16string(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen)));
        else
            s.held.emplace_back();
        constexpr uint8_t Shown = LINE_END_MASK | LINE_HIDDEN | LINE_BOOKMARK | LINE_CHANGED_BEFORE;
        s.marks.push_back(rec ? uint32_t(rec->m_wFlags & LineFlag::Changed) << 8 | (rec->m_byFlags & Shown) : 0);
    }
    s.undo = state.undo;
    s.redo = state.redo;
    s.modified = state.modified;
    s.bookmarks = doc.m_nBookmarks.load();
    s.filtered = doc.IsFilterApplied();
    s.viewLines = doc.m_nViewLines.load();
    const CViewData& d = pane.view.m_ViewData;
    s.caret = d.m_ptLogicalCaret;
    s.selStart = d.m_ptSelStart;
    s.selEnd = d.m_ptSelEnd;
    s.sel = d.m_bSel;
    s.selections = d.m_pSelArray ? d.m_pSelArray->size() : 0;
    return s;
}

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << s.held.size() << " lines, undo " << s.undo << ", redo " << s.redo << ", modified " << s.modified
        << ", bookmarks " << s.bookmarks << ", filtered " << s.filtered << " (" << s.viewLines << " shown), caret "
        << PosText(s.caret) << ", sel " << int(s.sel) << " " << PosText(s.selStart) << "-" << PosText(s.selEnd)
        << ", " << s.selections << " selections";
    return out.str();
}

/// Where what the user sees differs from what was expected; empty when it does not. A line
/// may be held in memory on one side only when it holds its text as opened there (a loaded
/// line that no command changed): loading it is no change the user sees. Held on both
/// sides, its records compare.
std::string Difference(const CSeen& got, const CSeen& expected)
{
    const std::string both = "\n" + Describe(got) + "\ninstead of\n" + Describe(expected);
    if (got.records.size() != expected.records.size() || got.held.size() != expected.held.size())
        return "the lines" + both;
    // Every line but the empty last one after the last line end.
    const auto asOpened = [&](size_t y, const std::optional<std::u16string>& t) {
        return t && (y + 1 < got.held.size() ? *t == LineText(int64_t(y)) : t->empty());
    };
    for (size_t y = 0; y < got.held.size(); ++y) {
        if (got.marks[y] != expected.marks[y])
            return "the marks of line " + std::to_string(y) + both;
        // A line held in memory on one side only, with its text as opened (loaded, or put
        // back by a way back as the text it was), is no change the user sees, wherever its
        // record says it lies. Held on both sides, the records compare (but for the loaded
        // bit): one side's line stored elsewhere or given other bytes is a change.
        const bool bothHeld = got.held[y].has_value() && expected.held[y].has_value();
        if (!bothHeld && (asOpened(y, got.held[y]) || asOpened(y, expected.held[y])))
            continue;
        for (size_t i = 2 * y; i < 2 * y + 2; ++i)
            if (got.records[i] != expected.records[i])
                return "the record of line " + std::to_string(y) + (i % 2 ? " (bytes and flags " : " (place ") +
                       std::to_string(got.records[i]) + " for " + std::to_string(expected.records[i]) + ")" + both;
    }
    for (size_t y = 0; y < got.held.size(); ++y) {
        const std::optional<std::u16string>& a = got.held[y];
        const std::optional<std::u16string>& b = expected.held[y];
        const bool differs = a && b ? *a != *b : a ? !asOpened(y, a) : b ? !asOpened(y, b) : false;
        if (differs)
            return "the text of line " + std::to_string(y) + " (" + Narrow(a.value_or(u"in the file")) + ")" + both;
    }
    const bool same = got.undo == expected.undo && got.redo == expected.redo && got.modified == expected.modified &&
                      got.bookmarks == expected.bookmarks && got.filtered == expected.filtered &&
                      got.viewLines == expected.viewLines && PosEqual(got.caret, expected.caret) &&
                      got.sel == expected.sel && got.selections == expected.selections &&
                      (got.sel == 0 ||
                       (PosEqual(got.selStart, expected.selStart) && PosEqual(got.selEnd, expected.selEnd)));
    return same ? std::string() : "the history, marks, filter, caret or selection" + both;
}

/// What a command answered: its status (negative: refused) and what it handed out.
struct CResult {
    int64_t status = 0;
    std::u16string out;
};

/// The document's whole text, the output of a command that writes into another document.
std::u16string TextOf(CBasicDoc& doc)
{
    std::u16string text;
    return doc.GetText(text) >= 0 ? text : u"(unreadable)";
}

/// A stream selection from start to the caret at end (ASCII lines without wrapping: view
/// and logical positions are alike), without reading a line.
void Select(ov::CBasicView& v, CPointU start, CPointU end)
{
    CViewData& d = v.m_ViewData;
    d.m_ptSelStart = start;
    d.m_ptSelEnd = end;
    d.m_ptLogicalCaret = end;
    d.m_ptViewCaret = end;
    d.m_bSel = 1;
}

/// The caret at (3, At), nothing selected, without loading the line (a jump there measures
/// it): without wrapping or a filter each line is one view line, and its ASCII letters one
/// column each.
void PutCaret(ov::CBasicView& v)
{
    v.Deselect();
    v.m_ViewData.m_ptLogicalCaret = {3, At};
    v.m_ViewData.m_ptViewCaret = {3, At};
}

/// Two counts as the command's output.
std::u16string CountsText(int64_t first, int64_t second)
{
    const std::string text = std::to_string(first) + " " + std::to_string(second);
    return std::u16string(text.begin(), text.end());
}

/// A document over the file of so many lines in a code page, read in place, lines 0 to Held
/// loaded, the pane's caret at (3, At); as comma-separated columns when cells.
struct CCommandDoc {
    CCommandDoc(uint32_t codePage, bool cells, const std::filesystem::path& folder, int64_t lines = Lines)
        : bytes(SourceBytes(codePage, FileText(lines))), file(bytes), folder(folder)
    {
        opened = OpenInStorage(doc, file.Path(), codePage, TextStorages[2]) == int64_t(bytes.size()) &&
                 doc.ReadsLinesInPlace();
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        doc.ReCalcPos(true, 0, -1, false);
        for (int64_t y = 0; y <= Held && opened; ++y)
            opened = doc.GetStrLine(y) != nullptr;
        doc.m_nCsvMode = cells ? modes.Add(u",", true, false) : 0;
        doc.m_anSepPos = cells ? std::vector<int32_t>{4, 10, 18} : std::vector<int32_t>{};
        PutCaret(pane.view);
        opened = opened && doc.RecordAt(At) && !doc.RecordAt(At)->InMemory();
    }
    void Change(EFileChange kind) { ChangeFile(Narrow(file.m_path), bytes, kind); }
    std::string bytes;
    ov::test::CAgedTestFile file;
    std::filesystem::path folder;
    CTestModes modes;
    CPaneDoc doc;
    CTestPaneView pane{doc};
    bool opened = false;
};

/// One command a user reaches: it runs over the pane and answers what it gave.
struct CCommand {
    const char* name;
    std::function<CResult(CCommandDoc&)> run;
    /// What the user did before the file changed (a selection); none: the caret at (3, At).
    std::function<void(ov::CBasicView&)> setUp = nullptr;
    /// The document is shown as comma-separated columns.
    bool cells = false;
};

/// A command with only a status.
CCommand StatusOnly(const char* name, std::function<int64_t(ov::CBasicView&)> run,
                    std::function<void(ov::CBasicView&)> setUp = nullptr, bool cells = false)
{
    return {name, [run](CCommandDoc& c) { return CResult{run(c.pane.view), {}}; }, setUp, cells};
}

/// A command that counts: its status and the counts it gave.
CCommand Counting(const char* name, std::function<int64_t(ov::CBasicView&, int64_t&, int64_t&)> run,
                  std::function<void(ov::CBasicView&)> setUp = nullptr)
{
    return {name,
            [run](CCommandDoc& c) {
                int64_t first = 0, second = 0;
                const int64_t status = run(c.pane.view, first, second);
                return CResult{status, CountsText(first, second)};
            },
            setUp};
}

/// The selection from line 20 to the caret, and from two lines above the caret to it.
void SelectDown(ov::CBasicView& v)
{
    Select(v, {0, 20}, {3, At});
}
void SelectAbove(ov::CBasicView& v)
{
    Select(v, {0, At - 2}, {3, At});
}

/// The position field counting in a mode (1 view columns, 2 characters, 3 display
/// columns), the caret at the line's end.
std::function<void(ov::CBasicView&)> InCharacters(uint8_t mode)
{
    return [mode](ov::CBasicView& v) {
        v.m_ViewData.m_ptLogicalCaret.x = v.m_ViewData.m_ptViewCaret.x = 11;
        static_cast<CPaneDoc*>(v.m_pDoc)->Config().m_CustomizeInfo.m_bShowLogicalLine = mode;
    };
}

/// A status field of the selection from line 20 (or of the caret): the field's text; an
/// empty field over lines it cannot read is its refusal (it shows no value).
CCommand Field(const char* name, int code, bool select, std::function<void(ov::CBasicView&)> setUp = nullptr)
{
    return {name,
            [code](CCommandDoc& c) {
                std::u16string text;
                const bool known = c.pane.view.GetStatusText(code, text, true);
                return CResult{known && !text.empty() ? 0 : int64_t(int32_t(Changed)), text};
            },
            setUp ? setUp : select ? SelectDown : nullptr};
}

/// A command that writes into a new document: its status and the new document's text, the
/// document's file named "(file)" there (each case has a file of its own).
CCommand IntoOutput(const char* name, std::function<int64_t(ov::CBasicView&, CBasicDoc&)> run,
                    std::function<void(ov::CBasicView&)> setUp = nullptr, bool cells = false)
{
    return {name,
            [run](CCommandDoc& c) {
                CPaneDoc output;
                const int64_t status = run(c.pane.view, output);
                std::u16string text = TextOf(output);
                const std::u16string& path = c.file.m_path;
                for (size_t at = text.find(path); at != std::u16string::npos; at = text.find(path, at))
                    text.replace(at, path.size(), u"(file)");
                return CResult{status, text};
            },
            setUp, cells};
}

/// A command that hands out a text (a copy): its status and the text.
CCommand HandsOut(const char* name, std::function<int64_t(ov::CBasicView&, std::u16string&)> run,
                  std::function<void(ov::CBasicView&)> setUp, bool cells = false)
{
    return {name,
            [run](CCommandDoc& c) {
                std::u16string text;
                const int64_t status = run(c.pane.view, text);
                return CResult{status, text};
            },
            setUp, cells};
}

/// A save to a file of the test's folder in an encoding (UTF-8 unless said): the bytes
/// written and the file's bytes after it (none when it was not made).
CCommand SaveTo(const char* name, bool asCopy, uint32_t codePage = 65001)
{
    return {name, [asCopy, codePage](CCommandDoc& c) {
                const std::filesystem::path target = c.folder / "saved.txt";
                std::filesystem::remove(target);
                const std::u16string path = target.u16string();
                const int64_t written = c.doc.SaveFile(path.c_str(), codePage, false, 0, asCopy);
                CResult result{written < 0 ? int64_t(c.doc.m_hrSave) : 0, {}};
                if (std::filesystem::exists(target)) {
                    const std::string bytes = ov::test::FileBytesAt(path);
                    result.out = u"(made) " + std::u16string(bytes.begin(), bytes.end());
                }
                std::filesystem::remove(target);
                return result;
            }};
}

/// Bookmarks on every tenth line from 10 on, in the loaded part and in the part a cut
/// takes away.
void BookmarkSomeLines(ov::CBasicView& v)
{
    for (int64_t y = 10; y < v.m_pDoc->GetLineCount(); y += 10)
        v.m_pDoc->BookmarkToggle(y, 1);
}

/// Edit > Go to Line to line At + 20 and a column, as the dialog's OK does.
CCommand GoTo(const char* name, int64_t column, bool cells)
{
    return StatusOnly(
        name,
        [column](ov::CBasicView& v) { return v.GoToPosition(CPointU{column, At + 20}); },
        nullptr, cells);
}

/// File > Save over the document's own file: the status, and the file's bytes when the save
/// changed them to anything but the document's text (none when it left them as they were,
/// or wrote the text as opened over a file another program put in its place).
CCommand SaveOwn()
{
    return {"save", [](CCommandDoc& c) {
                const std::u16string path = c.file.m_path;
                const std::string before = ov::test::FileBytesAt(path);
                const int64_t written = c.doc.SaveFile(path.c_str(), c.doc.m_nCodePage, false, 0, false);
                const std::string after = ov::test::FileBytesAt(path);
                CResult result{written < 0 ? int64_t(c.doc.m_hrSave) : 0, {}};
                if (after != before && after != c.bytes)
                    result.out = u"(written) " + std::u16string(after.begin(), after.end());
                return result;
            }};
}

/// A length jump of FindLongest's search mode: its status and the length it found.
CCommand LengthJump(const char* name, uint8_t mode)
{
    return Counting(name, [mode](ov::CBasicView& v, int64_t& length, int64_t&) {
        int32_t found = 0;
        const int32_t status = v.FindLongest(mode, &found);
        // 2,147,483,647: no length found.
        length = found == INT32_MAX ? 0 : found;
        return status;
    });
}

void SelectSecondColumn(ov::CBasicView& v)
{
    v.SelectColumns(1, 1, false);
}

/// The table pivoted in place (Pivot Table): the count of each word of the second column
/// by the number of the first.
int64_t PivotTheTable(ov::CBasicView& v)
{
    CPivotData data;
    data.m_nRowColumn = 1;
    data.m_nColColumn = 0;
    return static_cast<CPaneDoc*>(v.m_pDoc)->PivotTable(data);
}

/// Join Columns: the lines whose second column is w5 or w140, joined with a document of
/// two lines held in memory keyed by its first column, into out (the document's first and
/// third columns and the other's second).
int64_t JoinWithTwoLines(ov::CBasicView& v, CBasicDoc& out)
{
    auto& doc = *static_cast<CPaneDoc*>(v.m_pDoc);
    CPaneDoc other;
    AppendTestLines(other, {u"w5,five", u"w140,hundred and forty", u""});
    other.m_nCsvMode = doc.m_nCsvMode;
    const std::vector<CSortInfo> columns{{0, JoinColumnOutput}, {2, JoinColumnOutput},
                                         {1, JoinColumnOutput | JoinColumnSecond}};
    return doc.JoinCsvTo(&other, 1, 0, columns, out, 0, nullptr, 0, nullptr);
}

std::vector<CCommand> Commands()
{
    using ov::CBasicView;
    return {
        StatusOnly("find the next match", [](CBasicView& v) { return v.Find(u"w140", ovFindNext); }),
        StatusOnly("find the previous match", [](CBasicView& v) { return v.Find(u"w5,", 0); }),
        Counting("find all (select every match)",
                 [](CBasicView& v, int64_t& count, int64_t& lines) {
                     return v.SelectAllFound(u"w14", 0, &count, &lines);
                 }),
        Counting("count",
                 [](CBasicView& v, int64_t& count, int64_t& lines) { return v.Count(u"w14", 0, &count, &lines); }),
        Counting("replace all",
                 [](CBasicView& v, int64_t& count, int64_t&) { return v.ReplaceAll(u"caf", u"CAF", 0, &count); }),
        Counting("mark all (bookmark every line found)",
                 [](CBasicView& v, int64_t& count, int64_t& lines) {
                     return v.BookmarkAllFound(u"w14", 0, &count, &lines);
                 }),
        Counting("filter",
                 [](CBasicView& v, int64_t& count, int64_t&) {
                     long passed = 0;
                     const int32_t status = v.Filter(u"w14", 0, 0, 0, &passed);
                     count = passed;
                     return status;
                 }),
        StatusOnly("sort A to Z", [](CBasicView& v) { return v.Sort(0x80000000u, u"en-US", 0); }),
        StatusOnly("sort by a column",
                   [](CBasicView& v) { return v.Sort(std::vector<CSortInfo>{{1, 0x80000000u}}, u"en-US"); }, nullptr,
                   true),
        Counting("delete duplicates",
                 [](CBasicView& v, int64_t& count, int64_t&) { return v.DeleteDuplicates(0, &count); }),
        StatusOnly("join the selected lines", [](CBasicView& v) { return v.JoinLines(true); }, SelectAbove),
        StatusOnly("upper-case the document",
                   [](CBasicView& v) { return v.Convert(UpperCase, nullptr, nullptr, 0, nullptr, nullptr); }),
        StatusOnly("full-width the document",
                   [](CBasicView& v) { return v.Convert(FullWidth, nullptr, nullptr, 0, nullptr, nullptr); }),
        StatusOnly("upper-case a selection",
                   [](CBasicView& v) { return v.Convert(UpperCase, nullptr, nullptr, 0, nullptr, nullptr); },
                   SelectAbove),
        Field("the position field", 2, false),
        Field("the position field at the line's end", 2, false,
              [](ov::CBasicView& v) { v.m_ViewData.m_ptLogicalCaret.x = v.m_ViewData.m_ptViewCaret.x = 11; }),
        Field("the position field in characters", 2, false, InCharacters(2)),
        Field("the position field in view columns", 2, false, InCharacters(1)),
        Field("the position field in display columns", 2, false, InCharacters(3)),
        {"the position field of a line of cells", Field("", 2, false).run, nullptr, true},
        Field("the characters field of a selection", 9, true),
        Field("the words field of a selection", 10, true),
        {"the sum of a selection",
         [](CCommandDoc& c) {
             int64_t sum = 0, count = 0;
             double real = 0;
             const ov::HRESULT status = c.pane.view.SumSelectedNumbers(&sum, &real, &count);
             return CResult{status, CountsText(sum, count)};
         },
         SelectDown},
        HandsOut("copy a selection",
                 [](CBasicView& v, std::u16string& text) {
                     uint32_t kind = 0;
                     return v.Copy(text, kind, false);
                 },
                 [](CBasicView& v) { Select(v, {1, At - 1}, {3, At + 1}); }),
        HandsOut("select all and cut",
                 [](CBasicView& v, std::u16string& text) {
                     uint32_t kind = 0;
                     return v.Cut(text, kind);
                 },
                 [](CBasicView& v) { v.SelectAll(); }),
        SaveOwn(),
        SaveTo("save as", false),
        SaveTo("save a copy", true),
        SaveTo("save as UTF-16", false, 1200),
        IntoOutput("extract the lines found",
                   [](CBasicView& v, CBasicDoc& out) {
                       int64_t count = 0;
                       return v.Extract(u"w14", nullptr, 0, out, &count, 0, 0, nullptr, nullptr, nullptr);
                   }),
        IntoOutput("frequent items",
                   [](CBasicView& v, CBasicDoc& out) { return v.ExtractFrequent(out, 0, 1, nullptr, 10, 1, nullptr); }),
        IntoOutput("extract a column",
                   [](CBasicView& v, CBasicDoc& out) { return v.ExtractColumns(out, nullptr); }, SelectSecondColumn,
                   true),
        StatusOnly("pivot the table", PivotTheTable, nullptr, true),
        IntoOutput("join with another document", JoinWithTwoLines, nullptr, true),
        StatusOnly("move a column right", [](CBasicView& v) { return v.MoveColumns(true); }, SelectSecondColumn, true),
        StatusOnly("combine two columns",
                   [](CBasicView& v) { return v.CombineColumnsAt(0, 1, ovColumnConcat, u"-", 0, u""); }, nullptr, true),
        StatusOnly("split a column",
                   [](CBasicView& v) {
                       return v.SplitColumn(std::vector<int32_t>{1}, u"1", ovSplitIntoColumns, 0, 0, nullptr);
                   },
                   nullptr, true),
        StatusOnly("split a column into lines",
                   [](CBasicView& v) {
                       return v.SplitColumn(std::vector<int32_t>{1}, u"1", ovSplitIntoLines, 0, 0, nullptr);
                   },
                   nullptr, true),
        HandsOut("copy a column",
                 [](CBasicView& v, std::u16string& text) {
                     uint32_t kind = 0;
                     return v.CopyColumns(text, kind);
                 },
                 SelectSecondColumn, true),
        Counting("find the longest line",
                 [](CBasicView& v, int64_t& length, int64_t&) {
                     int32_t found = 0;
                     const int32_t status = v.FindLongest(0, &found);
                     // 2,147,483,647: no length found.
                     length = found == INT32_MAX ? 0 : found;
                     return status;
                 }),
        StatusOnly("next warning character", [](CBasicView& v) { return v.FindWarningChar(1, 0); }),
        Counting("remove empty lines",
                 [](CBasicView& v, int64_t& count, int64_t&) { return v.RemoveEmptyLines(&count); }),
        StatusOnly("spaces to tabs in the document", [](CBasicView& v) { return v.Tabify(true, true); }),
        StatusOnly("trim trailing blanks", [](CBasicView& v) { return v.TrimTrailingBlanks(); }),
        HandsOut("copy the bookmarked lines",
                 [](CBasicView& v, std::u16string& text) {
                     uint32_t kind = 0;
                     return v.CopyBookmarkedLines(false, text, kind);
                 },
                 BookmarkSomeLines),
        Counting("delete the bookmarked lines",
                 [](CBasicView& v, int64_t& count, int64_t&) { return v.DeleteBookmarkedLines(&count); },
                 BookmarkSomeLines),
        // Edit > Go to Line: the caret taken to a line and a column (past the line's end: to
        // its end), in plain lines and in lines of cells.
        GoTo("go to a line and column", 5, false),
        GoTo("go to a column past the line's end", 60, false),
        GoTo("go to a line of cells", 5, true),
        GoTo("go to the start of a line", 0, false),
        // The caret placed by a script or an agent (the MCP caret and cell tools): a column
        // past the line's end lands at its end, a cell on a line of cells, an extended cell
        // selection from a cell of another line.
        StatusOnly("place the caret at a line and column",
                   [](CBasicView& v) { return v.SetCaretPos(2, CPointU{60, At + 20}, false); }),
        StatusOnly("place the caret on a cell",
                   [](CBasicView& v) { return v.SetCaretCellPos(CPointU{1, At + 20}, false, false); }, nullptr, true),
        StatusOnly("extend a cell selection to a cell",
                   [](CBasicView& v) { return v.SetCaretCellPos(CPointU{2, 10}, false, true); }, nullptr, true),
        // The length jumps: the next non-empty line, the next empty line (none: the last
        // line, empty, is out of their range), the end of the block of lines below.
        LengthJump("the next non-empty line", 3),
        LengthJump("the next empty line", 5),
        LengthJump("the end of the block below", 7),
    };
}

/// When the other program changes the file: before the command, or once the command's work
/// has begun (the command's checks at its start saw the file as opened): as an item starts on
/// the worker pool, as a find reads a line of the file, or as a load pass takes one into
/// memory (`CChangeMidWork`).
enum class EWhen { BeforeTheCommand, WhileItsWorkersRead };

/// Every command of the table over a document of so many lines in each of encodings, the
/// file changed at when in each way: each refuses in words with everything the user sees as it was (a line
/// held in memory keeps its record: a whole-range rewrite refused while its workers read
/// gives each line it took from memory its place in the file back, whichever worker reached
/// it first), or answers,
/// hands out and leaves what it does over the unchanged file. A command that the storage
/// does not serve yet refuses over the unchanged file too; over the changed one it must
/// still refuse and change nothing. With the change made while the work runs, only the
/// commands whose run over the unchanged file reached a point of `CChangeMidWork` are run
/// (named in `withWorkers`), the file changed at their first point and, in a second run, at
/// the point half-way through their points when that is another point (the work before it
/// may have read the file).
void EachCommandOverAChangedFile(std::span<const ov::test::CSourceEncoding> encodings, int64_t lines, EWhen when,
                                 std::vector<std::string>* withWorkers = nullptr)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    // The memory load the commands read is fixed: a busy machine's would send a sort or a
    // pivot down the road of a loaded machine, which puts no work on the pool.
    const ov::test::CFixedMemoryLoad fixedLoad;
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("changed_file_commands_" + std::to_string(::getpid()));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    struct CRemove {
        const std::filesystem::path& folder;
        ~CRemove() { std::filesystem::remove_all(folder); }
    } remove{folder};
    const std::string told = ToldChanged();
    const bool during = when == EWhen::WhileItsWorkersRead;
    for (const ov::test::CSourceEncoding& encoding : encodings) {
        for (const CCommand& command : Commands()) {
            // The command over the file as it was opened (its work items counted).
            CCommandDoc reference(encoding.codePage, command.cells, folder, lines);
            ASSERT_TRUE(reference.opened) << encoding.name;
            if (command.setUp)
                command.setUp(reference.pane.view);
            const CSeen referenceBefore = SeenOf(reference.doc, reference.pane);
            CChangeAtItem counted;
            std::optional<ov::test::CChangeMidWork> counting;
            if (during)
                counting.emplace(reference.doc, counted);
            const CResult expected = command.run(reference);
            counting.reset();
            const CSeen expectedSeen = SeenOf(reference.doc, reference.pane);
            const bool served = expected.status >= 0;
            // OV_SHOW_SERVED set: which commands the storage serves, for a reader of the run.
            if (std::getenv("OV_SHOW_SERVED"))
                std::fprintf(stderr, "%s: %s %s %x, %d work items\n", encoding.name, command.name,
                             served ? "served" : "not served", unsigned(expected.status), counted.items.load());
            if (!served) {
                EXPECT_EQ(Difference(expectedSeen, referenceBefore), "") << encoding.name << ": " << command.name;
            }
            const int items = counted.items.load();
            if (during && items == 0)
                continue;
            if (during && withWorkers)
                withWorkers->push_back(std::string(encoding.name) + ": " + command.name);
            std::vector<int> moments{0};
            if (during && items / 2 != 0)
                moments.push_back(items / 2);
            for (const int at : moments)
            for (const CFileChange& change : FileChanges) {
                SCOPED_TRACE(std::string(encoding.name) + ", " + change.name + ": " + command.name +
                             (during ? ", at work item " + std::to_string(at) + " of " + std::to_string(items) : ""));
                CCommandDoc c(encoding.codePage, command.cells, folder, lines);
                ASSERT_TRUE(c.opened);
                if (command.setUp)
                    command.setUp(c.pane.view);
                CChangeAtItem atItem{Narrow(c.file.m_path), c.bytes, change.kind, at};
                if (!during) {
                    ASSERT_NO_FATAL_FAILURE(c.Change(change.kind));
                }
                const CSeen before = SeenOf(c.doc, c.pane);
                c.pane.window.Clear();

                std::optional<ov::test::CChangeMidWork> changing;
                if (during)
                    changing.emplace(c.doc, atItem);
                const CResult got = command.run(c);
                changing.reset();

                const CSeen after = SeenOf(c.doc, c.pane);
                if (got.status < 0 || !served) {
                    // Refused: told in words (the file-changed status for the window, or the
                    // window told it; a command not served yet keeps its own words), and
                    // nothing the user sees changed.
                    EXPECT_LT(got.status, 0) << "refused over the unchanged file, answered over the changed one";
                    if (served) {
                        EXPECT_TRUE(uint32_t(got.status) == Changed || c.pane.window.Count(told) == 1)
                            << "refused with " << std::hex << uint32_t(got.status);
                    }
                    EXPECT_EQ(Difference(after, before), "");
                    EXPECT_TRUE(got.out.empty() || got.out == u"0 0" || got.out == u"(unreadable)")
                        << "handed out " << Narrow(got.out);
                    continue;
                }
                // Worked: exactly as over the unchanged file.
                EXPECT_EQ(got.status, expected.status);
                EXPECT_EQ(Narrow(got.out), Narrow(expected.out));
                EXPECT_EQ(Difference(after, expectedSeen), "");
                EXPECT_EQ(c.pane.window.Count(told), 0) << "told a failure and answered success";
            }
        }
    }
}

}  // namespace

TEST(ChangedFileCommands, EachCommandRefusesInWordsOrWorksOnTheTrueBytes)
{
    for (const ov::test::CSourceEncoding& encoding : ov::test::SourceEncodings) {
        // The caret's line starts past the page the file cut to half ends in.
        const size_t half = SourceBytes(encoding.codePage, FileText()).size() / 2;
        const std::u16string text = FileText();
        size_t start = 0;
        for (int64_t y = 0; y < At; ++y)
            start = text.find(u'\n', start) + 1;
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        ASSERT_GE(SourceBytes(encoding.codePage, text.substr(0, start)).size(), (half + page - 1) / page * page)
            << encoding.name;
    }
    EachCommandOverAChangedFile(ov::test::SourceEncodings, Lines, EWhen::BeforeTheCommand);
}

namespace {

/// The change made while a command's work runs, over the file in one encoding (see the tests
/// below), and the commands met so in it.
void EachCommandMetMidWork(const ov::test::CSourceEncoding& encoding)
{
    std::vector<std::string> withWorkers;
    EachCommandOverAChangedFile(std::span(&encoding, 1), WorkLines, EWhen::WhileItsWorkersRead, &withWorkers);
    // The commands met while their work runs at this size (a command that stops being met,
    // or starts to, shows here rather than leaving the table quietly): their work on the
    // pool, the lines a find reads from the file, the lines a load pass takes, the lines a
    // save writes. Count, Find All, Mark All, Replace All and the filter are not served over
    // lines read in place (the one-thread replace engine over a file is a stand-in); the
    // copies of columns and bookmarked lines read on the calling thread through no seam, so
    // they meet the change only before they start (the test above).
    const char* const pooled[] = {"find the next match",
                                  "find the previous match",
                                  "sort A to Z",
                                  "sort by a column",
                                  "delete duplicates",
                                  "upper-case the document",
                                  "full-width the document",
                                  "upper-case a selection",
                                  "extract the lines found",
                                  "frequent items",
                                  "pivot the table",
                                  "join with another document",
                                  "move a column right",
                                  "combine two columns",
                                  "split a column",
                                  "split a column into lines",
                                  "spaces to tabs in the document",
                                  "trim trailing blanks",
                                  "go to a line and column",
                                  "go to a column past the line's end",
                                  "go to a line of cells",
                                  "place the caret at a line and column",
                                  "place the caret on a cell",
                                  "extend a cell selection to a cell",
                                  "save as",
                                  "save a copy",
                                  "copy a selection",
                                  "select all and cut",
                                  "delete the bookmarked lines",
                                  "join the selected lines"};
    std::vector<std::string> expected;
    for (const char* command : pooled)
        expected.push_back(std::string(encoding.name) + ": " + command);
    std::sort(expected.begin(), expected.end());
    std::sort(withWorkers.begin(), withWorkers.end());
    EXPECT_EQ(withWorkers, expected);
}

}  // namespace

// The file changed while a command's work runs, after the checks at its start saw the file
// as opened (the seams of the pool, the find and the load pass change it as the first and the
// middle of those points is reached, never a timing): the command refuses in words having
// changed nothing, or gives exactly what it gives over the unchanged file. One case for each
// encoding of the file, so that they run side by side.
static_assert(std::size(ov::test::SourceEncodings) == 3, "a case for each encoding of the file");

TEST(ChangedFileCommands, AChangeWhileTheWorkersReadIsRefusedInWordsOrWorksOnTheTrueBytesInUtf8)
{
    EachCommandMetMidWork(ov::test::SourceEncodings[0]);
}

TEST(ChangedFileCommands, AChangeWhileTheWorkersReadIsRefusedInWordsOrWorksOnTheTrueBytesInUtf16Le)
{
    EachCommandMetMidWork(ov::test::SourceEncodings[1]);
}

TEST(ChangedFileCommands, AChangeWhileTheWorkersReadIsRefusedInWordsOrWorksOnTheTrueBytesIn1252)
{
    EachCommandMetMidWork(ov::test::SourceEncodings[2]);
}
