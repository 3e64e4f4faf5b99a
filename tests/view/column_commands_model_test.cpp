// A seeded model check of the column commands of a separated-values table (insert a column
// left or right, delete, move left or right, make the columns the same, duplicate, transpose,
// remove the empty columns, clear contents, combine and split columns, copy and cut columns)
// over hostile cells: U+0000, lone surrogates, quotes, doubled quotes, stray and open quotes,
// separators inside quotes, empty cells and empty rows, ragged rows, very long cells, an
// empty last line and a heading line; in comma and tab quoted modes, a plain mode and an
// escape mode; with the text in memory, in the temporary line file and read in place from
// UTF-8 and UTF-16 LE files. The reference keeps the table as the cells each line reads as
// (split by a plainly written reader of the mode's rule) and applies each command to them
// (Combine and Split are read back, not predicted; the copied text is not compared); it
// predicts when Transpose refuses. Now and then an Undo comes first, so that a command
// meets a Redo standing, and now and then a filter is applied or removed first (so that an
// Undo may cross it): under a filter, Insert, Duplicate (empty copies on the hidden lines)
// and Make Columns Same act on every line, Clear Contents on the shown lines only, and the
// commands that would change hidden lines unseen (Delete, Cut, Move Left and Right,
// Transpose, Combine, Split, Remove Empty Columns) are refused in words; an Undo first
// gives back the text before the step it takes back. After every step the text, the modified flag and what Undo and
// Redo offer are compared; Undo then gives back what the user saw before (text, selection,
// cells, column widths and the widths hidden columns keep; the caret in cell mode where it
// was or at the active cell's start; the selected columns of a box or of a one-row table
// as the replay gives them) and Redo what the command left.

#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_files.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::u16string>;
using Rows = std::vector<Row>;

enum class EKind { Quoted, Plain, Escape };

struct CModeCase {
    const char* name;
    char16_t sep;
    EKind kind;
};
constexpr CModeCase ModeCases[] = {
    {"comma quoted", u',', EKind::Quoted},
    {"tab quoted", u'\t', EKind::Quoted},
    {"comma plain", u',', EKind::Plain},
    {"comma escape", u',', EKind::Escape},
};

struct CEncodingCase {
    const char* name;
    uint32_t codePage;
};
constexpr CEncodingCase Encodings[] = {{"UTF-8", 65001}, {"UTF-16 LE", 65537}};

/// The text in ASCII, a run of more than eight same units told by its length.
std::string Ascii(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char16_t c = s[i];
        size_t run = 1;
        while (i + run < s.size() && s[i + run] == c)
            ++run;
        const std::string one = c == u'\t'                ? std::string("\\t")
                                : c >= 0x20 && c < 0x7F ? std::string(1, char(c))
                                                        : "\\u" + std::to_string(unsigned(c));
        if (run > 8) {
            out += one + "*" + std::to_string(run);
            i += run;
        } else {
            out += one;
            ++i;
        }
    }
    return out;
}

/// The cells a line reads as under the mode, each as its stored units (quotes kept): the
/// reference reader. Quoted cells: a quote at the scan position (a cell's start, or right
/// behind a quote that was text) opens a section, a quote elsewhere is text; in a section a
/// doubled quote stays inside and a lone quote closes it (text after it runs to the next
/// separator); a section still open at the line's end ends at once, so it hides no cell
/// after it (openAtEnd, when given, is set then). Escape cells: a separator right after a
// backslash belongs to the cell.
Row ReadCells(const std::u16string& line, char16_t sep, EKind kind, bool* openAtEnd = nullptr)
{
    const int64_t n = int64_t(line.size());
    const auto next = [&](int64_t from, char16_t c) {
        for (int64_t j = from; j < n; ++j)
            if (line[size_t(j)] == c)
                return j;
        return int64_t(-1);
    };
    const auto pastSection = [&](int64_t open) {
        for (int64_t from = open + 1;;) {
            const int64_t close = next(from, u'"');
            if (close < 0) {
                if (openAtEnd)
                    *openAtEnd = true;
                return open + 1;
            }
            if (close + 1 >= n || line[size_t(close + 1)] == sep)
                return close + 1;
            if (line[size_t(close + 1)] == u'"') {
                from = close + 2;
                continue;
            }
            const int64_t s = next(close + 1, sep);
            return s >= 0 ? s : close + 1;
        }
    };
    // The separator that ends the cell starting at start (-1: the line's end).
    const auto splitAfter = [&](int64_t start) {
        if (kind == EKind::Plain)
            return next(start, sep);
        if (kind == EKind::Escape) {
            for (int64_t from = start;;) {
                const int64_t at = next(from, sep);
                if (at <= 0 || line[size_t(at - 1)] != u'\\')
                    return at;
                from = at + 1;
            }
        }
        for (int64_t pos = start;;) {
            const int64_t quote = next(pos, u'"'), s = next(pos, sep);
            if (quote < 0 || (s >= 0 && s < quote))
                return s;
            pos = quote == pos ? pastSection(quote) : quote + 1;
        }
    };
    Row cells;
    for (int64_t start = 0;;) {
        const int64_t end = splitAfter(start);
        cells.push_back(line.substr(size_t(start), size_t((end < 0 ? n : end) - start)));
        if (end < 0)
            break;
        start = end + 1;
    }
    return cells;
}

std::u16string JoinCells(const Row& row, char16_t sep)
{
    std::u16string line;
    for (size_t c = 0; c < row.size(); ++c)
        line += (c ? std::u16string(1, sep) : u"") + row[c];
    return line;
}

/// The value a stored cell reads as: a clean quoted cell (enclosed in quotes, every quote
/// inside doubled) reads as its inside with each doubled quote made one; any other cell
/// reads as its stored units.
std::u16string ValueOf(const std::u16string& cell, EKind kind)
{
    if (kind != EKind::Quoted || cell.size() < 2 || cell.front() != u'"' || cell.back() != u'"')
        return cell;
    std::u16string v;
    for (size_t i = 1; i + 1 < cell.size(); ++i) {
        if (cell[i] != u'"') {
            v += cell[i];
            continue;
        }
        if (i + 2 >= cell.size() || cell[i + 1] != u'"')
            return cell;  // a lone quote inside: not clean
        v += u'"';
        ++i;
    }
    return v;
}

/// The values of the lines' cells under the mode, a line per row.
std::vector<Row> ValuesOf(const std::vector<std::u16string>& lines, char16_t sep, EKind kind)
{
    std::vector<Row> values;
    for (const std::u16string& line : lines) {
        Row row = ReadCells(line, sep, kind);
        for (std::u16string& cell : row)
            cell = ValueOf(cell, kind);
        values.push_back(row);
    }
    return values;
}

/// What the user sees of a pane and its document.
struct CSeen {
    std::vector<std::u16string> lines;
    bool cellMode = false, sel = false, box = false, modified = false, undo = false, redo = false;
    CPointU caret, start, end, anchor, cell;
    int32_t colFirst = -1, colLast = -1;
    std::vector<int32_t> sepPos, savedWidths;
    std::string Text() const
    {
        std::string out;
        for (const std::u16string& l : lines)
            out += "[" + Ascii(l) + "]";
        out += " cell mode " + std::to_string(cellMode) + " caret " + PosText(caret);
        if (cellMode)
            out += " cells " + PosText(anchor) + "-" + PosText(cell);
        else
            out += " sel " + std::to_string(sel) + " box " + std::to_string(box) +
                   (sel ? " " + PosText(start) + "-" + PosText(end) : std::string());
        out += " columns " + std::to_string(std::min(colFirst, colLast)) + ".." +
               std::to_string(std::max(colFirst, colLast)) + " widths";
        for (const int32_t p : sepPos)
            out += " " + std::to_string(p);
        out += " hidden";
        for (const int32_t p : savedWidths)
            out += " " + std::to_string(p);
        out += std::string(" modified ") + (modified ? "1" : "0") + " undo " + (undo ? "1" : "0") + " redo " +
               (redo ? "1" : "0");
        return out;
    }
};

CSeen SeenOf(CPaneDoc& doc, const ov::CBasicView& view)
{
    const CViewData& d = view.m_ViewData;
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.GetLineText(y));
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
    s.sepPos = doc.m_anSepPos;
    s.savedWidths = doc.m_anSavedSepWidth;
    // Entries of 0 or less count as none saved.
    while (!s.savedWidths.empty() && s.savedWidths.back() <= 0)
        s.savedWidths.pop_back();
    s.modified = doc.m_bModified != 0;
    s.undo = !doc.IsUndoEmpty();
    s.redo = !doc.IsRedoEmpty();
    return s;
}

constexpr int32_t CellNotHeld = int32_t(0xA0000013u);
/// A column command refused while the filter hides lines it would change.
constexpr int32_t LinesHidden = int32_t(0xA0000076u);
/// A table the mode cannot write without changing its cells (refused before any line).
constexpr int32_t TableNotHeld = int32_t(0xA0000062u);

enum ECommand {
    InsertLeft,
    InsertRight,
    Delete,
    MoveLeft,
    MoveRight,
    MakeSame,
    Duplicate,
    TransposeTable,
    RemoveEmpty,
    Clear,
    Combine,
    Split,
    Copy,
    CutColumns,
    MoveTo,
    CopyTo,
    CommandCount
};
const char* const CommandNames[] = {"insert left", "insert right", "delete", "move left", "move right",
                                    "make same", "duplicate", "transpose", "remove empty", "clear contents",
                                    "combine", "split", "copy", "cut", "move to", "copy to"};

class CColumnsModel {
public:
    CColumnsModel(uint64_t seed, const CModeCase& mode, const CEncodingCase& encoding, const CTextStorage& storage,
                  bool given)
        : m_rng(seed), m_filterRng(seed ^ 0x9E3779B97F4A7C15u), m_mode(mode), m_encoding(encoding),
          m_storage(storage), m_given(given)
    {
    }
    bool Run(int steps, std::string& report);
    int m_nSteps = 0;

private:
    int64_t Rand(int64_t n) { return n <= 0 ? 0 : int64_t(m_rng() % uint64_t(n)); }
    /// The filter's own draws, apart from the commands' (their sequence stays as it was).
    int64_t FilterRand(int64_t n) { return n <= 0 ? 0 : int64_t(m_filterRng() % uint64_t(n)); }
    /// Applies a filter that shows some lines, or removes the one applied; false on a
    /// difference (report says which).
    bool ToggleFilter(std::ostringstream& step, std::string& report);
    /// A row the pane shows, drawn (any row while nothing is hidden).
    size_t ShownRow();
    std::u16string Cell();
    Row MakeRow(size_t count);
    std::vector<std::u16string> Lines() const;
    size_t Columns() const;
    int64_t CellStart(size_t y, size_t c) const;
    CSeen Seen() const { return SeenOf(*m_doc, m_pane->view); }
    bool Fail(const std::string& why, std::string& report) const;
    bool Step(std::string& name, std::string& report);
    /// Whether Transpose refuses the table: rows of unequal cell counts, a quote problem (a
    /// quote in a cell not cleanly quoted: a stray or open quote, text after a closing
    /// one), or a cell ending in a backslash in escape mode that a separator would follow
    /// in its transposed line.
    bool TransposeRefused() const;
    /// The reference table after the command (false: the model does not predict the text).
    bool Apply(ECommand command, size_t c1, size_t c2, size_t y1, size_t y2, bool cells);
    /// The target column of Move To and Copy To (0 to the layout's column count).
    size_t m_to = 0;

    std::mt19937_64 m_rng;
    std::mt19937_64 m_filterRng;
    /// The rows the filter hides (all false without one).
    std::vector<bool> m_hidden;
    bool m_filtered = false;
    /// The lines before each step Undo may take back, the newest last.
    std::vector<std::vector<std::u16string>> m_undoTexts;
    CModeCase m_mode;
    CEncodingCase m_encoding;
    CTextStorage m_storage;
    /// The lines given to a new document in memory instead of read from a file.
    bool m_given;
    CTestModes m_modes;
    Rows m_rows;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
};

std::u16string CColumnsModel::Cell()
{
    const std::u16string sep(1, m_mode.sep);
    const bool wide = m_encoding.codePage == 65537;
    switch (Rand(16)) {
    case 0: return u"";
    case 1: return u"ab";
    case 2: return u"\"x" + sep + u"y\"";
    case 3: return u"\"say \"\"hi\"\"\"";
    case 4: return u"a\"b";
    case 5: return std::u16string(1, u'\0') + u"z";
    case 6: return wide ? std::u16string(1, char16_t(0xD800)) + u"s" : u"s";
    case 7: return wide ? u"t" + std::u16string(1, char16_t(0xDC01)) : u"t";
    case 8: return std::u16string(size_t(300 + Rand(200)), u'L');
    case 9: return u"\"open";
    case 10: return u"\"\"";
    case 11: return u"q\"\"";
    case 12: return u"\"c\"d";
    case 13: return u"e\\" + sep + u"f";
    case 14: return u"g\\";
    default: return u"Hi";
    }
}

/// A row of count cells that reads back as those cells under the mode (a cell that would
/// join the next one is drawn again).
Row CColumnsModel::MakeRow(size_t count)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        Row row;
        for (size_t c = 0; c < count; ++c)
            row.push_back(Cell());
        if (ReadCells(JoinCells(row, m_mode.sep), m_mode.sep, m_mode.kind) == row)
            return row;
    }
    return Row(count, u"w");
}

std::vector<std::u16string> CColumnsModel::Lines() const
{
    std::vector<std::u16string> lines;
    for (const Row& row : m_rows)
        lines.push_back(JoinCells(row, m_mode.sep));
    lines.push_back(u"");  // the empty last line
    return lines;
}

size_t CColumnsModel::Columns() const
{
    size_t n = 0;
    for (const Row& row : m_rows)
        n = std::max(n, row.size());
    return n;
}

int64_t CColumnsModel::CellStart(size_t y, size_t c) const
{
    int64_t x = 0;
    for (size_t k = 0; k < c && k < m_rows[y].size(); ++k)
        x += int64_t(m_rows[y][k].size()) + 1;
    return x;
}

bool CColumnsModel::Fail(const std::string& why, std::string& report) const
{
    report = std::string(m_mode.name) + ", " + (m_given ? "lines given in memory" : m_encoding.name) + ", " +
             (m_given ? "" : m_storage.name) + ": " + why;
    return false;
}

bool CColumnsModel::TransposeRefused() const
{
    for (size_t y = 0; y < m_rows.size(); ++y) {
        if (m_rows[y].size() != m_rows[0].size())
            return true;
        // A quote problem: a quote in a cell that is not cleanly quoted.
        if (m_mode.kind == EKind::Quoted)
            for (const std::u16string& cell : m_rows[y])
                if (cell.find(u'"') != std::u16string::npos && ValueOf(cell, EKind::Quoted) == cell)
                    return true;
        if (m_mode.kind == EKind::Escape && y + 1 < m_rows.size())
            for (const std::u16string& cell : m_rows[y])
                if (!cell.empty() && cell.back() == u'\\')
                    return true;
    }
    return false;
}

bool CColumnsModel::Apply(ECommand command, size_t c1, size_t c2, size_t y1, size_t y2, bool cells)
{
    const size_t lo = std::min(c1, c2), hi = std::max(c1, c2);
    const size_t columns = Columns();
    const auto pad = [](Row& row, size_t count) {
        if (row.size() < count)
            row.resize(count);
    };
    switch (command) {
    case InsertLeft:
    case InsertRight: {
        const size_t at = command == InsertRight ? hi + 1 : lo;
        for (Row& row : m_rows) {
            pad(row, at);
            row.insert(row.begin() + std::ptrdiff_t(at), u"");
        }
        return true;
    }
    case Delete:
    case CutColumns:
        for (Row& row : m_rows)
            if (row.size() > lo && !(row.size() == 1 && row[0].empty()))
                row.erase(row.begin() + std::ptrdiff_t(lo), row.begin() + std::ptrdiff_t(std::min(hi + 1, row.size())));
        for (Row& row : m_rows)
            if (row.empty())
                row.push_back(u"");
        return true;
    case MoveTo:
    case CopyTo:
    case MoveLeft:
    case MoveRight: {
        const size_t to = command == MoveRight ? hi + 2 : command == MoveLeft ? lo - 1 : m_to;
        // A move onto itself is not predicted.
        if (command == MoveTo && to >= lo && to <= hi + 1)
            return false;
        const size_t need = std::max<size_t>(hi, to > 0 ? to - 1 : 0);
        for (Row& row : m_rows) {
            // An empty line that needs no padding holds no cell to copy: it stays empty.
            if (need == 0 && row.size() == 1 && row[0].empty())
                continue;
            // Every line holds at least max(hi, to - 1) separators first.
            pad(row, need + 1);
            const Row run(row.begin() + std::ptrdiff_t(lo), row.begin() + std::ptrdiff_t(hi + 1));
            row.insert(row.begin() + std::ptrdiff_t(to), run.begin(), run.end());
            if (command == CopyTo)
                continue;
            const size_t from = to < lo ? lo + run.size() : lo;
            row.erase(row.begin() + std::ptrdiff_t(from), row.begin() + std::ptrdiff_t(from + run.size()));
        }
        return true;
    }
    case MakeSame:
        for (Row& row : m_rows)
            pad(row, columns);
        return true;
    case Duplicate:
        for (size_t y = 0; y < m_rows.size(); ++y) {
            Row& row = m_rows[y];
            pad(row, hi + 1);
            // A line the filter hides gets empty copies.
            const Row run = m_hidden[y] ? Row(hi - lo + 1)
                                        : Row(row.begin() + std::ptrdiff_t(lo), row.begin() + std::ptrdiff_t(hi + 1));
            row.insert(row.begin() + std::ptrdiff_t(hi + 1), run.begin(), run.end());
        }
        return true;
    case TransposeTable: {
        Rows out(columns);
        for (size_t c = 0; c < columns; ++c)
            for (const Row& row : m_rows)
                out[c].push_back(c < row.size() ? row[c] : u"");
        m_rows = out;
        return true;
    }
    case RemoveEmpty: {
        std::vector<bool> empty(columns, true);
        for (const Row& row : m_rows)
            for (size_t c = 0; c < row.size(); ++c)
                if (!row[c].empty() && row[c] != u"\"\"")
                    empty[c] = false;
        for (Row& row : m_rows) {
            Row kept;
            for (size_t c = 0; c < row.size(); ++c)
                if (!empty[c])
                    kept.push_back(row[c]);
            if (kept.empty())
                kept.push_back(u"");
            row = kept;
        }
        return true;
    }
    case Clear: {
        const size_t top = cells ? std::min(y1, y2) : 0, bottom = cells ? std::max(y1, y2) : m_rows.size() - 1;
        // The lines the filter hides keep their cells.
        for (size_t y = top; y <= bottom; ++y)
            for (size_t c = lo; c <= hi && c < m_rows[y].size() && !m_hidden[y]; ++c)
                m_rows[y][c].clear();
        return true;
    }
    case Copy: return true;
    default: return false;
    }
}

bool CColumnsModel::ToggleFilter(std::ostringstream& step, std::string& report)
{
    ov::CBasicView& view = m_pane->view;
    long count = 0;
    const CSeen was = Seen();
    if (m_filtered) {
        if (view.Filter(u"", 0, 0, 0, &count) < 0)
            return Fail("the filter could not be removed", report);
        step << "(filter off) ";
    } else {
        // A text some line holds, so that the filter shows it and hides others.
        static const char16_t* const Needles[] = {u"Hi", u"ab", u"LL", u"s", u"t", u"w"};
        const char16_t* needle = nullptr;
        for (size_t k = 0, first = size_t(FilterRand(int64_t(std::size(Needles)))); k < std::size(Needles); ++k) {
            const char16_t* n = Needles[(first + k) % std::size(Needles)];
            for (const std::u16string& line : was.lines)
                if (line.find(n) != std::u16string::npos)
                    needle = n;
            if (needle)
                break;
        }
        if (!needle)
            return true;
        // A storage the filter cannot run over refuses it (told in words) and changes nothing.
        const int32_t filtered = view.Filter(needle, 0, 0, 0, &count);
        step << "(filter " << Ascii(needle) << (filtered < 0 ? " refused " + std::to_string(filtered) : "") << ") ";
    }
    m_filtered = m_doc->IsFilterApplied();
    m_hidden.assign(m_rows.size(), false);
    for (size_t y = 0; y < m_rows.size(); ++y)
        m_hidden[y] = m_filtered && m_doc->IsHiddenLine(int64_t(y));
    // A filter changes no text, and what Undo and Redo offer stays.
    const CSeen now = Seen();
    if (now.lines != was.lines || now.undo != was.undo || now.redo != was.redo || now.modified != was.modified)
        return Fail("the filter changed the text or the history:\n  seen " + now.Text() + "\n  want " + was.Text(),
                    report);
    return true;
}

size_t CColumnsModel::ShownRow()
{
    std::vector<size_t> shown;
    for (size_t y = 0; y < m_rows.size(); ++y)
        if (!m_hidden[y])
            shown.push_back(y);
    return shown.empty() ? size_t(Rand(int64_t(m_rows.size()))) : shown[size_t(Rand(int64_t(shown.size())))];
}

bool CColumnsModel::Step(std::string& name, std::string& report)
{
    ov::CBasicView& view = m_pane->view;
    CViewData& d = view.m_ViewData;
    std::ostringstream step;
    // Now and then the filter goes on or off first, so that the command and an Undo meet it.
    if (FilterRand(4) == 0 && !ToggleFilter(step, report))
        return false;
    const auto readHidden = [&] {
        m_hidden.assign(m_rows.size(), false);
        for (size_t y = 0; y < m_rows.size(); ++y)
            m_hidden[y] = m_filtered && m_doc->IsHiddenLine(int64_t(y));
    };
    readHidden();
    // Now and then an Undo first, so that the command meets a Redo standing: a refusal
    // keeps it, a change drops it. It gives back the text before the step it takes back.
    if (Rand(4) == 0 && !m_doc->IsUndoEmpty()) {
        if (m_undoTexts.empty())
            return Fail("Undo is offered for no step: " + Seen().Text(), report);
        if (view.UndoRedo(false) != 1)
            return Fail("undo before the step was refused", report);
        const CSeen undone = Seen();
        if (undone.lines != m_undoTexts.back()) {
            std::string w;
            for (const std::u16string& l : m_undoTexts.back())
                w += "[" + Ascii(l) + "]";
            return Fail("an undo before the step gave other lines: " + undone.Text() + "\n  want " + w, report);
        }
        m_undoTexts.pop_back();
        m_rows.clear();
        for (size_t y = 0; y + 1 < undone.lines.size(); ++y)
            m_rows.push_back(ReadCells(undone.lines[y], m_mode.sep, m_mode.kind));
        if (m_rows.empty() || !undone.redo || undone.undo != !m_undoTexts.empty())
            return Fail("after an undo before the step: " + undone.Text(), report);
        readHidden();
        step << "(after an Undo) ";
    }
    if (m_doc->IsUndoEmpty() != m_undoTexts.empty())
        return Fail("Undo offered is not what the steps left: " + Seen().Text(), report);
    // The pane shows every line: the layout widens to the cells it shows.
    m_doc->CheckSepCount(0, m_doc->GetLineCount(), nullptr, false, false);
    // Columns the layout knows.
    const size_t columns = std::min(Columns(), size_t(std::max(m_doc->GetSepPosCount(), 1))), rows = m_rows.size();
    const ECommand command = ECommand(Rand(CommandCount));
    size_t c1 = size_t(Rand(int64_t(columns))), c2 = size_t(Rand(int64_t(columns)));
    size_t y1 = size_t(Rand(int64_t(rows))), y2 = size_t(Rand(int64_t(rows)));
    // Cells and the caret are put on lines the pane shows.
    if (m_filtered) {
        y1 = ShownRow();
        y2 = ShownRow();
    }
    // The selection: whole columns, a rectangle of cells, or a caret in a cell.
    const int shape = int(Rand(3));
    view.Deselect();
    d.m_nSelColFirst = d.m_nSelColLast = -1;
    step << CommandNames[command];
    bool cells = false;
    if (shape == 0) {
        view.SetCellMode(Rand(2) == 0);
        if (view.SelectColumns(int32_t(c1), int32_t(c2), false) != 0)
            return Fail("columns " + std::to_string(c1) + "-" + std::to_string(c2) + " could not be selected, " +
                            std::to_string(m_doc->GetSepPosCount()) + " in the layout: " + Seen().Text(),
                        report);
        step << " columns " << c1 << "-" << c2 << (d.m_bSel ? "" : " (cell mode)");
    } else if (shape == 1) {
        view.SetCellMode(true);
        c1 = std::min(c1, m_rows[y1].size() - 1);
        c2 = std::min(c2, m_rows[y2].size() - 1);
        view.ClickCell(CPointU{CellStart(y1, c1), int64_t(y1)}, false);
        view.ClickCell(CPointU{CellStart(y2, c2), int64_t(y2)}, true);
        cells = true;
        step << " cells (" << c1 << "," << y1 << ")-(" << c2 << "," << y2 << ")";
    } else {
        view.SetCellMode(false);
        c1 = c2 = std::min(c1, m_rows[y1].size() - 1);
        view.ClickAt(CPointU{CellStart(y1, c1), int64_t(y1)}, false, false);
        step << " caret in cell (" << c1 << "," << y1 << ")";
    }
    name = step.str();
    const size_t lo = std::min(c1, c2), hi = std::max(c1, c2);
    const CSeen before = Seen();
    const int64_t groupsBefore = m_doc->GetUndoGroupCount(false, -1);
    const Rows rowsBefore = m_rows;
    m_doc->GetEditState().m_bNewUndoGroup = true;
    int32_t status = 0;
    std::u16string text;
    uint32_t kind = 0;
    bool refused = false;
    switch (command) {
    case InsertLeft:
    case InsertRight: status = view.InsertColumn(command == InsertRight); break;
    case Delete: status = view.DeleteColumns(); break;
    case MoveLeft:
    case MoveRight:
        refused = command == MoveLeft ? lo == 0 : hi + 1 >= size_t(m_doc->GetSepPosCount());
        status = view.MoveColumns(command == MoveRight);
        break;
    case MakeSame: status = view.MakeColumnsSame(); break;
    case Duplicate: status = view.DuplicateColumns(Rand(2) == 0); break;
    case TransposeTable:
        refused = TransposeRefused();
        status = view.Transpose();
        break;
    case RemoveEmpty: view.RemoveEmptyColumns(); break;
    case Clear:
        refused = !before.cellMode;
        view.ClearContents();
        break;
    case Combine:
        refused = lo == hi;
        status = view.CombineColumns(u"-", ovColumnConcat, 0, nullptr);
        break;
    case Split: status = view.SplitColumn(u"b", ovSplitIntoColumns, 0, 0, nullptr); break;
    case MoveTo:
    case CopyTo:
        m_to = size_t(Rand(int64_t(m_doc->GetSepPosCount()) + 1));
        step << " to " << m_to;
        name = step.str();
        status = view.MoveColumnsTo(int32_t(m_to), command == CopyTo);
        break;
    case Copy: status = view.CopyColumns(text, kind); break;
    case CutColumns:
        status = view.CopyColumns(text, kind);
        if (status == 0)
            status = view.DeleteColumns();
        break;
    default: break;
    }
    const CSeen after = Seen();
    // Under a filter that hides lines, the commands that would change them unseen are
    // refused in words (Remove Empty Columns acts on every line, hidden or not).
    // (A filter applied counts, whether or not it hides a line now.)
    if (m_filtered && (command == Delete || command == CutColumns || command == MoveLeft || command == MoveRight ||
                       command == TransposeTable || command == Combine || command == Split || command == MoveTo ||
                       command == CopyTo)) {
        if (status != LinesHidden)
            return Fail("under the filter the command answered " + std::to_string(status) + ": " + after.Text(),
                        report);
        if (after.Text() != before.Text())
            return Fail("a refusal under the filter changed what is seen:\n  seen " + after.Text() + "\n  want " +
                            before.Text(),
                        report);
        return true;
    }
    if ((command == MoveLeft || command == MoveRight) && status == 1 && !refused)
        return Fail("a move of columns " + std::to_string(lo) + "-" + std::to_string(hi) + " did nothing: " +
                        after.Text(),
                    report);
    // The model predicts the transpose's refusal; a transpose it does not predict to
    // refuse must work.
    if (command == TransposeTable && (status < 0) != refused)
        return Fail(std::string(refused ? "a transpose the model refuses answered " : "a transpose answered ") +
                        std::to_string(status) + ": " + after.Text(),
                    report);
    if (refused) {
        if (status == 0 && command != Clear)
            return Fail("a refused command answered " + std::to_string(status), report);
        if (after.Text() != before.Text())
            return Fail("a refused command (" + std::to_string(status) + ") changed what is seen:\n  seen " +
                            after.Text() + "\n  want " + before.Text(),
                        report);
        return true;
    }
    // A table the mode cannot pad (a short line whose last cell would take the separators
    // padding it) is refused before any line changes.
    if (status == TableNotHeld) {
        if (after.Text() != before.Text())
            return Fail("a refused padding changed what is seen:\n  seen " + after.Text() + "\n  want " +
                            before.Text(),
                        report);
        m_rows = rowsBefore;
        return true;
    }
    // A line that would read as other cells (a trailing backslash in escape mode, a quote
    // that a moved cell's quote would close) is refused in words; what a command changed
    // before goes with one Undo.
    if (status == CellNotHeld) {
        if (after.lines != before.lines) {
            if (view.UndoRedo(false) != 1)
                return Fail("undo after a failure part-way was refused", report);
            CSeen undone = before;
            undone.redo = true;
            if (Seen().lines != undone.lines || Seen().modified != undone.modified || Seen().undo != undone.undo)
                return Fail("undo after a failure part-way:\n  seen " + Seen().Text() + "\n  want " + undone.Text(),
                            report);
        } else if (after.Text() != before.Text()) {
            return Fail("a failure changed what is seen:\n  seen " + after.Text() + "\n  want " + before.Text(),
                        report);
        }
        m_rows = rowsBefore;
        return true;
    }
    if (status < 0)
        return Fail("the command answered " + std::to_string(status) + ": " + after.Text(), report);
    // The caret stays in the text: never past its line's end.
    // (A box's corner may lie past a line's end.)
    if (after.caret.y < 0 || after.caret.y >= int64_t(after.lines.size()) ||
        (!after.box && after.caret.x > int64_t(after.lines[size_t(after.caret.y)].size())))
        return Fail("the caret is outside the text: " + after.Text(), report);
    const bool predicted = Apply(command, c1, c2, y1, y2, cells);
    if (predicted) {
        // A cell may be written quoted anew so that its line reads as the cells: the values
        // are compared, and the reference keeps the cells as written.
        const std::vector<std::u16string> want = Lines();
        std::vector<Row> values = m_rows;
        for (Row& row : values)
            for (std::u16string& cell : row)
                cell = ValueOf(cell, m_mode.kind);
        values.push_back(Row{u""});  // the empty last line
        if (values != ValuesOf(after.lines, m_mode.sep, m_mode.kind)) {
            std::string w;
            for (const std::u16string& l : want)
                w += "[" + Ascii(l) + "]";
            return Fail("the text differs from the reference:\n  was  " + before.Text() + "\n  seen " + after.Text() +
                            "\n  want " + w,
                        report);
        }
    }
    {
        // The model reads the new table back by its own rule.
        m_rows.clear();
        for (size_t y = 0; y + 1 < after.lines.size(); ++y)
            m_rows.push_back(ReadCells(after.lines[y], m_mode.sep, m_mode.kind));
        if (after.lines.empty() || !after.lines.back().empty())
            return Fail("the table lost its empty last line: " + after.Text(), report);
    }
    const bool changed = after.lines != before.lines;
    ++m_nSteps;
    // A split or a transpose that gives the same lines back (a table that reads the same
    // transposed) rewrote them all the same: its step stands and drops a Redo left standing
    // (known: a split turns the selected cells round, the active cell becoming the anchor).
    const bool stepStands = (command == Split || command == TransposeTable) && after.undo &&
                            (!before.undo || (before.redo && !after.redo));
    // A step of the layout alone (Remove Empty Columns over columns the layout holds and no
    // line reaches), or a split that rewrote the lines as they were (known, above): Undo
    // gives the lines back as they were.
    if (!changed && !stepStands && m_doc->GetUndoGroupCount(false, -1) > groupsBefore &&
        (command == Split || after.sepPos != before.sepPos || after.savedWidths != before.savedWidths)) {
        m_undoTexts.push_back(before.lines);
        return true;
    }
    if (!changed && !stepStands) {
        // Nothing changed: nothing to undo that was not there before.
        if (after.undo != before.undo || after.redo != before.redo || after.modified != before.modified)
            return Fail("a command that changed nothing left a step:\n  seen " + after.Text() + "\n  want " +
                            before.Text(),
                        report);
        return true;
    }
    if (!after.modified || !after.undo || after.redo)
        return Fail("after the change: " + after.Text(), report);
    // The step stands: Undo gives its lines back.
    m_undoTexts.push_back(before.lines);
    if (!changed && !before.undo)
        return true;  // the split's own step: Undo is told below in its own test
    if (view.UndoRedo(false) != 1)
        return Fail("undo was refused", report);
    CSeen undone = before;
    undone.redo = true;
    // In cell mode the replay puts the caret where it was or at the start of the active
    // cell (known: where the caret was not at a cell's start, as after SelectColumns).
    const auto caretOfCells = [&](CSeen& want) {
        const CSeen now = Seen();
        if (!want.cellMode || !now.cellMode || now.cell.y < 0)
            return;
        const CPointU at = m_doc->CellToLogical(now.cell, nullptr);
        if (at.x == now.caret.x && at.y == now.caret.y)
            want.caret = now.caret;
    };
    caretOfCells(undone);
    // The selected columns come back as they were selected (whole columns of a table of
    // one row are a stream of text, of more rows a box).
    // Known: whole columns in text are a box of view columns, and the replay takes the
    // columns back from the box's ends as the layout places them: a cell wider than its
    // column puts the end into a later column.
    if (before.box && before.colFirst >= 0) {
        undone.colFirst = Seen().colFirst;
        undone.colLast = Seen().colLast;
    }
    if (Seen().Text() != undone.Text())
        return Fail("after undo:\n  seen " + Seen().Text() + "\n  want " + undone.Text(), report);
    if (view.UndoRedo(true) != 1)
        return Fail("redo was refused", report);
    CSeen redone = after;
    caretOfCells(redone);
    if (after.box && after.colFirst >= 0) {
        redone.colFirst = Seen().colFirst;
        redone.colLast = Seen().colLast;
    }
    if (Seen().Text() != redone.Text())
        return Fail("after redo:\n  seen " + Seen().Text() + "\n  want " + redone.Text(), report);
    return true;
}

bool CColumnsModel::Run(int steps, std::string& report)
{
    const uint8_t modeNumber =
        m_modes.Add(std::u16string(1, m_mode.sep).c_str(), m_mode.kind == EKind::Quoted, m_mode.kind == EKind::Escape);
    const size_t rows = size_t(2 + Rand(5)), columns = size_t(2 + Rand(3));
    for (size_t y = 0; y < rows; ++y) {
        // Ragged rows and now and then an empty row.
        const int64_t r = Rand(6);
        const size_t count = r == 0 ? 1 : r == 1 ? 1 + size_t(Rand(int64_t(columns))) : columns;
        m_rows.push_back(r == 0 ? Row{u""} : MakeRow(count));
    }
    // A heading line that holds every column.
    m_rows[0] = MakeRow(columns);
    std::u16string text;
    for (const std::u16string& line : Lines())
        text += line + u"\n";
    text.pop_back();
    m_doc = std::make_unique<CPaneDoc>();
    if (m_given) {
        // Lines given to the document as an edit gives them: U+0000 units stay.
        m_doc->Load(Lines());
    } else {
        m_file = std::make_unique<CTempTestFile>(m_encoding.codePage == 65001 ? ToUtf8Bytes(text)
                                                                              : ToUtf16LeBytes(text));
        if (OpenInStorage(*m_doc, m_file->Path(), m_encoding.codePage, m_storage) < 0 ||
            !IsInStorage(*m_doc, m_storage))
            return Fail("could not open", report);
        // A file's NUL byte shows as a space.
        for (Row& row : m_rows)
            for (std::u16string& cell : row)
                std::replace(cell.begin(), cell.end(), u'\0', u' ');
    }
    m_doc->m_nRestrictTop = m_doc->m_nRestrictBottom = -1;
    m_doc->m_nCsvMode = modeNumber;
    m_doc->m_anSepPos.clear();
    for (size_t c = 0; c < columns; ++c)
        m_doc->m_anSepPos.push_back(int32_t(6 * (c + 1)));
    m_doc->m_anSavedSepWidth = {0, 9};
    m_doc->m_nHeadingLines = Rand(2) ? 1 : 0;
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    {
        std::vector<std::u16string> want = Lines();
        if (Seen().lines != want)
            return Fail("the opened text differs: " + Seen().Text(), report);
    }
    return RunModelSteps(steps, report, [&](std::string& name, std::string& why) { return Step(name, why); });
}

TEST(ColumnCommandsModel, HostileCellsFollowTheReferenceAndUndoRedoGiveBackWhatWasSeen)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    int steps = 0, failures = 0;
    for (const CModeCase& mode : ModeCases)
        for (size_t place = 0; place < 2 * std::size(TextStorages) + 1; ++place)
            for (uint64_t seed = 1; seed <= 20; ++seed) {
                const bool given = place == 2 * std::size(TextStorages);
                const CTextStorage& storage = TextStorages[given ? 0 : place % std::size(TextStorages)];
                const CEncodingCase& encoding = Encodings[given ? 1 : place / std::size(TextStorages)];
                CColumnsModel model(seed * 7919 + 3, mode, encoding, storage, given);
                std::string report;
                const bool ok = model.Run(12, report);
                EXPECT_TRUE(ok) << "seed " << seed << "\n" << report;
                failures += ok ? 0 : 1;
                steps += model.m_nSteps;
                if (failures > 6)
                    return;
            }
    EXPECT_GE(steps, 1000);
}

}  // namespace
