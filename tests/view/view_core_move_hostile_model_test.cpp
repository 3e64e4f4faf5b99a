// A seeded model check of the caret keys over hostile text: Right and Left by characters
// and by words (and their Shift selections), Home, End, Home to the first non-blank and the
// logical line starts and ends, Up, Down, Page Up and Page Down keeping the wanted column,
// the document's start and end, the word under a double click, and several carets moving
// together, over lines of letters, spaces, tabs, U+0000, surrogate pairs, lone halves of
// pairs, combining marks, flags, emoji with a skin tone, emoji joined by U+200D, wide
// characters, CR LF, lone CR and LF line ends, empty lines, long lines and a last line
// without an end; some runs hide lines under a filter, some narrow the document to a part,
// some wrap the lines.
// A plainly written reference (clusters, character types, word runs, line crossings at the
// narrowed range's edges and over hidden lines) gives the caret, the selection (or every
// caret) and the wanted column after every key, and the text, the modified flag and what
// Undo and Redo offer stay as they were. Lines in memory, on the temporary line file, read
// in place from UTF-16 LE and UTF-8 files and from a file of code page 1252.

#include "core/document/layout/char_cluster.h"
#include "core/document/str_line.h"
#include "tests/support/text/units_text.h"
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

// ---- the reference ----------------------------------------------------------------------

struct CLine {
    std::u16string text;
    uint8_t end;  // LineEndCrLf, LineEndCr, LineEndLf, or LineEndNone for the last line
    bool hidden = false;
};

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
        for (const CLine& line : lines)
            m_bounds.push_back(Bounds(line.text));
    }
    int64_t top = 0, bottom = 0;  // the narrowed range (the document when not narrowed)
    bool filter = false;

    const std::u16string& Text(int64_t y) const { return m_lines[size_t(y)].text; }
    int64_t Len(int64_t y) const { return int64_t(Text(y).size()); }
    int64_t Lines() const { return int64_t(m_lines.size()); }
    bool Hidden(int64_t y) const { return filter && m_lines[size_t(y)].hidden; }

    const std::vector<size_t>& BoundsOf(int64_t y) const { return m_bounds[size_t(y)]; }
    int64_t Next(int64_t y, int64_t x) const
    {
        const std::vector<size_t>& b = BoundsOf(y);
        return int64_t(*std::upper_bound(b.begin(), b.end(), size_t(x)));
    }
    int64_t Prev(int64_t y, int64_t x) const
    {
        const std::vector<size_t>& b = BoundsOf(y);
        return int64_t(*(std::lower_bound(b.begin(), b.end(), size_t(x)) - 1));
    }
    /// A word move to the right from x < len: a run of one type (a run of U+0000 too), then
    /// the spaces after it.
    int64_t WordRight(int64_t y, int64_t x) const
    {
        const std::u16string& t = Text(y);
        const int type = TypeAt(t, size_t(x));
        while (x < Len(y) && TypeAt(t, size_t(x)) == type)
            x = Next(y, x);
        while (x < Len(y) && (TypeAt(t, size_t(x)) == 1 || TypeAt(t, size_t(x)) == 6))
            x = Next(y, x);
        return x;
    }
    /// A word move to the left from x > 0: back over the run of the type before x (wide
    /// spaces counted as spaces).
    int64_t WordLeft(int64_t y, int64_t x) const
    {
        const std::u16string& t = Text(y);
        const auto kind = [&](int64_t at) {
            const int type = TypeAt(t, size_t(at));
            return type == 6 ? 1 : type;
        };
        const int type = kind(Prev(y, x));
        while (x > 0 && kind(Prev(y, x)) == type)
            x = Prev(y, x);
        return x;
    }
    int64_t Indent(int64_t y) const
    {
        const std::u16string& t = Text(y);
        size_t i = 0;
        while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == 0x3000))
            ++i;
        return int64_t(i);
    }

    /// One logical move; cross: the caret may go to another line.
    CPointU Move(unsigned c, CPointU p, bool cross) const
    {
        const int64_t len = Len(p.y);
        switch (c) {
        case ov::ID_RIGHT:
        case ov::ID_RIGHT_WORD:
            if (p.x < len)
                return {c == ov::ID_RIGHT ? Next(p.y, p.x) : WordRight(p.y, p.x), p.y};
            if (cross && p.y < Lines() - 1 && p.y < bottom - 1) {
                if (!filter)
                    return {0, p.y + 1};
                for (int64_t y = p.y + 1; y < Lines(); ++y)
                    if (!Hidden(y))
                        return y < bottom ? CPointU{0, y} : p;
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
        case ov::ID_HOME:
        case ov::ID_LOGICAL_HOME: return {0, p.y};
        case ov::ID_END:
        case ov::ID_LOGICAL_END: return {len, p.y};
        case ov::ID_HOME_TEXT:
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
        if (p.x >= Len(p.y) && p.y < Lines() - 1)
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
};

class CGen {
public:
    explicit CGen(uint32_t seed) : m_rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    int64_t Int64(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    const std::u16string& Piece() { return Pieces[size_t(Int(0, int(std::size(Pieces)) - 1))]; }

private:
    std::mt19937 m_rng;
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
    int m_moves = 0, m_crossings = 0, m_words = 0, m_multi = 0;  // what the run did

private:
    std::string Step();
    std::string SingleKey(unsigned c, bool shift);
    std::string MultiKey(unsigned c);
    std::string Vertical(unsigned c, bool shift);
    CKept Kept() const;
    CPointU RandomPos();
    int64_t ViewX(CPointU p) const { return m_doc->LogicalToView(p, false, false).x; }
    /// What the single caret state must show.
    std::string Want() const
    {
        std::string s;
        if (m_sel && !PosEqual(m_anchor, m_caret))
            s += "sel " + PosText(m_anchor) + "-" + PosText(m_caret) + "; ";
        return s + "caret " + PosText(m_caret);
    }

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part, 3 wrapped
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_lines;
    std::unique_ptr<CRef> m_ref;
    CKept m_kept;
    // The reference's single caret, its selection's anchor and the wanted column.
    CPointU m_caret{0, 0}, m_anchor{0, 0};
    bool m_sel = false;
    int64_t m_wanted = -1;
    // The carets of a multi-selection (empty when there is none), one per line.
    std::vector<CPointU> m_carets;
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
    if (m_shape == 1 && r.Lines() > 1) {
        // Never the last line, nor every line.
        r.filter = true;
        HideLines(*m_doc, r.Lines() - 1, [&](int64_t y) {
            if (!m_gen.Chance(35))
                return false;
            m_lines[size_t(y)].hidden = true;
            return true;
        });
    } else if (m_shape == 3) {
        // Wrapped rows (where the records can wrap).
        m_doc->Config().m_CustomizeInfo.m_bWordWrap = m_gen.Chance(50);
        m_doc->m_byWrapMode = 2;
        m_doc->m_nFixedWrapWidth = m_gen.Int(3, 30);
        m_doc->ReCalcPos(true, 0, -1, false);
    } else if (m_shape == 2) {
        r.top = m_gen.Int64(0, r.Lines() - 1);
        r.bottom = m_gen.Int64(r.top + 1, r.Lines());
        m_doc->m_nRestrictTop = r.top;
        m_doc->m_nRestrictBottom = r.bottom;
    }
    m_kept = Kept();
    m_caret = RandomPos();
    m_pane->view.ClickAt(m_caret, false, false);
    m_wanted = m_pane->data().m_nRememberedX;
    return RunSteps(40, [&] { return Step(); }, m_trace);
}

std::string CRun::Step()
{
    CViewData& d = m_pane->data();
    const int pick = m_gen.Int(0, 99);
    std::string failed;
    if (pick < 5) {
        // A click somewhere: the carets and the selection go.
        m_caret = RandomPos();
        m_trace = "click at " + PosText(m_caret);
        m_pane->view.ClickAt(m_caret, false, false);
        m_sel = false;
        m_carets.clear();
        m_wanted = d.m_nRememberedX;
    } else if (pick < 12) {
        // A double click on a word (not at the end of a line whose line break leads to a
        // hidden line or out of the narrowed range: the word there is the line break).
        CPointU p = RandomPos();
        m_trace = "double click at " + PosText(p);
        if (p.x == m_ref->Len(p.y) && p.y + 1 < m_ref->Lines() && (m_ref->Hidden(p.y + 1) || p.y + 1 >= m_ref->bottom)) {
            if (p.x == 0)
                return "";  // not taken
            p.x = 0;
            m_trace = "double click at " + PosText(p);
        }
        m_pane->view.SelectWordAt(p, 4);
        const auto [start, end] = m_ref->Word(p);
        m_anchor = start;
        m_caret = end;
        m_sel = !PosEqual(start, end);
        m_carets.clear();
        m_wanted = ViewX(m_caret);
        ++m_words;
    } else if (pick < 18 && m_carets.empty() && !m_sel) {
        // Carets on other lines: several carets, one per line.
        m_carets = {m_caret};
        std::string where;
        for (int k = m_gen.Int(1, 3); k > 0; --k) {
            const CPointU p = RandomPos();
            if (std::any_of(m_carets.begin(), m_carets.end(), [&](CPointU c) { return c.y == p.y; }))
                continue;
            m_pane->view.AddCaretAt(p);
            m_carets.push_back(p);
            where += " " + PosText(p);
        }
        m_trace = "carets added at" + where;
        if (m_carets.size() < 2) {
            m_carets.clear();
            return "";
        }
    } else if (!m_carets.empty()) {
        unsigned c = Horizontal[size_t(m_gen.Int(0, int(std::size(Horizontal)) - 1))];
        if (m_shape == 3 && (c == ov::ID_HOME || c == ov::ID_END || c == ov::ID_HOME_TEXT))
            c = ov::ID_LOGICAL_HOME;
        m_trace = std::string(MoveName(c)) + " with " + std::to_string(m_carets.size()) + " carets";
        failed = MultiKey(c);
    } else if (pick < 70) {
        unsigned c = Horizontal[size_t(m_gen.Int(0, int(std::size(Horizontal)) - 1))];
        // Over wrapped rows Home, End and the first non-blank act on the caret's row: the
        // model of wrapped rows takes those.
        if (m_shape == 3 && (c == ov::ID_HOME || c == ov::ID_END || c == ov::ID_HOME_TEXT))
            c = ov::ID_LOGICAL_END;
        const bool shift = m_gen.Chance(35);
        m_trace = std::string(shift ? "Shift+" : "") + MoveName(c);
        failed = SingleKey(c, shift);
    } else {
        unsigned c = ::Vertical[size_t(m_gen.Int(0, int(std::size(::Vertical)) - 1))];
        // Over wrapped rows the model of wrapped rows takes Up, Down and the page keys.
        if (m_shape == 3 && c != ov::ID_TOP && c != ov::ID_BOTTOM)
            c = m_gen.Chance(50) ? ov::ID_TOP : ov::ID_BOTTOM;
        const bool shift = m_gen.Chance(30);
        m_trace = std::string(shift ? "Shift+" : "") + MoveName(c);
        failed = Vertical(c, shift);
    }
    if (!failed.empty())
        return failed;
    if (m_carets.empty()) {
        const std::string got = SelText(d), want = Want();
        if (got != want)
            return "\n    got  " + got + "\n    want " + want;
        // Over wrapped rows the column of a caret at a wrap point is its row's: the model of
        // wrapped rows checks it.
        if (m_shape == 3)
            m_wanted = d.m_nRememberedX;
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
        m_sel = false;
        if (c != ov::ID_RIGHT && c != ov::ID_LEFT)
            m_caret = r.Move(c, m_caret, true);
    } else {
        if (shift && !m_sel) {
            m_anchor = m_caret;
            m_sel = true;
        }
        m_caret = r.Move(c, m_caret, true);
    }
    if (m_caret.y != before.y)
        ++m_crossings;
    if (!PosEqual(m_caret, before))
        ++m_moves;
    m_pane->view.Key(shift ? ShiftOf(c) : c);
    m_wanted = ViewX(m_caret);
    if (m_sel && PosEqual(m_anchor, m_caret))
        m_sel = false;
    return "";
}

std::string CRun::MultiKey(unsigned c)
{
    for (CPointU& p : m_carets)
        p = m_ref->Move(c, p, false);
    std::sort(m_carets.begin(), m_carets.end(), [](CPointU a, CPointU b) { return PosLess(b, a); });
    m_pane->view.Key(c);
    ++m_multi;
    std::string want = "carets";
    for (const CPointU p : m_carets)
        want += " " + PosText(p) + "-" + PosText(p) + "@" + PosText(p);
    const std::string got = SelText(m_pane->data());
    if (got != want)
        return "\n    got  " + got + "\n    want " + want;
    return "";
}

/// A vertical move: the line the caret goes to is the reference's; its index is a place
/// the wanted column falls on or just after, and the wanted column stays (at the document's
/// start and end it becomes the caret's).
std::string CRun::Vertical(unsigned c, bool shift)
{
    CRef& r = *m_ref;
    CViewData& d = m_pane->data();
    if (m_sel && !shift) {
        const CPointU top = PosLess(m_anchor, m_caret) ? m_anchor : m_caret;
        const CPointU bottom = PosLess(m_anchor, m_caret) ? m_caret : m_anchor;
        if (top.y != bottom.y) {
            const bool up = c == ov::ID_UP || c == ov::ID_PAGEUP || c == ov::ID_TOP;
            m_caret = up ? top : bottom;
        }
        m_wanted = ViewX(m_caret);
        m_sel = false;
    } else if (shift && !m_sel) {
        m_anchor = m_caret;
        m_sel = true;
    }
    const std::vector<int64_t> shown = r.Shown();
    const int64_t k = std::find(shown.begin(), shown.end(), m_caret.y) - shown.begin();
    if (k == int64_t(shown.size()))
        return "the caret " + PosText(m_caret) + " stands on a hidden line";
    const int64_t last = int64_t(shown.size()) - 1;
    CPointU want = m_caret;
    bool exact = true;
    switch (c) {
    case ov::ID_UP: want.y = shown[size_t(std::max<int64_t>(k - 1, 0))]; exact = false; break;
    case ov::ID_DOWN: want.y = shown[size_t(std::min(k + 1, last))]; exact = false; break;
    case ov::ID_PAGEUP: want.y = shown[size_t(std::max<int64_t>(k - Window.cy, 0))]; exact = false; break;
    case ov::ID_PAGEDOWN: want.y = shown[size_t(std::min<int64_t>(k + Window.cy, last))]; exact = false; break;
    case ov::ID_TOP: {
        // A hidden line gives its place to the next shown line.
        const int64_t top = r.top;
        want = PosEqual(m_caret, CPointU{0, top}) ? CPointU{0, 0} : CPointU{0, top};
        while (r.Hidden(want.y))
            ++want.y;
        break;
    }
    case ov::ID_BOTTOM: {
        if (r.filter) {
            want = {r.Len(shown.back()), shown.back()};
        } else {
            const CPointU end{r.Len(r.bottom - 1), r.bottom - 1};
            want = PosEqual(m_caret, end) ? CPointU{r.Len(r.Lines() - 1), r.Lines() - 1} : end;
        }
        break;
    }
    default: break;
    }
    const int64_t wanted = m_wanted == -1 ? ViewX(m_caret) : m_wanted;
    m_pane->view.Key(shift ? ShiftOf(c) : c);
    const CPointU got = d.m_ptLogicalCaret;
    if (exact) {
        if (!PosEqual(got, want))
            return "the caret went to " + PosText(got) + ", not " + PosText(want);
        m_wanted = ViewX(got);
    } else {
        if (got.y != want.y)
            return "the caret went to line " + std::to_string(got.y) + ", not " + std::to_string(want.y);
        const std::vector<size_t>& b = r.BoundsOf(got.y);
        const auto at = std::find(b.begin(), b.end(), size_t(got.x));
        if (at == b.end())
            return "the caret went to " + PosText(got) + ", inside a character of " +
                   PrintableUnits(r.Text(got.y), 80) + " (wanted column " + std::to_string(wanted) + ")";
        const int64_t col = ViewX(got);
        const bool onOrBefore = col <= wanted && (at + 1 == b.end() || ViewX({int64_t(at[1]), got.y}) > wanted);
        const bool justAfter = col > wanted && (at == b.begin() || ViewX({int64_t(at[-1]), got.y}) < wanted);
        if (!onOrBefore && !justAfter)
            return "the caret went to " + PosText(got) + " at column " + std::to_string(col) + " for the wanted column " +
                   std::to_string(wanted);
        if (m_wanted != -1 && d.m_nRememberedX != m_wanted)
            return "the wanted column became " + std::to_string(d.m_nRememberedX) + ", not " + std::to_string(m_wanted);
    }
    if (!PosEqual(got, m_caret))
        ++m_moves;
    m_caret = got;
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
    const std::vector<CLine> lines = {{u"ab  cd", LineEndLf}, {u"", LineEndLf}, {u"x", LineEndNone}};
    CRef r(lines);
    r.bottom = 3;
    EXPECT_EQ(r.WordRight(0, 0), 4);
    EXPECT_EQ(r.WordLeft(0, 4), 2);
    EXPECT_EQ(r.WordLeft(0, 6), 4);
    EXPECT_EQ(PosText(r.Move(ov::ID_RIGHT, {6, 0}, true)), PosText({0, 1}));
    EXPECT_EQ(PosText(r.Move(ov::ID_LEFT, {0, 2}, true)), PosText({0, 1}));
}

class ViewCoreMoveHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(ViewCoreMoveHostileModel, EveryCaretKeyEqualsThePlainReferenceAndChangesNoText)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    int moves = 0, crossings = 0, words = 0, multi = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        for (int shape = 0; shape < 4; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 7919u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            moves += run.m_moves;
            crossings += run.m_crossings;
            words += run.m_words;
            multi += run.m_multi;
        }
    }
    // The runs moved carets, crossed lines, selected words and moved several carets.
    EXPECT_GT(moves, 500);
    EXPECT_GT(crossings, 20);
    EXPECT_GT(words, 50);
    EXPECT_GT(multi, 50);
}

INSTANTIATE_TEST_SUITE_P(Stores, ViewCoreMoveHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace
