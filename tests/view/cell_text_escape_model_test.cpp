// Writing a whole cell text through the pane (the road of the cell bar, macros and the MCP
// tools) in every kind of separated-values mode: quoted (one- and two-unit separators), plain
// (tab, a quote-less comma), and backslash escapes (comma, tab, a two-unit separator).
// A seeded model writes hostile texts (separators, quotes, backslashes, line breaks, U+0000,
// blanks, surrogate pairs, empty texts) into random cells and takes steps back and forth
// with Undo and Redo; after every step it compares what the user sees: every cell's text,
// every line as a simple reference reader of the mode cuts it, the selected cell, the cell
// edit, the modified flag and what Undo and Redo offer. A write is either held (every cell
// reads back) or refused with nothing changed; the plain texts are always held. In the
// escape modes with a one-unit separator the stored cell is the one the escaping routine
// gives.
#include "core/document/cells/escape_separator.h"
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using CGrid = std::vector<std::vector<std::u16string>>;

enum class EKind { Quoted, Plain, Escape };

struct CModeCase {
    const char* name;
    EKind kind;
    const char16_t* sep;
    char16_t quote;  // 0: none
};

const CModeCase ModeCases[] = {
    {"quoted_comma", EKind::Quoted, u",", u'"'},       {"quoted_pair", EKind::Quoted, u"::", u'"'},
    {"plain_tab", EKind::Plain, u"\t", u'"'},           {"plain_no_quote", EKind::Plain, u",", 0},
    {"plain_pair", EKind::Plain, u"||", u'"'},          {"escape_comma", EKind::Escape, u",", u'"'},
    {"escape_tab", EKind::Escape, u"\t", u'"'},         {"escape_pair", EKind::Escape, u"::", u'"'},
};

/// The modes of the cases after the built-in ones; the list as it was is put back.
class CModeList {
public:
    CModeList() : m_saved(g_SVArray)
    {
        for (const CModeCase& c : ModeCases) {
            const bool quoted = c.kind == EKind::Quoted;
            CSV mode(u"Case", -1, c.sep, -1, quoted, false, 0, 16, 1, 0, c.kind == EKind::Escape, 1, false, nullptr,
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

/// The cells of a line as a simple reader of the mode cuts it.
std::vector<std::u16string> ReferenceCells(const CModeCase& m, const std::u16string& line)
{
    const std::u16string sep(m.sep);
    const size_t k = sep.size();
    std::vector<std::u16string> cells;
    if (m.kind == EKind::Escape) {
        // A separator counts unless a backslash stands just before it; a backslash stands for
        // the unit after it (one at the cell's end stays).
        size_t start = 0, i = 0;
        std::vector<std::u16string> raw;
        while (i + k <= line.size()) {
            if (line.compare(i, k, sep) == 0 && (i == 0 || line[i - 1] != u'\\')) {
                raw.push_back(line.substr(start, i - start));
                i += k;
                start = i;
            } else {
                ++i;
            }
        }
        raw.push_back(line.substr(start));
        for (const std::u16string& r : raw) {
            std::u16string c;
            for (size_t j = 0; j < r.size(); ++j) {
                if (r[j] == u'\\' && j + 1 < r.size())
                    ++j;
                c += r[j];
            }
            cells.push_back(c);
        }
        return cells;
    }
    if (m.kind == EKind::Plain) {
        // Every separator separates; one enclosing pair of quotes is taken off.
        size_t start = 0;
        for (size_t at; (at = line.find(sep, start)) != line.npos; start = at + k)
            cells.push_back(line.substr(start, at - start));
        cells.push_back(line.substr(start));
        for (std::u16string& c : cells)
            if (m.quote && c.size() >= 2 && c.front() == m.quote && c.back() == m.quote)
                c = c.substr(1, c.size() - 2);
        return cells;
    }
    // Quoted: a cell opening with the quote runs to the quote that is not doubled; two quotes
    // inside stand for one.
    size_t i = 0;
    for (;;) {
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
        cells.push_back(c);
        if (at == line.npos)
            break;
        i = at + k;
    }
    return cells;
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
        // Line breaks and U+0000 now and then only.
        if ((pick >= 9 && pick <= 12) && rng() % 4 != 0)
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
        CPointU cell;
    };
    CGrid grid;
    CPointU cell{0, 0};
    std::vector<CStep> undo, redo;
    /// A refused write leaves the step that began its edit in the history (it is cancelled
    /// with nothing typed): a Redo after one may select that step's cell, not the written one.
    bool refusedBefore = false;
};

std::string Describe(CCellPane& p, const CModeCase& m)
{
    std::ostringstream out;
    for (int64_t y = 0; y < 3; ++y) {
        out << "[";
        for (int32_t x = 0; x < 3; ++x)
            out << (x ? "|" : "") << Printable(p.m_doc.GetCellTextString(CPointU{x, y}, 0));
        out << "] ref [";
        const std::vector<std::u16string> ref = ReferenceCells(m, p.m_doc.Line(y));
        for (size_t x = 0; x < ref.size(); ++x)
            out << (x ? "|" : "") << Printable(ref[x]);
        out << "] ";
    }
    const CViewData& d = p.Data();
    out << "lines " << p.m_doc.GetLineCount() << " cell " << PosText(d.m_ptCell) << " edit " << int(d.m_bCellEdit)
        << " modified " << int(p.m_doc.m_bModified) << " undo " << !p.m_doc.IsUndoEmpty() << " redo "
        << !p.m_doc.IsRedoEmpty();
    return out.str();
}

std::string Describe(const CModel& m, CPointU cell)
{
    std::ostringstream out;
    for (const auto& row : m.grid) {
        std::string cells;
        for (size_t x = 0; x < row.size(); ++x)
            cells += (x ? "|" : "") + Printable(row[x]);
        out << "[" << cells << "] ref [" << cells << "] ";
    }
    out << "lines 3 cell " << PosText(cell) << " edit 0 modified " << int(!m.undo.empty()) << " undo "
        << !m.undo.empty() << " redo " << !m.redo.empty();
    return out.str();
}

class CellTextEscapeModel : public ::testing::TestWithParam<size_t> {};

TEST_P(CellTextEscapeModel, WritesReadBackOrAreRefusedWithNothingChanged)
{
    const CModeCase& m = ModeCases[GetParam()];
    CModeList modes;
    CPaneSettingsGuard settings;
    const std::u16string sep(m.sep);
    int held = 0, refused = 0;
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
        std::string log = std::string(m.name) + " seed " + std::to_string(seed) + ":";
        for (int step = 0; step < 12; ++step) {
            const int op = int(rng() % 6);
            if (op < 4) {
                const CPointU c{int64_t(rng() % 3), int64_t(rng() % 3)};
                const std::u16string text = HostileText(rng, m);
                log += " write" + PosText(c) + " \"" + Printable(text) + "\"";
                p.SelectCells(c, c);
                model.cell = c;
                const std::vector<std::u16string> before = {p.m_doc.Line(0), p.m_doc.Line(1), p.m_doc.Line(2)};
                const bool wasModified = p.m_doc.m_bModified != 0;
                const int32_t status = p.View().SetCellText(text);
                if (status != 0) {
                    ++refused;
                    EXPECT_FALSE(PlainText(m, text)) << log << ": a plain text is held";
                    // Refused: nothing changed; an edit left open is cancelled as the user would.
                    if (p.Data().m_bCellEdit)
                        p.View().CancelCellEdit();
                    EXPECT_EQ(p.m_doc.GetLineCount(), 3) << log;
                    for (int64_t y = 0; y < 3 && y < p.m_doc.GetLineCount(); ++y) {
                        EXPECT_EQ(p.m_doc.Line(y), before[size_t(y)]) << log;
                    }
                    EXPECT_EQ(p.m_doc.m_bModified != 0, wasModified) << log;
                    // The cancel keeps the history as it was, but takes nothing more to redo.
                    model.redo.clear();
                    model.refusedBefore = true;
                } else {
                    ++held;
                    CModel::CStep s{model.grid, model.grid, c};
                    model.grid[size_t(c.y)][size_t(c.x)] = text;
                    s.after = model.grid;
                    // The write's edit takes what Redo offered away and leaves one step, even
                    // when the cell held the text already.
                    model.redo.clear();
                    model.undo.push_back(s);
                    if (m.kind == EKind::Escape && sep.size() == 1 && !text.empty() && text.find(u'\0') == text.npos) {
                        // The stored cell is what the escaping routine makes of the text.
                        std::vector<char16_t> buf(text.size() * 2 + 1);
                        ASSERT_EQ(EscapeSeparatorString(buf.data(), buf.size(), text.c_str(), text.size(), m.sep), 0);
                        const std::u16string line = p.m_doc.Line(c.y);
                        EXPECT_NE(line.find(buf.data()), line.npos)
                            << log << ": line " << Printable(line) << " holds " << Printable(buf.data());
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
                    model.cell = s.cell;
                    model.redo.push_back(s);
                }
            } else {
                log += " redo";
                const bool any = !model.redo.empty();
                EXPECT_EQ(p.View().UndoRedo(true), any ? 1 : 0) << log;
                if (any) {
                    CModel::CStep s = model.redo.back();
                    model.redo.pop_back();
                    model.grid = s.after;
                    model.cell = s.cell;
                    model.undo.push_back(s);
                }
            }
            const bool cellOpen = model.refusedBefore && op == 5;
            if (cellOpen)
                model.cell = p.Data().m_ptCell;
            ASSERT_EQ(Describe(p, m), Describe(model, model.cell)) << log;
        }
    }
    EXPECT_GT(held, refused) << "most texts are held";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CellTextEscapeModel, ::testing::Range(size_t(0), std::size(ModeCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return ModeCases[info.param].name; });

}  // namespace
