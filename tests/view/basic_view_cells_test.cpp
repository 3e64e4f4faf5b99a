// The pane object's cell commands over a real document object holding a quoted CSV of 30
// lines and 5 columns (empty cells, separators and line breaks inside quotes, wide
// characters), in memory and read from a file: a seeded model of the cell selection
// under clicks, drags, cell selects, Tab moves and escapes; the refusals and edge cases
// of clicking, dragging and whole-column selection; the active cell's text; escape over
// a multi-selection; and what the cell-edit and drop commands refuse.
#include "core/csv/cell_text.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

namespace {

constexpr int32_t NotApplicable = int32_t(0x80004005u);
constexpr int32_t InvalidArg = int32_t(0x80070057u);
constexpr int Columns = 5;

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// The fixture's text: records of five cells, written as CSV (a cell with a comma, a
/// quote or a line break quoted), until the text has 30 lines. The text ends without a
/// line break.
std::u16string FixtureText()
{
    std::u16string text;
    int lines = 1;
    for (int r = 0; lines < 30 || r == 0; ++r) {
        if (r > 0) {
            text += u'\n';
            ++lines;
        }
        for (int c = 0; c < Columns; ++c) {
            const int k = r * Columns + c;
            std::u16string cell = Ascii("r" + std::to_string(r) + "c" + std::to_string(c));
            bool quote = c == 0 && r % 3 == 0;  // quoted although it needs no quotes
            if (k % 7 == 3) {
                cell.clear();
                quote = false;
            } else if (k % 11 == 5) {
                cell += u",x";
                quote = true;
            } else if (k % 13 == 8) {
                cell += u"\nq";
                quote = true;
            } else if (k % 17 == 9) {
                cell = u"\u3042\u3044 \"hi\"";
                quote = true;
            } else if (k % 19 == 12) {
                cell = u"\u4E2D\u6587";
            }
            if (c > 0)
                text += u',';
            if (quote) {
                text += u'"';
                for (char16_t ch : cell) {
                    text += ch;
                    if (ch == u'"')
                        text += u'"';
                    if (ch == u'\n')
                        ++lines;
                }
                text += u'"';
            } else {
                text += cell;
            }
        }
    }
    return text;
}

std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

/// A cell of one line in the reference reading: each line is read on its own, and a quote
/// that does not close on the line quotes nothing; [start, end) is the raw cell text.
struct CRefCell {
    int32_t start, end;
};

std::vector<CRefCell> RefCells(const std::u16string& line)
{
    std::vector<CRefCell> cells;
    const int32_t n = int32_t(line.size());
    int32_t i = 0;
    for (;;) {
        const int32_t start = i;
        if (i < n && line[size_t(i)] == u'"') {
            ++i;
            bool closed = false;
            while (i < n && !closed) {
                if (line[size_t(i)] == u'"' && i + 1 < n && line[size_t(i + 1)] == u'"')
                    i += 2;
                else
                    closed = line[size_t(i++)] == u'"';
            }
            if (!closed)
                i = start + 1;
        }
        while (i < n && line[size_t(i)] != u',')
            ++i;
        cells.push_back({start, i});
        if (i >= n)
            return cells;
        ++i;
    }
}

/// The column holding character index x: a separator belongs to the cell before it.
int32_t RefColumn(const std::u16string& line, int64_t x)
{
    const std::vector<CRefCell> cells = RefCells(line);
    int32_t column = 0;
    while (size_t(column + 1) < cells.size() && cells[size_t(column)].end < x)
        ++column;
    return column;
}

/// The reference text of a cell and whether the reader converts it (a quoted cell).
std::u16string RefCellText(const std::u16string& line, int32_t column, bool& quoted)
{
    quoted = false;
    const std::vector<CRefCell> cells = RefCells(line);
    if (column < 0 || size_t(column) >= cells.size())
        return {};
    const CRefCell c = cells[size_t(column)];
    const std::u16string raw = line.substr(size_t(c.start), size_t(c.end - c.start));
    if (raw.size() < 2 || raw.front() != u'"' || raw.back() != u'"')
        return raw;
    std::u16string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] == u'"') {
            if (i + 2 < raw.size() && raw[i + 1] == u'"') {
                out += u'"';
                ++i;
                continue;
            }
            return raw;  // an undoubled quote inside: the raw text stands
        }
        out += raw[i];
    }
    quoted = true;
    return out;
}

/// The fixture document in cell selection mode, in memory or read from its file, with a
/// pane over it.
class CCsvPane {
public:
    explicit CCsvPane(bool fileBacked) : m_lines(SplitLines(FixtureText()))
    {
        if (fileBacked) {
            m_file = std::make_unique<CTempTestFile>(Utf8(FixtureText()));
            EXPECT_GT(m_doc.OpenFile(m_file->Path(), 65001, 1, 0, ~uint64_t(0)), 0);
        } else {
            m_doc.Load(m_lines);
        }
        m_doc.AdjustColumns(1, 0, nullptr);  // mode 1: the built-in quoted CSV
        m_pane = std::make_unique<CTestPaneView>(m_doc);
        EXPECT_TRUE(m_pane->view.SetCellMode(true));
    }
    ov::CBasicView& View() { return m_pane->view; }
    CViewData& Data() { return m_pane->data(); }
    CTestViewWindow& Window() { return m_pane->window; }

    CPaneDoc m_doc;
    std::vector<std::u16string> m_lines;

private:
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CTestPaneView> m_pane;
};

TEST(BasicViewCells, FixtureReadsAsItsReference)
{
    for (bool fileBacked : {false, true}) {
        SCOPED_TRACE(fileBacked ? "file" : "memory");
        CCsvPane p(fileBacked);
        ASSERT_EQ(p.m_lines.size(), 30u);
        ASSERT_EQ(p.m_doc.GetLogicalLines(), 30);
        EXPECT_EQ(p.m_doc.GetSepPosCount(), Columns);
        EXPECT_EQ(p.m_doc.m_bCsvCellMode, 1);
        for (int64_t y = 0; y < 30; ++y) {
            const std::u16string& line = p.m_lines[size_t(y)];
            ASSERT_EQ(p.m_doc.Line(y), line);
            for (int64_t x = 0; x <= int64_t(line.size()); ++x)
                ASSERT_EQ(p.m_doc.LogicalToCell({x, y}, false, false), RefColumn(line, x)) << y << " " << x;
        }
    }
}

// The reference reading holds on lines beyond the fixture's shapes too.
TEST(BasicViewCells, ReferenceReadingOfOddLines)
{
    const std::vector<std::u16string> lines = {
        u"a,\"b,c", u"\"x\"\"y\",z", u"\"ab\"c,d", u",,", u"\"\"", u"\"a,b\"\",c", u"\"", u"q\",\"r", u"",
    };
    CPaneDoc doc;
    doc.Load(lines);
    doc.AdjustColumns(1, 0, nullptr);
    for (int64_t y = 0; y < int64_t(lines.size()); ++y)
        for (int64_t x = 0; x <= int64_t(lines[size_t(y)].size()); ++x)
            EXPECT_EQ(doc.LogicalToCell({x, y}, false, false), RefColumn(lines[size_t(y)], x))
                << Utf8(lines[size_t(y)]) << " at " << x;
}

// Seeded model of the cell selection: anchor and active cell, the caret's cell, whether the
// cells form a whole-column selection, and the line texts (Tab in the last cell of a
// short line adds a cell). After every call the pane's cell rectangle equals the model's
// ordered corners, and the active cell's line is -1 exactly when the model has none.
TEST(BasicViewCells, CellSelectionModel)
{
    for (bool fileBacked : {false, true}) {
        const uint32_t seed = fileBacked ? 7u : 3u;
        SCOPED_TRACE(std::string(fileBacked ? "file " : "memory ") + std::to_string(seed));
        CPaneSettingsGuard settings;
        g_HostSettings.m_bCsvTabCreateCell = true;
        CCsvPane p(fileBacked);
        std::vector<std::u16string>& lines = p.m_lines;
        int created = 0;
        std::mt19937 rng(seed);
        CPointU anchor = p.Data().m_ptCellAnchor, active = p.Data().m_ptCell;
        ASSERT_EQ(PosText(active), "(0,0)") << "cell mode starts at the caret's cell";
        CPointU caretCell = active;
        bool whole = false;
        const int64_t count = int64_t(lines.size());
        auto seps = [&](int64_t y) { return int32_t(RefCells(lines[size_t(y)]).size()) - 1; };
        auto spansAll = [&] {
            int64_t bottom = count - 1;
            if (bottom > 0 && lines[size_t(bottom)].empty())
                --bottom;
            return std::min(anchor.y, active.y) <= 0 && std::max(anchor.y, active.y) >= bottom;
        };
        auto randomPos = [&] {
            // Mostly inside the text; sometimes past a line end or below the last line, and
            // often on the first or last line, where cells become whole columns.
            int64_t y = int64_t(rng() % uint32_t(count + (rng() % 8 == 0 ? 5 : 0)));
            if (rng() % 4 == 0)
                y = rng() % 2 ? 0 : count - 1;
            const int64_t len = int64_t(lines[size_t(std::min(y, count - 1))].size());
            int64_t x = int64_t(rng() % uint32_t(len + 1 + (rng() % 8 == 0 ? 9 : 0)));
            if (rng() % 16 == 0)
                (rng() % 2 ? x : y) = -1 - int64_t(rng() % 3);  // before the start
            return CPointU{x, y};
        };
        auto clampedCell = [&](CPointU pos) {
            // Before the start is the start; below the last line is the end.
            const int64_t y = std::clamp<int64_t>(pos.y, 0, count - 1);
            const int64_t len = int64_t(lines[size_t(y)].size());
            const int64_t x = pos.y > y ? len : std::clamp<int64_t>(pos.x, 0, len);
            return CPointU{RefColumn(lines[size_t(y)], x), y};
        };
        std::ostringstream log;
        for (int step = 0; step < 5000; ++step) {
            const int op = int(rng() % 8);
            switch (op) {
            case 0:
            case 1: {  // a click, extending with Shift when the op is 1
                const CPointU pos = randomPos();
                const bool extend = op == 1;
                log << (extend ? "shift-click " : "click ") << PosText(pos) << "\n";
                p.View().ClickCell(pos, extend);
                const CPointU c = clampedCell(pos);
                const bool keep = extend && anchor.y >= 0;
                if (!keep) {
                    anchor = c;
                    whole = false;
                }
                active = caretCell = c;
                whole = whole || spansAll();
                break;
            }
            case 2: {
                const CPointU pos = randomPos();
                log << "drag " << PosText(pos) << "\n";
                p.View().DragCellTo(pos);
                if (anchor.y >= 0 && !whole)
                    active = caretCell = clampedCell(pos);
                break;
            }
            case 3:
                log << "select cell\n";
                p.View().SelectCell();
                whole = false;
                break;
            case 4:
            case 5: {
                const bool backwards = op == 5;
                log << (backwards ? "shift-tab\n" : "tab\n");
                p.View().GoToNextCell(backwards);
                whole = false;
                const int64_t y = caretCell.y;
                if (backwards) {
                    if (caretCell.x >= 1)
                        anchor = active = caretCell = {caretCell.x - 1, y};
                } else {
                    if (caretCell.x == seps(y) && seps(y) + 1 < Columns) {
                        lines[size_t(y)] += u',';  // the last cell gets a neighbour
                        ++created;
                    }
                    if (caretCell.x < seps(y))
                        anchor = active = caretCell = {caretCell.x + 1, y};
                }
                break;
            }
            case 6:
                log << "escape\n";
                p.View().Escape();
                whole = false;
                break;
            default:  // the cell selection goes; the caret stays
                log << "reset\n";
                p.View().SetCaretCellPos({-1, -1}, false, false);
                anchor = active = {-1, -1};
                break;
            }
            CPointU topLeft{-9, -9}, bottomRight{-9, -9};
            const bool has = p.View().GetCellSelection(topLeft, bottomRight);
            ASSERT_EQ(p.Data().m_ptCell.y == -1, active.y < 0) << log.str();
            ASSERT_EQ(has, active.y >= 0) << log.str();
            if (has) {
                const CPointU wantTL{std::min(anchor.x, active.x), std::min(anchor.y, active.y)};
                const CPointU wantBR{std::max(anchor.x, active.x), std::max(anchor.y, active.y)};
                ASSERT_EQ(PosText(topLeft) + PosText(bottomRight), PosText(wantTL) + PosText(wantBR)) << log.str();
            }
            ASSERT_EQ(p.Data().m_nSelColFirst != -1, whole) << log.str();
            const CPointU caret = p.Data().m_ptLogicalCaret;
            ASSERT_EQ(caret.y, caretCell.y) << log.str();
            ASSERT_EQ(RefColumn(lines[size_t(caret.y)], caret.x), caretCell.x) << log.str();
        }
        for (int64_t y = 0; y < count; ++y)
            ASSERT_EQ(p.m_doc.Line(y), lines[size_t(y)]) << y;
        EXPECT_GT(created, 0) << "some Tab added a cell";
    }
}

/// The view state the cell commands touch, as text.
std::string CellState(ov::CBasicView& view)
{
    const CViewData& d = view.m_ViewData;
    std::ostringstream out;
    out << "caret " << PosText(d.m_ptLogicalCaret) << " sel " << int(d.m_bSel) << PosText(d.m_ptSelStart)
        << PosText(d.m_ptSelEnd) << " cells " << PosText(d.m_ptCellAnchor) << PosText(d.m_ptCell) << " columns "
        << d.m_nSelColFirst << "," << d.m_nSelColLast << " line " << int(d.m_bLine) << " edit " << int(d.m_bCellEdit)
        << " multi " << (d.m_pSelArray ? int(d.m_pSelArray->size()) : -1) << " drag " << d.m_iCurSel;
    return out.str();
}

TEST(BasicViewCells, SetCellMode)
{
    CCsvPane p(false);
    p.m_doc.m_bHideQuotes = 1;
    const int finished = p.m_doc.m_recorder.m_nFinishInsert;
    p.Window().Clear();
    EXPECT_TRUE(p.View().SetCellMode(false));
    EXPECT_EQ(p.m_doc.m_bCsvCellMode, 0);
    EXPECT_EQ(p.m_doc.m_bHideQuotes, 0) << "hidden quotes end with cell selection mode";
    EXPECT_GT(p.m_doc.m_recorder.m_nFinishInsert, finished);
    ASSERT_GE(p.Window().m_calls.size(), 2u);
    EXPECT_EQ(p.Window().m_calls.back(), "OnCaretMoved 0");
    EXPECT_EQ(p.Window().m_calls[p.Window().m_calls.size() - 2], "OnTextEdited");
    EXPECT_TRUE(p.View().SetCellMode(false)) << "already off";
    EXPECT_TRUE(p.View().SetCellMode(true));
    EXPECT_EQ(p.m_doc.m_bCsvCellMode, 1);
    EXPECT_TRUE(p.View().SetCellMode(true)) << "already on";

    CPaneDoc plain;
    plain.Load({u"plain words", u"and no separator", u"anywhere at all"});
    CTestPaneView pane(plain);
    EXPECT_FALSE(pane.view.SetCellMode(true)) << "no separated-values mode to enter";
    EXPECT_EQ(plain.m_bCsvCellMode, 0);
    EXPECT_TRUE(pane.view.SetCellMode(false));
}

TEST(BasicViewCells, ClickCellCases)
{
    CCsvPane p(true);
    // Outside cell selection mode a click places the text caret.
    p.View().SetCellMode(false);
    const std::string before = PosText(p.Data().m_ptCell);
    p.View().ClickCell({3, 2}, false);
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(3,2)");
    EXPECT_EQ(PosText(p.Data().m_ptCell), before);
    p.View().ClickCell({6, 2}, true);
    EXPECT_EQ(p.Data().m_bSel, 1) << "Shift extends the text selection";
    p.View().SetCellMode(true);

    // A Shift-click without an anchor cell is a plain click.
    p.View().SetCaretCellPos({-1, -1}, false, false);
    ASSERT_EQ(p.Data().m_ptCellAnchor.y, -1);
    p.View().ClickCell({12, 4}, true);  // '"r3c0","r3c1,x",,r3c3,r3c4': inside column 1
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor), "(1,4)");
    EXPECT_EQ(PosText(p.Data().m_ptCell), "(1,4)");
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(7,4)") << "the caret at the cell's start";

    // With an anchor, Shift keeps it; a plain click moves both; line selection goes.
    p.View().ClickCell({0, 7}, true);
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(1,4)(0,7)");
    p.Data().m_bLine = 1;
    const int finished = p.m_doc.m_recorder.m_nFinishInsert;
    p.Window().Clear();
    p.View().ClickCell({99, 3}, false);
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(4,3)(4,3)") << "past the end: last cell";
    EXPECT_EQ(p.Data().m_bLine, 0);
    EXPECT_GT(p.m_doc.m_recorder.m_nFinishInsert, finished);
    ASSERT_GE(p.Window().m_calls.size(), 2u);
    EXPECT_EQ(p.Window().m_calls.back(), "OnCaretMoved 1");
    EXPECT_EQ(p.Window().m_calls[p.Window().m_calls.size() - 2], "OnTextEdited");
}

// Positions outside the document are moved into it; one before the start is the first cell
// (the document's own limit keeps a negative line, which as the active cell's line would
// end the cell selection and leave its anchor behind).
TEST(BasicViewCells, PositionsOutsideTheDocument)
{
    struct CCase {
        const char* name;
        CPointU pos;
        const char* cell;
    } cases[] = {
        {"above the first line", {-9, -1}, "(0,0)"},
        {"far above", {3, -1000}, "(0,0)"},
        {"left of a line", {-5, 6}, "(0,6)"},
        {"past a line end", {99, 6}, "(3,6)"},  // 'q",r4c2,r4c3,': four cells
        {"below the last line", {3, 1000}, "(2,29)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool drag : {false, true}) {
            CCsvPane p(false);
            p.View().ClickCell({0, 12}, false);
            if (drag)
                p.View().DragCellTo(c.pos);
            else
                p.View().ClickCell(c.pos, true);
            EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(0,12)" + std::string(c.cell));
            CPointU tl, br;
            EXPECT_TRUE(p.View().GetCellSelection(tl, br));
            EXPECT_EQ(p.Data().m_ptLogicalCaret.y, p.Data().m_ptCell.y);
        }
    }
}

TEST(BasicViewCells, DragCellToCases)
{
    CCsvPane p(false);
    p.View().ClickCell({0, 3}, false);
    // Refused: whole columns selected, no anchor cell, outside cell selection mode.
    struct CCase {
        const char* name;
        void (*arrange)(CCsvPane&);
    } refused[] = {
        {"whole columns", [](CCsvPane& q) { ASSERT_EQ(q.View().SelectColumns(1, 2, false), 0); }},
        {"no anchor", [](CCsvPane& q) { q.View().SetCaretCellPos({-1, -1}, false, false); }},
        {"text mode", [](CCsvPane& q) { q.View().SetCellMode(false); }},
    };
    for (const CCase& c : refused) {
        SCOPED_TRACE(c.name);
        CCsvPane q(false);
        q.View().ClickCell({0, 3}, false);
        c.arrange(q);
        const std::string state = CellState(q.View());
        q.View().DragCellTo({5, 9});
        EXPECT_EQ(CellState(q.View()), state);
    }

    // A drag moves the active cell and the caret to the cell's start and ends the search
    // range.
    p.Data().m_ptSearchStart = {0, 1};
    p.Data().m_ptSearchEnd = {3, 1};
    p.Window().Clear();
    p.View().DragCellTo({9, 13});  // 'q",r9c3,"r9c4,x"': inside column 2
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(0,3)(2,13)");
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(8,13)");
    EXPECT_EQ(p.Data().m_ptSearchStart.y, -1);
    EXPECT_TRUE(p.Window().Called("OnCaretMoved 0"));
    EXPECT_FALSE(p.Window().Called("OnCaretMoved 1"));
    EXPECT_EQ(p.Window().m_calls.back(), "OnTextEdited");

    // In a row selection the moving row follows and the column is the first.
    p.Data().m_bLine = 1;
    p.View().DragCellTo({12, 20});
    EXPECT_EQ(PosText(p.Data().m_ptCell), "(0,20)");
    EXPECT_EQ(p.Data().m_nLineSelView2, 20);
}

TEST(BasicViewCells, SelectColumnsStatuses)
{
    struct CCase {
        int32_t first, last, status;
    } cases[] = {
        {0, 4, 0}, {1, 1, 0}, {4, 4, 0}, {3, 1, 0}, {0, 5, InvalidArg}, {5, 5, InvalidArg},
        {-1, 2, InvalidArg}, {2, -1, InvalidArg},
    };
    CCsvPane p(false);
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        p.View().ClickCell({0, 3}, false);
        const std::string state = CellState(p.View());
        ASSERT_EQ(p.View().SelectColumns(c.first, c.last, false), c.status);
        if (c.status != 0) {
            EXPECT_EQ(CellState(p.View()), state);
            continue;
        }
        EXPECT_EQ(p.Data().m_nSelColFirst, c.first);
        EXPECT_EQ(p.Data().m_nSelColLast, c.last);
        CPointU tl, br;
        ASSERT_TRUE(p.View().GetCellSelection(tl, br));
        EXPECT_EQ(PosText(tl) + PosText(br),
                  PosText({std::min(c.first, c.last), 0}) + PosText({std::max(c.first, c.last), 29}));
        int32_t first = -9, last = -9;
        bool whole = false;
        EXPECT_TRUE(p.View().GetSelectedColumns(first, last, &whole));
        EXPECT_EQ(first, std::min(c.first, c.last));
        EXPECT_EQ(last, std::max(c.first, c.last));
        EXPECT_TRUE(whole);
    }
    // Below one heading line when headings are skipped.
    p.m_doc.m_nHeadingLines = 1;
    ASSERT_EQ(p.View().SelectColumns(2, 2, true), 0);
    CPointU tl, br;
    ASSERT_TRUE(p.View().GetCellSelection(tl, br));
    EXPECT_EQ(PosText(tl) + PosText(br), "(2,1)(2,29)");
    ASSERT_EQ(p.View().SelectColumns(2, 2, false), 0);
    ASSERT_TRUE(p.View().GetCellSelection(tl, br));
    EXPECT_EQ(PosText(tl), "(2,0)");

    CPaneDoc plain;
    plain.Load({u"a,b"});
    CTestPaneView pane(plain);
    EXPECT_EQ(pane.view.SelectColumns(0, 0, false), NotApplicable);
    EXPECT_EQ(pane.view.SelectColumn(false), NotApplicable);
}

TEST(BasicViewCells, SelectColumnOfTheCurrentCells)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        int32_t status;
        int32_t first, last;  // the whole columns afterwards
    } cases[] = {
        {"one cell", {2, 5}, {2, 5}, 0, 2, 2},
        {"a rectangle", {3, 2}, {1, 8}, 0, 1, 3},
        {"first at the column count", {5, 1}, {5, 1}, 1, -1, -1},
        {"last at the column count", {2, 1}, {5, 1}, InvalidArg, -1, -1},
        {"no cell selection", {-1, -1}, {-1, -1}, InvalidArg, -1, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCsvPane p(false);
        p.Data().m_ptCellAnchor = c.anchor;
        p.Data().m_ptCell = c.cell;
        const std::string state = CellState(p.View());
        p.Window().Clear();
        ASSERT_EQ(p.View().SelectColumn(false), c.status);
        if (c.status != 0) {
            EXPECT_EQ(CellState(p.View()), state);
            EXPECT_TRUE(p.Window().m_calls.empty());
            continue;
        }
        EXPECT_EQ(p.Data().m_nSelColFirst, c.first);
        EXPECT_EQ(p.Data().m_nSelColLast, c.last);
        EXPECT_EQ(p.Window().m_calls.back(), "OnCaretMoved 0");
    }
    // Outside cell selection mode: the caret's column.
    CCsvPane p(false);
    p.View().SetCellMode(false);
    p.View().JumpTo({10, 3});  // ",r2c1,\u4E2D\u6587,r2c3,r2c4": inside column 3
    ASSERT_EQ(p.View().SelectColumn(false), 0);
    EXPECT_EQ(p.Data().m_nSelColFirst, 3);
    EXPECT_EQ(p.Data().m_nSelColLast, 3);
}

TEST(BasicViewCells, GetSelectedColumnsByShape)
{
    CCsvPane p(false);
    int32_t first = 0, last = 0;
    bool whole = true;
    // A cell selection: its columns, not whole columns.
    p.View().ClickCell({0, 4}, false);  // column 0
    p.View().ClickCell({20, 7}, true);  // column 2 of line 7
    EXPECT_TRUE(p.View().GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(std::to_string(first) + "," + std::to_string(last), "0,2");
    EXPECT_FALSE(whole);
    EXPECT_TRUE(p.View().GetSelectedColumns(first, last, nullptr));

    // A text selection: the columns it spans; a caret: its column.
    p.View().SetCellMode(false);
    p.View().ClickAt({7, 10}, false, false);   // "r7c0,r7c1,r7c2,,r7c4": column 1
    p.View().ClickAt({16, 10}, false, true);  // column 3
    EXPECT_TRUE(p.View().GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(std::to_string(first) + "," + std::to_string(last), "1,3");
    EXPECT_FALSE(whole);
    p.View().ClickAt({12, 10}, false, false);
    EXPECT_TRUE(p.View().GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(std::to_string(first) + "," + std::to_string(last), "2,2");

    // Whole columns.
    ASSERT_EQ(p.View().SelectColumns(3, 1, false), 0);
    EXPECT_TRUE(p.View().GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(std::to_string(first) + "," + std::to_string(last), "1,3");
    EXPECT_TRUE(whole);

    // Not separated values: nothing.
    CPaneDoc plain;
    plain.Load({u"a,b"});
    CTestPaneView pane(plain);
    whole = true;
    EXPECT_FALSE(pane.view.GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    EXPECT_FALSE(whole);
}

// Select cell, Tab and escape are commands: each closes the typed run and starts an undo
// step of its own.
TEST(BasicViewCells, CommandsOpenTheCommandBracket)
{
    CCsvPane p(false);
    p.View().ClickCell({4, 10}, false);
    void (*commands[])(ov::CBasicView&) = {
        [](ov::CBasicView& v) { v.SelectCell(); },
        [](ov::CBasicView& v) { v.GoToNextCell(false); },
        [](ov::CBasicView& v) { v.GoToNextCell(true); },
        [](ov::CBasicView& v) { v.Escape(); },
    };
    for (auto* command : commands) {
        p.m_doc.GetEditState().m_bNewUndoGroup = false;
        const int finished = p.m_doc.m_recorder.m_nFinishInsertRecord;
        command(p.View());
        EXPECT_TRUE(p.m_doc.GetEditState().m_bNewUndoGroup);
        EXPECT_EQ(p.m_doc.m_recorder.m_nFinishInsertRecord, finished + 1);
    }
}

TEST(BasicViewCells, AfterColumnsPassesTheStatusOn)
{
    CCsvPane p(false);
    for (int32_t status : {0, 1, InvalidArg}) {
        p.Window().Clear();
        EXPECT_EQ(p.View().AfterColumns(status), status);
        EXPECT_EQ(p.Window().m_calls, (std::vector<std::string>{"OnTextEdited", "OnCaretMoved 1"}));
    }
}

TEST(BasicViewCells, TabAndSelectCell)
{
    for (bool create : {false, true}) {
        SCOPED_TRACE(create);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bCsvTabCreateCell = create;
        CCsvPane p(false);
        // Line 9 is 'q"': one cell of five.
        p.View().ClickCell({1, 9}, false);
        p.View().GoToNextCell(false);
        EXPECT_EQ(p.m_doc.Line(9), create ? u"q\",": u"q\"");
        EXPECT_EQ(PosText(p.Data().m_ptCell), create ? "(1,9)" : "(0,9)");
        EXPECT_EQ(PosText(p.Data().m_ptCellAnchor), PosText(p.Data().m_ptCell));
        EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), create ? "(3,9)" : "(0,9)");
        p.View().GoToNextCell(true);
        EXPECT_EQ(PosText(p.Data().m_ptCell), "(0,9)");
        p.View().GoToNextCell(true);
        EXPECT_EQ(PosText(p.Data().m_ptCell), "(0,9)") << "no cell before the first";
        // A quote that does not close on its line does not hold the new separator.
        p.View().ClickCell({8, 21}, false);  // 'r17c0,"r17c1'
        p.View().GoToNextCell(false);
        EXPECT_EQ(p.m_doc.Line(21), create ? u"r17c0,\"r17c1," : u"r17c0,\"r17c1");
        EXPECT_EQ(PosText(p.Data().m_ptCell), create ? "(2,21)" : "(1,21)");
        EXPECT_EQ(p.m_doc.LogicalToCell(p.Data().m_ptLogicalCaret, false, false), create ? 2 : 1);
    }
    // Select cell: the caret's cell text as a text selection; the cells stay.
    CCsvPane p(false);
    p.View().ClickCell({10, 1}, false);  // '"r1c0,x",r1c1,...': column 1
    p.View().SelectCell();
    EXPECT_EQ(p.Data().m_bSel, 1);
    EXPECT_EQ(PosText(p.Data().m_ptSelStart) + PosText(p.Data().m_ptSelEnd), "(9,1)(13,1)");
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(13,1)");
    EXPECT_EQ(PosText(p.Data().m_ptCell), "(1,1)");
}

TEST(BasicViewCells, CellTextOfEveryCell)
{
    for (bool fileBacked : {false, true}) {
        SCOPED_TRACE(fileBacked ? "file" : "memory");
        CCsvPane p(fileBacked);
        int quotedCells = 0;
        for (int64_t y = 0; y < 30; ++y) {
            const std::u16string& line = p.m_lines[size_t(y)];
            for (int32_t x = 0; x < int32_t(RefCells(line).size()); ++x) {
                bool wantQuoted = false;
                const std::u16string want = RefCellText(line, x, wantQuoted);
                p.Data().m_ptCellAnchor = p.Data().m_ptCell = {x, y};
                bool quoted = !wantQuoted;
                ASSERT_EQ(Utf8(p.View().GetCellText(&quoted)), Utf8(want)) << x << "," << y;
                EXPECT_EQ(quoted, wantQuoted) << x << "," << y;
                EXPECT_EQ(p.View().GetCellText(nullptr), want);
                quotedCells += wantQuoted;
            }
        }
        EXPECT_GE(quotedCells, 10) << "the fixture has quoted cells";
    }
}

// The pane reads a quoted cell in one pass; every cell of random lines reads as the
// document's cell reader gives it, in quoted modes with a one- and a two-unit separator,
// an escape mode and a plain mode, with and without cells under edit on the line.
TEST(BasicViewCells, CellTextAsTheCellReader)
{
    CTestModes modes;
    const uint8_t quotedStr = modes.Add(u"::", true, false);
    const uint8_t escaped = modes.Add(u";", false, true);
    const uint8_t plain = modes.Add(u",", false, false);
    const char16_t alphabet[] = u"ab\",:;\\ ";
    for (uint8_t mode : {uint8_t(1), quotedStr, escaped, plain}) {
        for (bool edited : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (edited ? " edited" : ""));
            std::mt19937 rng(mode * 2u + edited);
            std::vector<std::u16string> lines(300);
            for (std::u16string& line : lines) {
                const int n = int(rng() % 15);
                for (int i = 0; i < n; ++i)
                    line += alphabet[rng() % (std::size(alphabet) - 1)];
            }
            CPaneDoc doc;
            doc.Load(lines);
            doc.m_nCsvMode = mode;
            doc.m_bCsvCellMode = 1;
            if (edited) {
                // Cell 0 of every fourth line ends after its third unit; the array is
                // ordered by line, last line first.
                for (int64_t y = int64_t(lines.size()) - 1; y >= 0; y -= 4)
                    doc.m_aCellEnd.push_back(CCellPos{0, y, 0, std::min<int32_t>(3, int32_t(lines[size_t(y)].size()))});
            }
            CTestPaneView pane(doc);
            const CSV* sv = GetSVFromMode(mode);
            CCellTextBuf buf;
            for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                const std::u16string& line = lines[size_t(y)];
                for (int32_t x = 0; x < 12; ++x) {
                    const CCellPos* ends = doc.m_aCellEnd.empty() ? nullptr : doc.m_aCellEnd.data();
                    const int32_t want = CsvGetCellText(sv, line.data(), int32_t(line.size()), ends,
                                                        ends ? ends + doc.m_aCellEnd.size() : nullptr, x, y, 0, buf);
                    pane.data().m_ptCell = {x, y};
                    bool quoted = false;
                    ASSERT_EQ(Utf8(pane.view.GetCellText(&quoted)), Utf8(buf.m_p)) << Utf8(line) << " cell " << x;
                    ASSERT_EQ(quoted, want != 0) << Utf8(line) << " cell " << x;
                }
            }
            doc.m_aCellEnd.clear();
            doc.m_bCsvCellMode = 0;
            doc.m_nCsvMode = 0;
        }
    }
}

TEST(BasicViewCells, CellTextWithoutACell)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        bool csv, cellMode;
        CPointU cell;
    } cases[] = {
        {"empty document", {u""}, true, true, {0, 0}},
        {"outside cell mode", {u"a,b", u"c,d"}, true, false, {1, 0}},
        {"no active cell", {u"a,b", u"c,d"}, true, true, {1, -1}},
        {"not separated values", {u"a,b", u"c,d"}, false, false, {1, 0}},
        {"a column past the line", {u"a,b", u"c,d"}, true, true, {7, 1}},
        {"a line past the end", {u"a,b", u"c,d"}, true, true, {0, 5}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = c.csv ? 1 : 0;
        doc.m_bCsvCellMode = c.cellMode;
        CTestPaneView pane(doc);
        pane.data().m_ptCell = c.cell;
        bool quoted = true;
        EXPECT_EQ(pane.view.GetCellText(&quoted), u"");
        EXPECT_FALSE(quoted);
        EXPECT_EQ(pane.view.GetCellText(nullptr), u"");
        doc.m_bCsvCellMode = 0;
        doc.m_nCsvMode = 0;
    }
}

/// One selection per line, bottom-right first: on line i from character from[i] to the
/// caret at 3 + i (a caret alone when from[i] is 3 + i).
std::vector<CSel>* Selections(const std::vector<int>& from)
{
    auto* sels = new std::vector<CSel>;
    for (int i = int(from.size()) - 1; i >= 0; --i)
        sels->push_back(MakeSel({from[size_t(i)], i}, {3 + i, i}, {3 + i, i}));
    return sels;
}

TEST(BasicViewCells, EscapeCases)
{
    struct CCase {
        const char* name;
        std::vector<int> from;  // per line; 3 + line is a caret
        bool sel;               // m_bSel of the main selection
        int32_t drag;           // m_iCurSel
        bool multiSelOn;
        bool result;
        bool keepsArray;
        int32_t remembered;  // the remembered caret column afterwards
    } cases[] = {
        // The remembered column is the caret's of storage index m_iCurSel or else 0 (the
        // bottom selection, whose caret is at 5).
        {"carets only", {3, 4, 5}, false, -1, true, false, false, 5},
        {"carets only, main selection", {3, 4, 5}, true, 1, true, true, false, 4},
        {"extents, dragged one", {1, 4, 2}, true, 1, true, true, true, 4},
        {"extents, dragged top one", {1, 4, 2}, true, 2, true, true, true, 3},
        {"extents, no dragged one", {1, 4, 2}, false, -1, true, true, true, 5},
        {"extents, dragged index outside", {1, 4, 2}, false, 3, true, true, true, 5},
        {"extents, multi-selection off", {1, 4, 2}, true, 1, false, true, false, 4},
        {"extents, multi-selection off, no main selection", {1, 4, 5}, false, -1, false, false, false, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = c.multiSelOn;
        CPaneDoc doc;
        doc.Load({u"abcdefg", u"hijklmn", u"opqrstu"});
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        d.m_pSelArray = Selections(c.from);
        d.m_bSel = c.sel;
        d.m_ptSelStart = {1, 2};
        d.m_ptSelEnd = d.m_ptLogicalCaret = {4, 2};
        d.m_iCurSel = c.drag;
        d.m_nRememberedX = 77;
        EXPECT_EQ(pane.view.Escape(), c.result);
        EXPECT_EQ(d.m_iCurSel, -1);
        EXPECT_EQ(d.m_nRememberedX, c.remembered);
        if (c.keepsArray) {
            ASSERT_NE(d.m_pSelArray, nullptr);
            ASSERT_EQ(d.m_pSelArray->size(), c.from.size());
            for (const CSel& s : *d.m_pSelArray)
                EXPECT_EQ(PosText(SelStart(s)) + PosText(SelEnd(s)), PosText(SelCaret(s)) + PosText(SelCaret(s)));
            EXPECT_EQ(PosText(d.m_ptSelStart) + PosText(d.m_ptSelEnd), "(4,2)(4,2)") << "the main one too";
            EXPECT_TRUE(pane.window.Called("InvalidateText"));
        } else {
            EXPECT_EQ(d.m_pSelArray, nullptr) << "deselected";
            EXPECT_EQ(d.m_bSel, 0);
        }
    }

    // A plain selection is deselected; nothing selected gives false.
    CPaneDoc doc;
    doc.Load({u"abcdefg"});
    CTestPaneView pane(doc);
    pane.view.ClickAt({1, 0}, false, false);
    pane.view.ClickAt({3, 0}, false, true);
    EXPECT_TRUE(pane.view.Escape());
    EXPECT_EQ(pane.data().m_bSel, 0);
    EXPECT_FALSE(pane.view.Escape());

    // In cell selection mode without a cell edit the cells stay.
    CCsvPane p(false);
    p.View().ClickCell({0, 2}, false);
    p.View().ClickCell({0, 5}, true);
    EXPECT_FALSE(p.View().Escape());
    CPointU tl, br;
    EXPECT_TRUE(p.View().GetCellSelection(tl, br));
    EXPECT_EQ(PosText(tl) + PosText(br), "(0,2)(0,5)");
}

// The branches for a running cell edit, with the edit flag set by hand (beginning an edit
// waits for the view core's cell editing, whose ending and undoing are stand-ins that
// succeed and do nothing).
TEST(BasicViewCells, WhileACellIsEdited)
{
    CCsvPane p(false);
    p.View().ClickCell({0, 2}, false);
    p.View().ClickCell({10, 3}, true);  // cells (0,2) to (3,3)
    p.Data().m_bCellEdit = 1;

    // Inside the edited cells a click places the text caret and keeps the cells.
    p.View().ClickCell({2, 3}, false);
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(2,3)");
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(0,2)(3,3)");
    // With a multi-selection (one selection per edited cell) it does nothing.
    p.Data().m_pSelArray = new std::vector<CSel>{MakeSel({0, 3}, {4, 3}, {4, 3})};
    p.View().ClickCell({1, 2}, false);
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(2,3)");
    delete p.Data().m_pSelArray;
    p.Data().m_pSelArray = nullptr;
    // Dragging cells waits for the edit to end.
    const std::string state = CellState(p.View());
    p.View().DragCellTo({0, 9});
    EXPECT_EQ(CellState(p.View()), state);
    // Escape cancels the edit (through the view core) and reports it.
    p.Window().Clear();
    EXPECT_TRUE(p.View().Escape());
    EXPECT_EQ(p.Window().m_calls.back(), "OnTextEdited");
    // Outside the edited cells the edit is ended first, then the click selects.
    p.View().ClickCell({0, 9}, false);
    EXPECT_EQ(PosText(p.Data().m_ptCellAnchor) + PosText(p.Data().m_ptCell), "(0,9)(0,9)");
    p.Data().m_bCellEdit = 0;
}

// The cell-edit and drop commands refuse what they may not do and then change nothing:
// action 0, ending or cancelling with no edit, a drop side without Shift, a drop onto the
// dragged cells, and every write on a read-only document.
TEST(BasicViewCells, CellCommandsRefuseWhatTheyMayNotDo)
{
    for (bool fileBacked : {false, true}) {
        SCOPED_TRACE(fileBacked ? "file" : "memory");
        CCsvPane p(fileBacked);
        p.View().ClickCell({0, 2}, false);
        p.View().ClickCell({8, 5}, true);
        p.m_doc.GetEditState().m_bNewUndoGroup = false;
        const std::string state = CellState(p.View());
        const uint64_t modified = p.m_doc.m_nModifyCount;
        const int finished = p.m_doc.m_recorder.m_nFinishInsert;
        p.Window().Clear();
        EXPECT_FALSE(p.View().BeginCellEdit(0));
        EXPECT_TRUE(p.View().EndCellEdit(false));
        EXPECT_TRUE(p.View().EndCellEdit(true));
        p.View().CancelCellEdit();
        CPointU target{3, 9};
        EXPECT_EQ(p.View().GetCellDropSide(target, false), 0);
        EXPECT_EQ(PosText(target), "(3,9)");
        CPointU topLeft, bottomRight;
        ASSERT_TRUE(p.View().GetCellSelection(topLeft, bottomRight));
        for (bool copy : {false, true}) {
            EXPECT_FALSE(p.View().MoveCells(topLeft, 0, copy));
            EXPECT_FALSE(p.View().MoveCells(bottomRight, 0, copy));
        }
        EXPECT_EQ(CellState(p.View()), state);
        EXPECT_EQ(p.m_doc.m_nModifyCount, modified);
        EXPECT_FALSE(p.m_doc.GetEditState().m_bNewUndoGroup);
        EXPECT_EQ(p.m_doc.m_recorder.m_nFinishInsert, finished);
        EXPECT_TRUE(p.Window().m_calls.empty());
        p.m_doc.m_bReadOnly = 1;
        for (uint8_t action : {1, 2, 3})
            EXPECT_FALSE(p.View().BeginCellEdit(action));
        EXPECT_EQ(p.View().SetCellText(u"new text"), NotApplicable);
        for (unsigned side : {0u, 1u, 2u})
            EXPECT_FALSE(p.View().MoveCells({3, 9}, side, false));
        p.m_doc.m_bReadOnly = 0;
        EXPECT_EQ(CellState(p.View()), state);
        for (int64_t y = 0; y < 30; ++y)
            ASSERT_EQ(p.m_doc.Line(y), p.m_lines[size_t(y)]);
    }
}

}  // namespace
