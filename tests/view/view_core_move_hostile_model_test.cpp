// A seeded model check of the caret keys over hostile text: Right and Left by characters
// and by words (and their Shift selections), Home, End, Home to the first non-blank and the
// logical line starts and ends, Up, Down, Page Up and Page Down keeping the wanted column,
// the document's start and end, the word under a double click, and several carets moving
// together by the unshifted keys, over lines of letters, spaces, tabs, U+0000, surrogate pairs, lone halves of
// pairs, combining marks, flags, emoji with a skin tone, emoji joined by U+200D, wide
// characters, CR LF, lone CR and LF line ends, empty lines, long lines and a last line
// without an end; some runs hide lines under a filter, some narrow the document to a part,
// some do both, some wrap the lines.
// A plainly written reference (clusters, character types, word runs with U+0000 as the end
// of the text, line crossings at the narrowed range's edges and over hidden lines, the rows
// of wrapped lines, the columns of characters and where a column falls on a row) gives the
// caret, where it is shown (its row and column), the selection (or every caret) and the
// wanted column after every key, and the text, the modified flag and what Undo and Redo
// offer stay as they were. No value of the editor's is taken into the reference. Lines in
// memory, on the temporary line file (whose records never wrap), read in place from UTF-16
// LE and UTF-8 files and from a file of code page 1252.

#include "core/document/layout/char_cluster.h"
#include "core/document/str_line.h"
#include "tests/support/document/wrap_reference.h"
#include "tests/support/text/units_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::AllStores;
using ov::test::EndAsRead;
using ov::test::EStore;
using ov::test::FileText;
using ov::test::FillStore;
using ov::test::HideLines;
using ov::test::RunSteps;
using ov::test::Storable;
using ov::test::StoreName;
namespace wr = ov::test::wrapref;

// ---- the reference ----------------------------------------------------------------------

using CLine = ov::test::CRefLine;

const std::u16string Pieces[] = {
    u"a", u"b", u"x", u"1", u" ", u" ", u"\t", u".", u"(", u"e\u0301", u"\U0001F600", u"\U0001F1EF\U0001F1F5",
    u"\U0001F44D\U0001F3FD", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"\u3042", u"\u3000",
    std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD800)), u"q" + std::u16string(1, char16_t(0xDC00))};

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The code point at i (a whole pair, else the unit).
uint32_t CodeAt(const std::u16string& t, size_t i)
{
    if (IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1]))
        return 0x10000 + ((uint32_t(t[i]) - 0xD800) << 10) + (uint32_t(t[i + 1]) - 0xDC00);
    return t[i];
}
size_t UnitsOf(uint32_t cp) { return cp >= 0x10000 ? 2 : 1; }
bool IsEmoji(uint32_t cp) { return cp == 0x1F600 || cp == 0x1F44D || cp == 0x1F468 || cp == 0x1F469 || cp == 0x1F467; }
bool IsFlagHalf(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool IsSkinTone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

/// The end of the cluster at i of the pieces' alphabet: a flag's two halves, an emoji with
/// its skin tone and the emoji joined to it by U+200D, a pair, or one unit with the
/// combining marks after it.
size_t ClusterEndAt(const std::u16string& t, size_t i)
{
    const uint32_t cp = CodeAt(t, i);
    size_t e = i + UnitsOf(cp);
    if (IsFlagHalf(cp)) {
        if (e < t.size() && IsFlagHalf(CodeAt(t, e)))
            e += 2;
        return e;
    }
    if (IsEmoji(cp)) {
        for (;;) {
            if (e < t.size() && IsSkinTone(CodeAt(t, e)))
                e += 2;
            if (e < t.size() && t[e] == 0x200D) {
                ++e;
                if (e < t.size() && IsEmoji(CodeAt(t, e))) {
                    e += 2;
                    continue;
                }
            }
            return e;
        }
    }
    if (cp >= 0x10000)
        return e;
    while (e < t.size() && t[e] == 0x0301)
        ++e;
    return e;
}

/// Cluster starts of the text and its length.
std::vector<size_t> Bounds(const std::u16string& t)
{
    std::vector<size_t> b;
    for (size_t i = 0; i < t.size(); i = ClusterEndAt(t, i))
        b.push_back(i);
    b.push_back(t.size());
    return b;
}

/// The character type of the cluster at i: 0 U+0000, 1 space or tab, 2 other narrow, 3
/// letter or digit, 6 wide space, 7 wide symbol (emoji), 9 hiragana. A lone half of a pair,
/// U+FFFD and the halves of a flag are narrow symbols.
int TypeAt(const std::u16string& t, size_t i)
{
    const uint32_t cp = CodeAt(t, i);
    if (cp == 0)
        return 0;
    if (cp == u' ' || cp == u'\t')
        return 1;
    if ((cp >= u'a' && cp <= u'z') || (cp >= u'0' && cp <= u'9'))
        return 3;
    if (cp == 0x3000)
        return 6;
    if (cp == 0x3042)
        return 9;
    if (IsEmoji(cp))
        return 7;
    return 2;
}

class CRef {
public:
    explicit CRef(const std::vector<CLine>& lines) : m_lines(lines)
    {
        for (const CLine& line : lines) {
            m_bounds.push_back(Bounds(line.text));
            m_rows.push_back({0});
        }
    }
    /// The rows of wrapped lines: where each line wraps at width columns.
    void Wrap(int64_t width, bool wordWrap)
    {
        for (size_t y = 0; y < m_lines.size(); ++y) {
            m_rows[y] = {0};
            for (const int32_t r : wr::ReferenceRows(m_lines[y].text, width, wordWrap, false))
                m_rows[y].push_back(size_t(r));
        }
    }
    int64_t top = 0, bottom = 0;  // the narrowed range (the document when not narrowed)
    bool filter = false;

    const std::u16string& Text(int64_t y) const { return m_lines[size_t(y)].text; }
    int64_t Len(int64_t y) const { return int64_t(Text(y).size()); }
    int64_t Lines() const { return int64_t(m_lines.size()); }
    bool Hidden(int64_t y) const { return filter && m_lines[size_t(y)].hidden; }

    const std::vector<size_t>& BoundsOf(int64_t y) const { return m_bounds[size_t(y)]; }
    /// The end of the cluster at x (x may stand inside one where a vertical move left it:
    /// the cluster is walked from there).
    int64_t Next(int64_t y, int64_t x) const { return int64_t(ClusterEndAt(Text(y), size_t(x))); }
    int64_t Prev(int64_t y, int64_t x) const
    {
        const std::vector<size_t>& b = BoundsOf(y);
        return int64_t(*(std::lower_bound(b.begin(), b.end(), size_t(x)) - 1));
    }
    /// A word move to the right from x < len: a run of one type, then the spaces after it;
    /// at a U+0000, the end of the text, the line's end.
    int64_t WordRight(int64_t y, int64_t x) const
    {
        const std::u16string& t = Text(y);
        const int type = TypeAt(t, size_t(x));
        if (type == 0)
            return Len(y);
        while (x < Len(y) && TypeAt(t, size_t(x)) == type)
            x = Next(y, x);
        while (x < Len(y) && (TypeAt(t, size_t(x)) == 1 || TypeAt(t, size_t(x)) == 6))
            x = Next(y, x);
        return x;
    }
    /// A word move to the left from x > 0: back over the run of the type before x (wide
    /// spaces counted as spaces); from past a U+0000, the end of the text, to the first one.
    int64_t WordLeft(int64_t y, int64_t x) const
    {
        const std::u16string& t = Text(y);
        const size_t nul = t.find(char16_t(0));
        if (nul != std::u16string::npos && int64_t(nul) < x)
            return int64_t(nul);
        const auto kind = [&](int64_t at) {
            const int type = TypeAt(t, size_t(at));
            return type == 6 ? 1 : type;
        };
        const int type = kind(Prev(y, x));
        while (x > 0 && kind(Prev(y, x)) == type)
            x = Prev(y, x);
        return x;
    }
    int64_t Indent(int64_t y) const { return IndentFrom(y, 0); }
    int64_t IndentFrom(int64_t y, int64_t from) const
    {
        const std::u16string& t = Text(y);
        size_t i = size_t(from);
        while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == 0x3000))
            ++i;
        return int64_t(i) - from;
    }

    const std::vector<size_t>& Rows(int64_t y) const { return m_rows[size_t(y)]; }
    /// The row of x on line y; at a wrap point the row above when shown at a row's end.
    size_t RowOf(int64_t y, int64_t x, bool rowEnd) const
    {
        const std::vector<size_t>& s = Rows(y);
        size_t r = 0;
        while (r + 1 < s.size() && int64_t(s[r + 1]) <= x)
            ++r;
        if (rowEnd && r > 0 && x == int64_t(s[r]))
            --r;
        return r;
    }
    int64_t RowEnd(int64_t y, size_t r) const
    {
        const std::vector<size_t>& s = Rows(y);
        return r + 1 < s.size() ? int64_t(s[r + 1]) : Len(y);
    }
    /// The view column of x (on its row).
    int64_t Column(int64_t y, int64_t x, bool rowEnd) const
    {
        return wr::ReferenceColumn(Text(y), Rows(y)[RowOf(y, x, rowEnd)], size_t(x));
    }
    /// The view lines: every row of every shown line, in order.
    std::vector<std::pair<int64_t, size_t>> Views() const
    {
        std::vector<std::pair<int64_t, size_t>> v;
        for (int64_t y = 0; y < Lines(); ++y)
            if (!Hidden(y))
                for (size_t r = 0; r < Rows(y).size(); ++r)
                    v.emplace_back(y, r);
        return v;
    }
    /// Where column c falls on row r of line y: the characters that fit before it (one that
    /// crosses it given back whole), at most the row's end.
    int64_t Pick(int64_t y, size_t r, int64_t c) const
    {
        const size_t from = Rows(y)[r];
        return std::min(int64_t(from + wr::RowUnits(Text(y), from, c, false)), RowEnd(y, r));
    }

    /// One logical move; cross: the caret may go to another line. rowEnd: the caret shows
    /// at the end of its row (in), and after the move (out).
    CPointU Move(unsigned c, CPointU p, bool cross, bool& rowEnd) const
    {
        const int64_t len = Len(p.y);
        const size_t row = RowOf(p.y, p.x, rowEnd);
        const int64_t rowStart = int64_t(Rows(p.y)[row]), rowStop = RowEnd(p.y, row);
        rowEnd = false;
        switch (c) {
        case ov::ID_RIGHT:
        case ov::ID_RIGHT_WORD:
            if (p.x < len)
                return {c == ov::ID_RIGHT ? Next(p.y, p.x) : WordRight(p.y, p.x), p.y};
            if (cross && p.y < Lines() - 1 && p.y < bottom - 1) {
                if (!filter)
                    return {0, p.y + 1};
                // The next view line, wherever the narrowed range ends.
                for (int64_t y = p.y + 1; y < Lines(); ++y)
                    if (!Hidden(y))
                        return CPointU{0, y};
            }
            return p;
        case ov::ID_LEFT:
        case ov::ID_LEFT_WORD:
            if (p.x > 0)
                return {c == ov::ID_LEFT ? Prev(p.y, p.x) : WordLeft(p.y, p.x), p.y};
            if (cross && p.y > 0 && top < p.y) {
                for (int64_t y = p.y - 1; y >= top; --y)
                    if (!Hidden(y))
                        return {Len(y), y};
            }
            return p;
        case ov::ID_HOME: return {rowStart, p.y};
        case ov::ID_LOGICAL_HOME: return {0, p.y};
        case ov::ID_END:
            rowEnd = rowStop < len;
            return {rowStop, p.y};
        case ov::ID_LOGICAL_END: return {len, p.y};
        case ov::ID_HOME_TEXT: {
            // The row's first non-blank, or its start when the caret is there already or the
            // blanks reach past the row's end.
            const int64_t text = rowStart + IndentFrom(p.y, rowStart);
            return {p.x == text || text > rowStop ? rowStart : text, p.y};
        }
        case ov::ID_LOGICAL_HOME_TEXT: return {p.x == Indent(p.y) ? 0 : Indent(p.y), p.y};
        default: return p;
        }
    }

    /// The lines a view shows, in order.
    std::vector<int64_t> Shown() const
    {
        std::vector<int64_t> s;
        for (int64_t y = 0; y < Lines(); ++y)
            if (!Hidden(y))
                s.push_back(y);
        return s;
    }

    /// The word a double click at p selects (start, end).
    std::pair<CPointU, CPointU> Word(CPointU p) const
    {
        // At the end of a line before the last shown line the word is the line break, even
        // when the line after it is hidden or past the narrowed range.
        if (p.x >= Len(p.y) && p.y < Shown().back())
            return {p, {0, p.y + 1}};
        const std::u16string& t = Text(p.y);
        if (t.empty())
            return {p, p};
        const int64_t at = p.x >= Len(p.y) ? Prev(p.y, Len(p.y)) : p.x;
        const int type = TypeAt(t, size_t(at));
        if (type == 0)
            return {{at, p.y}, {at, p.y}};
        int64_t s = at, e = at;
        while (e < Len(p.y) && TypeAt(t, size_t(e)) == type)
            e = Next(p.y, e);
        while (s > 0 && TypeAt(t, size_t(Prev(p.y, s))) == type)
            s = Prev(p.y, s);
        return {{s, p.y}, {e, p.y}};
    }

private:
    const std::vector<CLine>& m_lines;
    std::vector<std::vector<size_t>> m_bounds;
    std::vector<std::vector<size_t>> m_rows;  // the row starts of each line ({0} unwrapped)
};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    for (int i = gen.Int(1, 9); i > 0; --i) {
        std::u16string s;
        const int len = gen.Chance(5) ? gen.Int(1500, 3000) : gen.Chance(20) ? 0 : gen.Int(1, 16);
        // Now and then an indented line.
        if (gen.Chance(20))
            s = std::u16string(size_t(gen.Int(1, 3)), gen.Chance(50) ? u' ' : u'\t');
        while (int(s.size()) < len)
            s += gen.Piece();
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

// ---- what the user sees -----------------------------------------------------------------

std::string SelText(const CViewData& d)
{
    std::string s;
    if (d.m_pSelArray) {
        s += "carets";
        for (const CSel& e : *d.m_pSelArray)
            s += " " + PosText(SelStart(e)) + "-" + PosText(SelEnd(e)) + "@" + PosText(SelCaret(e));
        return s;
    }
    if (d.m_bSel && !PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
        s += "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + "; ";
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

struct CKept {
    std::vector<std::u16string> texts;
    std::vector<uint8_t> ends;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool operator==(const CKept&) const = default;
};

// ---- the run ----------------------------------------------------------------------------

const unsigned Horizontal[] = {ov::ID_RIGHT, ov::ID_LEFT, ov::ID_RIGHT_WORD, ov::ID_LEFT_WORD, ov::ID_HOME,
                               ov::ID_END, ov::ID_LOGICAL_HOME, ov::ID_LOGICAL_END, ov::ID_HOME_TEXT,
                               ov::ID_LOGICAL_HOME_TEXT};
const unsigned Vertical[] = {ov::ID_UP, ov::ID_DOWN, ov::ID_PAGEUP, ov::ID_PAGEDOWN, ov::ID_TOP, ov::ID_BOTTOM};
/// The Shift form of a move.
unsigned ShiftOf(unsigned c)
{
    return c == ov::ID_HOME_TEXT || c == ov::ID_LOGICAL_HOME_TEXT ? c + 1 : c + 16;
}

const char* MoveName(unsigned c)
{
    switch (c) {
    case ov::ID_RIGHT: return "Right";
    case ov::ID_LEFT: return "Left";
    case ov::ID_RIGHT_WORD: return "Ctrl+Right";
    case ov::ID_LEFT_WORD: return "Ctrl+Left";
    case ov::ID_HOME: return "Home of the row";
    case ov::ID_END: return "End";
    case ov::ID_LOGICAL_HOME: return "Home of the line";
    case ov::ID_LOGICAL_END: return "End of the line";
    case ov::ID_HOME_TEXT: return "Home (first non-blank)";
    case ov::ID_LOGICAL_HOME_TEXT: return "Home of the line's text";
    case ov::ID_UP: return "Up";
    case ov::ID_DOWN: return "Down";
    case ov::ID_PAGEUP: return "Page Up";
    case ov::ID_PAGEDOWN: return "Page Down";
    case ov::ID_TOP: return "Ctrl+Home";
    case ov::ID_BOTTOM: return "Ctrl+End";
    default: return "?";
    }
}

constexpr tagSIZEU Window{80, 3};

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    int m_moves = 0, m_crossings = 0, m_words = 0, m_multi = 0, m_rows = 0;  // what the run did

private:
    std::string Step();
    std::string SingleKey(unsigned c, bool shift);
    std::string MultiKey(unsigned c, bool shift);
    std::string Vertical(unsigned c, bool shift);
    CKept Kept() const;
    CPointU RandomPos();
    /// The reference's view caret: the caret's column on its row and that row's view line.
    CPointU ViewOf(CPointU p, bool rowEnd) const
    {
        const size_t r = m_ref->RowOf(p.y, p.x, rowEnd);
        const auto views = m_ref->Views();
        const auto at = std::find(views.begin(), views.end(), std::pair<int64_t, size_t>{p.y, r});
        return {m_ref->Column(p.y, p.x, rowEnd), int64_t(at - views.begin())};
    }
    /// What the single caret state must show.
    std::string Want() const
    {
        std::string s;
        if (m_selEnd.y >= 0)
            s += "sel " + PosText(m_anchor) + "-" + PosText(m_selEnd) + "; ";
        else if (m_sel && !PosEqual(m_anchor, m_caret))
            s += "sel " + PosText(m_anchor) + "-" + PosText(m_caret) + "; ";
        return s + "caret " + PosText(m_caret) + " shown at " + PosText(ViewOf(m_caret, m_rowEnd));
    }

    CGen m_gen;
    EStore m_store;
    // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part, 3 wrapped, 4 lines hidden
    // by a filter and narrowed to a part
    int m_shape;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_lines;
    std::unique_ptr<CRef> m_ref;
    CKept m_kept;
    // The reference's single caret, whether it shows at its row's end, its selection's
    // anchor and the wanted column.
    CPointU m_caret{0, 0}, m_anchor{0, 0};
    bool m_rowEnd = false;
    bool m_sel = false;
    // A selection whose end lies on a hidden line: the caret stands on the next shown line,
    // the end stays; a click follows.
    CPointU m_selEnd{-1, -1};
    int64_t m_wanted = 0;
    // The carets of a multi-selection (empty when there is none), one per line, each with
    // its selection's anchor.
    std::vector<std::pair<CPointU, CPointU>> m_carets;
    std::string m_trace;
};

CKept CRun::Kept() const
{
    CKept k;
    for (int64_t y = 0; y < m_doc->GetLineCount(); ++y) {
        k.texts.push_back(m_doc->GetLineText(y));
        k.ends.push_back(y + 1 == m_doc->GetLineCount() ? uint8_t(LineEndNone) : m_doc->RecordAt(y)->GetLineEnd());
    }
    k.modified = m_doc->m_bModified != 0;
    k.undo = m_doc->IsUndoEmpty() ? 0 : m_doc->GetUndoGroupCount(false, -1);
    k.redo = m_doc->IsRedoEmpty() ? 0 : m_doc->GetUndoGroupCount(true, -1);
    return k;
}

CPointU CRun::RandomPos()
{
    const CRef& r = *m_ref;
    std::vector<int64_t> shown;
    for (int64_t y = r.top; y < r.bottom; ++y)
        if (!r.Hidden(y))
            shown.push_back(y);
    const int64_t y = shown[size_t(m_gen.Int(0, int(shown.size()) - 1))];
    const std::vector<size_t>& b = r.BoundsOf(y);
    return {int64_t(b[size_t(m_gen.Int(0, int(b.size()) - 1))]), y};
}

std::string CRun::Go()
{
    m_lines = MakeLines(m_gen);
    for (CLine& line : m_lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    // The columns of the reference: tabs of four, characters measured one by one.
    CCustomizeInfo& info = m_doc->Config().m_CustomizeInfo;
    info.m_nTabSpace = wr::TabWidth;
    info.m_bWordWrapMark = false;
    info.m_bKinsokuWrap = false;
    info.m_bFaceWrap = false;
    info.m_szPrefix[0] = 0;
    info.m_bWrapIndent = 0;
    m_doc->m_bCheckChars = true;
    if (!FillStore(*m_doc, m_store, FileText(m_lines), m_file))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_pane->data().m_sizeWindow = Window;
    m_ref = std::make_unique<CRef>(m_lines);
    CRef& r = *m_ref;
    r.bottom = r.Lines();
    for (int64_t y = 0; y < r.Lines(); ++y) {
        if (m_doc->GetLineText(y) != r.Text(y))
            return "opened line " + std::to_string(y) + " as " + PrintableUnits(m_doc->GetLineText(y), 60) +
                   ", not " + PrintableUnits(r.Text(y), 60);
    }
    if (m_shape == 2 || m_shape == 4) {
        r.top = m_gen.Int64(0, r.Lines() - 1);
        r.bottom = m_gen.Int64(r.top + 1, r.Lines());
        m_doc->m_nRestrictTop = r.top;
        m_doc->m_nRestrictBottom = r.bottom;
    }
    if ((m_shape == 1 || m_shape == 4) && r.Lines() > 1) {
        // Never the last line, nor every line of the narrowed range.
        r.filter = true;
        HideLines(*m_doc, r.Lines() - 1, [&](int64_t y) {
            if (y == r.bottom - 1 || !m_gen.Chance(35))
                return false;
            m_lines[size_t(y)].hidden = true;
            return true;
        });
    } else if (m_shape == 3 && m_store != EStore::TempFile) {
        // Wrapped rows (the temporary line file keeps small records, which never wrap: the
        // editor refuses wrapping there). The view lines are checked against the
        // reference's.
        const bool wordWrap = m_gen.Chance(50);
        const int width = m_gen.Int(3, 30);
        info.m_bWordWrap = wordWrap;
        m_doc->m_byWrapMode = 2;
        m_doc->m_nFixedWrapWidth = width;
        m_doc->ReCalcPos(true, 0, -1, false);
        r.Wrap(width, wordWrap);
        if (m_doc->GetViewLineCount() != int64_t(r.Views().size()))
            return "the document has " + std::to_string(m_doc->GetViewLineCount()) + " view lines, not " +
                   std::to_string(r.Views().size());
    }
    m_kept = Kept();
    m_caret = RandomPos();
    m_pane->view.ClickAt(m_caret, false, false);
    m_wanted = r.Column(m_caret.y, m_caret.x, false);
    return RunSteps(40, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CViewData& d = m_pane->data();
    const int pick = m_selEnd.y >= 0 ? 0 : m_gen.Int(0, 99);
    m_selEnd = CPointU{-1, -1};
    std::string failed;
    if (pick < 5) {
        // A click somewhere: the carets and the selection go.
        m_caret = RandomPos();
        m_trace = "click at " + PosText(m_caret);
        m_pane->view.ClickAt(m_caret, false, false);
        m_sel = false;
        m_rowEnd = false;
        m_carets.clear();
        m_wanted = m_ref->Column(m_caret.y, m_caret.x, false);
    } else if (pick < 12) {
        // A double click on a word.
        const CPointU p = RandomPos();
        m_trace = "double click at " + PosText(p);
        m_pane->view.SelectWordAt(p, 4);
        const auto [start, end] = m_ref->Word(p);
        m_anchor = start;
        m_caret = end;
        m_sel = !PosEqual(start, end);
        if (m_ref->Hidden(end.y)) {
            // The line break before a hidden line: the caret goes on to the next shown line.
            m_selEnd = end;
            while (m_ref->Hidden(m_caret.y))
                ++m_caret.y;
        }
        m_rowEnd = false;
        m_carets.clear();
        m_wanted = m_ref->Column(m_caret.y, m_caret.x, false);
        ++m_words;
    } else if (pick < 18 && m_carets.empty() && !m_sel) {
        // Carets on other lines: several carets, one per line.
        m_carets = {{m_caret, m_caret}};
        std::string where;
        for (int k = m_gen.Int(1, 3); k > 0; --k) {
            const CPointU p = RandomPos();
            if (std::any_of(m_carets.begin(), m_carets.end(), [&](const auto& c) { return c.first.y == p.y; }))
                continue;
            m_pane->view.AddCaretAt(p);
            m_carets.push_back({p, p});
            where += " " + PosText(p);
        }
        m_trace = "carets added at" + where;
        if (m_carets.size() < 2) {
            m_carets.clear();
            return "";
        }
    } else if (!m_carets.empty()) {
        // Unshifted: with several carets a Shift key extends the current selection alone
        // while one is current, and every one otherwise (not modelled here).
        const unsigned c = Horizontal[size_t(m_gen.Int(0, int(std::size(Horizontal)) - 1))];
        const bool shift = false;
        m_trace = std::string(shift ? "Shift+" : "") + MoveName(c) + " with " + std::to_string(m_carets.size()) +
                  " carets";
        failed = MultiKey(c, shift);
    } else if (pick < 70) {
        const unsigned c = Horizontal[size_t(m_gen.Int(0, int(std::size(Horizontal)) - 1))];
        const bool shift = m_gen.Chance(35);
        m_trace = std::string(shift ? "Shift+" : "") + MoveName(c);
        failed = SingleKey(c, shift);
    } else {
        const unsigned c = ::Vertical[size_t(m_gen.Int(0, int(std::size(::Vertical)) - 1))];
        const bool shift = m_gen.Chance(30);
        m_trace = std::string(shift ? "Shift+" : "") + MoveName(c);
        failed = Vertical(c, shift);
    }
    if (!failed.empty())
        return failed;
    if (m_carets.empty()) {
        const std::string got = SelText(d) + " shown at " + PosText(d.m_ptViewCaret), want = Want();
        if (got != want)
            return "\n    got  " + got + "\n    want " + want + "\n    line " +
                   PrintableUnits(m_ref->Text(m_caret.y), 120);
        if (d.m_nRememberedX != m_wanted)
            return "the wanted column is " + std::to_string(d.m_nRememberedX) + ", not " + std::to_string(m_wanted);
    }
    if (!(Kept() == m_kept))
        return "a move changed the text, the modified flag or what Undo and Redo offer";
    return "";
}

std::string CRun::SingleKey(unsigned c, bool shift)
{
    CRef& r = *m_ref;
    const CPointU before = m_caret;
    if (m_sel && !shift) {
        // The selection collapses to its start or end, then the key moves (Right and Left
        // only collapse).
        const CPointU top = PosLess(m_anchor, m_caret) ? m_anchor : m_caret;
        const CPointU bottom = PosLess(m_anchor, m_caret) ? m_caret : m_anchor;
        const bool toStart = c == ov::ID_LEFT || c == ov::ID_LEFT_WORD || c == ov::ID_HOME || c == ov::ID_LOGICAL_HOME ||
                             c == ov::ID_HOME_TEXT || c == ov::ID_LOGICAL_HOME_TEXT;
        m_caret = toStart ? top : bottom;
        m_rowEnd = false;
        m_sel = false;
        if (c != ov::ID_RIGHT && c != ov::ID_LEFT)
            m_caret = r.Move(c, m_caret, true, m_rowEnd);
    } else {
        if (shift && !m_sel) {
            m_anchor = m_caret;
            m_sel = true;
        }
        m_caret = r.Move(c, m_caret, true, m_rowEnd);
    }
    if (m_caret.y != before.y)
        ++m_crossings;
    if (!PosEqual(m_caret, before))
        ++m_moves;
    if (m_rowEnd || r.RowOf(m_caret.y, m_caret.x, false) > 0)
        ++m_rows;
    m_pane->view.Key(shift ? ShiftOf(c) : c);
    m_wanted = r.Column(m_caret.y, m_caret.x, m_rowEnd);
    if (m_sel && PosEqual(m_anchor, m_caret))
        m_sel = false;
    return "";
}

std::string CRun::MultiKey(unsigned c, bool shift)
{
    for (auto& [caret, anchor] : m_carets) {
        if (!shift && !PosEqual(caret, anchor)) {
            // A selection collapses to its start or end.
            const bool toStart = c == ov::ID_LEFT || c == ov::ID_LEFT_WORD || c == ov::ID_HOME ||
                                 c == ov::ID_LOGICAL_HOME || c == ov::ID_HOME_TEXT || c == ov::ID_LOGICAL_HOME_TEXT;
            caret = toStart == PosLess(caret, anchor) ? caret : anchor;
            anchor = caret;
            if (c == ov::ID_RIGHT || c == ov::ID_LEFT)
                continue;
        }
        // Each caret's row is found as for a caret shown at its row's end (at a wrap point,
        // the row above).
        bool rowEnd = true;
        caret = m_ref->Move(c, caret, false, rowEnd);
        if (!shift)
            anchor = caret;
    }
    std::sort(m_carets.begin(), m_carets.end(), [](const auto& a, const auto& b) { return PosLess(b.first, a.first); });
    m_pane->view.Key(shift ? ShiftOf(c) : c);
    ++m_multi;
    std::string want = "carets";
    for (const auto& [caret, anchor] : m_carets) {
        const bool back = PosLess(caret, anchor);
        want += " " + PosText(back ? caret : anchor) + "-" + PosText(back ? anchor : caret) + "@" + PosText(caret);
    }
    const std::string got = SelText(m_pane->data());
    if (got != want)
        return "\n    got  " + got + "\n    want " + want;
    return "";
}

/// A vertical move: the view line the caret goes to is the reference's, its index where the
/// wanted column falls on that row, and the wanted column stays (at the document's start
/// and end it becomes the caret's).
std::string CRun::Vertical(unsigned c, bool shift)
{
    CRef& r = *m_ref;
    if (m_sel && !shift) {
        const CPointU top = PosLess(m_anchor, m_caret) ? m_anchor : m_caret;
        const CPointU bottom = PosLess(m_anchor, m_caret) ? m_caret : m_anchor;
        if (top.y != bottom.y) {
            const bool up = c == ov::ID_UP || c == ov::ID_PAGEUP || c == ov::ID_TOP;
            m_caret = up ? top : bottom;
        }
        // The collapsed caret is placed anew: at a wrap point, at the next row's start.
        m_rowEnd = false;
        m_wanted = r.Column(m_caret.y, m_caret.x, false);
        m_sel = false;
    } else if (shift && !m_sel) {
        m_anchor = m_caret;
        m_sel = true;
    }
    const auto views = r.Views();
    const int64_t k = ViewOf(m_caret, m_rowEnd).y;
    if (k == int64_t(views.size()))
        return "the caret " + PosText(m_caret) + " stands on a hidden line";
    const int64_t last = int64_t(views.size()) - 1;
    const CPointU before = m_caret;
    int64_t target = -1;
    switch (c) {
    case ov::ID_UP: target = std::max<int64_t>(k - 1, 0); break;
    case ov::ID_DOWN: target = std::min(k + 1, last); break;
    case ov::ID_PAGEUP: target = std::max<int64_t>(k - Window.cy, 0); break;
    case ov::ID_PAGEDOWN: target = std::min<int64_t>(k + Window.cy, last); break;
    case ov::ID_TOP: {
        // A hidden line gives its place to the next shown line.
        const int64_t top = r.top;
        m_caret = PosEqual(m_caret, CPointU{0, top}) ? CPointU{0, 0} : CPointU{0, top};
        while (r.Hidden(m_caret.y))
            ++m_caret.y;
        break;
    }
    case ov::ID_BOTTOM: {
        const std::vector<int64_t> shown = r.Shown();
        if (r.filter) {
            m_caret = {r.Len(shown.back()), shown.back()};
        } else {
            const CPointU end{r.Len(r.bottom - 1), r.bottom - 1};
            m_caret = PosEqual(m_caret, end) ? CPointU{r.Len(r.Lines() - 1), r.Lines() - 1} : end;
        }
        break;
    }
    default: break;
    }
    if (target >= 0) {
        const auto [y, row] = views[size_t(target)];
        m_caret = {r.Pick(y, row, m_wanted), y};
        // Shown at the end of the row it lands on when the column asked for is beyond 1.
        m_rowEnd = m_wanted > 1;
        if (row > 0 || r.Rows(y).size() > 1)
            ++m_rows;
    } else {
        m_rowEnd = false;
        m_wanted = r.Column(m_caret.y, m_caret.x, false);
    }
    m_pane->view.Key(shift ? ShiftOf(c) : c);
    if (!PosEqual(before, m_caret))
        ++m_moves;
    if (m_sel && PosEqual(m_anchor, m_caret))
        m_sel = false;
    return "";
}

// The reference's character types and clusters agree with the classifier's over the
// pieces' alphabet, and its word moves with the rule's written-out cases.
TEST(ViewCoreMoveHostileReference, TheReferenceMatchesTheClassifierAndTheWrittenOutCases)
{
    for (const std::u16string& piece : Pieces) {
        for (const std::u16string& text : {piece, piece + u"a", u"a" + piece, piece + piece}) {
            SCOPED_TRACE(PrintableUnits(text, 40));
            const std::vector<size_t> b = Bounds(text);
            std::vector<size_t> real;
            for (const char16_t* p = text.c_str(); p < text.c_str() + text.size(); p = NextCharCluster(p, text.c_str() + text.size()))
                real.push_back(size_t(p - text.c_str()));
            real.push_back(text.size());
            EXPECT_EQ(b, real);
            for (size_t i : b) {
                if (i < text.size() && text[i] != 0) {
                    EXPECT_EQ(TypeAt(text, i), GetCharType(text.c_str() + i, g_HostSettings.m_pszAlphanumericChars)) << i;
                }
            }
        }
    }
    const std::vector<CLine> lines = {{u"ab  cd", LineEndLf}, {u"", LineEndLf}, {u"x", LineEndNone},
                                      {u"ab" + std::u16string(1, u'\0') + u"cd ef", LineEndNone}};
    CRef r(lines);
    r.bottom = 4;
    EXPECT_EQ(r.WordRight(0, 0), 4);
    EXPECT_EQ(r.WordLeft(0, 4), 2);
    EXPECT_EQ(r.WordLeft(0, 6), 4);
    // U+0000 ends the text for the word moves.
    EXPECT_EQ(r.WordRight(3, 0), 2);
    EXPECT_EQ(r.WordRight(3, 2), 8);
    EXPECT_EQ(r.WordRight(3, 3), 6);
    EXPECT_EQ(r.WordLeft(3, 8), 2);
    EXPECT_EQ(r.WordLeft(3, 2), 0);
    // Rows and columns: "ab  cd" at four columns wraps after the spaces; Pick gives the
    // characters before a column.
    r.Wrap(4, true);
    EXPECT_EQ(r.Rows(0), (std::vector<size_t>{0, 4}));
    EXPECT_EQ(r.Pick(0, 1, 1), 5);
    EXPECT_EQ(r.Column(0, 4, true), 4);
    EXPECT_EQ(r.Column(0, 4, false), 0);
    bool rowEnd = false;
    EXPECT_EQ(PosText(r.Move(ov::ID_RIGHT, {6, 0}, true, rowEnd)), PosText({0, 1}));
    EXPECT_EQ(PosText(r.Move(ov::ID_LEFT, {0, 2}, true, rowEnd)), PosText({0, 1}));
}

class ViewCoreMoveHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(ViewCoreMoveHostileModel, EveryCaretKeyEqualsThePlainReferenceAndChangesNoText)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    int moves = 0, crossings = 0, words = 0, multi = 0, rows = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        for (int shape = 0; shape < 5; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 7919u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            moves += run.m_moves;
            crossings += run.m_crossings;
            words += run.m_words;
            multi += run.m_multi;
            rows += run.m_rows;
        }
    }
    // The runs moved carets, crossed lines, selected words, moved several carets and, where
    // the records wrap, moved over wrapped rows.
    EXPECT_GT(moves, 500);
    EXPECT_GT(crossings, 20);
    EXPECT_GT(words, 50);
    EXPECT_GT(multi, 50);
    if (GetParam() == EStore::Memory) {
        EXPECT_GT(rows, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ViewCoreMoveHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace
