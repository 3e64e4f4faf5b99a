// Writing a whole cell text through the pane (the road of the cell bar, macros and the MCP
// tools) in every kind of separated-values mode: quoted (one- and two-unit separators), plain
// (tab, a quote-less comma), and backslash escapes (comma, tab, a two-unit separator).
// Quoting modes also run with cells that hold line breaks. A seeded model writes hostile
// texts (separators, quotes, backslashes, line breaks, U+0000, blanks, surrogate pairs,
// empty texts) into random cells and blocks of cells and takes steps back and forth with
// Undo and Redo; after every step it compares what the user sees: every cell's text, every
// line as a simple reference reader of the mode cuts it, the selected cells, the caret, the
// cell edit, the modified flag and what Undo and Redo offer. A write is either held (every
// cell reads back) or refused with nothing changed; the plain texts are always held. In the
// escape modes with a one-unit separator every stored cell is exactly the one the escaping
// routine gives.
#include "core/document/cells/escape_separator.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

namespace {

using CGrid = std::vector<std::vector<std::u16string>>;

enum class EKind { Quoted, Plain, Escape };

struct CModeCase {
    const char* name;
    EKind kind;
    const char16_t* sep;
    char16_t quote;      // 0: none
    bool lines = false;  // quoted cells hold line breaks
};

const CModeCase ModeCases[] = {
    {"quoted_comma", EKind::Quoted, u",", u'"'},       {"quoted_pair", EKind::Quoted, u"::", u'"'},
    {"plain_tab", EKind::Plain, u"\t", u'"'},           {"plain_no_quote", EKind::Plain, u",", 0},
    {"plain_pair", EKind::Plain, u"||", u'"'},          {"escape_comma", EKind::Escape, u",", u'"'},
    {"escape_tab", EKind::Escape, u"\t", u'"'},         {"escape_pair", EKind::Escape, u"::", u'"'},
    {"quoted_comma_lines", EKind::Quoted, u",", u'"', true},
    {"quoted_pair_lines", EKind::Quoted, u"::", u'"', true},
};

/// The modes of the cases after the built-in ones; the list as it was is put back.
class CModeList {
public:
    CModeList() : m_saved(g_SVArray)
    {
        for (const CModeCase& c : ModeCases) {
            const bool quoted = c.kind == EKind::Quoted;
            CSV mode(u"Case", -1, c.sep, -1, quoted, c.lines, 0, 16, 1, 0, c.kind == EKind::Escape, 1, false, nullptr,
                     c.quote ? c.quote : u'"');
            mode.m_chQ = c.quote;
            g_SVArray.push_back(mode);
        }
    }
    ~CModeList() { g_SVArray = m_saved; }
    CModeList(const CModeList&) = delete;
    CModeList& operator=(const CModeList&) = delete;
    uint8_t Id(size_t index) const { return uint8_t(m_saved.size() + index + 1); }

private:
    std::vector<CSV> m_saved;
};

/// A line as a simple reader of the mode cuts it: each cell's text and the span it is
/// stored in.
struct CRefCells {
    std::vector<std::u16string> cells;
    std::vector<std::pair<size_t, size_t>> spans;  // start, length in the line
};

CRefCells ReferenceCut(const CModeCase& m, const std::u16string& line)
{
    const std::u16string sep(m.sep);
    const size_t k = sep.size();
    CRefCells out;
    if (m.kind == EKind::Escape) {
        // Read from the left: a backslash takes the unit after it into the cell, a separator
        // not so taken ends the cell.
        size_t start = 0, i = 0;
        while (i < line.size()) {
            if (line[i] == u'\\') {
                i += 2;
            } else if (line.compare(i, k, sep) == 0) {
                out.spans.push_back({start, i - start});
                i += k;
                start = i;
            } else {
                ++i;
            }
        }
        start = std::min(start, line.size());
        out.spans.push_back({start, line.size() - start});
        for (const auto& [at, n] : out.spans) {
            const std::u16string r = line.substr(at, n);
            std::u16string c;
            for (size_t j = 0; j < r.size(); ++j) {
                if (r[j] == u'\\' && j + 1 < r.size())
                    ++j;
                c += r[j];
            }
            out.cells.push_back(c);
        }
        return out;
    }
    if (m.kind == EKind::Plain) {
        // Every separator separates; one enclosing pair of quotes is taken off.
        size_t start = 0;
        for (size_t at; (at = line.find(sep, start)) != line.npos; start = at + k)
            out.spans.push_back({start, at - start});
        out.spans.push_back({start, line.size() - start});
        for (const auto& [at, n] : out.spans) {
            std::u16string c = line.substr(at, n);
            if (m.quote && c.size() >= 2 && c.front() == m.quote && c.back() == m.quote)
                c = c.substr(1, c.size() - 2);
            out.cells.push_back(c);
        }
        return out;
    }
    // Quoted: a cell opening with the quote runs to the quote that is not doubled (line
    // breaks inside included); two quotes inside stand for one.
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        std::u16string c;
        if (i < line.size() && line[i] == m.quote) {
            ++i;
            while (i < line.size()) {
                if (line[i] == m.quote) {
                    if (i + 1 < line.size() && line[i + 1] == m.quote) {
                        c += m.quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                c += line[i++];
            }
        }
        const size_t at = line.find(sep, i);
        c += line.substr(i, (at == line.npos ? line.size() : at) - i);
        out.cells.push_back(c);
        out.spans.push_back({start, (at == line.npos ? line.size() : at) - start});
        if (at == line.npos)
            break;
        i = at + k;
    }
    return out;
}

std::vector<std::u16string> ReferenceCells(const CModeCase& m, const std::u16string& line)
{
    return ReferenceCut(m, line).cells;
}

std::string Printable(const std::u16string& s)
{
    std::ostringstream out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'\\')
            out << char(c);
        else
            out << "\\u" << std::hex << unsigned(c) << std::dec << ";";
    }
    return out.str();
}

/// A hostile text of the mode's units.
std::u16string HostileText(std::mt19937& rng, const CModeCase& m)
{
    const std::u16string sep(m.sep);
    const std::u16string pieces[] = {u"a",  u"b",   u" ",  sep,   sep.substr(0, 1), u"\"", u"\\", u"\u00FE",
                                     u"\U0001F600", u"\r", u"\n", u"\r\n", std::u16string(1, u'\0'), u"x"};
    std::u16string text;
    for (int n = int(rng() % 6); n > 0; --n) {
        const size_t pick = rng() % std::size(pieces);
        // Line breaks and U+0000 now and then only (line breaks often where cells hold them).
        if ((pick >= 9 && pick <= 12) && rng() % 4 != 0 && !(m.lines && pick != 12))
            continue;
        text += pieces[pick];
    }
    return text;
}

/// Whether every mode holds the text as a cell: no line break, no U+0000, no separator or
/// quote and no backslash.
bool PlainText(const CModeCase& m, const std::u16string& text)
{
    for (char16_t c : text)
        if (c == u'\r' || c == u'\n' || c == 0 || c == u'"' || c == u'\\' ||
            std::u16string(m.sep).find(c) != std::u16string::npos)
            return false;
    return true;
}

struct CModel {
    struct CStep {
        CGrid before, after;
        CPointU anchor, cell;
    };
    CGrid grid;
    CPointU anchor{0, 0}, cell{0, 0};
    std::vector<CStep> undo, redo;
};

std::string CellsText(const std::vector<std::u16string>& cells)
{
    std::string out;
    for (size_t x = 0; x < cells.size(); ++x)
        out += (x ? "|" : "") + Printable(cells[x]);
    return out;
}

// What the user sees of the editor: every cell, every line as the reference reader cuts it,
// the selected cells, the caret, the cell edit, the modified flag and what Undo and Redo offer.
std::string Describe(CCellPane& p, const CModeCase& m)
{
    std::ostringstream out;
    for (int64_t y = 0; y < 3; ++y) {
        std::vector<std::u16string> cells;
        for (int32_t x = 0; x < 3; ++x)
            cells.push_back(p.m_doc.GetCellTextString(CPointU{x, y}, 0));
        out << "[" << CellsText(cells) << "] ref [" << CellsText(ReferenceCells(m, p.m_doc.Line(y))) << "] ";
    }
    const CViewData& d = p.Data();
    out << "lines " << p.m_doc.GetLineCount() << " anchor " << PosText(d.m_ptCellAnchor) << " cell "
        << PosText(d.m_ptCell) << " caret " << PosText(d.m_ptLogicalCaret) << " edit " << int(d.m_bCellEdit) << " modified "
        << int(p.m_doc.m_bModified) << " undo " << !p.m_doc.IsUndoEmpty() << " redo " << !p.m_doc.IsRedoEmpty();
    return out.str();
}

// The same from the model; the caret stands at the start of the selected cell, as the
// reference reader finds it in the editor's line (whose cells were compared already).
// Without selection, the cells, the caret and the selection are left out.
std::string Describe(const CModel& m, const CModeCase& mode, CCellPane& p, bool modified, bool selection = true)
{
    std::ostringstream out;
    for (const auto& row : m.grid)
        out << "[" << CellsText(row) << "] ref [" << CellsText(row) << "] ";
    const CRefCells cut = ReferenceCut(mode, p.m_doc.Line(m.cell.y));
    const size_t x = size_t(m.cell.x) < cut.spans.size() ? cut.spans[size_t(m.cell.x)].first : 0;
    if (selection) {
        out << "lines 3 anchor " << PosText(m.anchor) << " cell " << PosText(m.cell) << " caret "
            << PosText(CPointU{int64_t(x), m.cell.y});
    } else {
        const CViewData& d = p.Data();
        out << "lines 3 anchor " << PosText(d.m_ptCellAnchor) << " cell " << PosText(d.m_ptCell) << " caret "
            << PosText(d.m_ptLogicalCaret);
    }
    out << " edit 0 modified "
        << int(modified) << " undo " << !m.undo.empty() << " redo " << !m.redo.empty();
    return out.str();
}

class CellTextEscapeModel : public ::testing::TestWithParam<size_t> {};

TEST_P(CellTextEscapeModel, WritesReadBackOrAreRefusedWithNothingChanged)
{
    const CModeCase& m = ModeCases[GetParam()];
    CModeList modes;
    CPaneSettingsGuard settings;
    const std::u16string sep(m.sep);
    int held = 0, refused = 0, several = 0, unheld = 0, steps = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        CModel model;
        std::vector<std::u16string> lines;
        for (int y = 0; y < 3; ++y) {
            model.grid.emplace_back();
            std::u16string line;
            for (int x = 0; x < 3; ++x) {
                const std::u16string c(1, char16_t(u'a' + 3 * y + x));
                model.grid.back().push_back(c);
                line += (x ? sep : u"") + c;
            }
            lines.push_back(line);
        }
        CCellPane p(lines, modes.Id(GetParam()));
        p.m_doc.m_bRejectZ = false;
        p.SelectCells({0, 0}, {0, 0});
        // The document is modified while some step is done (the steps are not undone to none).
        int64_t depth = 0;
        // A refused write's edit ended with nothing typed leaves its selection in the history,
        // which an Undo or Redo passing it selects again: after one, until the next held
        // write, Undo and Redo are not held to the step's own selection.
        bool emptyEditLeft = false;
        std::string log = std::string(m.name) + " seed " + std::to_string(seed) + ":";
        for (int step = 0; step < 12; ++step) {
            const int op = int(rng() % 6);
            ++steps;
            if (op < 4) {
                const CPointU c{int64_t(rng() % 3), int64_t(rng() % 3)};
                const CPointU a = rng() % 3 == 0 ? CPointU{int64_t(rng() % 3), int64_t(rng() % 3)} : c;
                std::u16string text = HostileText(rng, m);
                log += " write" + PosText(a) + PosText(c) + " \"" + Printable(text) + "\"";
                p.SelectCells(a, c);
                model.anchor = a;
                model.cell = c;
                const std::vector<std::u16string> before = {p.m_doc.Line(0), p.m_doc.Line(1), p.m_doc.Line(2)};
                const bool wasModified = p.m_doc.m_bModified != 0;
                const int32_t status = p.View().SetCellText(text);
                if (status != 0) {
                    ++refused;
                    EXPECT_FALSE(PlainText(m, text)) << log << ": a plain text is held";
                    // Refused: nothing changed. The edit the write began stays open (as the
                    // cell bar leaves it) until the user goes on, which ends it with nothing
                    // typed: no step, and Redo offers what it offered.
                    if (p.Data().m_bCellEdit) {
                        p.View().EndCellEdit(false);
                        emptyEditLeft = true;
                    }
                    EXPECT_EQ(p.m_doc.GetLineCount(), 3) << log;
                    for (int64_t y = 0; y < 3 && y < p.m_doc.GetLineCount(); ++y) {
                        EXPECT_EQ(p.m_doc.Line(y), before[size_t(y)]) << log;
                    }
                    EXPECT_EQ(p.m_doc.m_bModified != 0, wasModified) << log;
                } else {
                    ++held;
                    several += PosEqual(a, c) ? 0 : 1;
                    CModel::CStep s{model.grid, model.grid, a, c};
                    for (int64_t y = std::min(a.y, c.y); y <= std::max(a.y, c.y); ++y)
                        for (int64_t x = std::min(a.x, c.x); x <= std::max(a.x, c.x); ++x)
                            model.grid[size_t(y)][size_t(x)] = text;
                    s.after = model.grid;
                    // The write is one step, even when the cells held the text already, and
                    // takes what Redo offered away.
                    model.redo.clear();
                    model.undo.push_back(s);
                    ++depth;
                    emptyEditLeft = false;
                    if (m.kind == EKind::Escape && sep.size() == 1 && text.find(u'\0') == text.npos) {
                        // Every written cell is stored exactly as the escaping routine makes it.
                        std::vector<char16_t> buf(text.size() * 2 + 1);
                        ASSERT_EQ(EscapeSeparatorString(buf.data(), buf.size(), text.c_str(), text.size(), m.sep), 0);
                        for (int64_t y = std::min(a.y, c.y); y <= std::max(a.y, c.y); ++y) {
                            const std::u16string line = p.m_doc.Line(y);
                            const CRefCells cut = ReferenceCut(m, line);
                            for (int64_t x = std::min(a.x, c.x); x <= std::max(a.x, c.x); ++x) {
                                ASSERT_LT(size_t(x), cut.spans.size()) << log;
                                const auto [at, n] = cut.spans[size_t(x)];
                                EXPECT_EQ(Printable(line.substr(at, n)), Printable(buf.data()))
                                    << log << ": cell " << x << " of line " << Printable(line);
                            }
                        }
                    }
                }
            } else if (op == 4) {
                log += " undo";
                const bool any = !model.undo.empty();
                EXPECT_EQ(p.View().UndoRedo(false), any ? 1 : 0) << log;
                if (any) {
                    CModel::CStep s = model.undo.back();
                    model.undo.pop_back();
                    model.grid = s.before;
                    model.anchor = s.anchor;
                    model.cell = s.cell;
                    model.redo.push_back(s);
                    --depth;
                }
            } else {
                log += " redo";
                const bool any = !model.redo.empty();
                EXPECT_EQ(p.View().UndoRedo(true), any ? 1 : 0) << log;
                if (any) {
                    CModel::CStep s = model.redo.back();
                    model.redo.pop_back();
                    model.grid = s.after;
                    model.anchor = s.anchor;
                    model.cell = s.cell;
                    model.undo.push_back(s);
                    ++depth;
                }
            }
            const bool selection = op < 4 || !emptyEditLeft;
            unheld += selection ? 0 : 1;
            ASSERT_EQ(Describe(p, m), Describe(model, m, p, depth > 0, selection)) << log;
        }
    }
    EXPECT_GT(held, refused) << "most texts are held";
    EXPECT_GT(several, 0) << "some writes go into several cells";
    EXPECT_LT(unheld * 4, steps) << "most steps are held to their selection";
}

// An escape mode cannot hold a text ending in a backslash in a cell a separator follows:
// the write is refused when any cell of the block has a separator after it (a block of
// several columns has, before its last column), and held in the line's last column only.
TEST(CellTextEscape, ATextEndingInABackslashIsRefusedWhereASeparatorFollowsAnyCell)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        bool held;
    };
    const CCase cases[] = {
        {"middle_cell", {1, 0}, {1, 0}, false},
        {"last_cell", {2, 0}, {2, 0}, true},
        {"last_column_two_lines", {2, 0}, {2, 1}, true},
        {"two_columns_to_the_end", {1, 0}, {2, 0}, false},
        {"two_columns_backwards", {2, 1}, {1, 0}, false},
        {"whole_line", {0, 0}, {2, 0}, false},
    };
    const size_t index = size_t(std::find_if(std::begin(ModeCases), std::end(ModeCases),
                                             [](const CModeCase& c) { return c.kind == EKind::Escape; }) -
                                std::begin(ModeCases));
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeList modes;
        CPaneSettingsGuard settings;
        CCellPane p({u"a,b,c", u"d,e,f", u"g,h,i"}, modes.Id(index));
        const std::u16string before = p.Text();
        p.SelectCells(c.anchor, c.cell);
        const int32_t status = p.View().SetCellText(u"x\\");
        if (p.Data().m_bCellEdit)
            p.View().EndCellEdit(false);
        EXPECT_EQ(status == 0, c.held);
        if (!c.held) {
            EXPECT_EQ(Narrow(p.Text()), Narrow(before));
            EXPECT_FALSE(p.m_doc.m_bModified);
        }
        for (int64_t y = std::min(c.anchor.y, c.cell.y); c.held && y <= std::max(c.anchor.y, c.cell.y); ++y) {
            EXPECT_EQ(Narrow(p.m_doc.GetCellTextString(CPointU{2, y}, 0)), "x\\");
            EXPECT_EQ(ReferenceCells(ModeCases[index], p.m_doc.Line(y)).size(), 3u);
        }
    }
}

// Redo of one write of a text holding a line break into a block of cells over several
// lines (cells that hold line breaks) gives back the written lines, the cells' breaks
// inside them: the text the Undo took off is put back line by line.
TEST(CellTextEscape, RedoOfABlockWriteWithALineBreakKeepsItsLines)
{
    CModeList modes;
    CPaneSettingsGuard settings;
    const size_t index = size_t(std::find_if(std::begin(ModeCases), std::end(ModeCases),
                                             [](const CModeCase& c) { return c.lines; }) - std::begin(ModeCases));
    CCellPane p({u"a,b,c", u"d,e,f", u"g,h,i"}, modes.Id(index));
    p.SelectCells({1, 0}, {1, 1});
    ASSERT_EQ(p.View().SetCellText(u"x\r\ny"), 0);
    const std::u16string written = p.Text();
    EXPECT_EQ(p.m_doc.GetLineCount(), 3);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(Narrow(p.Text()), "a,b,c\nd,e,f\ng,h,i");
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.m_doc.GetLineCount(), 3);
    EXPECT_EQ(Narrow(p.Text()), Narrow(written));
}

// A selection over several lines whose cells hold line breaks, deleted by the Delete key,
// keeps those breaks inside their lines through Undo, Redo and Undo again.
TEST(CellTextEscape, UndoOfADeletionOverLinesWithLineBreaksInCellsKeepsTheLines)
{
    CModeList modes;
    CPaneSettingsGuard settings;
    const size_t index = size_t(std::find_if(std::begin(ModeCases), std::end(ModeCases),
                                             [](const CModeCase& c) { return c.lines; }) - std::begin(ModeCases));
    CCellPane p({u"a,\"x\r\ny\",c", u"d,e,\"p\nq\"", u"g,h,i"}, modes.Id(index));
    const std::u16string before = p.Text();
    ASSERT_EQ(p.m_doc.GetLineCount(), 3);
    p.View().SetCellMode(false);
    p.View().SelectAll();
    p.View().Key(ov::ID_DELETE);
    const std::u16string after = p.Text();
    const int64_t lines = p.m_doc.GetLineCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.m_doc.GetLineCount(), 3);
        EXPECT_EQ(Narrow(p.Text()), Narrow(before));
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.m_doc.GetLineCount(), lines);
        EXPECT_EQ(Narrow(p.Text()), Narrow(after));
    }
}

// Undo and Redo of edits over several lines whose cells hold line breaks (a block write of
// a text holding a line break, a paste of lines with such cells, a deletion over them),
// each allocation of the replay failing in turn, the history's text blocks included: the
// replay either leaves the text as it was with its step still offered, or gives the other
// text whole (each line's own breaks inside it), its way back either given up (the user
// told) or giving the text back; an Undo keeps the older steps. A one-record write is the
// peer the others match.
TEST(CellTextEscape, UndoAndRedoOverLinesWithLineBreaksInCellsMayRunOutOfMemoryAtEachAllocation)
{
    CModeList modes;
    CPaneSettingsGuard settings;
    const size_t index = size_t(std::find_if(std::begin(ModeCases), std::end(ModeCases),
                                             [](const CModeCase& c) { return c.lines; }) - std::begin(ModeCases));
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(CCellPane&)> edit;
    };
    static const std::u16string pasted = u"1,\"p\nq\",2\r\n3,\"r\r\ns\",4\r\n", cellText = u"x\r\ny";
    const CCase cases[] = {
        {"a block write of a text without line breaks (the peer of one record)", {u"a,b,c", u"d,e,f", u"g,h,i"},
         [](CCellPane& p) {
             p.SelectCells({1, 0}, {1, 1});
             ASSERT_EQ(p.View().SetCellText(u"xy"), 0);
         }},
        {"a block write of a text holding a line break", {u"a,b,c", u"d,e,f", u"g,h,i"},
         [](CCellPane& p) {
             p.SelectCells({1, 0}, {1, 1});
             ASSERT_EQ(p.View().SetCellText(cellText), 0);
         }},
        {"a paste of lines whose cells hold line breaks", {u"a,b,c", u"d,e,f"},
         [](CCellPane& p) {
             p.View().SetCellMode(false);
             p.View().SetLogicalCaretData({0, 1}, false);
             p.View().Paste(pasted, 1, false, false, nullptr);
         }},
        {"a deletion over lines whose cells hold line breaks", {u"a,\"x\r\ny\",c", u"d,e,\"p\nq\"", u"g,h,i"},
         [](CCellPane& p) {
             p.View().SetCellMode(false);
             p.View().SelectAll();
             p.View().Key(ov::ID_DELETE);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(redo ? "Redo" : "Undo");
            bool spent = true;
            int failures = 0, wayBack = 0;
            for (int64_t at = 1; spent && at < 3000; ++at) {
                SCOPED_TRACE("allocation " + std::to_string(at));
                CCellPane p(c.lines, modes.Id(index));
                // An older step, which no replay of the newer one may take with it.
                p.SelectCells({0, 1}, {0, 1});
                ASSERT_EQ(p.View().SetCellText(u"older"), 0);
                const std::u16string before = p.Text();
                c.edit(p);
                const std::u16string after = p.Text();
                ASSERT_NE(Narrow(after), Narrow(before));
                if (redo) {
                    ASSERT_EQ(p.View().UndoRedo(false), 1);
                    ASSERT_EQ(Narrow(p.Text()), Narrow(before));
                }
                // The replay goes from `from` to `to`; its way back from `to` to `from`.
                const std::u16string& from = redo ? before : after;
                const std::u16string& to = redo ? after : before;
                {
                    const CCountHistoryTexts texts;
                    const CFailOneAllocation fail(at);
                    (void)p.View().UndoRedo(redo);
                    spent = CFailOneAllocation::Spent();
                }
                failures += spent ? 1 : 0;
                const std::u16string now = p.Text();
                if (now == from) {
                    EXPECT_FALSE(redo ? p.m_doc.IsRedoEmpty() : p.m_doc.IsUndoEmpty()) << "the step is still offered";
                    continue;
                }
                ASSERT_EQ(Narrow(now), Narrow(to)) << "the replay gives the other text whole";
                // An Undo keeps the older step whatever its way back met. (A Redo whose way
                // back found no memory gives the undo list up, as for any step.)
                if (!redo) {
                    EXPECT_FALSE(p.m_doc.IsUndoEmpty()) << "the older step stays";
                }
                // A way back that found no memory was given up (the user told); else it
                // gives the text back.
                if (redo ? p.m_doc.IsUndoEmpty() : p.m_doc.IsRedoEmpty())
                    continue;
                ++wayBack;
                ASSERT_EQ(p.View().UndoRedo(!redo), 1);
                EXPECT_EQ(Narrow(p.Text()), Narrow(from)) << "and gives the text back";
            }
            EXPECT_GT(failures, 0) << "the replay allocates";
            EXPECT_GT(wayBack, 0) << "the way back was tried";
            EXPECT_FALSE(spent) << "the sweep reached a run without a failure";
        }
    }
}

// Undo of Delete Bookmarked Lines in a separated-values document gives back every deleted
// line as a line of its own (a run of several lines, a run holding a cell with line
// breaks, runs apart), a cell's own breaks inside its line; Redo deletes them again.
TEST(CellTextEscape, UndoOfDeleteBookmarkedLinesGivesBackEachLine)
{
    CModeList modes;
    CPaneSettingsGuard settings;
    const auto indexOf = [](bool lines) {
        return size_t(std::find_if(std::begin(ModeCases), std::end(ModeCases),
                                   [lines](const CModeCase& c) { return c.lines == lines; }) -
                      std::begin(ModeCases));
    };
    struct CCase {
        const char* name;
        bool lines;
        std::vector<std::u16string> text;
        std::vector<int64_t> marks;
    };
    const CCase cases[] = {
        {"a run of lines", false, {u"a,b", u"c,d", u"e,f", u"g,h"}, {1, 2}},
        {"runs apart, the last line among them", false, {u"a,b", u"c,d", u"e,f", u"g,h"}, {0, 2, 3}},
        {"a run holding a cell with line breaks", true, {u"a,b", u"c,\"x\r\ny\"", u"e,\"p\nq\"", u"g,h"}, {1, 2}},
        {"every line", true, {u"a,\"x\ny\"", u"c,d"}, {0, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellPane p(c.text, modes.Id(indexOf(c.lines)));
        p.View().SetCellMode(false);
        const std::u16string before = p.Text();
        const int64_t lines = p.m_doc.GetLineCount();
        ASSERT_EQ(lines, int64_t(c.text.size()));
        for (const int64_t y : c.marks)
            p.m_doc.BookmarkToggle(y, 1);
        int64_t count = 0;
        ASSERT_GE(p.View().DeleteBookmarkedLines(&count), 0);
        const std::u16string after = p.Text();
        const int64_t linesAfter = p.m_doc.GetLineCount();
        ASSERT_NE(Narrow(after), Narrow(before));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(p.View().UndoRedo(false), 1);
            EXPECT_EQ(p.m_doc.GetLineCount(), lines);
            EXPECT_EQ(Narrow(p.Text()), Narrow(before));
            ASSERT_EQ(p.View().UndoRedo(true), 1);
            EXPECT_EQ(p.m_doc.GetLineCount(), linesAfter);
            EXPECT_EQ(Narrow(p.Text()), Narrow(after));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CellTextEscapeModel, ::testing::Range(size_t(0), std::size(ModeCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return ModeCases[info.param].name; });

}  // namespace
