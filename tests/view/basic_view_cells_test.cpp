// The pane object's cell commands over a real document object holding a quoted CSV of 30
// lines and 5 columns (empty cells, separators and line breaks inside quotes, wide
// characters), in memory and read from a file: a seeded model of the cell selection
// under clicks, drags, cell selects, Tab moves and escapes; the refusals and edge cases
// of clicking, dragging and whole-column selection; the active cell's text; escape over
// a multi-selection; and the cell-edit and drop commands that still refuse.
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

/// A cell of one line in the reference reading: each line is read on its own (a quote that
/// does not close by the line end runs to it); [start, end) is the raw cell text.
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
            while (i < n) {
                if (line[size_t(i)] == u'"') {
                    if (i + 1 < n && line[size_t(i + 1)] == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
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

// Seeded model of the cell selection: anchor and active cell, the caret's cell, whether the
// cells form a whole-column selection. Tab does not add cells here (a table below covers
// that). After every call the pane's cell rectangle equals the model's
// ordered corners, and the active cell's line is -1 exactly when the model has none.
TEST(BasicViewCells, CellSelectionModel)
{
    for (bool fileBacked : {false, true}) {
        const uint32_t seed = fileBacked ? 7u : 3u;
        SCOPED_TRACE(std::string(fileBacked ? "file " : "memory ") + std::to_string(seed));
        CPaneSettingsGuard settings;
        g_HostSettings.m_bCsvTabCreateCell = false;
        CCsvPane p(fileBacked);
        const std::vector<std::u16string>& lines = p.m_lines;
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
            // Mostly inside the text; sometimes past a line end or below the last line.
            int64_t y = int64_t(rng() % uint32_t(count + (rng() % 8 == 0 ? 5 : 0)));
            const int64_t len = int64_t(lines[size_t(std::min(y, count - 1))].size());
            int64_t x = int64_t(rng() % uint32_t(len + 1 + (rng() % 8 == 0 ? 9 : 0)));
            return CPointU{x, y};
        };
        auto clampedCell = [&](CPointU pos) {
            // Below the last line is the end of the document.
            const int64_t y = std::min<int64_t>(pos.y, count - 1);
            const int64_t len = int64_t(lines[size_t(y)].size());
            const int64_t x = pos.y > y ? len : std::min<int64_t>(pos.x, len);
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
                } else if (caretCell.x < seps(y)) {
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
    }
}

}  // namespace
