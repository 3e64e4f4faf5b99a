// A seeded model check of the conversions between separated values and fixed-width columns
// over hostile cells (wide, ambiguous and combining characters, emoji with a variation
// selector, surrogate pairs and lone surrogates, tabs, NULs, Hangul jamo joined, separators,
// quotes and line breaks inside quoted cells, cells wider than their column), in memory
// (opened from a file or given as lines), in the temporary line file and read in place,
// UTF-8 and UTF-16 LE, with ambiguous characters narrow or wide: into fixed width
// (truncating or not, every character single width or not), from fixed width by typed
// widths, and from fixed width by the columns found automatically, now and then with the
// undo history discarded, and now and then over a file changed on disk (refused, nothing
// changed). A plainly written reference keeps each line as clusters of known width. After
// every step, its Undo and its Redo, the text, the mode, the caret and selection (inside the
// text), the modified flag and what Undo and Redo offer are compared; a conversion refused
// changes nothing and leaves no step. Round trips with the same widths give the fixed-width
// text back. (A file's NUL bytes read as spaces: NULs come only in lines given in memory.)

#include "core/document/csv/convert.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/ambiguous_wide.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/storages.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t TabWidth = 8;
constexpr ov::HRESULT E_BAD_WIDTHS = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_SOURCE_CHANGED = ov::HRESULT(0x8007001Eu);

/// One cluster of a cell: its units and its display width (-1: a tab, to the next stop).
struct CCluster {
    std::u16string units;
    int width;
};

/// Where a token may come (a bit each; none: everywhere).
enum : uint8_t {
    OnlyUtf16 = 1,   // a lone surrogate: only UTF-16 files can hold one
    OnlyLines = 2,   // a NUL: only lines given in memory (a file's NUL bytes read as spaces)
    OnlyJamo = 4,    // joined Hangul jamo: only with the jamo setting on
    OnlyValues = 8,  // a line break: only inside the quoted cells of separated values
};

/// The clusters a cell is made of; width -1: a tab (to the next stop), -2: ambiguous (two
/// columns with ambiguous characters wide, else one).
struct CToken {
    const char16_t* units;
    size_t length;
    int width;
    uint8_t only;
};

/// A lone high surrogate (no literal can spell one).
const char16_t LoneHigh[] = {0xD800, 0};

const CToken Tokens[] = {
    {u"a", 1, 1, 0},          {u"b", 1, 1, 0},       {u"\u65E5", 1, 2, 0},   // wide
    {u"\u00E9", 1, -2, 0},                                                  // ambiguous
    {u"e\u0301", 2, 1, 0},                                                  // a mark
    {u"\U0001F600", 2, 2, 0},                                               // a pair
    {u"\u2764\uFE0F", 2, 1, 0},                                             // a selector
    {u"\t", 1, -1, 0},        {u",", 1, 1, 0},
    {u"\"", 1, 1, 0},         {LoneHigh, 1, 1, OnlyUtf16},   {u" ", 1, 1, 0},
    {u"\0", 1, 1, OnlyLines},                                               // a NUL
    {u"\u1100\u1161\u11A8", 3, 2, OnlyJamo},                                // one syllable
    {u"\n", 1, 1, OnlyValues},
};

/// The settings a run measures with.
enum class ESetting { Plain, AmbiguousWide, Jamo };

using CCell = std::vector<CCluster>;

std::u16string Units(const CCell& cell)
{
    std::u16string out;
    for (const CCluster& c : cell)
        out += c.units;
    return out;
}

/// The width of a cluster at column col: units count one each with `units`.
int64_t WidthAt(const CCluster& c, int64_t col, bool units)
{
    if (units)
        return int64_t(c.units.size());
    return c.width < 0 ? TabWidth - col % TabWidth : c.width;
}

bool IsBlank(const CCluster& c)
{
    return c.units == u" " || c.units == u"\t";
}

/// In units a cluster is cut into units, but a surrogate pair stays one piece.
CCell Pieces(const CCell& cell, bool units)
{
    if (!units)
        return cell;
    CCell out;
    for (const CCluster& c : cell)
        for (size_t i = 0; i < c.units.size(); ++i) {
            const bool pair = i + 1 < c.units.size() && c.units[i] >= 0xD800 && c.units[i] <= 0xDBFF &&
                              c.units[i + 1] >= 0xDC00 && c.units[i + 1] <= 0xDFFF;
            out.push_back({c.units.substr(i, pair ? 2 : 1), pair ? 2 : 1});
            i += pair ? 1 : 0;
        }
    return out;
}

/// The raw text a quoted comma mode writes for a cell: quoted when it holds the separator,
/// a quote or a line break, the quotes doubled.
CCell Written(const CCell& cell)
{
    const std::u16string u = Units(cell);
    if (u.find_first_of(u",\"\n") == u.npos)
        return cell;
    CCell out{{u"\"", 1}};
    for (const CCluster& c : cell) {
        out.push_back(c);
        if (c.units == u"\"")
            out.push_back(c);
    }
    out.push_back({u"\"", 1});
    return out;
}

/// The cells of a physical line of the quoted comma mode, each its raw text: a quote opens a
/// quoted cell only at the cell's start; inside it a doubled quote is one, a lone one closes
/// it, and the cell goes on to the next comma; a quote that is never closed on the line opens
/// nothing (its cell is plain text to the next comma).
std::vector<CCell> ScanCells(const CCell& line)
{
    std::vector<CCell> cells(1);
    enum { Start, Plain, Quoted, Closed } state = Start;
    size_t opened = 0;     // where the quoted cell began
    size_t unquoted = ~size_t(0);  // a quote there opens nothing
    for (size_t i = 0; i < line.size(); ++i) {
        const CCluster& c = line[i];
        if (state == Quoted) {
            cells.back().push_back(c);
            if (c.units == u"\"") {
                if (i + 1 < line.size() && line[i + 1].units == u"\"")
                    cells.back().push_back(line[++i]);
                else
                    state = Closed;
            }
            if (state == Quoted && i + 1 == line.size()) {
                // Never closed: the cell again from its quote, as plain text.
                cells.back().clear();
                unquoted = opened;
                i = opened - 1;
                state = Start;
            }
            continue;
        }
        if (c.units == u",") {
            cells.emplace_back();
            state = Start;
            continue;
        }
        if (state == Start && c.units == u"\"" && i != unquoted && i + 1 < line.size()) {
            state = Quoted;
            opened = i;
        } else if (state == Start) {
            state = Plain;
        }
        cells.back().push_back(c);
    }
    return cells;
}

/// Cells of a separated-values line laid out at the column ends (the reference of the
/// conversion into fixed width).
std::u16string LayOut(const std::vector<CCell>& raw, const std::vector<int32_t>& ends, bool units, bool truncate)
{
    std::u16string out;
    int64_t col = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const CCell pieces = Pieces(raw[i], units);
        const int64_t before = col;
        const size_t start = out.size();
        for (const CCluster& c : pieces) {
            col += WidthAt(c, col, units);
            out += c.units;
        }
        if (col > ends[i]) {
            if (!truncate)
                continue;
            out.resize(start);
            col = before;
            for (const CCluster& c : pieces) {
                const int64_t w = WidthAt(c, col, units);
                if (col + w > ends[i])
                    break;
                col += w;
                out += c.units;
            }
        }
        out.append(size_t(ends[i] - col), u' ');
        col = ends[i];
    }
    return out;
}

/// A fixed-width line cut at the positions (the reference of the conversion into the
/// quoted comma mode): a cluster across a position stays in the cell before; trailing
/// blanks go unless a cell is all blank; a cell enclosed in quotes is written as it is.
std::u16string CutLine(const CCell& line, const std::vector<int32_t>& positions, bool units)
{
    const CCell pieces = Pieces(line, units);
    std::vector<CCell> cells(1);
    int64_t col = 0;
    size_t next = 0;  // the position the current cell ends at
    for (const CCluster& c : pieces) {
        while (next < positions.size() && col >= positions[next]) {
            cells.emplace_back();
            ++next;
        }
        cells.back().push_back(c);
        col += WidthAt(c, col, units);
    }
    // A line that ends exactly at a position has no cell after it; a shorter line no
    // empty cells for the columns it lacks.
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        CCell cell = cells[i];
        const bool allBlank = std::all_of(cell.begin(), cell.end(), IsBlank);
        if (!allBlank)
            while (!cell.empty() && IsBlank(cell.back()))
                cell.pop_back();
        const std::u16string u = Units(cell);
        if (i)
            out += u",";
        if (u.size() >= 2 && u.front() == u'"' && u.back() == u'"')
            out += u;
        else
            out += Units(Written(cell));
    }
    return out;
}

/// The columns a user sees as blank in every line: the left edge of every run of text after
/// a blank column, and the widest line's end. A character that is not blank takes its first
/// column, and the further columns of the character before it when that one is not blank
/// (in units: every unit that is not blank).
std::vector<int32_t> FindColumns(const std::vector<CCell>& lines, bool units)
{
    std::vector<bool> used;
    int64_t widest = 0;
    for (const CCell& line : lines) {
        int64_t col = 0;
        bool prevText = false;
        int64_t prevStart = 0;
        for (const CCluster& c : Pieces(line, units)) {
            const int64_t w = WidthAt(c, col, units);
            if (used.size() < size_t(col + w + 1))
                used.resize(size_t(col + w + 1), false);
            if (!IsBlank(c)) {
                used[size_t(col)] = true;
                // In units every unit is a column of its own, both of a pair too.
                for (int64_t k = 1; units && k < w; ++k)
                    used[size_t(col + k)] = true;
                if (prevText)
                    for (int64_t k = prevStart + 1; k < col; ++k)
                        used[size_t(k)] = true;
            }
            prevText = !IsBlank(c);
            prevStart = col;
            col += w;
        }
        widest = std::max(widest, col);
    }
    std::vector<int32_t> out;
    for (size_t c = 1; c < used.size(); ++c)
        if (!used[c - 1] && used[c])
            out.push_back(int32_t(c));
    if (widest > 0 && (out.empty() || out.back() < widest))
        out.push_back(int32_t(widest));
    return out;
}

std::string Ascii(const std::u16string& s)
{
    std::ostringstream out;
    for (const char16_t c : s) {
        if (c >= 0x20 && c < 0x7F)
            out << char(c);
        else
            out << "\\u" << std::hex << unsigned(c) << std::dec;
    }
    return out.str();
}

/// What the user sees of the pane and its document.
struct CSeen {
    std::vector<std::u16string> lines;
    uint8_t mode = 0;
    CPointU caret, start, end;
    bool sel = false, modified = false, undo = false, redo = false;
    std::string Text() const
    {
        std::ostringstream out;
        for (const std::u16string& l : lines)
            out << "[" << Ascii(l) << "]";
        out << " mode " << int(mode) << " caret " << caret.x << "," << caret.y << " sel " << sel;
        if (sel)
            out << " " << start.x << "," << start.y << "-" << end.x << "," << end.y;
        out << " modified " << modified << " undo " << undo << " redo " << redo;
        return out.str();
    }
};

class CFixedModel {
public:
    CFixedModel(uint64_t seed, const CTextStorage& storage, bool utf16, ESetting setting, bool lines)
        : m_rng(seed), m_storage(storage), m_bUtf16(utf16), m_setting(setting), m_bLines(lines)
    {
    }
    bool Run(int steps, std::string& report);
    int m_nChanged = 0, m_nRefused = 0, m_nRoundTrips = 0, m_nFileChanged = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    CCell RandomCell(size_t most, bool values);
    CSeen Seen() const;
    bool Fail(const std::string& why, std::string& report);
    bool Same(const CSeen& want, const char* when, std::string& report);
    /// The caret and, with one, the selection's ends lie inside the lines.
    bool Inside(const std::vector<std::u16string>& lines, const char* when, std::string& report);
    /// Puts a caret, now and then a selection, somewhere in the text.
    void Place(std::ostringstream& step);
    /// Runs one conversion as the converter bar does; the status.
    ov::HRESULT Convert(int32_t target, const std::vector<int32_t>* widths, uint32_t flags);
    /// Checks the step's result (want: the new lines and mode, or nothing for a refusal),
    /// then Undo and Redo.
    bool Check(const CSeen& before, ov::HRESULT status, bool changes, const std::vector<std::u16string>& lines,
               uint8_t mode, std::string& report);
    bool Open(const std::vector<std::u16string>& lines, uint8_t mode, std::string& report);
    bool Step(std::string& report);

    std::mt19937_64 m_rng;
    CTextStorage m_storage;
    bool m_bUtf16;
    ESetting m_setting;
    bool m_bLines;  // in memory, given as lines instead of opened from a file
    CTestModes m_modes;
    uint8_t m_comma = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<std::string> m_log;
    bool m_bDiscard = false;
    /// The caret the pane had when its conversion began.
    CPointU m_caretPut;
};

CCell CFixedModel::RandomCell(size_t most, bool values)
{
    CCell cell;
    for (size_t n = size_t(Rand(int64_t(most) + 1)); n > 0; --n) {
        const CToken& t = Tokens[Rand(std::size(Tokens))];
        if (((t.only & OnlyUtf16) && !m_bUtf16) || ((t.only & OnlyLines) && !m_bLines) ||
            ((t.only & OnlyJamo) && m_setting != ESetting::Jamo) || ((t.only & OnlyValues) && !values))
            continue;
        const int width = t.width == -2 ? (m_setting == ESetting::AmbiguousWide ? 2 : 1) : t.width;
        cell.push_back({std::u16string(t.units, t.length), width});
    }
    return cell;
}

CSeen CFixedModel::Seen() const
{
    const CViewData& d = m_pane->view.m_ViewData;
    CSeen s;
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y)
        s.lines.push_back(m_doc->GetLineText(y));
    s.mode = m_doc->m_nCsvMode;
    s.caret = d.m_ptLogicalCaret;
    s.sel = d.m_bSel != 0;
    s.start = d.m_ptSelStart;
    s.end = d.m_ptSelEnd;
    s.modified = m_doc->m_bModified != 0;
    s.undo = !m_doc->IsUndoEmpty();
    s.redo = !m_doc->IsRedoEmpty();
    return s;
}

bool CFixedModel::Fail(const std::string& why, std::string& report)
{
    std::ostringstream out;
    out << m_storage.name << (m_bUtf16 ? " UTF-16 LE" : " UTF-8") << ": " << why << "\nsteps:\n";
    for (const std::string& s : m_log)
        out << "  " << s << "\n";
    report = out.str();
    return false;
}

bool CFixedModel::Same(const CSeen& want, const char* when, std::string& report)
{
    const CSeen now = Seen();
    if (now.Text() == want.Text())
        return true;
    return Fail(std::string(when) + ":\n  seen " + now.Text() + "\n  want " + want.Text(), report);
}

bool CFixedModel::Inside(const std::vector<std::u16string>& lines, const char* when, std::string& report)
{
    const CViewData& d = m_pane->view.m_ViewData;
    const auto in = [&](CPointU p) {
        return p.y >= 0 && p.y < int64_t(lines.size()) && p.x >= 0 && p.x <= int64_t(lines[size_t(p.y)].size());
    };
    if (!in(d.m_ptLogicalCaret))
        return Fail(std::string(when) + ": the caret lies outside the text: " + Seen().Text(), report);
    if (d.m_bSel && (!in(d.m_ptSelStart) || !in(d.m_ptSelEnd)))
        return Fail(std::string(when) + ": the selection reaches outside the text: " + Seen().Text(), report);
    return true;
}

void CFixedModel::Place(std::ostringstream& step)
{
    ov::CBasicView& view = m_pane->view;
    view.Deselect();
    const int64_t y = Rand(m_doc->GetLineCount());
    const int64_t x = Rand(int64_t(m_doc->GetLineText(y).size()) + 1);
    view.ClickAt(CPointU{x, y}, false, false);
    step << " caret " << x << "," << y;
    if (Rand(2)) {
        const int64_t y2 = Rand(m_doc->GetLineCount());
        const int64_t x2 = Rand(int64_t(m_doc->GetLineText(y2).size()) + 1);
        view.ClickAt(CPointU{x2, y2}, false, true);
        step << " to " << x2 << "," << y2;
    }
}

ov::HRESULT CFixedModel::Convert(int32_t target, const std::vector<int32_t>* widths, uint32_t flags)
{
    // Now and then with the undo history discarded, as the box says.
    m_bDiscard = Rand(6) == 0;
    if (m_bDiscard) {
        flags |= ovCsvDiscardUndo;
        m_log.back() += " discarding undo";
    }
    // As the converter bar does: the typed text stored, a new step, the caret of the pane.
    m_doc->FinishTypedText(true);
    m_doc->GetEditState().m_bNewUndoGroup = true;
    const CDocCore::CCaretBefore before = m_pane->view.LeaveForConversion(target == 0);
    // The caret and the anchor the window keeps while the conversion runs without its panes.
    const CViewData& d = m_pane->view.m_ViewData;
    const CPointU caret = d.m_ptLogicalCaret;
    const bool selection = d.m_bSel != 0;
    const bool atEnd = caret.x == d.m_ptSelEnd.x && caret.y == d.m_ptSelEnd.y;
    const CPointU anchor = !selection ? caret : atEnd ? d.m_ptSelStart : d.m_ptSelEnd;
    const ov::HRESULT status =
        m_doc->ConvertCsv(target, widths ? widths->data() : nullptr, widths ? int32_t(widths->size()) : 0, flags,
                          &before);
    if (status < 0) {
        m_pane->view.BackFromFailedConversion(before);
        return status;
    }
    // The panes come back as the window brings them back: the caret and the anchor put where
    // they were, inside the new text.
    ov::CBasicView& view = m_pane->view;
    view.Deselect();
    if (selection)
        view.ClickAt(view.LimitClickLogical(anchor), false, false);
    view.ClickAt(view.LimitClickLogical(caret), false, selection);
    m_caretPut = caret;
    return status;
}

bool CFixedModel::Check(const CSeen& before, ov::HRESULT status, bool changes,
                        const std::vector<std::u16string>& lines, uint8_t mode, std::string& report)
{
    if (!changes) {
        if (status >= 0)
            return Fail("a conversion that should be refused answered " + std::to_string(status), report);
        ++m_nRefused;
        return Same(before, "after a refused conversion", report);
    }
    if (status < 0)
        return Fail("the conversion failed with " + std::to_string(status), report);
    ++m_nChanged;
    CSeen after = Seen();  // the selection as the pane keeps it
    CSeen want = after;
    // The caret where it was, inside the new text: on its line (the last when it has gone)
    // at most at the line's end.
    want.caret.y = std::min(m_caretPut.y, int64_t(lines.size()) - 1);
    want.caret.x = std::min(m_caretPut.x, int64_t(lines[size_t(want.caret.y)].size()));
    want.lines = lines;
    want.mode = mode;
    // Only a change of text marks the document modified (a step that switched the mode
    // alone does not).
    want.modified = before.modified || lines != before.lines;
    want.undo = !m_bDiscard;
    want.redo = false;
    if (!Same(want, "after the conversion", report) || !Inside(lines, "after the conversion", report))
        return false;
    // Discarded: neither Undo nor Redo offers anything.
    if (m_bDiscard)
        return m_pane->view.UndoRedo(false) != 1 || Fail("undo ran after the history was discarded", report);
    // One step: Undo gives the old text, mode, caret and selection back.
    if (m_pane->view.UndoRedo(false) != 1)
        return Fail("undo was refused", report);
    CSeen undone = before;
    undone.redo = true;
    undone.undo = !m_doc->IsUndoEmpty();
    if (!Same(undone, "after undo", report))
        return false;
    if (m_pane->view.UndoRedo(true) != 1)
        return Fail("redo was refused", report);
    // The caret Redo puts is the record of the step's end (the pane here is not told of the
    // conversion as the window's panes are): it and the selection lie inside the new text.
    const CSeen redone = Seen();
    want.caret = redone.caret;
    want.sel = redone.sel;
    want.start = redone.start;
    want.end = redone.end;
    return Inside(lines, "after redo", report) && Same(want, "after redo", report);
}

bool CFixedModel::Open(const std::vector<std::u16string>& lines, uint8_t mode, std::string& report)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    m_pane.reset();
    m_doc.reset();
    m_doc = std::make_unique<CPaneDoc>();
    if (m_bLines) {
        m_file.reset();
        m_doc->Load(lines);
    } else {
        m_file = std::make_unique<CTempTestFile>(m_bUtf16 ? ToUtf16LeBytes(text) : ToUtf8Bytes(text));
        if (OpenInStorage(*m_doc, m_file->Path(), m_bUtf16 ? 65537 : 65001, m_storage) < 0 ||
            !IsInStorage(*m_doc, m_storage))
            return Fail("could not open", report);
    }
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->m_nCsvMode = mode;
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    if (Seen().lines != lines) {
        CSeen want;
        want.lines = lines;
        return Fail("the opened text differs:\n  seen " + Seen().Text() + "\n  want " + want.Text(), report);
    }
    return true;
}

bool CFixedModel::Step(std::string& report)
{
    std::ostringstream step;
    const int kind = int(Rand(3));
    const bool units = Rand(3) == 0;
    const size_t columns = size_t(1 + Rand(3));
    std::vector<std::vector<CCell>> rows;
    const size_t count = size_t(1 + Rand(4));
    for (size_t y = 0; y < count; ++y) {
        rows.emplace_back();
        for (size_t c = 0; c < columns; ++c)
            rows.back().push_back(RandomCell(4, kind == 0));
    }
    if (kind == 0) {
        // Separated values into fixed width at random column ends.
        const bool truncate = Rand(2) != 0;
        std::vector<int32_t> ends;
        int32_t at = 0;
        for (size_t c = 0; c < columns; ++c)
            ends.push_back(at += int32_t(1 + Rand(9)));
        // Now and then a line of fewer cells than columns: refused, nothing changes.
        const bool ragged = columns > 1 && Rand(6) == 0;
        if (ragged)
            rows.back().pop_back();
        // The records written one after another; a line break inside a quoted cell ends a
        // physical line, which the conversion takes as a line of its own.
        std::vector<std::u16string> csv;
        std::vector<CCell> physicalCells(1);
        for (const std::vector<CCell>& row : rows) {
            std::u16string line;
            for (size_t c = 0; c < row.size(); ++c) {
                if (c)
                    physicalCells.back().push_back({u",", 1});
                for (const CCluster& cl : Written(row[c])) {
                    if (cl.units == u"\n")
                        physicalCells.emplace_back();
                    else
                        physicalCells.back().push_back(cl);
                }
                line += (c ? u"," : u"") + Units(Written(row[c]));
            }
            csv.push_back(line);
            physicalCells.emplace_back();
        }
        physicalCells.pop_back();  // the text ends with the last record's line end
        std::vector<std::u16string> physical, want;
        // A line of other than one cell a column is refused (an empty line is never looked at).
        bool refused = false;
        for (const CCell& line : physicalCells) {
            physical.push_back(Units(line));
            const std::vector<CCell> cells = ScanCells(line);
            if (line.empty()) {
                want.push_back({});
                continue;
            }
            if (cells.size() != columns)
                refused = true;
            else
                want.push_back(LayOut(cells, ends, units, truncate));
        }
        if (!Open(physical, m_comma, report))
            return false;
        m_doc->m_anSepPos = ends;
        step << "into fixed width" << (units ? " in units" : "") << (truncate ? " truncating" : "") << " ends";
        for (const int32_t e : ends)
            step << " " << e;
        for (const std::u16string& l : csv)
            step << " [" << Ascii(l) << "]";
        Place(step);
        m_log.push_back(step.str());
        const CSeen before = Seen();
        const uint32_t flags = (units ? ovCsvHalfWidth : 0) | (truncate ? ovCsvTruncateUnfit : 0);
        const ov::HRESULT status = Convert(0, nullptr, flags);
        // A document of one empty line has no line to convert: it stays as it is.
        if (physical.size() == 1 && physical[0].empty())
            return status >= 0 ? Same(before, "after converting no line", report)
                               : Fail("converting no line failed", report);
        if (refused)
            return status == E_CONVERT_CELL_COUNT ? Check(before, status, false, {}, 0, report)
                                                  : Fail("a line of other cells was not refused", report);
        return Check(before, status, true, want, 0, report);
    }
    // Fixed-width text: each row's cells padded to their column's end; now and then a
    // ragged (shorter) line, and a cell wider than its column.
    std::vector<int32_t> widths;
    for (size_t c = 0; c < columns; ++c)
        widths.push_back(int32_t(1 + Rand(8)));
    std::vector<int32_t> ends;
    int32_t at = 0;
    for (const int32_t w : widths)
        ends.push_back(at += w);
    std::vector<CCell> lines;
    std::vector<std::u16string> text;
    for (std::vector<CCell>& row : rows) {
        if (Rand(4) == 0)
            row.resize(size_t(1 + Rand(int64_t(columns))));
        CCell line;
        int64_t col = 0;
        for (size_t c = 0; c < row.size(); ++c) {
            for (const CCluster& cl : row[c]) {
                col += WidthAt(cl, col, false);
                line.push_back(cl);
            }
            for (; col < ends[c]; ++col)
                line.push_back({u" ", 1});
        }
        lines.push_back(line);
        text.push_back(Units(line));
    }
    if (!Open(text, 0, report))
        return false;
    for (const std::u16string& l : text)
        step << " [" << Ascii(l) << "]";
    // Read in place, now and then the file changes on disk before the conversion: it is
    // refused in the words of a changed file and changes nothing.
    if (m_storage.inPlace && !m_bLines && Rand(8) == 0) {
        const std::string path(m_file->m_path.begin(), m_file->m_path.end());
        const off_t size = off_t(std::filesystem::file_size(path));
        if (::truncate(path.c_str(), size / 2) != 0)
            return Fail("could not change the file", report);
        const bool typed = Rand(2) != 0;
        if (!typed)
            m_doc->m_anSepPos.clear();
        Place(step);
        m_log.push_back("over the file changed on disk" + std::string(typed ? " by typed widths" : " by the columns found") +
                        step.str());
        const CSeen before = Seen();
        const ov::HRESULT status = Convert(m_comma, typed ? &widths : nullptr, units ? ovCsvHalfWidth : 0);
        if (status != E_SOURCE_CHANGED)
            return Fail("a changed file answered " + std::to_string(status), report);
        ++m_nFileChanged;
        return Check(before, status, false, {}, 0, report);
    }
    if (kind == 1) {
        // By typed widths; now and then a list that cannot be a layout.
        const bool invalid = Rand(8) == 0;
        std::vector<int32_t> typed = widths;
        if (invalid)
            typed[size_t(Rand(int64_t(typed.size())))] = int32_t(-Rand(2));
        step << " widths";
        for (const int32_t w : typed)
            step << " " << w;
        Place(step);
        m_log.push_back("from fixed width" + std::string(units ? " in units" : "") + step.str());
        const CSeen before = Seen();
        const ov::HRESULT status = Convert(m_comma, &typed, units ? ovCsvHalfWidth : 0);
        if (invalid)
            return status == E_BAD_WIDTHS || status == ov::E_INVALIDARG
                       ? Check(before, status, false, {}, 0, report)
                       : Fail("invalid widths were not refused: " + std::to_string(status), report);
        std::vector<std::u16string> want;
        for (const CCell& l : lines)
            want.push_back(CutLine(l, ends, units));
        if (!Check(before, status, true, want, m_comma, report))
            return false;
        // Back into fixed width with the same widths: the text again when every line had
        // its columns, no cell was quoted and none was wider than its column.
        bool same = true;
        for (size_t y = 0; y < lines.size(); ++y) {
            same = same && rows[y].size() == columns && !units;
            int64_t col = 0;
            for (size_t c = 0; c < rows[y].size() && same; ++c) {
                const std::u16string u = Units(rows[y][c]);
                same = u.find_first_of(u",\"") == u.npos && !rows[y][c].empty() && !IsBlank(rows[y][c].back()) &&
                       !IsBlank(rows[y][c].front());
                for (const CCluster& cl : rows[y][c])
                    col += WidthAt(cl, col, false);
                same = same && col <= ends[c];
                col = ends[c];
            }
        }
        if (!same)
            return true;
        m_doc->m_anSepPos = ends;
        std::ostringstream back;
        back << "back into fixed width";
        Place(back);
        m_log.push_back(back.str());
        const CSeen again = Seen();
        if (!Check(again, Convert(0, nullptr, 0), true, text, 0, report))
            return false;
        ++m_nRoundTrips;
        return true;
    }
    // By the columns found automatically (in units with every character single width).
    m_doc->m_anSepPos.clear();
    Place(step);
    m_log.push_back("from fixed width by the columns found" + std::string(units ? " in units" : "") + step.str());
    const CSeen before = Seen();
    const std::vector<int32_t> found = FindColumns(lines, units);
    const ov::HRESULT status = Convert(m_comma, nullptr, units ? ovCsvHalfWidth : 0);
    if (found.empty())
        return Check(before, status, false, {}, 0, report);
    if (m_doc->m_anSepPos != found)
        return Fail("the columns found differ", report);
    std::vector<std::u16string> want;
    for (const CCell& l : lines)
        want.push_back(CutLine(l, found, units));
    return Check(before, status, true, want, m_comma, report);
}

bool CFixedModel::Run(int steps, std::string& report)
{
    m_comma = m_modes.AddMode(TestMode(u",", true, true, false));
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    return true;
}

TEST(ConvertFixedModel, ConversionsFollowTheReferenceWithUndoAndRedo)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    // The jamo setting is put back however the case ends.
    struct CJamo {
        uint8_t saved = g_bHangulJamo;
        ~CJamo() { g_bHangulJamo = saved; }
    } jamo;
    int changed = 0, refused = 0, trips = 0, fileChanged = 0;
    for (const CTextStorage& storage : TextStorages)
        for (const bool utf16 : {false, true})
            for (uint64_t seed = 1; seed <= 60; ++seed) {
                // The seeds take the settings in turn; in memory every other pair of seeds
                // gives its lines as they are, NULs among them.
                const ESetting setting = ESetting(seed % 3);
                const bool lines = storage.readMode == 2 && seed % 4 >= 2;
                std::optional<CAmbiguousWide> wide;
                if (setting == ESetting::AmbiguousWide)
                    wide.emplace();
                g_bHangulJamo = setting == ESetting::Jamo ? 1 : 0;
                CFixedModel model(seed * 7919 + (utf16 ? 3 : 0), storage, utf16, setting, lines);
                std::string report;
                ASSERT_TRUE(model.Run(8, report)) << "seed " << seed << " setting " << int(setting) << "\n" << report;
                changed += model.m_nChanged;
                refused += model.m_nRefused;
                trips += model.m_nRoundTrips;
                fileChanged += model.m_nFileChanged;
            }
    // The steps converted, were refused, went there and back and met a changed file.
    EXPECT_GT(changed, 1000);
    EXPECT_GT(refused, 50);
    EXPECT_GT(trips, 20);
    EXPECT_GT(fileChanged, 10);
}

}  // namespace
