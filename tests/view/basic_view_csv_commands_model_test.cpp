// The pane's quote, line-break and duplicate commands and the conversion between
// separated-values modes (as the converter bar runs it) over hostile tables (separators, doubled quotes, escapes, a quote
// opened and never closed or standing mid-cell, empty cells, ragged rows, trailing
// separators, blanks around quotes, U+0000, lone surrogates and pairs), opened from a
// file in memory, through the temporary line file and read in place (UTF-8 and UTF-16 LE),
// on one worker and on several. A seeded model checks every step against a reference
// reader written from the cell rules: after the command, after Undo and after Redo the
// lines, the mode, the caret, the selection, the selected columns, cell mode, the modified
// flag and what Undo and Redo offer. A file changed under a document read in place fails
// each command in words with nothing changed.

#include "core/document/csv/convert.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/reference_cells.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Row = std::vector<std::u16string>;

constexpr int32_t CellNotHeld = int32_t(0xA0000013u);

using ov::test::RefBounds;
using ov::test::RefRead;
using ov::test::RefText;

/// Raw cells (as stored) of a line.
Row RefRaw(const CSV& m, const std::u16string& line)
{
    Row row;
    for (const auto& [b, e] : RefBounds(m, line))
        row.push_back(line.substr(b, e - b));
    return row;
}

std::string Show(const std::u16string& s)
{
    std::ostringstream o;
    for (const char16_t u : s) {
        if (u >= 0x20 && u < 0x7F)
            o << char(u);
        else
            o << "<" << std::hex << int(u) << std::dec << ">";
    }
    return o.str();
}

std::string Show(const Row& r)
{
    std::string s = "[";
    for (size_t i = 0; i < r.size(); ++i)
        s += (i ? "|" : "") + Show(r[i]);
    return s + "]";
}

/// The hostile pieces cells are made of: line breaks inside quotes (LF, CRLF, CR) stay in
/// a line's text where the open joins the record's lines, else they end lines.
const char16_t* const Pieces[] = {u"a",   u"7",  u"\"", u"\"\"", u"'",      u",",      u";",      u"\t", u"::",
                                  u"\\",  u" ",  u"|",  u"\0",   u"\xD800", u"\xDC00", u"\U0001F600", u"\u00e9",
                                  u"\"a,b\"", u" \"x\" ", u"\"open", u"\"x\ny\"", u"\"p\r\nq\"", u"\"r\rs\""};

/// A storage of the model: the three an open gives, and read in place from UTF-16 LE.
struct CModelStorage {
    const char* name;
    CTextStorage storage;
    uint32_t codePage;
};
const CModelStorage ModelStorages[] = {
    {"in_memory", TextStorages[0], 65001},
    {"temporary_line_file", TextStorages[1], 65001},
    {"read_in_place_utf8", TextStorages[2], 65001},
    {"read_in_place_utf16le", TextStorages[2], 65537},
};

/// What the user sees of a pane and its document.
struct CSeen {
    std::vector<std::u16string> lines;
    std::vector<int> ends;
    int mode = 0;
    bool cellMode = false, sel = false, box = false, modified = false, undo = false, redo = false;
    CPointU caret, start, end, anchor, cell;
    int32_t colFirst = -1, colLast = -1;
    std::string Text() const
    {
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i)
            out += "[" + Show(lines[i]) + "]" + std::to_string(ends[i]);
        out += " mode " + std::to_string(mode) + " cell mode " + std::to_string(cellMode) + " caret " +
               PosText(caret);
        if (cellMode)
            out += " cells " + PosText(anchor) + "-" + PosText(cell);
        else
            out += " sel " + std::to_string(sel) + " box " + std::to_string(box) +
                   (sel ? " " + PosText(start) + "-" + PosText(end) : std::string());
        out += " columns " + std::to_string(std::min(colFirst, colLast)) + ".." +
               std::to_string(std::max(colFirst, colLast));
        out += std::string(" modified ") + (modified ? "1" : "0") + " undo " + (undo ? "1" : "0") + " redo " +
               (redo ? "1" : "0");
        return out;
    }
};

CSeen SeenOf(CPaneDoc& doc, const ov::CBasicView& view)
{
    const CViewData& d = view.m_ViewData;
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        s.lines.push_back(doc.GetLineText(y));
        s.ends.push_back(int(doc.RecordAt(y)->GetLineEnd()));
    }
    s.mode = doc.m_nCsvMode;
    s.cellMode = doc.m_bCsvCellMode != 0;
    s.sel = d.m_bSel != 0;
    s.box = d.m_bBox != 0;
    s.caret = d.m_ptLogicalCaret;
    s.start = d.m_ptSelStart;
    s.end = d.m_ptSelEnd;
    s.anchor = d.m_ptCellAnchor;
    s.cell = d.m_ptCell;
    s.colFirst = d.m_nSelColFirst;
    s.colLast = d.m_nSelColLast;
    s.modified = doc.m_bModified != 0;
    s.undo = !doc.IsUndoEmpty();
    s.redo = !doc.IsRedoEmpty();
    return s;
}

/// The modes of the model: quoted (both quote characters, one- and two-unit separators),
/// plain and escaped (one- and two-unit separators).
struct CModelModes : CModeScope {
    std::vector<uint8_t> numbers;
    CModelModes()
    {
        numbers.push_back(AddMode(TestMode(u",", true, true, false)));
        numbers.push_back(AddMode(TestMode(u";", true, false, false, u'\'')));
        numbers.push_back(AddMode(TestMode(u"::", true, true, false)));
        numbers.push_back(AddMode(TestMode(u"\t", false, false, false)));
        numbers.push_back(AddMode(TestMode(u"|", false, false, false)));
        numbers.push_back(AddMode(TestMode(u",", false, false, true)));
        numbers.push_back(AddMode(TestMode(u"||", false, false, false)));
        numbers.push_back(AddMode(TestMode(u"::", false, false, true, u'\'')));
    }
};

class CCommandsModel {
public:
    CCommandsModel(uint64_t seed, const CModelStorage& storage, int threads)
        : m_rng(seed), m_storage(storage), m_threads(threads)
    {
    }
    bool Run(int steps, std::string& report);
    int m_nSteps = 0;
    int m_nChanged = 0;
    int m_nBreakLines = 0;  // lines holding a CR or LF when the document opened

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    const CSV& Mode() const { return *GetSVFromMode(m_doc->m_nCsvMode); }
    bool Step(std::string& name, std::string& report);
    void Select(std::ostringstream& step);

    std::mt19937_64 m_rng;
    CModelStorage m_storage;
    int m_threads;
    CModelModes m_modes;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
};

void CCommandsModel::Select(std::ostringstream& step)
{
    ov::CBasicView& view = m_pane->view;
    CViewData& d = view.m_ViewData;
    view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    const int64_t rows = m_doc->GetLineCount();
    const int32_t columns = int32_t(std::max<size_t>(1, m_doc->m_anSepPos.size()));
    const int shape = int(Rand(3));
    const int32_t c1 = int32_t(Rand(columns)), c2 = int32_t(Rand(columns));
    const bool cellMode = shape == 1 || (shape == 2 && Rand(2));
    view.SetCellMode(cellMode);
    if (shape == 0) {
        const int64_t y = Rand(rows);
        const CPointU at{Rand(int64_t(m_doc->GetLineText(y).size()) + 1), y};
        view.ClickAt(at, false, false);
        step << " caret " << PosText(at);
    } else if (shape == 1) {
        const int64_t y1 = Rand(rows), y2 = Rand(rows);
        view.ClickCell(CPointU{0, y1}, false);
        view.ClickCell(CPointU{int64_t(m_doc->GetLineText(y2).size()), y2}, true);
        step << " cells from line " << y1 << " to the end of line " << y2;
    } else {
        view.SelectColumns(c1, c2, false);
        step << (cellMode ? " cell mode" : "") << " columns " << c1 << "-" << c2;
    }
}

bool IsConversion(int kind)
{
    return kind == 3 || kind == 4;
}

bool CCommandsModel::Step(std::string& name, std::string& report)
{
    std::ostringstream step;
    Select(step);
    ov::CBasicView& view = m_pane->view;
    const CSeen before = SeenOf(*m_doc, view);
    const CSV mode = Mode();
    // The lines a command rewrites: all but an empty last line.
    size_t records = before.lines.size();
    if (records > 0 && before.lines.back().empty() && !(records == 1))
        --records;
    const int kind = int(Rand(6));
    int32_t status = 0;
    int32_t first = -1, last = -1;
    uint8_t target = m_doc->m_nCsvMode;
    int64_t left = 0;
    uint32_t flags = 0;
    m_doc->GetEditState().m_bNewUndoGroup = true;
    switch (kind) {
    case 0:
        step << " add quotes";
        left = view.QuoteAllCells();
        break;
    case 1:
        step << " remove unnecessary quotes";
        left = view.RemoveUnnecessaryQuotes();
        break;
    case 2: {
        view.GetSelectedColumns(first, last, nullptr);
        step << " duplicate columns " << first << "-" << last;
        status = view.DuplicateColumns(Rand(2) == 0);
        break;
    }
    case 5:
        step << " remove line breaks";
        view.RemoveEmbeddedNewlines();
        break;
    default: {
        do
            target = m_modes.numbers[size_t(Rand(int64_t(m_modes.numbers.size())))];
        while (target == m_doc->m_nCsvMode);
        flags = Rand(2) ? ovCsvPromptInvalid : 0;
        step << " convert into mode " << int(target) << (flags ? " checking" : "");
        // As the converter bar does: the selection told by cells, the conversion, the
        // selection put back over the converted text.
        const ov::CBasicView::CSelectionInCells cells = view.SelectionInCells();
        const CDocCore::CCaretBefore caretBefore = view.LeaveForConversion(false);
        m_doc->FinishTypedText(true);
        status = m_doc->ConvertCsv(target, nullptr, 0, flags, &caretBefore);
        if (status >= 0) {
            CDocCore::CCaretBefore after;
            if (!ov::CBasicView::RecordOfSelectionInCells(*m_doc, cells, after)) {
                name = step.str();
                report = "no record of the selection in cells";
                return false;
            }
            m_doc->NoteCaretAfterEdit(after.m_ptCaret, after.m_ptSelStart, after.m_ptSelEnd, after.m_nViewFlags,
                                      after.m_bMulti ? &after.m_aSels : nullptr);
            m_pane.reset();
            m_pane = std::make_unique<CTestPaneView>(*m_doc);
            m_pane->view.PutSelectionInCells(cells);
        }
        break;
    }
    }
    name = step.str();
    const CSeen after = SeenOf(*m_doc, m_pane->view);
    const bool changed = after.lines != before.lines || after.mode != before.mode;
    if (after.ends != before.ends)
        return report = "the line ends changed:\n  seen " + after.Text() + "\n  was  " + before.Text(), false;
    if (after.lines.size() != before.lines.size())
        return report = "the line count changed", false;
    // Whether the target can hold every cell of the source as it reads: a plain target
    // cannot hold its separator inside a cell (the check pass refuses it; without the check
    // the cell is enclosed all the same, as the conversion's rule says, and the target
    // reads it cut), an escape target cannot hold a text ending in a backslash before a
    // separator.
    bool unheld = false;
    std::vector<bool> cutLines(before.lines.size(), false);
    if (IsConversion(kind)) {
        const CSV& dst = *GetSVFromMode(target);
        const std::u16string dsep(dst.m_szDelimiter);
        for (size_t y = 0; y < records; ++y) {
            const Row cells = RefRead(mode, before.lines[y]);
            for (size_t c = 0; c < cells.size(); ++c) {
                const bool lastCell = c + 1 == cells.size();
                if (dst.m_bEscape) {
                    if (!lastCell && !cells[c].empty() && cells[c].back() == u'\\')
                        unheld = true;
                } else if (!(dst.m_bAllowDelimiter || dst.m_bAllowNL) &&
                           cells[c].find(dsep) != std::u16string::npos) {
                    cutLines[y] = true;
                }
            }
        }
        if (flags & ovCsvPromptInvalid)
            unheld = unheld || std::find(cutLines.begin(), cutLines.end(), true) != cutLines.end();
    }
    if (unheld && status >= 0)
        return report = "a conversion whose target cannot hold a cell answered " + std::to_string(status), false;
    if (status < 0 || !changed) {
        // A refusal or a command with nothing to do: everything as before.
        if (after.lines != before.lines || after.mode != before.mode || after.modified != before.modified ||
            after.undo != before.undo || after.redo != before.redo)
            return report = "a command that changed nothing (status " + std::to_string(status) +
                            ") left:\n  seen " + after.Text() + "\n  was  " + before.Text(),
                   false;
        // Duplicate Columns may refuse only a table where the reference finds a row whose raw
        // cells, the copy put in and empty cells added to a short row, read otherwise once
        // joined (a last cell ending in part of the separator, an escaping backslash or an
        // open quote takes the separator after it in).
        bool duplicateUnheld = false;
        if (kind == 2 && status == CellNotHeld && std::min(first, last) >= 0) {
            const std::u16string sep(mode.m_szDelimiter, size_t(SepLength(mode)));
            const size_t f = size_t(std::min(first, last)), l = size_t(std::max(first, last));
            for (size_t y = 0; y < records && !duplicateUnheld; ++y) {
                Row padded = RefRaw(mode, before.lines[y]);
                if (padded.size() <= l)
                    padded.resize(l + 1);
                Row cells(padded.begin(), padded.begin() + ptrdiff_t(l) + 1);
                cells.insert(cells.end(), padded.begin() + ptrdiff_t(f), padded.begin() + ptrdiff_t(l) + 1);
                cells.insert(cells.end(), padded.begin() + ptrdiff_t(l) + 1, padded.end());
                std::u16string joined;
                for (size_t c = 0; c < cells.size(); ++c)
                    joined += (c ? sep : u"") + cells[c];
                duplicateUnheld = RefRaw(mode, joined) != cells;
            }
        }
        if (status < 0 && !(IsConversion(kind) && status == CellNotHeld && unheld) &&
            !(kind == 2 && status == CellNotHeld && duplicateUnheld))
            return report = "refused with " + std::to_string(uint32_t(status)), false;
        return true;
    }
    ++m_nChanged;
    const CSV& now = *GetSVFromMode(after.mode);
    for (size_t y = 0; y < records; ++y) {
        const Row was = RefRead(mode, before.lines[y]);
        const Row is = RefRead(now, after.lines[y]);
        Row want = was;
        if (kind == 5) {
            // Every run of CR and LF dropped, the sides joined: the line, not its cells.
            std::u16string joined;
            for (const char16_t u : before.lines[y])
                if (u != u'\r' && u != u'\n')
                    joined += u;
            if (after.lines[y] != joined)
                return report = "line " + std::to_string(y) + " [" + Show(before.lines[y]) + "] became [" +
                                Show(after.lines[y]) + "], want [" + Show(joined) + "]",
                       false;
            continue;
        }
        if (kind == 2) {
            const size_t f = size_t(first), l = size_t(last);
            Row padded = was;
            if (padded.size() <= l)
                padded.resize(l + 1);
            want.assign(padded.begin(), padded.begin() + ptrdiff_t(l) + 1);
            want.insert(want.end(), padded.begin() + ptrdiff_t(f), padded.begin() + ptrdiff_t(l) + 1);
            want.insert(want.end(), padded.begin() + ptrdiff_t(l) + 1, padded.end());
        }
        // An escape mode reads quotes as text: Add Quotes encloses what a cell reads and
        // Remove Unnecessary Quotes takes an enclosing pair off what it reads (a cell the
        // command leaves as it was, counted, reads as before).
        bool escapedAsPromised = false;
        if (mode.m_bEscape && kind <= 1 && is.size() == was.size()) {
            const Row raw = RefRaw(mode, before.lines[y]);
            escapedAsPromised = true;
            const char16_t q = mode.m_chQ;
            for (size_t c = 0; c < was.size(); ++c) {
                const bool enclosedRaw = raw[c].size() >= 2 && raw[c].front() == q && raw[c].back() == q;
                std::u16string changedTo = was[c];
                if (kind == 0 && !enclosedRaw)
                    changedTo = q + was[c] + q;
                else if (kind == 1 && enclosedRaw && was[c].size() >= 2 && was[c].front() == q && was[c].back() == q)
                    changedTo = was[c].substr(1, was[c].size() - 2);
                escapedAsPromised = escapedAsPromised && (is[c] == changedTo || is[c] == was[c]);
            }
        }
        if (is != want && !cutLines[y] && !escapedAsPromised)
            return report = "line " + std::to_string(y) + " [" + Show(before.lines[y]) + "] became [" +
                            Show(after.lines[y]) + "]: reads " + Show(is) + ", want " + Show(want),
                   false;
        if (kind == 0 && !after.lines[y].empty()) {
            // Every cell enclosed but those the command counted as left (an empty line stays).
            for (const std::u16string& c : RefRaw(now, after.lines[y]))
                if (!(c.size() >= 2 && c.front() == now.m_chQ && c.back() == now.m_chQ))
                    --left;
        }
    }
    if (kind == 0 && left < 0)
        return report = "Add Quotes left cells unenclosed that it did not count:\n  seen " + after.Text() +
                        "\n  was  " + before.Text(),
               false;
    // (A conversion that only switched the mode leaves the text, and the modified flag.)
    if ((after.lines != before.lines && !after.modified) || !after.undo || after.redo)
        return report = "after the command: " + after.Text(), false;
    if (IsConversion(kind) && after.mode != target)
        return report = "the mode was not switched", false;
    if (m_pane->view.UndoRedo(false) != 1)
        return report = "undo was refused", false;
    CSeen undone = before;
    undone.redo = true;
    undone.undo = !m_doc->IsUndoEmpty();
    const CSeen seenUndone = SeenOf(*m_doc, m_pane->view);
    if (seenUndone.Text() != undone.Text())
        return report = "after undo:\n  seen " + seenUndone.Text() + "\n  want " + undone.Text(), false;
    if (m_pane->view.UndoRedo(true) != 1)
        return report = "redo was refused", false;
    const CSeen redone = SeenOf(*m_doc, m_pane->view);
    // Known, as in the model of the text conversions: in cell mode the replay puts the
    // caret in the current cell (at its start) when the record does not keep it in the
    // anchor cell; the cells come back.
    CSeen want = after;
    if (after.cellMode && redone.cellMode && PosEqual(after.anchor, redone.anchor) && PosEqual(after.cell, redone.cell))
        want.caret = redone.caret;
    // Known, not mended here: after a conversion the layout is made again later, and the
    // box of whole columns selected in text comes back with the columns its corners
    // name in the layout of the Redo, which can be a column more or less. (The quote
    // commands put the box back over the new layout and give the same columns back.)
    if (IsConversion(kind) && !after.cellMode && after.box && redone.box && after.colFirst >= 0 &&
        redone.colFirst >= 0) {
        want.colFirst = redone.colFirst;
        want.colLast = redone.colLast;
    }
    if (redone.Text() != want.Text())
        return report = "after redo:\n  seen " + redone.Text() + "\n  want " + want.Text() + "\n  was  " + before.Text(),
               false;
    ++m_nSteps;
    return true;
}

bool CCommandsModel::Run(int steps, std::string& report)
{
    // A hostile table: ragged rows of hostile cells, mixed line ends, now and then an empty
    // last line or no final line end.
    const uint8_t mode = m_modes.numbers[size_t(Rand(int64_t(m_modes.numbers.size())))];
    const CSV& sv = *GetSVFromMode(mode);
    const std::u16string sep(sv.m_szDelimiter);
    std::u16string text;
    const int rows = int(2 + Rand(5));
    static const char16_t* const Ends[] = {u"\n", u"\r\n", u"\r"};
    for (int y = 0; y < rows; ++y) {
        const int cells = int(1 + Rand(4));
        for (int c = 0; c < cells; ++c) {
            if (c)
                text += sep;
            for (int k = int(Rand(4)); k > 0; --k) {
                const char16_t* p = Pieces[Rand(int64_t(std::size(Pieces)))];
                text += p[0] == 0 ? std::u16string(1, u'\0') : std::u16string(p);
            }
            // A mode whose quoted cells may hold line breaks gets more of them.
            if (sv.m_bAllowNL && Rand(4) == 0) {
                static const char16_t* const Breaks[] = {u"\"x\ny\"", u"\"p\r\nq\"", u"\"r\rs\""};
                text = text + (c ? sep : u"") + Breaks[Rand(3)];
            }
        }
        if (Rand(6) == 0)
            text += sep;  // a trailing separator
        if (y + 1 < rows || Rand(2))
            text += Ends[Rand(3)];
    }
    m_file = std::make_unique<CTempTestFile>(ov::test::SourceBytes(m_storage.codePage, text));
    m_doc = std::make_unique<CPaneDoc>();
    if (OpenInStorage(*m_doc, m_file->Path(), m_storage.codePage, m_storage.storage) < 0 ||
        !IsInStorage(*m_doc, m_storage.storage))
        return report = "could not open", false;
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->m_nCsvMode = mode;
    m_doc->m_anSepPos = {10, 20, 30, 40};
    if (m_threads > 1) {
        m_doc->m_nColumnSlotsForTest = m_threads;
        m_doc->m_nColumnMinLinesForTest = 1;
    }
    // The layout joins a record whose quoted cell runs over lines into one line, its line
    // breaks kept in the text (0x8: records may span lines).
    if (sv.m_bAllowNL && Rand(4) != 0) {
        m_doc->ValidateCsv(-1, 0, m_doc->GetLineCount(), 0x8);
        m_doc->m_anSepPos = {10, 20, 30, 40};
    }
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y) {
        const std::u16string line = m_doc->GetLineText(y);
        m_nBreakLines += line.find_first_of(u"\r\n") != std::u16string::npos ? 1 : 0;
    }
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    return RunModelSteps(steps, report, [&](std::string& name, std::string& why) { return Step(name, why); });
}

// 60 seeded hostile tables of ten steps on each storage, on one worker and on four: Add
// Quotes and Remove Unnecessary Quotes keep what every cell reads (an escape mode reads the
// quotes as text: the pair goes round or off what the cell reads; a cell the command
// leaves is counted), Remove Line Breaks drops every run of CR and LF of a record the
// layout joined over lines, Duplicate Columns reads as the row padded to the last column
// with the run copied after it, and a conversion into another mode reads as the source
// did, or refuses a cell the target cannot hold with nothing changed (a plain target's
// separator inside a cell is enclosed without the check, as the conversion's rule says,
// and then reads cut). Undo gives back all that was seen before, Redo all that was seen
// after.
TEST(CsvCommandsModel, HostileTablesFollowTheReferenceWithUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const int saved = g_nMaxThread;
    int changed = 0, breakLines = 0;
    for (const CModelStorage& storage : ModelStorages) {
        for (const int threads : {1, 4}) {
            g_nMaxThread = threads;
            for (uint64_t seed = 1; seed <= 60; ++seed) {
                CCommandsModel model(seed * 7919 + uint64_t(threads), storage, threads);
                std::string report;
                const bool ok = model.Run(10, report);
                g_nMaxThread = saved;
                ASSERT_TRUE(ok) << storage.name << " threads " << threads << " seed " << seed << "\n" << report;
                g_nMaxThread = threads;
                changed += model.m_nChanged;
                breakLines += model.m_nBreakLines;
            }
        }
    }
    g_nMaxThread = saved;
    EXPECT_GE(changed, 300) << "steps that changed the document";
    EXPECT_GE(breakLines, 20) << "records joined over lines keep their line breaks";
}

}  // namespace

namespace {

// Whole columns selected (in text: a box of the columns; in cell mode: the columns' cells)
// and a quote command that moves the text in the cells: the same columns stay selected
// over the new text, Undo gives back what was selected and Redo what the command left.
TEST(CsvQuoteCommandsSelection, SelectedColumnsStayAndComeBackWithUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        int command;  // 0 Remove Unnecessary Quotes, 1 Add Quotes
        const char* text;
        int32_t first = 0, last = 2;
    };
    // Rows of unequal width: the box of the columns ends on a short or an empty line.
    const char* const ragged = "a\t\"b\"\tc\n\"x\"\n\"p\"\t\"qq\"\tr\ts\tt\n";
    const CCase cases[] = {
        {"quotes taken off", 0, "\"a\"\tb\tc\td\te\tf\n\"x\"\ty\tz\tw\tv\tu"},
        {"quotes added", 1, "\"a\"\tb\tc\td\te\tf\n\"x\"\ty\tz\tw\tv\tu"},
        {"ragged rows, quotes taken off", 0, ragged, 1, 2},
        {"ragged rows, quotes added", 1, ragged, 1, 2},
        {"ragged rows, quotes added, last columns", 1, ragged, 2, 4},
    };
    for (const CTextStorage& storage : TextStorages) {
        for (const CCase& c : cases) {
            for (const bool cellMode : {false, true}) {
                SCOPED_TRACE(std::string(storage.name) + ": " + c.name + (cellMode ? " in cell mode" : ""));
                CTestModes modes;
                const uint8_t tab = modes.Add(u"\t", false, false);
                CTempTestFile file(c.text);
                CPaneDoc doc;
                ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
                doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
                doc.m_nCsvMode = tab;
                doc.m_anSepPos = {10, 20, 30, 40, 50, 60};
                CTestPaneView pane(doc);
                pane.view.SetCellMode(cellMode);
                pane.view.SelectColumns(c.first, c.last, false);
                const CSeen before = SeenOf(doc, pane.view);
                doc.GetEditState().m_bNewUndoGroup = true;
                if (c.command == 0)
                    pane.view.RemoveUnnecessaryQuotes();
                else
                    pane.view.QuoteAllCells();
                const CSeen after = SeenOf(doc, pane.view);
                ASSERT_NE(after.lines, before.lines);
                EXPECT_EQ(std::min(after.colFirst, after.colLast), c.first);
                EXPECT_EQ(std::max(after.colFirst, after.colLast), c.last);
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
                CSeen undone = before;
                undone.redo = true;
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
                ASSERT_EQ(pane.view.UndoRedo(true), 1);
                EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
            }
        }
    }
}

}  // namespace

namespace {

/// A pane document whose prompt records what it was asked to show.
class CPromptedPaneDoc : public CPaneDoc {
public:
    IDocPrompt* GetPrompt() override { return &m_prompt; }
    CScriptedPrompt m_prompt;
};

// Another program rewrites the file under a document read in place: each command of the
// pane (Add Quotes, Remove Unnecessary Quotes, Remove Line Breaks, Duplicate Columns and a
// conversion into another mode) fails in words, and the lines, the mode, the layout, the
// modified flag and the history are as before.
TEST(CsvCommandsSourceChanged, EveryCommandFailsInWordsChangingNothing)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    for (const uint32_t codePage : {65001u, 65537u}) {
        for (int command = 0; command < 5; ++command) {
            SCOPED_TRACE("code page " + std::to_string(codePage) + " command " + std::to_string(command));
            CModelModes modes;
            const std::u16string text = u"a,\"b\",c\n\"d\",e,f\ng,h,\"i\"";
            CTempTestFile file(ov::test::SourceBytes(codePage, text));
            CPromptedPaneDoc doc;
            ASSERT_GE(OpenInStorage(doc, file.Path(), codePage, TextStorages[2]), 0);
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
            doc.m_nCsvMode = modes.numbers[0];
            doc.m_anSepPos = {10, 20, 30};
            CTestPaneView pane(doc);
            pane.view.SelectColumns(0, 1, false);
            const CSeen before = SeenOf(doc, pane.view);
            const std::vector<int32_t> layout = doc.m_anSepPos;
            std::u16string other = text;
            std::replace(other.begin(), other.end(), u'a', u'X');
            const std::u16string path = file.Path();
            std::vector<std::tuple<const void*, uint64_t, uint32_t, uint8_t>> records;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                const CStrLine* rec = doc.RecordAt(y);
                records.emplace_back(rec->m_pText, rec->GetStoredPos(), rec->m_cbStored, rec->m_byFlags);
            }
            ov::test::RewriteInPlace(std::string(path.begin(), path.end()), ov::test::SourceBytes(codePage, other));
            const ov::HRESULT changed = CheckSourceUnchanged(doc);
            ASSERT_LT(changed, 0);
            pane.window.m_calls.clear();
            doc.m_prompt.m_asked.clear();
            doc.GetEditState().m_bNewUndoGroup = true;
            int32_t status = 0;
            switch (command) {
            case 0: pane.view.QuoteAllCells(); break;
            case 1: pane.view.RemoveUnnecessaryQuotes(); break;
            case 2: pane.view.RemoveEmbeddedNewlines(); break;
            case 3: status = pane.view.DuplicateColumns(false); break;
            default: {
                const CDocCore::CCaretBefore caretBefore = pane.view.LeaveForConversion(false);
                status = doc.ConvertCsv(modes.numbers[3], nullptr, 0, 0, &caretBefore);
                break;
            }
            }
            CSeen now = SeenOf(doc, pane.view);
            EXPECT_EQ(now.mode, before.mode);
            EXPECT_EQ(now.modified, before.modified);
            EXPECT_EQ(now.undo, before.undo);
            EXPECT_EQ(now.redo, before.redo);
            EXPECT_EQ(doc.m_anSepPos, layout);
            // The line records as they were: nothing was stored.
            ASSERT_EQ(doc.GetLineCount(), int64_t(records.size()));
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                const CStrLine* rec = doc.RecordAt(y);
                EXPECT_EQ(std::make_tuple(static_cast<const void*>(rec->m_pText), rec->GetStoredPos(), rec->m_cbStored,
                                          rec->m_byFlags),
                          records[size_t(y)])
                    << "line " << y;
            }
            // Told in words: the file's change is what the user is shown (or what the road
            // answers to the caller that shows it), never a bare failure.
            const std::string words = std::to_string(uint32_t(changed));
            const bool told =
                status == changed ||
                std::count(doc.m_prompt.m_asked.begin(), doc.m_prompt.m_asked.end(),
                           "ErrorCode " + std::to_string(changed)) > 0 ||
                pane.window.Count("ReportError " + words) > 0;
            EXPECT_TRUE(told) << "status " << uint32_t(status) << "; prompt: "
                              << (doc.m_prompt.m_asked.empty() ? std::string("nothing") : doc.m_prompt.m_asked[0])
                              << "; window: " << pane.window.m_calls.size() << " calls";
        }
    }
}

}  // namespace

namespace {

// The road the end-to-end case takes: a column selected in text, Remove Unnecessary Quotes,
// Undo and Redo, then Duplicate Columns copies that one column (the selection Redo gave back
// names it, not the column the old text's box corner reaches into).
TEST(CsvQuoteCommandsSelection, DuplicateAfterRedoCopiesTheColumnSelectedBefore)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    for (const CTextStorage& storage : TextStorages) {
        SCOPED_TRACE(storage.name);
        CTestModes modes;
        const uint8_t comma = modes.Add(u",", true, false);
        CTempTestFile file("\"a\",\"b\",c\n\"d\",\"e\",f\n");
        CPaneDoc doc;
        ASSERT_GE(OpenInStorage(doc, file.Path(), 65001, storage), 0);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10, 20, 30};
        CTestPaneView pane(doc);
        pane.view.SetCellMode(false);
        ASSERT_EQ(pane.view.SelectColumn(true), 0);
        pane.view.RemoveUnnecessaryQuotes();
        ASSERT_EQ(doc.GetLineText(0), u"a,b,c");
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        ASSERT_EQ(pane.view.DuplicateColumns(false), 0);
        EXPECT_EQ(doc.GetLineText(0), u"a,a,b,c");
        EXPECT_EQ(doc.GetLineText(1), u"d,d,e,f");
    }
}

}  // namespace

namespace {

// A line ending in a lone CR before an empty line ending in LF (the empty line before the
// command, or emptied by it): Undo and Redo of each command give back both lines, their
// ends as they were, on every storage.
TEST(CsvCommandsLineEnds, LoneCrBeforeAnEmptyLfLineSurvivesUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        int command;  // 0 Remove Unnecessary Quotes, 1 Add Quotes, 2 Duplicate Columns, 3 into semicolons
    };
    const CCase cases[] = {
        {"an empty line", {u"a,\"b\"", u"", u"c,\"d\"", u"e"}, 0},
        {"a line the command empties", {u"a,\"b\"", u"\"\"", u"c", u"e"}, 0},
        {"quotes added", {u"a,b", u"", u"c", u"e"}, 1},
        {"columns duplicated", {u"a,b", u"", u"c", u"e"}, 2},
        {"converted", {u"a,b", u"", u"c,d", u"e"}, 3},
        {"converted, a line the conversion empties", {u"a,b", u"\"\"", u"c,d", u"e"}, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        const uint8_t comma = modes.Add(u",", true, false);
        const uint8_t semicolon = modes.Add(u";", true, false);
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.RecordAt(0)->SetLineEnd(LineEndCr);
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10, 20};
        CTestPaneView pane(doc);
        const CSeen before = SeenOf(doc, pane.view);
        doc.GetEditState().m_bNewUndoGroup = true;
        if (c.command == 0)
            pane.view.RemoveUnnecessaryQuotes();
        else if (c.command == 1)
            pane.view.QuoteAllCells();
        else if (c.command == 2)
            ASSERT_EQ(pane.view.DuplicateColumns(false), 0);
        else {
            const CDocCore::CCaretBefore caretBefore = pane.view.LeaveForConversion(false);
            ASSERT_GE(doc.ConvertCsv(semicolon, nullptr, 0, 0, &caretBefore), 0);
        }
        const CSeen after = SeenOf(doc, pane.view);
        ASSERT_NE(after.lines, before.lines);
        ASSERT_EQ(after.ends, before.ends);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        CSeen undone = before;
        undone.redo = true;
        EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
    }
}

}  // namespace

namespace {

// A line ending in a lone CR before an empty line in a long table: the step keeps the
// range's record in a few pieces (cut between the two lines), not one record per line, and
// Undo and Redo give back every line and its end.
TEST(CsvCommandsLineEnds, ALoneCrBeforeAnEmptyLineKeepsTheRangeRecordInPieces)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const size_t count = 2000;
    std::vector<std::u16string> lines(count, u"a,\"b\"");
    lines[500] = u"";
    CTestModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    CPaneDoc doc;
    doc.Load(lines);
    doc.RecordAt(499)->SetLineEnd(LineEndCr);
    doc.m_nCsvMode = comma;
    doc.m_anSepPos = {10, 20};
    CTestPaneView pane(doc);
    const CSeen before = SeenOf(doc, pane.view);
    doc.GetEditState().m_bNewUndoGroup = true;
    pane.view.RemoveUnnecessaryQuotes();
    const CSeen after = SeenOf(doc, pane.view);
    ASSERT_EQ(doc.GetLineText(0), u"a,b");
    ASSERT_EQ(after.ends, before.ends);
    EXPECT_LT(doc.m_UndoList.Size(), size_t(16));
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    CSeen undone = before;
    undone.redo = true;
    EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
    EXPECT_LT(doc.m_RedoList.Size(), size_t(16));
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
}

}  // namespace

namespace {

// The caret inside a cell stays on the same character of the cell's text when Add Quotes
// puts quotes round it or Remove Unnecessary Quotes takes them off, and Undo and Redo give
// both places back.
TEST(CsvQuoteCommandsSelection, CaretStaysOnTheSameCharacterOfItsCell)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        int command;  // 0 Remove Unnecessary Quotes, 1 Add Quotes
        std::u16string line;
        int64_t x, want;
    };
    const CCase cases[] = {
        {"added, inside", 1, u"abc,d", 2, 3},
        {"added, at the start", 1, u"abc,d", 0, 1},
        {"added, at the end", 1, u"abc,d", 3, 4},
        {"added, second cell", 1, u"abc,de", 5, 8},
        {"added, already quoted", 1, u"\"abc\",d", 2, 2},
        {"taken off, inside", 0, u"\"abc\",d", 3, 2},
        {"taken off, before the quote", 0, u"\"abc\",d", 0, 0},
        {"taken off, at the end", 0, u"\"abc\",d", 5, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        const uint8_t comma = modes.Add(u",", true, false);
        CPaneDoc doc;
        doc.Load({c.line, u"x,y"});
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10, 20};
        CTestPaneView pane(doc);
        pane.view.SetCellMode(false);
        pane.view.ClickAt(CPointU{c.x, 0}, false, false);
        const CSeen before = SeenOf(doc, pane.view);
        doc.GetEditState().m_bNewUndoGroup = true;
        if (c.command == 0)
            pane.view.RemoveUnnecessaryQuotes();
        else
            pane.view.QuoteAllCells();
        const CSeen after = SeenOf(doc, pane.view);
        ASSERT_NE(after.lines, before.lines);
        EXPECT_EQ(after.caret.x, c.want) << after.Text();
        EXPECT_EQ(after.caret.y, 0);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        CSeen undone = before;
        undone.redo = true;
        EXPECT_EQ(SeenOf(doc, pane.view).Text(), undone.Text());
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(SeenOf(doc, pane.view).Text(), after.Text());
    }
}

}  // namespace
