// A seeded model check of the pane's navigation and line-range commands over hostile
// content: the matching-bracket pair the highlight shows, the matching-bracket keys (and
// their select form, and the enclosing pair when no bracket is at the caret), narrowing to
// the selection or the caret line, the length and emptiness jumps of every mode, going
// from bookmark to bookmark both ways with and without wrapping, carets at the starts or
// ends of the selected lines, and jumps to any line and column numbers (inside pairs, past
// the ends, negative, the largest); on lines holding every enabled bracket kind, deep and
// broken nesting, "//" comments (brackets in them count only against each other), tabs,
// surrogate pairs, lone surrogates, combining marks, U+0000, CR LF, lone CR and LF line
// ends, empty lines and long lines; some runs hide lines under a filter, some narrow the
// document to a part. A plainly written reference gives the caret, the selection (or the
// carets), the highlighted pair, the narrowing and whether the caret was scrolled to, and
// after every command the text, the line ends, the modified flag and what Undo and Redo
// offer are as before it. Lines in memory, on the temporary line file, read in place from
// UTF-16 LE and UTF-8 files and from a file of code page 1252.

#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"
#include "tests/support/text/units_text.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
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
using ov::test::IsHighHalf;
using ov::test::IsLowHalf;
using ov::test::LineAsSeen;
using ov::test::LinesShown;
using ov::test::RunSteps;
using ov::test::StepsOffered;
using ov::test::Storable;
using ov::test::StoreName;

// ---- the reference ----------------------------------------------------------------------

/// Every pair the configuration can enable, in the order of its bits.
const std::u16string Openers = u"({[<\u3010\u300C\u300E\uFF62\uFF08\u3014\uFF3B\u201C\u2018\u300A\u3016";
const std::u16string Closers = u")}]>\u3011\u300D\u300F\uFF63\uFF09\u3015\uFF3D\u201D\u2019\u300B\u3017";

char16_t CloserOf(char16_t c)
{
    const size_t i = Openers.find(c);
    return i == std::u16string::npos ? 0 : Closers[i];
}
char16_t OpenerOf(char16_t c)
{
    const size_t i = Closers.find(c);
    return i == std::u16string::npos ? 0 : Openers[i];
}

using CLine = ov::test::CRefLine;

/// 1 inside a "//" comment (from its first slash to the line's end), else 0.
int ClassOf(const std::u16string& text, size_t i)
{
    const size_t comment = text.find(u"//");
    return comment != std::u16string::npos && i >= comment ? 1 : 0;
}

const std::u16string Pieces[] = {
    u"a", u"b", u"x", u" ", u"\t", u"(", u")", u"((", u"))", u"[", u"]", u"{", u"}", u"<", u">",
    u"\u3010", u"\u3011", u"\u201C", u"\u201D", u"\u2018", u"\u2019", u"\uFF08", u"\uFF09", u"\u300A", u"\u300B",
    u"e\u0301", u"\U0001F600", u"\u3042", std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD800)),
    u"q" + std::u16string(1, char16_t(0xDC00)), u"//", u"/"};

class CGen : public ov::test::CSeededGen {
public:
    explicit CGen(uint32_t seed) : CSeededGen(seed, Pieces) {}
};

std::vector<CLine> MakeLines(CGen& gen)
{
    std::vector<CLine> lines;
    for (int i = gen.Int(1, 10); i > 0; --i) {
        std::u16string s;
        if (gen.Chance(6)) {
            // Deep nesting, now and then broken by a missing or a foreign closer.
            const int depth = gen.Int(50, 400);
            s = std::u16string(size_t(depth), u'(') + u"x" + std::u16string(size_t(depth - gen.Int(0, 1)), u')');
            if (gen.Chance(50))
                s[s.size() / 2 + 1] = u']';
        } else {
            const int len = gen.Chance(5) ? gen.Int(1500, 3000) : gen.Chance(20) ? 0 : gen.Int(1, 14);
            while (int(s.size()) < len)
                s += gen.Piece();
        }
        static const uint8_t Ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
        lines.push_back({s, Ends[gen.Int(0, 2)]});
    }
    EndAsRead(lines, gen);
    return lines;
}

/// The plain reference of the document's bracket searches over the lines.
class CBrackets {
public:
    explicit CBrackets(const std::vector<CLine>& lines) : m_lines(lines) {}

    /// The partner of the bracket at p (1 forward, -1 backward, 0 none), as the document's
    /// search without the enclosing pair.
    int Match(CPointU p, CPointU& out) const
    {
        if (p.y < 0 || p.y >= int64_t(m_lines.size()))
            return 0;
        const std::u16string& t = Text(p.y);
        if (p.x < 0 || p.x >= int64_t(t.size()))
            return 0;
        const char16_t c = t[size_t(p.x)];
        const int cls = ClassOf(t, size_t(p.x));
        if (const char16_t closer = CloserOf(c)) {
            CPointU at = p;
            if (Forward(at, c, closer, cls)) {
                out = at;
                return 1;
            }
            return 0;
        }
        if (const char16_t opener = OpenerOf(c)) {
            CPointU at = p;
            if (Backward(at, c, opener, cls)) {
                out = at;
                return -1;
            }
        }
        return 0;
    }

    /// The enclosing pair of p when no bracket stands at p: the next closer at or after p
    /// whose opener (searched back in the closer's class) lies at or before p; an
    /// unmatched closer ends the search.
    bool Enclosing(CPointU p, CPointU& opener, CPointU& closer) const
    {
        if ((p.x == 0 && p.y == 0) || p.y < 0 || p.y >= int64_t(m_lines.size()))
            return false;
        if (p.x < int64_t(Text(p.y).size()) && (CloserOf(Text(p.y)[size_t(p.x)]) || OpenerOf(Text(p.y)[size_t(p.x)])))
            return false;
        for (int64_t y = p.y; y < int64_t(m_lines.size()); ++y) {
            const std::u16string& t = Text(y);
            for (size_t i = y == p.y ? size_t(p.x) : 0; i < t.size(); ++i) {
                const char16_t open = OpenerOf(t[i]);
                if (!open)
                    continue;
                CPointU at{int64_t(i), y};
                if (!Backward(at, t[i], open, ClassOf(t, i)))
                    return false;
                if (at.y < p.y || (at.y == p.y && at.x <= p.x)) {
                    opener = at;
                    closer = {int64_t(i), y};
                    return true;
                }
            }
        }
        return false;
    }

private:
    const std::u16string& Text(int64_t y) const { return m_lines[size_t(y)].text; }

    bool Forward(CPointU& at, char16_t self, char16_t partner, int cls) const
    {
        int depth = 1;
        for (int64_t y = at.y; y < int64_t(m_lines.size()); ++y) {
            const std::u16string& t = Text(y);
            for (size_t i = y == at.y ? size_t(at.x) + 1 : 0; i < t.size(); ++i) {
                if ((t[i] != self && t[i] != partner) || ClassOf(t, i) != cls)
                    continue;
                if (t[i] == self) {
                    ++depth;
                } else if (--depth == 0) {
                    at = {int64_t(i), y};
                    return true;
                }
            }
        }
        return false;
    }

    bool Backward(CPointU& at, char16_t self, char16_t partner, int cls) const
    {
        int depth = 1;
        for (int64_t y = at.y; y >= 0; --y) {
            const std::u16string& t = Text(y);
            for (int64_t i = (y == at.y ? at.x : int64_t(t.size())) - 1; i >= 0; --i) {
                const char16_t c = t[size_t(i)];
                if ((c != self && c != partner) || ClassOf(t, size_t(i)) != cls)
                    continue;
                if (c == self) {
                    ++depth;
                } else if (--depth == 0) {
                    at = {i, y};
                    return true;
                }
            }
        }
        return false;
    }

    const std::vector<CLine>& m_lines;
};

// ---- what the user sees -----------------------------------------------------------------

struct CSeen {
    std::vector<CLine> lines;
    std::string sel;  // the caret and the selection (or every caret)
    std::string marks;
    int64_t narrowTop = -1, narrowBottom = -1;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;
};

std::string SelText(const CViewData& d, ov::CBasicView& view)
{
    std::string s = SelArrayShown(d);
    if (!d.m_pSelArray && d.m_bSel) {
        CPointU top, bottom;
        view.GetLogicalSelTopBottom(top, bottom, true);
        if (top.x != bottom.x || top.y != bottom.y)
            s += "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + "; ";
    }
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << s.sel << " marks " << s.marks << " narrowed " << s.narrowTop << ".." << s.narrowBottom
        << (s.modified ? " modified" : "") << " undo " << s.undoSteps << " redo " << s.redoSteps << "\n    [";
    out << LinesShown(s.lines, [](const std::u16string& t) { return PrintableUnits(t, 60); }) << "]";
    return out.str();
}

bool SameText(const CSeen& a, const CSeen& b)
{
    if (a.lines.size() != b.lines.size())
        return false;
    for (size_t y = 0; y < a.lines.size(); ++y)
        if (a.lines[y].text != b.lines[y].text || a.lines[y].end != b.lines[y].end)
            return false;
    return a.modified == b.modified && a.undoSteps == b.undoSteps && a.redoSteps == b.redoSteps &&
           a.marks == b.marks;
}

// ---- the run ----------------------------------------------------------------------------

enum class ECommand {
    Highlight,
    MatchKey,
    SelectToMatchKey,
    Narrow,
    Longest,
    Bookmark,
    BeginEndLines,
    GoTo,
    Warning,
    Count
};
const char* CommandName(ECommand c)
{
    static const char* const Names[] = {"bracket highlight", "matching bracket key", "select to matching bracket",
                                        "narrowing",         "length jump",          "next bookmark",
                                        "carets at line starts or ends", "go to a line and column",
                                        "next or previous warning character"};
    return Names[int(c)];
}

class CRun {
public:
    CRun(uint32_t seed, EStore store, int shape) : m_gen(seed), m_store(store), m_shape(shape) {}
    std::string Go();
    int m_moved[int(ECommand::Count)] = {};  // commands that moved the caret or set something

private:
    std::string Step();
    CSeen Seen();
    int64_t Lines() const { return int64_t(m_ref.size()); }
    const std::u16string& Text(int64_t y) const { return m_ref[size_t(y)].text; }
    bool Hidden(int64_t y) const { return m_filter && m_ref[size_t(y)].hidden; }
    CPointU RandomPos();
    /// Where the caret put on p stands: a line the filter hides gives its place to the next
    /// shown line (the previous one at the end), at index 0.
    CPointU Shown(CPointU p) const
    {
        if (!Hidden(p.y))
            return p;
        for (int64_t y = p.y; y < Lines(); ++y)
            if (!Hidden(y))
                return {0, y};
        int64_t y = p.y;
        while (y > 0 && Hidden(y))
            --y;
        return {0, y};
    }
    std::string Want(ECommand command, CPointU a, CPointU b, bool withSel, int arg, bool& scrolls);

    CGen m_gen;
    EStore m_store;
    int m_shape;  // 0 plain, 1 lines hidden by a filter, 2 narrowed to a part
    bool m_filter = false;
    int64_t m_narrowTop = -1, m_narrowBottom = -1;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CPaneDoc> m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
    std::vector<CLine> m_ref;
    std::vector<bool> m_marks;
    CPointU m_goTo;  // the place a Go To step asks for
    std::string m_trace;
};

CSeen CRun::Seen()
{
    CSeen s;
    CPaneDoc& doc = *m_doc;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        s.lines.push_back(LineAsSeen<CLine>(doc, y));
        s.marks += doc.IsBookmarkLine(y) ? '1' : '0';
    }
    s.sel = SelText(m_pane->data(), m_pane->view);
    s.narrowTop = doc.m_nRestrictTop;
    s.narrowBottom = doc.m_nRestrictBottom;
    s.modified = doc.m_bModified != 0;
    s.undoSteps = StepsOffered(doc, false);
    s.redoSteps = StepsOffered(doc, true);
    return s;
}

CPointU CRun::RandomPos()
{
    const int64_t lo = m_shape == 2 ? m_narrowTop : 0;
    const int64_t hi = m_shape == 2 ? m_narrowBottom - 1 : Lines() - 1;
    int64_t y = m_gen.Int64(lo, hi);
    if (Hidden(y)) {
        for (y = lo; y <= hi && Hidden(y); ++y) {
        }
        if (y > hi)
            return {-1, -1};
    }
    const std::u16string& t = Text(y);
    // Often on a bracket or just after one, else anywhere.
    int64_t x = m_gen.Int(0, int(t.size()));
    if (m_gen.Chance(60)) {
        std::vector<int64_t> at;
        for (size_t i = 0; i < t.size(); ++i)
            if (CloserOf(t[i]) || OpenerOf(t[i]))
                at.push_back(int64_t(i) + (m_gen.Chance(30) ? 1 : 0));
        if (!at.empty())
            x = at[size_t(m_gen.Int(0, int(at.size()) - 1))];
    }
    // Never inside a pair: the pane puts no caret there.
    if (x > 0 && x < int64_t(t.size()) && IsHighHalf(t[size_t(x - 1)]) && IsLowHalf(t[size_t(x)]))
        --x;
    return {x, y};
}

std::string CRun::Go()
{
    std::vector<CLine> lines = MakeLines(m_gen);
    for (CLine& line : lines)
        line.text = Storable(m_store, line.text);
    m_doc = std::make_unique<CPaneDoc>();
    CConfigCore& config = m_doc->Config();
    CCustomizeInfo& info = config.m_CustomizeInfo;
    info.m_wParenPairBits = 0x7FFF;
    info.m_bHiliteCorresParen = true;
    // The warning search looks for lone halves of surrogate pairs only.
    info.m_byteCharCheck = 0x08;
    info.m_bQuoteType = 0;
    std::fill(std::begin(info.m_szNewLineComment1), std::end(info.m_szNewLineComment1), u'\0');
    std::copy_n(u"//", 2, info.m_szNewLineComment1);
    std::fill(std::begin(info.m_szMultiCommentBegin), std::end(info.m_szMultiCommentBegin), u'\0');
    std::fill(std::begin(info.m_szMultiCommentEnd), std::end(info.m_szMultiCommentEnd), u'\0');
    config.MakeParenPairs();
    config.MakeLowerDelimiters(0);
    // A clock that never moves: the quiet searches are bounded by it, never by the load.
    m_doc->m_pfnParenClockMs = [] { return int64_t(1); };
    if (!FillStore(*m_doc, m_store, FileText(lines), m_file))
        return "could not fill the document";
    m_pane = std::make_unique<CTestPaneView>(*m_doc);
    m_ref = lines;
    m_marks.assign(lines.size(), false);
    {
        const CSeen seen = Seen();
        CSeen want = seen;
        want.lines = lines;
        if (!SameText(seen, want))
            return "opened:\n    got  " + Describe(seen) + "\n    want " + Describe(want);
    }
    // The colouring reads "//" as a comment (the reference's classes).
    for (int64_t y = 0; y < Lines(); ++y) {
        for (size_t i = 0; i < Text(y).size(); ++i) {
            const uint32_t attr = m_doc->GetPosAttr(m_doc->GetStrLine(y), y, int32_t(i));
            bool special = false;
            for (int k = 0; k < 3; ++k) {
                const uint32_t kind = (attr >> (8 * k)) & 0xFF;
                special |= kind == 8 || kind == 9 || kind == 10;
            }
            if (int(special) != ClassOf(Text(y), i))
                return "the colouring class at " + PosText({int64_t(i), y}) + " is " + std::to_string(attr) + " in " +
                       PrintableUnits(Text(y), 80);
        }
    }
    if (m_shape == 1) {
        m_filter = true;
        HideLines(*m_doc, Lines(), [&](int64_t y) {
            if (!m_gen.Chance(30))
                return false;
            m_ref[size_t(y)].hidden = true;
            return true;
        });
    } else if (m_shape == 2) {
        m_narrowTop = m_gen.Int64(0, Lines() - 1);
        m_narrowBottom = m_gen.Int64(m_narrowTop + 1, Lines());
        m_doc->m_nRestrictTop = m_narrowTop;
        m_doc->m_nRestrictBottom = m_narrowBottom;
    }
    // Some bookmarks, hidden lines among them.
    for (int64_t y = 0; y < Lines(); ++y) {
        if (m_gen.Chance(25)) {
            m_doc->BookmarkToggle(y, 1);
            m_marks[size_t(y)] = true;
        }
    }
    return RunSteps(12, [&] { return Step(); }, m_trace);
}

/// What the pane must show after the command: the caret and selection text of SelText
/// (and, for the highlight, the pair), or "" when the reference leaves it as it was.
std::string CRun::Want(ECommand command, CPointU a, CPointU b, bool withSel, int arg, bool& scrolls)
{
    const CBrackets brackets(m_ref);
    const CPointU caret = withSel ? b : a;
    const std::string before = withSel ? "sel " + PosText(a) + "-" + PosText(b) + "; caret " + PosText(b)
                                       : "caret " + PosText(a);
    scrolls = false;
    switch (command) {
    case ECommand::Highlight: {
        CPointU out, at = caret;
        int found = brackets.Match(at, out);
        if (found == 0 && caret.x > 0) {
            at = {caret.x - 1, caret.y};
            found = brackets.Match(at, out);
        }
        if (found == 0)
            return before + "; no pair";
        return before + "; pair " + PosText(found > 0 ? at : out) + "-" + PosText(found > 0 ? out : at);
    }
    case ECommand::MatchKey:
    case ECommand::SelectToMatchKey: {
        CPointU out, from = caret;
        bool atCaret = brackets.Match(from, out) != 0, byLast = false;
        bool found = atCaret;
        if (!found && caret.x > 0) {
            from = {caret.x - 1, caret.y};
            found = brackets.Match(from, out) != 0;
        }
        if (!found) {
            found = byLast = brackets.Enclosing(caret, from, out);
        }
        if (!found)
            return before;
        scrolls = true;
        if (command == ECommand::MatchKey)
            return "caret " + PosText(Shown(out));
        if (atCaret)
            ++out.x;
        out = Shown(out);
        const CPointU anchor = byLast ? CPointU{from.x + 1, from.y} : caret;
        return (PosEqual(anchor, out) ? std::string() : "sel " + PosText(anchor) + "-" + PosText(out) + "; ") +
               "caret " + PosText(out);
    }
    case ECommand::Narrow: {
        int64_t top = caret.y, end = caret.y + 1;
        if (withSel) {
            top = a.y;
            end = std::max(b.y + (b.x != 0 ? 1 : 0), top + 1);
        }
        return before + "; narrowed " + std::to_string(top) + ".." + std::to_string(end) + "; widened -1..-1";
    }
    case ECommand::Longest: {
        // The range: the narrowing or the document, without a last line that is empty.
        int64_t top = m_shape == 2 ? m_narrowTop : 0;
        int64_t bottom = m_shape == 2 ? m_narrowBottom : Lines();
        if (bottom - top > 1 && Text(bottom - 1).empty())
            --bottom;
        const auto len = [&](int64_t y) { return int64_t(Text(y).size()); };
        const int64_t y = caret.y;
        int64_t line = -1, length = INT_MAX;
        const int mode = arg;
        if (mode <= 2) {
            for (int64_t k = top; k < bottom; ++k) {
                if (Hidden(k))
                    continue;
                const int64_t n = len(k);
                const bool better = line < 0 ? (mode != 1 || n > 0)
                                    : mode == 0 ? n > length
                                                : (mode == 2 || n > 0) && n < length;
                if (better) {
                    line = k;
                    length = n;
                }
            }
        } else {
            const bool down = mode % 2 == 1;
            const auto next = [&](int64_t from, bool filled) -> int64_t {
                if (down) {
                    for (int64_t k = std::max(from, top); k < bottom; ++k)
                        if ((len(k) != 0) == filled)
                            return k;
                } else {
                    for (int64_t k = std::min(from, bottom - 1); k >= top; --k)
                        if ((len(k) != 0) == filled)
                            return k;
                }
                return -1;
            };
            const int64_t t = down ? y + 1 : y - 1;
            if (down ? t >= bottom : t < top)
                return before + "; no move";  // nothing to search
            if (mode <= 6) {
                line = next(t, mode <= 4);
                if (line >= 0)
                    length = len(line);
            } else if (len(y) == 0 && len(t) != 0) {
                line = t;
                length = len(t);
            } else {
                // Inside a block the next empty line (the block's edge is the line before
                // it), else the next non-empty line; none: the range's last line going
                // down, line 0 going up.
                const bool empty = len(t) != 0;
                const int64_t hit = next(t, !empty);
                length = hit < 0 ? 0 : len(hit);
                line = hit < 0 ? (down ? bottom - 1 : 0) : empty && hit != t ? (down ? hit - 1 : hit + 1) : hit;
            }
        }
        if (line < 0)
            return before + "; no move";
        scrolls = true;
        return "caret " + PosText(Shown({0, line})) + "; length " + std::to_string(length);
    }
    case ECommand::Bookmark: {
        const bool next = arg & 1, wrap = arg & 2;
        int64_t line = -1;
        const int64_t y = caret.y;
        if (next) {
            for (int64_t k = y + 1; k < Lines() && line < 0; ++k)
                if (m_marks[size_t(k)])
                    line = k;
            for (int64_t k = 0; wrap && k < y && line < 0; ++k)
                if (m_marks[size_t(k)])
                    line = k;
        } else {
            for (int64_t k = y - 1; k >= 0 && line < 0; --k)
                if (m_marks[size_t(k)])
                    line = k;
            for (int64_t k = Lines() - 1; wrap && k >= y && line < 0; --k)
                if (m_marks[size_t(k)])
                    line = k;
        }
        if (line < 0)
            return before;
        scrolls = true;
        return "caret " + PosText(Shown({0, line}));
    }
    case ECommand::BeginEndLines: {
        if (!withSel)
            return before;
        int64_t last = b.y;
        if (b.x == 0 && last > a.y)
            --last;
        // One caret per shown line, the bottom line first as the pane keeps them; the caret
        // on the bottom one.
        std::string s = "multi";
        int64_t bottom = -1;
        for (int64_t y = last; y >= a.y; --y) {
            if (Hidden(y))
                continue;
            const int64_t x = arg == 1 ? 0 : int64_t(Text(y).size());
            s += " " + PosText({x, y}) + "-" + PosText({x, y});
            if (bottom < 0)
                bottom = y;
        }
        scrolls = true;
        return s + "; caret " + PosText({arg == 1 || bottom < 0 ? 0 : int64_t(Text(bottom).size()), bottom});
    }
    case ECommand::GoTo: {
        // The place asked for (m_goTo): the line clamped to the document, the column to the
        // line, never between the halves of a pair, a hidden line's place given to a shown one.
        const int64_t y = std::clamp<int64_t>(m_goTo.y, 0, Lines() - 1);
        const std::u16string& t = Text(y);
        int64_t x = std::clamp<int64_t>(m_goTo.x, 0, int64_t(t.size()));
        if (x > 0 && x < int64_t(t.size()) && IsHighHalf(t[size_t(x - 1)]) && IsLowHalf(t[size_t(x)]))
            --x;
        scrolls = true;
        return "caret " + PosText(Shown({x, y}));
    }
    case ECommand::Warning: {
        // A lone half of a surrogate pair (the only warning the run's option asks for): the
        // next one at or after the selection's bottom (or the caret), or the previous one
        // before its top; it is selected, the caret at its end.
        const auto lone = [&](int64_t y, int64_t i) {
            const std::u16string& t = Text(y);
            const char16_t c = t[size_t(i)];
            if (IsHighHalf(c))
                return !(i + 1 < int64_t(t.size()) && IsLowHalf(t[size_t(i + 1)]));
            if (IsLowHalf(c))
                return !(i > 0 && IsHighHalf(t[size_t(i - 1)]));
            return false;
        };
        const bool forward = arg == 1;
        const CPointU from = withSel && forward ? b : a;
        if (forward) {
            for (int64_t y = from.y; y < Lines(); ++y)
                for (int64_t i = y == from.y ? from.x : 0; i < int64_t(Text(y).size()); ++i)
                    if (lone(y, i)) {
                        scrolls = true;
                        return "sel " + PosText({i, y}) + "-" + PosText({i + 1, y}) + "; caret " + PosText({i + 1, y});
                    }
        } else {
            for (int64_t y = from.y; y >= 0; --y)
                for (int64_t i = (y == from.y ? from.x : int64_t(Text(y).size())) - 1; i >= 0; --i)
                    if (lone(y, i)) {
                        scrolls = true;
                        return "sel " + PosText({i, y}) + "-" + PosText({i + 1, y}) + "; caret " + PosText({i + 1, y});
                    }
        }
        return before + "; none";
    }
    case ECommand::Count:
        break;
    }
    return before;
}

std::string CRun::Step()
{
    CPaneDoc& doc = *m_doc;
    CTestPaneView& pane = *m_pane;
    CViewData& d = pane.data();
    ECommand command = ECommand(m_gen.Int(0, int(ECommand::Count) - 1));
    // The warning search walks every line, hidden or outside a narrowing: plain shapes only.
    if (command == ECommand::Warning && m_shape != 0)
        command = ECommand::GoTo;
    m_trace = CommandName(command);
    pane.view.EditDeselect();
    if (d.m_pSelArray) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
    }
    d.m_bBox = 0;
    d.m_bSel = 0;
    d.m_nSelMode = 0;
    CPointU a = RandomPos(), b = RandomPos();
    if (a.y < 0)
        return "";  // every line hidden
    if (b.y < a.y || (b.y == a.y && b.x < a.x))
        std::swap(a, b);
    const bool keys = command == ECommand::MatchKey || command == ECommand::SelectToMatchKey;
    const bool withSel = !keys && !PosEqual(a, b) && m_gen.Chance(command == ECommand::BeginEndLines ? 80 : 40);
    if (withSel) {
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        d.m_bSel = 1;
        pane.view.SetLogicalCaretData(b, false);
    } else {
        pane.view.SetLogicalCaretData(a, false);
    }
    int arg = 0;
    if (command == ECommand::Longest)
        arg = m_gen.Int(0, 8);
    else if (command == ECommand::Bookmark)
        arg = m_gen.Int(0, 3);
    else if (command == ECommand::BeginEndLines)
        arg = m_gen.Int(0, 1);
    else if (command == ECommand::Warning)
        arg = m_gen.Chance(50) ? 1 : -1;
    if (command == ECommand::GoTo) {
        // Any numbers a user, a script or a command line gives: inside pairs, past the ends,
        // negative, the largest.
        static const int64_t Far[] = {-1, -1000, INT32_MAX, INT64_MAX / 2};
        const CPointU p = RandomPos();
        m_goTo = {m_gen.Chance(20) ? Far[m_gen.Int(0, 3)] : p.x + m_gen.Int(-1, 2),
                  m_gen.Chance(15) ? Far[m_gen.Int(0, 3)] : std::max<int64_t>(p.y, 0)};
        m_trace += " to " + PosText(m_goTo);
    }
    m_trace += " " + PosText(a) + (withSel ? "-" + PosText(b) : " (caret)") + " arg " + std::to_string(arg);
    const CSeen before = Seen();
    bool scrolls = false;
    const std::string want = Want(command, a, b, withSel, arg, scrolls);
    pane.window.Clear();
    std::string got;
    switch (command) {
    case ECommand::Highlight: {
        CPointU first{-9, -9}, second{-9, -9};
        const bool found = pane.view.GetMatchingBrackets(first, second);
        got = SelText(d, pane.view) + (found ? "; pair " + PosText(first) + "-" + PosText(second) : "; no pair");
        const bool shown = d.m_ptBracket1.y >= 0;
        if (shown != found || (found && (!PosEqual(d.m_ptBracket1, first) || !PosEqual(d.m_ptBracket2, second))))
            return "the highlighted pair " + PosText(d.m_ptBracket1) + "-" + PosText(d.m_ptBracket2) +
                   " is not the answer " + got;
        break;
    }
    case ECommand::MatchKey:
    case ECommand::SelectToMatchKey:
        pane.view.Key(command == ECommand::MatchKey ? ov::ID_NEXT_PAREN : ov::ID_SHIFT_NEXT_PAREN);
        got = SelText(d, pane.view);
        break;
    case ECommand::Narrow:
        pane.view.NarrowingOn();
        got = SelText(d, pane.view) + "; narrowed " + std::to_string(doc.m_nRestrictTop) + ".." +
              std::to_string(doc.m_nRestrictBottom);
        // Widen: the whole document again, the caret and selection kept.
        pane.view.NarrowingOff();
        got += "; widened " + std::to_string(doc.m_nRestrictTop) + ".." + std::to_string(doc.m_nRestrictBottom);
        if (SelText(d, pane.view) + "; narrowed" != got.substr(0, got.find("; narrowed") + 10))
            return "widening moved the caret or selection to " + SelText(d, pane.view) + " from " + got;
        // Back to the run's own narrowing.
        doc.m_nRestrictTop = m_shape == 2 ? m_narrowTop : -1;
        doc.m_nRestrictBottom = m_shape == 2 ? m_narrowBottom : -1;
        break;
    case ECommand::Longest: {
        int32_t length = -7;
        const int32_t status = pane.view.FindLongest(uint8_t(arg), &length);
        got = SelText(d, pane.view);
        if (status == 0)
            got += "; length " + std::to_string(length);
        else if (status == 1 && length == INT_MAX)
            got += "; no move";
        else
            got += "; status " + std::to_string(status) + " length " + std::to_string(length);
        break;
    }
    case ECommand::Bookmark:
        pane.view.NextBookmark(arg & 1, arg & 2);
        got = SelText(d, pane.view);
        break;
    case ECommand::BeginEndLines:
        g_HostSettings.m_bEnableMultiSel = true;
        pane.view.SelectBeginEndLines(arg);
        got = SelText(d, pane.view);
        break;
    case ECommand::GoTo:
        pane.view.JumpTo(m_goTo);
        got = SelText(d, pane.view);
        break;
    case ECommand::Warning: {
        const int32_t status = pane.view.FindWarningChar(arg, 0);
        got = SelText(d, pane.view) + (status == 1 ? "; none" : "");
        if (status != 0 && status != 1)
            return "the warning search answered " + std::to_string(status);
        if (doc.m_bCheckEncoding != (status == 0 ? 1 : 0))
            return "the warning highlight is " + std::to_string(doc.m_bCheckEncoding) + " after status " +
                   std::to_string(status);
        // Erase Warning Character Highlight: the light goes, nothing else.
        const std::string found = SelText(d, pane.view);
        pane.view.EraseWarningHighlight();
        if (doc.m_bCheckEncoding != 0 || SelText(d, pane.view) != found)
            return "erasing the warning highlight left " + std::to_string(doc.m_bCheckEncoding) + " or moved " +
                   SelText(d, pane.view);
        break;
    }
    case ECommand::Count:
        break;
    }
    if (got != want)
        return "\n    got  " + got + "\n    want " + want + "\n    in   " + Describe(before) +
               (command == ECommand::Warning && d.m_bSel ? "\n    line " + PrintableUnits(Text(d.m_ptSelStart.y), 200)
                                                         : std::string());
    if (got.find(before.sel) != 0 || got.find("pair (") != std::string::npos || command == ECommand::Narrow)
        ++m_moved[int(command)];
    // Scrolled to the caret exactly when it moved.
    if (scrolls && !pane.window.Called("OnCaretMoved 1"))
        return "the caret moved to " + got + " but was not scrolled into view";
    const CSeen after = Seen();
    if (!SameText(after, before))
        return "the command changed what it must not:\n    got  " + Describe(after) + "\n    was  " + Describe(before);
    if (command != ECommand::Narrow &&
        (after.narrowTop != before.narrowTop || after.narrowBottom != before.narrowBottom))
        return "the narrowing changed";
    return "";
}

// The reference's bracket searches agree with the document's on small cases written out.
TEST(BasicViewNavHostileReference, TheReferenceMatchesTheWrittenOutCases)
{
    const std::vector<CLine> lines = {{u"((a)b)", LineEndLf}, {u"a(//)", LineEndLf}, {u"b)c", LineEndNone}};
    const CBrackets brackets(lines);
    CPointU out;
    EXPECT_EQ(brackets.Match({0, 0}, out), 1);
    EXPECT_EQ(PosText(out), PosText({5, 0}));
    EXPECT_EQ(brackets.Match({5, 0}, out), -1);
    EXPECT_EQ(PosText(out), PosText({0, 0}));
    EXPECT_EQ(brackets.Match({1, 1}, out), 1) << "the closer in the comment is not counted";
    EXPECT_EQ(PosText(out), PosText({1, 2}));
    CPointU opener, closer;
    ASSERT_TRUE(brackets.Enclosing({2, 0}, opener, closer));
    EXPECT_EQ(PosText(opener), PosText({1, 0}));
    EXPECT_EQ(PosText(closer), PosText({3, 0}));
    EXPECT_FALSE(brackets.Enclosing({3, 0}, opener, closer)) << "a bracket stands there";
    EXPECT_FALSE(brackets.Enclosing({2, 1}, opener, closer)) << "the next closer, in the comment, has no opener there";
    ASSERT_TRUE(brackets.Enclosing({0, 2}, opener, closer));
    EXPECT_EQ(PosText(opener), PosText({1, 1}));
    EXPECT_EQ(PosText(closer), PosText({1, 2}));
}

class BasicViewNavHostileModel : public ::testing::TestWithParam<EStore> {};

TEST_P(BasicViewNavHostileModel, EveryNavigationCommandEqualsThePlainReferenceAndChangesNoText)
{
    CPaneSettingsGuard settings;
    int moved[int(ECommand::Count)] = {};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(StoreName(GetParam())) + ", seed " + std::to_string(seed) + ", shape " +
                         std::to_string(shape));
            CRun run(seed * 104729u + uint32_t(shape), GetParam(), shape);
            const std::string failed = run.Go();
            ASSERT_TRUE(failed.empty()) << failed;
            for (int c = 0; c < int(ECommand::Count); ++c)
                moved[c] += run.m_moved[c];
        }
    }
    // Every command acted somewhere (a byte-coded file holds no lone half of a pair: its
    // warning search finds nothing, as the reference says).
    const bool loneHalves = GetParam() != EStore::Utf8 && GetParam() != EStore::Cp1252;
    for (int c = 0; c < int(ECommand::Count); ++c) {
        if (ECommand(c) != ECommand::Warning || loneHalves) {
            EXPECT_GT(moved[c], 0) << CommandName(ECommand(c));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, BasicViewNavHostileModel, ::testing::ValuesIn(AllStores), [](const auto& info) {
    std::string id = StoreName(info.param);
    for (char& c : id)
        c = (c == ' ' || c == '-') ? '_' : c;
    return id;
});

}  // namespace
