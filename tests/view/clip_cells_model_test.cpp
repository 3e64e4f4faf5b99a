// A seeded model check of copy, cut and paste over cells whose values hold U+0000, lone
// surrogates and, where the mode can hold them, quotes and separators (the quoted mode) or
// separators and backslashes (the backslash-escape mode), in those modes and the plain one;
// values hold no line breaks (a quoted cell spanning lines is not modelled). The reference
// keeps the values of the cells of every line and writes them as a cell is written (quoted or escaped where the mode needs it); after every
// step (select cells, copy, cut, paste into one cell, paste one cell over a box, paste
// lines, undo, redo) the document's text, the clipboard text, the caret, the anchor and
// current cell, cell edit mode, the modified flag and what Undo and Redo offer are compared.
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

namespace {

constexpr int Columns = 3;
constexpr int Lines = 4;

using CRow = std::vector<std::u16string>;

/// The stored form of a value in a mode, written here by the rules of one cell: the quoted
/// mode encloses a value holding the quote or the separator in quotes and doubles its
/// quotes; the escape mode puts a backslash before every separator and backslash; the plain
/// mode writes the value as it is (its values hold neither).
std::u16string Stored(uint8_t mode, const std::u16string& value)
{
    if (mode == CCellModes::Quoted) {
        if (value.find_first_of(u"\",") == std::u16string::npos)
            return value;
        std::u16string out = u"\"";
        for (char16_t c : value) {
            out += c;
            if (c == u'"')
                out += c;
        }
        return out + u"\"";
    }
    if (mode == CCellModes::Escape) {
        std::u16string out;
        for (char16_t c : value) {
            if (c == u',' || c == u'\\')
                out += u'\\';
            out += c;
        }
        return out;
    }
    return value;
}

/// The state the user sees, as the reference has it.
struct CSeen {
    std::vector<CRow> cells;
    CPointU anchor{-1, -1}, cell{-1, -1};
};

std::u16string LineText(uint8_t mode, const CRow& row)
{
    std::u16string line;
    for (size_t c = 0; c < row.size(); ++c)
        line += (c ? u"," : u"") + Stored(mode, row[c]);
    return line;
}

std::u16string DocText(uint8_t mode, const std::vector<CRow>& cells)
{
    std::u16string text;
    for (size_t y = 0; y < cells.size(); ++y)
        text += (y ? u"\n" : u"") + LineText(mode, cells[y]);
    return text;
}

std::string Show(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c == 0)
            out += "\\0";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\r')
            out += "\\r";
        else if (c < 0x80)
            out += char(c);
        else {
            char b[12];
            snprintf(b, sizeof b, "\\u%04X", unsigned(c));
            out += b;
        }
    }
    return out;
}

/// Values of the escape mode hold backslashes too. The escape mode reads a backslash before
/// a separator as escaping it (a doubled one too), so a value ending in a backslash is held
/// only as its line's last cell: the model makes such values only where they go into a
/// line's last cell, and expects a paste that would put one before a separator to be
/// refused before any change.
constexpr bool g_bBackslashes = true;

/// A value of up to three units from the mode's alphabet; lastCell: it may end in a
/// backslash (it goes into its line's last cell).
std::u16string RandomValue(std::mt19937& rng, uint8_t mode, bool lastCell = false)
{
    static const std::u16string common = std::u16string(u"ab\0", 3) + u"\xD800\xDC01";
    std::u16string alphabet = common;
    if (mode == CCellModes::Quoted)
        alphabet += u"\",";
    if (mode == CCellModes::Escape)
        alphabet += g_bBackslashes ? u",\\" : u",";
    std::u16string v;
    const int n = int(rng() % 4);
    for (int i = 0; i < n; ++i)
        v += alphabet[rng() % alphabet.size()];
    if (!lastCell && !v.empty() && v.back() == u'\\')
        v += u'a';
    return v;
}

/// Whether a row's cells read back as written: in the escape mode no cell but the last
/// ends in a backslash.
bool RowHeld(uint8_t mode, const CRow& row)
{
    if (mode != CCellModes::Escape)
        return true;
    for (size_t c = 0; c + 1 < row.size(); ++c)
        if (!row[c].empty() && row[c].back() == u'\\')
            return false;
    return true;
}

bool RowsHeld(uint8_t mode, const std::vector<CRow>& cells)
{
    for (const CRow& row : cells)
        if (!RowHeld(mode, row))
            return false;
    return true;
}

/// The copied text of the cells from top-left to bottom-right: the stored cells of a row
/// joined by the separator; rows of a block of several lines end in CR LF, except the
/// document's last line.
std::u16string CopiedText(uint8_t mode, const std::vector<CRow>& cells, CPointU a, CPointU b)
{
    std::u16string text;
    for (int64_t y = a.y; y <= b.y; ++y) {
        for (int64_t x = a.x; x <= b.x; ++x)
            text += (x > a.x ? u"," : u"") + Stored(mode, cells[size_t(y)][size_t(x)]);
        if (b.y > a.y && y + 1 < int64_t(cells.size()))
            text += u"\r\n";
    }
    return text;
}

/// Whether every cell of the rectangle from a to b exists in the reference.
bool CellsExist(const std::vector<CRow>& cells, CPointU a, CPointU b)
{
    if (a.y < 0 || b.y >= int64_t(cells.size()))
        return false;
    for (int64_t y = a.y; y <= b.y; ++y)
        if (b.x >= int64_t(cells[size_t(y)].size()))
            return false;
    return true;
}

/// Whether the last line's text would be empty: the document's last empty line is no row
/// of cells (it is the end of the file's last line), so the model makes one only as a row
/// of no cells, the line after the last row (a document whose text ends in a line end).
bool LastLineEmpty(uint8_t mode, const std::vector<CRow>& cells)
{
    return !cells.back().empty() && LineText(mode, cells.back()).empty();
}

/// The rows of cells: every line but an empty last one.
int64_t Rows(const std::vector<CRow>& cells) { return int64_t(cells.size()) - (cells.back().empty() ? 1 : 0); }

/// The document's last column: the widest line's.
int64_t LastColumn(const std::vector<CRow>& cells)
{
    size_t n = 1;
    for (const CRow& row : cells)
        n = std::max(n, row.size());
    return int64_t(n) - 1;
}

struct CModel {
    CModel(uint8_t m, CCellPane& p, const CSeen& s) : mode(m), pane(p), seen(s) {}
    uint8_t mode;
    CCellPane& pane;
    CSeen seen;
    /// A step: what the user saw before it and right after it. Undo puts back the state
    /// before the step, Redo the state it left (also where the user selected elsewhere
    /// before undoing it), each with the modified flag it had (a step that brought the same
    /// text again leaves the flag as it was).
    struct CStep {
        CSeen before, after;
        std::string name;
        bool modifiedBefore = false, modifiedAfter = true;
    };
    std::vector<CStep> undo, redo;
    bool modified = false;
    std::u16string clip;
    int clipW = 0, clipH = 0;  // the copied block's size; 0: nothing copied
    std::vector<CRow> clipCells;

    std::string Compare()
    {
        const CViewData& d = pane.Data();
        std::ostringstream why;
        const std::u16string text = pane.Text();
        if (text != DocText(mode, seen.cells))
            why << "text " << Show(text) << " is not " << Show(DocText(mode, seen.cells)) << "; ";
        if (!PosEqual(d.m_ptCellAnchor, seen.anchor) || !PosEqual(d.m_ptCell, seen.cell))
            why << "cells " << PosText(d.m_ptCellAnchor) << PosText(d.m_ptCell) << " are not "
                << PosText(seen.anchor) << PosText(seen.cell) << "; ";
        if (seen.cell.y >= 0) {
            const CPointU caret = pane.m_doc.CellToLogical(seen.cell, nullptr);
            if (!PosEqual(d.m_ptLogicalCaret, caret))
                why << "caret " << PosText(d.m_ptLogicalCaret) << " is not " << PosText(caret) << "; ";
        }
        if (d.m_bCellEdit)
            why << "a cell is being edited; ";
        if (d.m_pSelArray || d.m_bSel)
            why << "a text selection is left over the cells; ";
        if (!pane.m_doc.m_bCsvCellMode)
            why << "cell mode went off; ";
        if (bool(pane.m_doc.m_bModified) != modified)
            why << "modified " << int(pane.m_doc.m_bModified) << "; ";
        if (pane.m_doc.IsUndoEmpty() != undo.empty())
            why << "undo offers " << (pane.m_doc.IsUndoEmpty() ? "nothing" : "a step") << "; ";
        if (pane.m_doc.IsRedoEmpty() != redo.empty())
            why << "redo offers " << (pane.m_doc.IsRedoEmpty() ? "nothing" : "a step") << "; ";
        return why.str();
    }

    /// A step taken: rewritten says the step rewrites its cells (the document counts as
    /// modified even for the same text), else only a changed text modifies it.
    void Changed(const CSeen& before, const std::string& name, bool rewritten = true)
    {
        const bool was = modified;
        modified = modified || rewritten || !(seen.cells == before.cells);
        undo.push_back({before, seen, name, was, modified});
        redo.clear();
    }
};

void RunModel(std::initializer_list<uint8_t> modeList)
{
    for (uint8_t mode : modeList) {
        for (uint32_t seed = 1; seed <= 16; ++seed) {
            SCOPED_TRACE(std::string(CCellModes::Name(mode)) + " seed " + std::to_string(seed));
            CCellModes modes;
            CPaneSettingsGuard settings;
            std::mt19937 rng(seed * 7919u + mode);
            CSeen start;
            for (int y = 0; y < Lines; ++y) {
                CRow row;
                for (int x = 0; x < Columns; ++x)
                    row.push_back(RandomValue(rng, mode, x == Columns - 1));
                start.cells.push_back(row);
            }
            // Half the seeds load a text that ends in a line end: an empty last line.
            if (seed % 2 == 0)
                start.cells.emplace_back();
            std::vector<std::u16string> lines;
            for (const CRow& row : start.cells)
                lines.push_back(LineText(mode, row));
            CCellPane pane(lines, mode);
            CModel m(mode, pane, start);
            const CViewData& d = pane.Data();
            m.seen.anchor = d.m_ptCellAnchor;
            m.seen.cell = d.m_ptCell;
            std::string report = m.Compare();
            ASSERT_EQ(report, "") << "the document as loaded";
            auto cellAt = [&] {
                return CPointU{int64_t(rng() % Columns), int64_t(rng() % Rows(m.seen.cells))};
            };
            auto select = [&](CPointU a, CPointU b) {
                pane.SelectCells(a, b);
                m.seen.anchor = a;
                m.seen.cell = b;
            };
            auto box = [&](CPointU& a, CPointU& b) {
                CPointU p = m.seen.anchor, q = m.seen.cell;
                a = {std::min(p.x, q.x), std::min(p.y, q.y)};
                b = {std::max(p.x, q.x), std::max(p.y, q.y)};
            };
            const bool ok = RunModelSteps(120, report, [&](std::string& name, std::string& why) {
                const int op = int(rng() % 8);
                CPointU a, b;
                if (op == 0) {
                    const CPointU p = cellAt(), q = cellAt();
                    name = "select " + PosText(p) + PosText(q);
                    CPointU lo{std::min(p.x, q.x), std::min(p.y, q.y)}, hi{std::max(p.x, q.x), std::max(p.y, q.y)};
                    if (!CellsExist(m.seen.cells, lo, hi)) {
                        name += " (not all there)";
                        why = m.Compare();
                        return why.empty();
                    }
                    select(p, q);
                } else if (op == 1 || op == 2) {
                    const bool cut = op == 2;
                    name = cut ? "cut" : "copy";
                    box(a, b);
                    if (cut) {
                        // A cut takes cells of every line, so that every line keeps as many
                        // cells as the others (the document's column count is the one of
                        // the cut), and never the whole document.
                        const int64_t last = Rows(m.seen.cells) - 1;
                        if (a.x == 0 && b.x == LastColumn(m.seen.cells)) {
                            name += " (everything)";
                            why = m.Compare();
                            return why.empty();
                        }
                        a.y = 0;
                        b.y = last;
                        name += " " + PosText(a) + PosText(b);
                        if (CellsExist(m.seen.cells, a, b))
                            select(a, b);
                    }
                    if (!CellsExist(m.seen.cells, a, b)) {
                        name += " (not all there)";
                        why = m.Compare();
                        return why.empty();
                    }
                    if (cut) {
                        CRow rest = m.seen.cells[size_t(Rows(m.seen.cells) - 1)];
                        rest.erase(rest.begin() + a.x, rest.begin() + b.x + 1);
                        if (LineText(mode, rest).empty()) {
                            name += " (empties the last line)";
                            why = m.Compare();
                            return why.empty();
                        }
                    }
                    const std::u16string expected = CopiedText(mode, m.seen.cells, a, b);
                    std::u16string text;
                    uint32_t kind = 0;
                    const int32_t status = cut ? pane.View().Cut(text, kind) : pane.View().Copy(text, kind, false);
                    const bool some = !expected.empty();
                    if (Show(text) != Show(some ? expected : u"") || status != (some ? 0 : 1) ||
                        kind != (some ? 4u : 1u)) {
                        why = "clipboard " + Show(text) + " kind " + std::to_string(kind) + " status " +
                              std::to_string(status) + ", not " + Show(expected);
                        return false;
                    }
                    if (some) {
                        m.clip = text;
                        m.clipW = int(b.x - a.x + 1);
                        m.clipH = int(b.y - a.y + 1);
                        m.clipCells.clear();
                        for (int64_t y = a.y; y <= b.y; ++y)
                            m.clipCells.emplace_back(m.seen.cells[size_t(y)].begin() + a.x,
                                                     m.seen.cells[size_t(y)].begin() + b.x + 1);
                        // A column copied down to the document's last line whose last cell
                        // is empty ends in a line end: its text reads as one row fewer (the
                        // copied text cannot tell that row from the end of the text).
                        if (m.clipW == 1 && m.clipH > 1 && b.y + 1 == int64_t(m.seen.cells.size()) &&
                            m.clipCells.back()[0].empty()) {
                            m.clipCells.pop_back();
                            --m.clipH;
                        }
                        if (cut) {
                            // Cut cells are removed from their lines.
                            const CSeen before = m.seen;
                            for (int64_t y = a.y; y <= b.y; ++y) {
                                CRow& row = m.seen.cells[size_t(y)];
                                row.erase(row.begin() + a.x, row.begin() + b.x + 1);
                            }
                            m.Changed(before, name);
                        }
                    }
                } else if (op == 3 && m.clipW > 0) {
                    // The copied block pasted at one cell where it fits.
                    const CPointU t = cellAt();
                    name = "paste block at " + PosText(t);
                    if (!CellsExist(m.seen.cells, t, {t.x + m.clipW - 1, t.y + m.clipH - 1})) {
                        name += " (no room)";
                        why = m.Compare();
                        return why.empty();
                    }
                    std::vector<CRow> next = m.seen.cells;
                    for (int r = 0; r < m.clipH; ++r)
                        for (int c = 0; c < m.clipW; ++c)
                            next[size_t(t.y + r)][size_t(t.x + c)] = m.clipCells[size_t(r)][size_t(c)];
                    if (LastLineEmpty(mode, next)) {
                        name += " (empties the last line)";
                        why = m.Compare();
                        return why.empty();
                    }
                    select(t, t);
                    const CSeen before = m.seen;
                    pane.View().Paste(m.clip, 4, false, false, nullptr);
                    if (!RowsHeld(mode, next)) {
                        // A cell ending in a backslash before a separator: refused, no step.
                        name += " (refused)";
                        why = m.Compare();
                        return why.empty();
                    }
                    m.seen.cells = next;
                    // The cells are emptied and the block typed in: every paste is a step,
                    // also one bringing the same text (a block, a fill and a column alike).
                    const bool column = m.clipW == 1 && t.y + m.clipH == Rows(m.seen.cells);
                    // A block over every cell of the last line, whose text ends in a line end
                    // (copied above the document's last line), empties that line first; the
                    // pieces that reach it are the text's rest with its line end: the text
                    // then ends in a line end.
                    const CRow& lastRow = before.cells.back();
                    if (!column && !lastRow.empty() && t.y + m.clipH == int64_t(before.cells.size()) && t.x == 0 &&
                        size_t(m.clipW) >= lastRow.size() && m.clip.back() == u'\n')
                        m.seen.cells.emplace_back();
                    m.Changed(before, name, !column);  // a column is written only where it differs
                } else if (op == 4 && m.clipW == 1 && m.clipH == 1) {
                    // One copied cell pasted over a box fills every cell of it.
                    const CPointU p = cellAt(), q = cellAt();
                    name = "paste one cell over " + PosText(p) + PosText(q);
                    if (!CellsExist(m.seen.cells, {std::min(p.x, q.x), std::min(p.y, q.y)},
                                    {std::max(p.x, q.x), std::max(p.y, q.y)})) {
                        name += " (not all there)";
                        why = m.Compare();
                        return why.empty();
                    }
                    a = {std::min(p.x, q.x), std::min(p.y, q.y)};
                    b = {std::max(p.x, q.x), std::max(p.y, q.y)};
                    std::vector<CRow> next = m.seen.cells;
                    for (int64_t y = a.y; y <= b.y; ++y)
                        for (int64_t x = a.x; x <= b.x; ++x)
                            next[size_t(y)][size_t(x)] = m.clipCells[0][0];
                    if (LastLineEmpty(mode, next)) {
                        name += " (empties the last line)";
                        why = m.Compare();
                        return why.empty();
                    }
                    select(p, q);
                    const CSeen before = m.seen;
                    pane.View().Paste(m.clip, 4, false, false, nullptr);
                    // The filled cells are left in edit mode; Enter ends the edit.
                    const bool several = !PosEqual(p, q);
                    // One value for a box is judged as if a separator followed it.
                    const std::u16string& value = m.clipCells[0][0];
                    if (!RowsHeld(mode, next) ||
                        (several && mode == CCellModes::Escape && !value.empty() && value.back() == u'\\')) {
                        name += " (refused)";
                        if (pane.Data().m_bCellEdit)
                            pane.View().CancelCellEdit();
                        why = m.Compare();
                        return why.empty();
                    }
                    if (several && pane.Data().m_bCellEdit != 1) {
                        why = "the filled cells are not being edited";
                        return false;
                    }
                    if (several && !pane.View().EndCellEdit(false)) {
                        why = "the edit of the filled cells did not end";
                        return false;
                    }
                    // The fill and the edit it opens are a step, also for the same text, as
                    // is one cell pasted at a cell of the last row (a column down to the end,
                    // written only where it differs).
                    const bool column = !several && a.y == Rows(m.seen.cells) - 1;
                    m.seen.cells = next;
                    m.Changed(before, name, !column);
                } else if (op == 5) {
                    // Lines of one cell each from another program (LF line ends) pasted at a
                    // cell: one a line, down to the document's end.
                    // An empty last line takes the last piece, or the lines stop before it
                    // (a column down to the last row).
                    const CPointU t = cellAt();
                    const bool trailing = m.seen.cells.back().empty();
                    const int64_t lines = trailing && rng() % 2 ? Rows(m.seen.cells) : int64_t(m.seen.cells.size());
                    name = "paste lines at " + PosText(t) + (lines > Rows(m.seen.cells) ? " onto the empty line" : "");
                    if (lines - t.y < 2 || !CellsExist(m.seen.cells, t, {t.x, Rows(m.seen.cells) - 1})) {
                        name += " (no room)";
                        why = m.Compare();
                        return why.empty();
                    }
                    select(t, t);
                    const CSeen before = m.seen;
                    std::u16string text;
                    for (int64_t y = t.y; y < lines; ++y) {
                        const CRow& at = m.seen.cells[size_t(y)];
                        std::u16string v = RandomValue(rng, mode, at.size() <= size_t(t.x) + 1);
                        if (v.empty())
                            v = u"x";
                        text += (y > t.y ? u"\n" : u"") + Stored(mode, v);
                        CRow& row = m.seen.cells[size_t(y)];
                        if (row.size() <= size_t(t.x))
                            row.resize(size_t(t.x) + 1);
                        row[size_t(t.x)] = v;
                    }
                    name += " " + Show(text);
                    pane.View().Paste(text, 1, false, false, nullptr);
                    m.Changed(before, name, false);  // a column: written only where it differs
                } else if (op == 6 && !m.undo.empty()) {
                    name = "undo of " + m.undo.back().name + " before " + PosText(m.undo.back().before.anchor) +
                           PosText(m.undo.back().before.cell);
                    if (pane.View().UndoRedo(false) != 1) {
                        why = "undo did nothing";
                        return false;
                    }
                    m.redo.push_back(m.undo.back());
                    m.seen = m.undo.back().before;
                    m.modified = m.undo.back().modifiedBefore;
                    m.undo.pop_back();
                } else if (op == 7 && !m.redo.empty()) {
                    name = "redo of " + m.redo.back().name + " after " + PosText(m.redo.back().after.anchor) +
                           PosText(m.redo.back().after.cell);
                    if (pane.View().UndoRedo(true) != 1) {
                        why = "redo did nothing";
                        return false;
                    }
                    m.undo.push_back(m.redo.back());
                    m.seen = m.redo.back().after;
                    m.modified = m.redo.back().modifiedAfter;
                    m.redo.pop_back();
                } else {
                    name = "nothing";
                }
                why = m.Compare();
                return why.empty();
            });
            EXPECT_TRUE(ok) << report;
        }
    }
}

TEST(ClipCellsModel, CopyCutPasteUndoRedoOverHostileCells)
{
    RunModel({CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape});
}

}  // namespace
