/*
 * Searches lines held in memory for a regular expression, forward or backward, optionally within a
 * selection, within per-line column ranges, around the end or past hidden lines. Find settles the
 * line range and the start position, runs StartLine on the start line, then Visit on the others
 * until one gives a result. Both join lines into a window, let Bounds narrow it and pass it to
 * ForwardIn, BackwardSel or BackwardDoc, whose offsets Accept turns back into document points.
 * Backward in a selection tries anchored matches from high to low; the other roads use the
 * engine's leftmost search. StartLine has to run first, because it can change the window size and
 * skipLine for the visits.
 */
#pragma once
// A plain reference of the regular-expression find over lines in memory: windows built as
// std::u16string from a vector of lines, the engine asked only for anchored matches at
// one position after another, positions mapped back by walking the window's lines.

#include "core/runtime/host/regex/regex.h"
#include "core/search/whole_word.h"
#include "tests/document/find/find_model.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace regex_model {

using find_model::CLine;
using find_model::CResult;
using find_model::Less;

// The regex pointer is dereferenced without a test, so it must be set before a search. With skip,
// a match at the start position itself is not reported; with around, the search goes on from the
// other end of the range.
struct CRegexQuery {
    CRegex* regex = nullptr;
    bool forward = true, visible = false, sel = false, box = false, multiLine = false;
    bool around = false, skip = false, lower = false;
    /// Backward over the document: the chain of non-overlapping matches; selections: the
    /// left bound begins the subject, the limit ends it, a match must end within the limit.
    bool noOverlap = false, bol = false, eol = false, lookaround = false;
    int span = 0;
    CPointU start, selStart, selEnd;
    // Indexed by document line number, not by line within the selection, so with sel and box it
    // needs an entry for each line searched. The pair is first and end column; a negative first or
    // an end below it means the line has nothing to search.
    std::vector<std::pair<int32_t, int32_t>> boxCols;
};

// Half-open offsets into a window's text, not into the document; s equal to e is an empty match.
struct CMatch {
    int64_t s = 0, e = 0;
};

/// A window: its text, the document lines in it and where each begins.
struct CWin {
    std::u16string text;
    // Parallel vectors in ascending document order. Line numbers can have gaps where hidden lines
    // were left out, so a line is looked up here and not computed from the first one.
    std::vector<int64_t> lines, starts;
};

inline bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

class CModel {
public:
    CModel(const std::vector<CLine>& lines, const CRegexQuery& q) : m_lines(lines), m_q(q) {}

    CResult Find()
    {
        const int64_t count = int64_t(m_lines.size());
        top = 0;
        bottom = count;
        while (top < bottom && Hidden(top))
            ++top;
        if (top >= bottom)
            return CResult{};
        L0 = std::max(top, m_q.start.y);
        // A start above the first shown line becomes that line's column 0; a start below the range
        // becomes, just after this, the end of the last line.
        c0 = m_q.start.y < top ? 0 : std::max<int64_t>(m_q.start.x, 0);
        if (L0 >= bottom) {
            L0 = bottom - 1;
            c0 = Len(L0);
        }
        if (m_q.sel) {
            ss = m_q.selStart;
            se = m_q.selEnd;
            if (Less(se, ss))
                std::swap(ss, se);
            top = std::max(top, ss.y);
            // The end line belongs to the range, hence the + 1, even when the selection ends at
            // its column 0.
            bottom = std::min(bottom, se.y + 1);
            while (top < bottom && Hidden(top))
                ++top;
            if (top >= bottom)
                return CResult{};
            const CPointU pos{c0, L0};
            // A start outside the selection moves to the edge the search sets out from: its
            // beginning when going forward, its end when going backward.
            if (Less(pos, ss) || Less(se, pos)) {
                const CPointU moved = m_q.forward ? ss : se;
                L0 = moved.y;
                c0 = std::max<int64_t>(moved.x, 0);
            }
            if (L0 < top) {
                L0 = top;
                c0 = 0;
            } else if (L0 >= bottom) {
                L0 = bottom - 1;
                c0 = Len(L0);
            }
        }
        box = m_q.sel && m_q.box;
        // Column ranges are per line, so a box search keeps to one-line windows.
        s = box ? 0 : std::max(0, m_q.span);
        if (m_q.span < -8)
            return CResult{0x8007000Eu, {}, {}};
        // Runs before the loops because it may raise s, which sizes the later windows too, and may
        // set skipLine. An empty optional means only that this line gave nothing.
        std::optional<CResult> first = StartLine();
        if (first)
            return *first;
        std::vector<int64_t> shown;
        for (int64_t l = top; l < bottom; ++l)
            if (!Hidden(l))
                shown.push_back(l);
        if (m_q.forward) {
            // upper_bound gives the first shown line after L0, since StartLine has already dealt
            // with L0, even if L0 is itself hidden and so not in shown.
            auto after = std::upper_bound(shown.begin(), shown.end(), L0);
            for (auto it = after; it != shown.end(); ++it)
                if (auto r = Visit(*it, false))
                    return *r;
            if (m_q.around) {
                // The wrapped pass takes in the start line again, now from its beginning. It also
                // reaches skipLine, whose first position the unwrapped visit left out. With
                // skipLine at -1 this is simply L0.
                const int64_t last = std::max(L0, std::min(skipLine, bottom - 1));
                for (int64_t l : shown)
                    if (l <= last)
                        if (auto r = Visit(l, true))
                            return *r;
            }
        } else {
            for (auto it = shown.rbegin(); it != shown.rend(); ++it)
                if (*it < L0)
                    if (auto r = Visit(*it, false))
                        return *r;
            // The wrapped pass comes down from the last shown line to L0 inclusive, so matches
            // after the start on the start line are found last.
            if (m_q.around)
                for (auto it = shown.rbegin(); it != shown.rend(); ++it)
                    if (*it >= L0)
                        if (auto r = Visit(*it, true))
                            return *r;
        }
        return CResult{};
    }

private:
    bool Hidden(int64_t l) const { return m_q.visible && m_lines[size_t(l)].hidden; }
    int64_t Len(int64_t l) const { return int64_t(m_lines[size_t(l)].text.size()); }
    int64_t Nl(int64_t l) const { return LineEndUnits[m_lines[size_t(l)].kind]; }

    /// The shown lines from line, count lines on (or back), within the range.
    std::vector<int64_t> Span(int64_t line, bool down) const
    {
        std::vector<int64_t> out{line};
        int64_t l = line;
        for (int64_t k = 0; k < s;) {
            l += down ? 1 : -1;
            if (l < top || l >= bottom)
                break;
            if (Hidden(l))
                continue;
            out.push_back(l);
            ++k;
        }
        // Build joins the lines in the order given, so a span collected upward has to be turned
        // into document order.
        if (!down)
            std::reverse(out.begin(), out.end());
        return out;
    }

    CWin Build(const std::vector<int64_t>& lines, bool withEol) const
    {
        CWin w;
        for (size_t i = 0; i < lines.size(); ++i) {
            const CLine& line = m_lines[size_t(lines[i])];
            w.lines.push_back(lines[i]);
            w.starts.push_back(int64_t(w.text.size()));
            w.text += line.text;
            if (i + 1 < lines.size() || withEol) {
                // With multiLine the line's real break goes in, so offsets inside it match
                // document columns past the text. Otherwise a break of any length becomes one
                // '\n': "ab" and "cd" joined over "\r\n" put the second start at 3 instead of 4.
                if (m_q.multiLine || (withEol && i + 1 == lines.size()))
                    w.text += find_model::Newline(line.kind);
                else if (line.kind != LineEndNone)
                    w.text += u'\n';
            }
        }
        return w;
    }

    CPointU Pos(const CWin& w, int64_t off) const
    {
        // Takes the last line beginning at or before off. For "ab\r\ncd" with starts 0 and 4,
        // offset 3 is column 3 of the first line, inside its break, and offset 4 is column 0 of
        // the second. The window's own end stays on its last line.
        size_t k = 0;
        while (k + 1 < w.starts.size() && w.starts[k + 1] <= off)
            ++k;
        return CPointU{off - w.starts[k], w.lines[k]};
    }

    /// Where matches may begin and the limit; false: nothing of the selection.
    bool Bounds(CWin& w, int64_t& lo, int64_t& hi) const
    {
        lo = 0;
        hi = int64_t(w.text.size());
        if (!m_q.sel)
            return true;
        if (box) {
            const auto cols = m_q.boxCols[size_t(w.lines[0])];
            if (cols.first < 0 || cols.second < cols.first)
                return false;
            lo = std::min<int64_t>(cols.first, hi);
            hi = std::min<int64_t>(cols.second, hi);
            return true;
        }
        // Only a window's first line can hold the selection's start and only its last line the
        // selection's end; other windows keep their full width.
        if (w.lines.front() == ss.y)
            lo = std::min<int64_t>(std::max<int64_t>(ss.x, 0), hi);
        if (w.lines.back() == se.y) {
            const int64_t cut = std::min(hi, w.starts.back() + std::max<int64_t>(se.x, 0));
            // When the selection ends at column 0 of the last line, that line's text is cut off,
            // so the subject really ends after the previous break: "ab\ncd" becomes "ab\n".
            // ForwardIn and BackwardSel then see a limit equal to the window's length.
            if (w.lines.size() > 1 && se.x <= 0)
                w.text.resize(size_t(cut));
            hi = cut;
        }
        return hi >= lo;
    }

    // Lowering works in place and keeps the length, so offsets found in the copy are valid in
    // w.text.
    std::u16string Subject(const CWin& w) const
    {
        std::u16string t = w.text;
        if (m_q.lower)
            MakeLowerFast(t.data(), t.data(), long(t.size()));
        return t;
    }

    /// The engine's match anchored at p of the subject [sb, se) of t (null: none).
    std::optional<CMatch> At(const std::u16string& t, int64_t sb, int64_t sEnd, int64_t p) const
    {
        // A position between the two halves of a surrogate pair is no place for a match to begin,
        // which lets Prev step down unit by unit.
        if (p > 0 && p < int64_t(t.size()) && IsLow(t[size_t(p)]) && IsHigh(t[size_t(p - 1)]))
            return std::nullopt;
        const char16_t* base = t.data();
        if (!ov::RegexSearch(*m_q.regex, base + sb, base + sEnd, base + p, true))
            return std::nullopt;
        int offset = 0, length = 0;
        if (!ov::RegexGroup(*m_q.regex, 0, offset, length))
            return std::nullopt;
        // The group offset counts from sb, not from the window's start: sb = 3, offset 2 and
        // length 4 give the match 5 to 9.
        return CMatch{sb + offset, sb + offset + length};
    }

    bool Word(const std::u16string& t, const CMatch& m, int64_t sEnd) const
    {
        // Empty matches pass the whole-word test. The unit before the match is looked up in the
        // window even when the subject begins later at sb; it is null only at offset 0.
        if (!m_q.regex->m_u16.m_bWholeWord || m.e == m.s)
            return true;
        const char16_t* base = t.data();
        const char16_t* extra = m_q.regex->m_u16.m_sAlnum.empty() ? nullptr : m_q.regex->m_u16.m_sAlnum.c_str();
        return IsWholeWordAt(base + m.s, m.s == 0 ? nullptr : base + m.s - 1, m.e - m.s, extra, base + sEnd);
    }

    /// A limit inside a surrogate pair is the limit before the pair.
    static int64_t PairEdge(const std::u16string& t, int64_t p)
    {
        return p > 0 && p < int64_t(t.size()) && IsLow(t[size_t(p)]) && IsHigh(t[size_t(p - 1)]) ? p - 1 : p;
    }

    static int64_t NextCp(const std::u16string& t, int64_t p)
    {
        // At the end of the text this still moves on by one, to a position past the end, which is
        // what ends the loops that use it.
        return p + (p + 1 < int64_t(t.size()) && IsHigh(t[size_t(p)]) && IsLow(t[size_t(p + 1)]) ? 2 : 1);
    }

    /// Forward: the first match beginning at or after from (before rangeEnd, or at from when
    /// from is rangeEnd); a match the word test turns down is passed over to its end.
    std::optional<CMatch> Next(const std::u16string& t, int64_t sb, int64_t sEnd, int64_t from, int64_t rangeEnd,
                               int64_t limit, bool endWithin) const
    {
        if (from > 0 && from < int64_t(t.size()) && IsLow(t[size_t(from)]) && IsHigh(t[size_t(from - 1)]))
            ++from;
        // The engine's own leftmost search from each position (its start-up optimisations
        // included), then the same checks as the find's.
        for (int64_t p = from; p < rangeEnd || (p == from && p == rangeEnd);) {
            const char16_t* base = t.data();
            if (!ov::RegexSearch(*m_q.regex, base + sb, base + sEnd, base + p, false))
                return std::nullopt;
            int offset = 0, length = 0;
            if (!ov::RegexGroup(*m_q.regex, 0, offset, length))
                return std::nullopt;
            const std::optional<CMatch> m = CMatch{sb + offset, sb + offset + length};
            if (!(m->s < rangeEnd || (m->s == from && from == rangeEnd)))
                return std::nullopt;
            // A match running past the limit ends the search; later starts are not tried.
            if (endWithin && m->e > limit)
                return std::nullopt;
            if (Word(t, *m, sEnd))
                return m;
            // With whole words, "cat" in "concat cat" is turned down at 3 to 6, and the search
            // resumes at 6 to find 7 to 10. An empty match would leave p in place, so it moves on
            // by a code point instead.
            p = m->e > m->s ? m->e : NextCp(t, m->s);
        }
        return std::nullopt;
    }

    /// Backward: the match beginning highest in [lo, high].
    std::optional<CMatch> Prev(const std::u16string& t, int64_t sb, int64_t sEnd, int64_t lo, int64_t high,
                               int64_t limit, bool endWithin) const
    {
        for (int64_t p = high; p >= lo;) {
            auto m = At(t, sb, sEnd, p);
            if (!m) {
                --p;
                continue;
            }
            if (!(endWithin && m->e > limit) && Word(t, *m, sEnd))
                return m;
            // After a turned-down match the search never tries the bound itself again.
            p -= (p >= 2 && IsLow(t[size_t(p - 1)]) && IsHigh(t[size_t(p - 2)])) ? 2 : 1;
            // With lo = 0, a match refused at 1 ends the search without a try at 0, whereas no
            // match at 1 lets the loop go on to 0.
            if (p <= lo)
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<CResult> Accept(const CWin& w, const std::optional<CMatch>& m) const
    {
        if (!m)
            return std::nullopt;
        const CPointU a = Pos(w, m->s);
        const CPointU b = Pos(w, m->e);
        // Both ends must lie within the selection. Box searches skip this test, as their limits
        // are columns and not two points.
        if (m_q.sel && !box && (Less(a, ss) || Less(se, b)))
            return std::nullopt;
        const int64_t last = int64_t(m_lines.size()) - 1;
        // A match beginning on the document's last line is refused when that line is empty; this
        // looks at the whole document, not at the searched range.
        if (a.y == last && Len(last) == 0)
            return std::nullopt;
        return CResult{0, a, b};
    }

    std::optional<CMatch> ForwardIn(CWin& w, int64_t at, int64_t hi, bool fromStart) const
    {
        const std::u16string t = Subject(w);
        const int64_t len = int64_t(t.size());
        if (at > 0 && at < len && IsLow(t[size_t(at)]) && IsHigh(t[size_t(at - 1)]))
            ++at;
        // Decides what the engine sees after the limit: either the subject stops at hi, so that an
        // end anchor can match there, or it runs to the window's end and lookahead sees the text
        // beyond the selection.
        const bool toLimit = !m_q.sel || hi == len || m_q.eol;
        hi = PairEdge(t, hi);
        if (at > hi)
            return std::nullopt;
        // With fromStart the subject begins at the position itself, so nothing before it is
        // visible to anchors or lookbehind; otherwise the engine sees the window from 0.
        const int64_t sb = fromStart ? at : 0, sEnd = toLimit ? hi : len;
        const bool endWithin = m_q.sel && (box || m_q.lookaround);
        std::optional<CMatch> m = Next(t, sb, sEnd, at, endWithin ? sEnd : hi, hi, endWithin);
        // The end of a one-line window (its line's end) is tried too: it may hold an empty match.
        if (!m && hi == len && at < len && w.lines.size() == 1 && !(fromStart && at != 0))
            m = Next(t, 0, sEnd, len, len, hi, endWithin);
        return m;
    }

    std::optional<CMatch> BackwardSel(CWin& w, int64_t lo, int64_t P, bool skip) const
    {
        const std::u16string& x = w.text;
        if (lo > 0 && lo < int64_t(x.size()) && IsLow(x[size_t(lo)]) && IsHigh(x[size_t(lo - 1)]) && lo < P)
            ++lo;
        if (P < lo)
            return std::nullopt;
        // With skip every match ending exactly at the start is passed over.
        const int64_t skipEnd = skip ? P : -1;
        auto back = [&](int64_t at) {
            return at - ((at >= 2 && IsLow(w.text[size_t(at - 1)]) && IsHigh(w.text[size_t(at - 2)])) ? 2 : 1);
        };
        if (skip) {
            if (P == lo)
                return std::nullopt;
            // P drops by one code point, so no match may begin at the old start, while skipEnd
            // still holds the old value to refuse matches that end there.
            P = std::max(lo, back(P));
        }
        const std::u16string t = Subject(w);
        const int64_t len = int64_t(t.size());
        const bool toLimit = P == len || (m_q.eol && !skip);
        const bool endWithin = box || m_q.lookaround;
        const int64_t sb = m_q.bol ? lo : 0;
        for (;;) {
            P = PairEdge(t, P);
            if (P < lo)
                return std::nullopt;
            const int64_t sEnd = toLimit ? P : len;
            std::optional<CMatch> m = Prev(t, sb, sEnd, lo, endWithin ? sEnd : P, P, endWithin);
            // A match the selection refuses is passed over too.
            if (!m || (m->e != skipEnd && Accept(w, m)))
                return m;
            if (m->s <= lo)
                return std::nullopt;
            // The next round looks only below the refused match's start, so P shrinks each time
            // and the loop ends. If the subject ends at P, it gets shorter as well.
            P = std::max(lo, back(m->s));
        }
    }

    // B is the highest start and P the highest end allowed. The walk goes forward from 0 and keeps
    // the last match that fits. For "aa" in "aaaa" with both at 3, noOverlap sees 0 to 2, stops at
    // 2 to 4 and returns 0 to 2; without it the starts advance one by one and 1 to 3 wins.
    std::optional<CMatch> BackwardDoc(CWin& w, int64_t B, int64_t P) const
    {
        const std::u16string t = Subject(w);
        const int64_t len = int64_t(t.size());
        std::optional<CMatch> best;
        for (int64_t pos = 0; pos <= B;) {
            // The first match a search begun at pos reports, also one at the window's end.
            auto m = Next(t, 0, len, pos, len, len, false);
            if (!m && pos < len && B >= len)
                m = Next(t, 0, len, len, len, len, false);
            if (!m || m->s > B || (m_q.noOverlap && m->e > P))
                break;
            if (m->e <= P)
                best = m;
            pos = m_q.noOverlap && m->e > m->s ? m->e : NextCp(t, m->s);
        }
        return best;
    }

    std::optional<CResult> StartLine()
    {
        if (Hidden(L0))
            return std::nullopt;
        const int64_t len = Len(L0);
        bool withEol = false;
        if (c0 > len) {
            // A start inside or past the line break is kept within it: with length 2, a two-unit
            // break and c0 = 9, c0 becomes 4. The window then needs the break in it, so forward
            // takes in the next line and backward appends the break itself.
            if (m_q.multiLine) {
                c0 = std::min(c0, len + Nl(L0));
                if (!box)
                    s = std::max<int64_t>(s, 1);
                withEol = !m_q.forward;
            } else if (m_q.forward) {
                return std::nullopt;
            } else {
                c0 = len;
            }
        }
        if (m_q.forward) {
            // The end of the break is the same place as column 0 of the next shown line. Skipping
            // the start must therefore skip that line's first position too, which Visit does
            // through skipLine.
            if (m_q.multiLine && m_q.skip && c0 > len && c0 == len + Nl(L0)) {
                skipLine = L0 + 1;
                while (skipLine < bottom && Hidden(skipLine))
                    ++skipLine;
            }
            CWin w = Build(Span(L0, true), false);
            int64_t lo, hi;
            if (!Bounds(w, lo, hi))
                return std::nullopt;
            int64_t at = std::max(c0, lo);
            if (at > hi)
                return std::nullopt;
            if (m_q.skip) {
                if (at >= int64_t(w.text.size()))
                    return std::nullopt;
                at = NextCp(w.text, at);
                if (at > hi)
                    return std::nullopt;
            }
            return Accept(w, ForwardIn(w, at, hi, !m_q.skip && (at == 0 || (m_q.sel && m_q.bol))));
        }
        CWin w = Build(Span(L0, false), withEol);
        int64_t lo, hi;
        if (!Bounds(w, lo, hi))
            return std::nullopt;
        // Going backward, the start line is the last one in the window, so c0 counts from the last
        // start.
        const int64_t P = std::min(hi, w.starts.back() + c0);
        if (m_q.sel)
            return Accept(w, BackwardSel(w, lo, P, m_q.skip));
        int64_t limit = P;
        if (m_q.skip) {
            if (P == 0)
                return std::nullopt;
            // Lowering both bounds by one code point passes over matches that begin at the start
            // as well as those that end there.
            limit = P - ((P >= 2 && IsLow(w.text[size_t(P - 1)]) && IsHigh(w.text[size_t(P - 2)])) ? 2 : 1);
        }
        return Accept(w, BackwardDoc(w, limit, limit));
    }

    std::optional<CResult> Visit(int64_t line, bool wrapped)
    {
        if (m_q.forward) {
            CWin w = Build(Span(line, true), false);
            int64_t lo, hi;
            if (!Bounds(w, lo, hi))
                return std::nullopt;
            int64_t at = lo;
            // Only the first pass leaves out this position; after wrapping, the line is searched
            // from its beginning.
            if (line == skipLine && !wrapped) {
                if (at >= int64_t(w.text.size()))
                    return std::nullopt;
                at = NextCp(w.text, at);
                if (at > hi)
                    return std::nullopt;
            }
            return Accept(w, ForwardIn(w, at, hi, at == 0 || (m_q.sel && m_q.bol)));
        }
        CWin w = Build(Span(line, false), false);
        int64_t lo, hi;
        if (!Bounds(w, lo, hi))
            return std::nullopt;
        if (m_q.sel)
            return Accept(w, BackwardSel(w, lo, hi, false));
        return Accept(w, BackwardDoc(w, hi, hi));
    }

    // References to the caller's data, which must outlive the model.
    const std::vector<CLine>& m_lines;
    const CRegexQuery& m_q;
    // The range is top to bottom, bottom excluded; s is the number of extra shown lines in a
    // window. Find does not reset skipLine, and -1, which equals no line, is there only in a new
    // model.
    int64_t top = 0, bottom = 0, L0 = 0, c0 = 0, s = 0, skipLine = -1;
    CPointU ss, se;
    bool box = false;
};

// Builds a new model for each search, so no state carries over from one to the next.
inline CResult Find(const std::vector<CLine>& lines, const CRegexQuery& q)
{
    return CModel(lines, q).Find();
}

}  // namespace regex_model
