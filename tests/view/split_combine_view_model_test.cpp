// A seeded model check of Split Column (into columns and into lines) and Combine Columns
// through the pane, in the quoted comma mode, with the text in memory, in the temporary
// line file and read in place from UTF-16 and UTF-8 files. The reference reads each line
// with the tests' plain cell reader, splits or combines the cells' texts as the dialogs'
// settings say and writes the result back by the quoting rules: a quoted cell's parts, and
// a combined cell of a range holding a quoted cell, are written quoted (every quote
// doubled), other texts as they stand; a split into columns gives every line as many new
// columns as the most parts of any line; a line without the column gets empty cells.
// Cells hold separators, quotes and the split separator inside quotes, empty cells and
// empty quoted cells; rows are ragged; now and then the table is long enough to cross the
// combining workers' blocks; the caret stands at a cell's start, now and then a selection
// runs from there. After every step the text, caret, selection, modified flag
// and the steps Undo and Redo offer are compared; Undo gives back what was seen before and
// Redo what the command left.

#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/reference_cells.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::RefBounds;
using ov::test::RefText;

constexpr int32_t IntoColumns = 4, IntoLines = 5;
constexpr uint32_t ColumnConcat = 2;

std::string Shown(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == u'\n' ? std::string("\\n") : std::string(1, char(c));
    return out;
}

/// One cell of a line as the reference reads it: its stored units and whether it is
/// quoted (enclosed in quotes).
struct CRefCell {
    std::u16string raw;
    bool quoted = false;
};

std::vector<CRefCell> ReadCells(const CSV& mode, const std::u16string& line)
{
    std::vector<CRefCell> cells;
    for (const auto& [b, e] : RefBounds(mode, line)) {
        CRefCell c;
        c.raw = line.substr(b, e - b);
        c.quoted = c.raw.size() >= 2 && c.raw.front() == u'"' && c.raw.back() == u'"';
        cells.push_back(c);
    }
    return cells;
}

std::u16string Quote(const std::u16string& text)
{
    std::u16string out = u"\"";
    for (char16_t c : text)
        out += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
    return out + u"\"";
}

std::vector<std::u16string> Cut(const std::u16string& text, const std::u16string& sep)
{
    std::vector<std::u16string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::u16string::npos; from = at + sep.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

std::u16string JoinRaw(const std::vector<CRefCell>& cells, size_t from, size_t to)
{
    std::u16string out;
    for (size_t i = from; i < to; ++i)
        out += (i > from ? u"," : u"") + cells[i].raw;
    return out;
}

/// The parts of a cell as written: quoted when the cell was.
std::vector<std::u16string> WrittenParts(const CSV& mode, const CRefCell& cell, const std::u16string& sep)
{
    std::vector<std::u16string> parts = Cut(cell.quoted ? RefText(mode, cell.raw) : cell.raw, sep);
    if (cell.quoted)
        for (std::u16string& p : parts)
            p = Quote(p);
    return parts;
}

/// An empty last line (also the only one) is no record: the commands leave it.
bool IsEmptyLastLine(const std::vector<std::u16string>& lines, size_t y)
{
    return y + 1 == lines.size() && lines[y].empty();
}

std::vector<std::u16string> RefSplitIntoColumns(const CSV& mode, const std::vector<std::u16string>& lines,
                                               size_t column, const std::u16string& sep)
{
    size_t width = 0;
    for (const std::u16string& line : lines) {
        const std::vector<CRefCell> cells = ReadCells(mode, line);
        if (column < cells.size())
            width = std::max(width, Cut(cells[column].quoted ? RefText(mode, cells[column].raw) : cells[column].raw,
                                        sep).size() - 1);
    }
    std::vector<std::u16string> out;
    for (const std::u16string& line : lines) {
        if (IsEmptyLastLine(lines, out.size())) {
            out.push_back(line);
            continue;
        }
        const std::vector<CRefCell> cells = ReadCells(mode, line);
        if (column >= cells.size()) {
            out.push_back(line + std::u16string(column - cells.size() + 1 + width, u','));
            continue;
        }
        std::vector<std::u16string> parts = WrittenParts(mode, cells[column], sep);
        if (parts.size() < 2)
            parts = {cells[column].raw};
        std::u16string made = JoinRaw(cells, 0, column) + (column ? u"," : u"");
        for (size_t i = 0; i < parts.size(); ++i)
            made += (i ? u"," : u"") + parts[i];
        made += std::u16string(width + 1 - parts.size(), u',');
        if (column + 1 < cells.size())
            made += u"," + JoinRaw(cells, column + 1, cells.size());
        out.push_back(made);
    }
    return out;
}

std::vector<std::u16string> RefSplitIntoLines(const CSV& mode, const std::vector<std::u16string>& lines,
                                             size_t column, const std::u16string& sep)
{
    std::vector<std::u16string> out;
    for (size_t y = 0; y < lines.size(); ++y) {
        const std::u16string& line = lines[y];
        if (IsEmptyLastLine(lines, y)) {
            out.push_back(line);
            continue;
        }
        std::vector<CRefCell> cells = ReadCells(mode, line);
        // Every line gets the column first.
        const std::u16string filled = line + std::u16string(cells.size() > column ? 0 : column - cells.size() + 1, u',');
        cells = ReadCells(mode, filled);
        const std::vector<std::u16string> parts = WrittenParts(mode, cells[column], sep);
        if (parts.size() < 2) {
            out.push_back(filled);
            continue;
        }
        for (const std::u16string& part : parts) {
            std::u16string made = JoinRaw(cells, 0, column) + (column ? u"," : u"") + part;
            if (column + 1 < cells.size())
                made += u"," + JoinRaw(cells, column + 1, cells.size());
            out.push_back(made);
        }
    }
    return out;
}

std::vector<std::u16string> RefCombine(const CSV& mode, const std::vector<std::u16string>& lines, size_t first,
                                      size_t last, const std::u16string& joining)
{
    std::vector<std::u16string> out;
    for (const std::u16string& line : lines) {
        const std::vector<CRefCell> cells = ReadCells(mode, line);
        if (first >= cells.size()) {
            out.push_back(line);
            continue;
        }
        const size_t l = std::min(last, cells.size() - 1);
        bool decode = false;
        for (size_t i = first; i <= l; ++i)
            decode = decode || cells[i].quoted;
        std::u16string combined;
        for (size_t i = first; i <= l; ++i)
            combined += (i > first ? joining : u"") + (decode && cells[i].quoted ? RefText(mode, cells[i].raw)
                                                                                 : cells[i].raw);
        std::u16string made = JoinRaw(cells, 0, first) + (first ? u"," : u"") + (decode ? Quote(combined) : combined);
        if (l + 1 < cells.size())
            made += u"," + JoinRaw(cells, l + 1, cells.size());
        out.push_back(made);
    }
    return out;
}

/// What the user sees of the pane and what Undo and Redo offer.
struct CSeen {
    std::vector<std::u16string> lines;
    CPointU caret;
    bool sel = false;
    CPointU selStart, selEnd;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool operator==(const CSeen& o) const
    {
        return lines == o.lines && caret.x == o.caret.x && caret.y == o.caret.y && sel == o.sel &&
               (!sel || (selStart.x == o.selStart.x && selStart.y == o.selStart.y && selEnd.x == o.selEnd.x &&
                         selEnd.y == o.selEnd.y)) &&
               modified == o.modified && undo == o.undo && redo == o.redo;
    }
};

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    for (const std::u16string& line : s.lines)
        out << Shown(line) << "|";
    out << " caret (" << s.caret.x << "," << s.caret.y << ")";
    if (s.sel)
        out << " sel (" << s.selStart.x << "," << s.selStart.y << ")-(" << s.selEnd.x << "," << s.selEnd.y << ")";
    out << (s.modified ? " modified" : "") << " undo " << s.undo << " redo " << s.redo;
    return out.str();
}

class CSplitCombineModel {
public:
    CSplitCombineModel(uint64_t seed, EDocStorage storage) : m_rng(seed), m_storage(storage) {}

    bool Run(int steps, std::string& report);

private:
    uint64_t Rand(uint64_t n) { return m_rng() % n; }
    std::u16string CellText();
    CSeen Seen();
    bool Step(std::string& report);

    std::mt19937_64 m_rng;
    EDocStorage m_storage;
    std::vector<std::u16string> m_lines;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
};

/// A written cell: plain text (the split separator among its units), empty, or quoted
/// around separators, quotes and the split separator.
std::u16string CSplitCombineModel::CellText()
{
    static const char16_t PlainUnits[] = {u'a', u'b', u' ', u':'};
    static const char16_t QuotedUnits[] = {u'a', u',', u':', u'"', u' '};
    std::u16string text;
    const bool quoted = Rand(3) == 0;
    for (uint64_t k = Rand(5); k > 0; --k)
        text += quoted ? QuotedUnits[Rand(std::size(QuotedUnits))] : PlainUnits[Rand(std::size(PlainUnits))];
    return quoted ? Quote(text) : text;
}

CSeen CSplitCombineModel::Seen()
{
    CSeen s;
    for (int64_t y = 0; y < m_doc->GetLogicalLines(); ++y)
        s.lines.push_back(m_doc->Line(y));
    const CViewData& d = m_pane->data();
    s.caret = d.m_ptLogicalCaret;
    s.sel = m_pane->view.HasSelection();
    s.selStart = d.m_ptSelStart;
    s.selEnd = d.m_ptSelEnd;
    s.modified = m_doc->m_bModified != 0;
    s.undo = m_doc->IsUndoEmpty() ? 0 : m_doc->GetUndoGroupCount(false, -1);
    s.redo = m_doc->IsRedoEmpty() ? 0 : m_doc->GetUndoGroupCount(true, -1);
    return s;
}

bool CSplitCombineModel::Step(std::string& report)
{
    const CSV& mode = *GetSVFromMode(CCellModes::Quoted);
    const CSeen before = Seen();
    // The columns the layout shows (the commands refuse columns past them).
    const size_t columns = std::max<size_t>(1, m_doc->m_anSepPos.size());
    // The caret at the start of a cell somewhere.
    const int64_t y = int64_t(Rand(m_lines.size()));
    const CPointU cell = m_doc->CellToLogical(CPointU{int64_t(Rand(columns)), y}, nullptr);
    m_pane->view.JumpTo(cell);
    // Now and then a selection from there to the end of its line or of the next.
    if (Rand(3) == 0) {
        const int64_t to = std::min<int64_t>(y + int64_t(Rand(2)), m_doc->GetLogicalLines() - 1);
        const CPointU end{int64_t(m_doc->Line(to).size()), to};
        if (end.y != cell.y || end.x != cell.x)
            SelectStreamAlone(*m_pane, cell, end);
    }
    const CSeen start = Seen();
    std::vector<std::u16string> want;
    int32_t status = 0;
    std::ostringstream name;
    const uint64_t command = Rand(3);
    switch (command) {
    case 0:
    case 1: {
        const size_t column = size_t(Rand(columns));
        const bool lines = command == 1;
        name << "split column " << column << (lines ? " into lines" : " into columns");
        want = (lines ? RefSplitIntoLines : RefSplitIntoColumns)(mode, m_lines, column, u":");
        status = m_pane->view.SplitColumn({int32_t(column)}, u":", lines ? IntoLines : IntoColumns, 0, 0, u"");
        break;
    }
    default: {
        if (columns < 2)
            return true;
        const size_t first = size_t(Rand(columns - 1));
        const size_t last = std::min(columns - 1, first + 1 + size_t(Rand(2)));
        name << "combine columns " << first << ".." << last;
        want = RefCombine(mode, m_lines, first, last, u"-");
        status = m_pane->view.CombineColumnsAt(int32_t(first), int32_t(last), ColumnConcat, u"-", 0, u"");
        break;
    }
    }
    const CSeen after = Seen();
    std::ostringstream why;
    const auto fail = [&](const std::string& what) {
        report += name.str() + ": " + what + "\n  before " + Describe(before) + "\n  start  " + Describe(start) +
                  "\n  after  " + Describe(after) +
                  "\n  wanted lines " + Describe(CSeen{want, {}, false, {}, {}, false, 0, 0}) + "\n";
        return false;
    };
    if (after.lines != want)
        return fail("the text differs from the reference");
    if (want == m_lines) {
        if (status != 1 || !(after == start))
            return fail("a command that changes nothing left a change (status " + std::to_string(status) + ")");
        return true;
    }
    if (status != 0 || !after.modified || after.undo != start.undo + 1 || after.redo != 0)
        return fail("not one undo step (status " + std::to_string(status) + ")");
    if (m_pane->view.UndoRedo(false) != 1)
        return fail("Undo refused");
    CSeen undone = Seen(), wanted = start;
    wanted.redo = 1;
    if (!(undone == wanted))
        return fail("Undo gave back\n  " + Describe(undone) + "\n  wanted " + Describe(wanted));
    if (m_pane->view.UndoRedo(true) != 1)
        return fail("Redo refused");
    const CSeen redone = Seen();
    if (!(redone == after))
        return fail("Redo gave\n  " + Describe(redone));
    // Now and then the step is taken back for good.
    if (Rand(4) == 0) {
        if (m_pane->view.UndoRedo(false) != 1 || !(Seen() == wanted))
            return fail("the second Undo gave\n  " + Describe(Seen()));
        return true;
    }
    m_lines = want;
    return true;
}

bool CSplitCombineModel::Run(int steps, std::string& report)
{
    const size_t rows = Rand(6) == 0 ? size_t(150 + Rand(250)) : size_t(1 + Rand(7));
    const size_t columns = size_t(1 + Rand(4));
    for (size_t y = 0; y < rows; ++y) {
        // Ragged rows and now and then an empty one.
        const size_t count = Rand(8) == 0 ? 0 : Rand(3) == 0 ? 1 + size_t(Rand(columns)) : columns;
        std::u16string line;
        for (size_t c = 0; c < count; ++c)
            line += (c ? u"," : u"") + CellText();
        m_lines.push_back(line);
    }
    std::u16string text;
    for (const std::u16string& line : m_lines)
        text += line + u"\n";
    text.pop_back();
    m_doc = std::make_unique<CPaneDoc>();
    if (!FillDocument(*m_doc, m_storage, text, m_file)) {
        report += "the document could not be filled\n";
        return false;
    }
    m_doc->AdjustColumns(CCellModes::Quoted, 0, nullptr);
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    if (Seen().lines != m_lines) {
        report += "the opened text differs: " + Describe(Seen()) + "\n";
        return false;
    }
    for (int i = 0; i < steps; ++i)
        if (!Step(report))
            return false;
    return true;
}

TEST(SplitCombineViewModel, CellsFollowTheReferenceAndUndoRedoGiveBackWhatWasSeen)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    g_HostSettings.m_nMaxThreads = 4;
    int failures = 0;
    for (const EDocStorage storage : AllDocStorages)
        for (uint64_t seed = 1; seed <= 150 && failures < 5; ++seed) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + " seed " + std::to_string(seed));
            CSplitCombineModel model(seed * 104729 + uint64_t(storage), storage);
            std::string report;
            const bool ok = model.Run(8, report);
            EXPECT_TRUE(ok) << report;
            failures += ok ? 0 : 1;
        }
}

}  // namespace
