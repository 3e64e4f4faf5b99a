/*
 * Searches lines held in memory by brute force and gives a result that a document search can be
 * compared with. Fill loads a list of CLine into a document, while Find reads the same list
 * directly and takes its options from a CQuery. Find first settles the searched range and the
 * start, then lays the visible lines end to end as CUnit values and tests every offset. The
 * matches are kept as CCandidate values in text order, and the last step picks one by direction.
 * Find works on local data and changes nothing outside itself, so calls can come in any order.
 */
#pragma once
// A plain reference of the plain-string find over lines in memory: the document as a
// vector of lines, the searched text as one std::u16string with the line ends between
// lines, every occurrence judged by the rules of the find, and the first (or last) one
// chosen. Also a document double with a progress object and a filler.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace find_model {

struct CLine {
    std::u16string text;
    uint8_t kind = LineEndLf;
    bool hidden = false;
};

/// A document with a progress object the finds count on.
class CFindDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    CDocProgress m_progress;
};

/// The texts of the document's lines, without their line ends.
inline std::vector<std::u16string> Texts(CDocCore& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        // A record may return null for its text; the test keeps null out of the string
        // constructor, and the line counts as empty.
        out.emplace_back(rec->GetText() ? std::u16string(rec->GetText(), size_t(rec->GetLength())) : u"");
    }
    return out;
}

/// Fills doc with lines (kinds and hidden marks as given); filter: the line filter is on.
inline void Fill(CDocCore& doc, const std::vector<CLine>& lines, bool filter)
{
    std::vector<std::u16string> texts;
    for (const CLine& line : lines)
        texts.push_back(line.text);
    AppendTestLines(doc, texts);
    // Record i is paired with lines[i], so callers pass a new document. Hidden marks are set even
    // when filter is false; the flag alone then stays on the record.
    for (size_t i = 0; i < lines.size(); ++i) {
        CStrLine* rec = doc.RecordAt(int64_t(i));
        rec->SetLineEnd(lines[i].kind);
        if (lines[i].hidden)
            rec->m_byFlags |= LINE_HIDDEN;
    }
    SetFilterInForce(doc, filter);
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

struct CQuery {
    std::u16string find;  // as the engine gets it (lower-cased without match case)
    bool forward = true, matchCase = true, visible = false, sel = false, box = false, multiLine = false;
    bool wholeWord = false, around = false, skip = false;
    // Number of line ends a match may cross. A match that takes in a line end already reaches the
    // next line and needs 1, except for a lone CR searched with span 0. Values from -8 to -1 count
    // as 0, and lower ones make Find return 0x8007000E.
    int span = 0;
    CPointU start, selStart, selEnd;
    /// Box columns of each line (first, end), first -1 when the line gives none.
    std::vector<std::pair<int32_t, int32_t>> boxCols;
};

// Status 0 is a match from s up to, but not including, e; 1 is no match; other values are error
// codes. Equality ignores the positions unless the status is 0.
struct CResult {
    uint32_t status = 1;
    CPointU s, e;
    bool operator==(const CResult& o) const
    {
        return status == o.status && (status != 0 || (s.x == o.s.x && s.y == o.s.y && e.x == o.e.x && e.y == o.e.y));
    }
};

inline bool Less(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}
inline bool Same(CPointU a, CPointU b)
{
    return a.x == b.x && a.y == b.y;
}

// The table is indexed by the line end kind, so its order must follow the LineEnd constants. The
// mask keeps the index within the four entries.
inline const char16_t* Newline(uint8_t kind)
{
    static const char16_t* const Texts[4] = {u"\r\n", u"\r", u"\n", u""};
    return Texts[kind & 3];
}

inline bool High(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool Low(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// One unit of the searched text: its line (document index and rank among the searched
/// lines), its column, and whether it belongs to a line end.
struct CUnit {
    char16_t c;
    int64_t line, rank, col;
    bool sep, lastOfSep;
};

struct CCandidate {
    CPointU s, e;
    bool exception = false;  // found only through the start line's own line end (backward)
};

inline CResult Find(const std::vector<CLine>& lines, const CQuery& q)
{
    CResult none;
    const int64_t n = int64_t(q.find.size());
    if (n == 0)
        return CResult{0x80070057u, {}, {}};
    const int64_t count = int64_t(lines.size());
    auto hidden = [&](int64_t l) { return q.visible && lines[size_t(l)].hidden; };
    auto len = [&](int64_t l) { return int64_t(lines[size_t(l)].text.size()); };
    int64_t top = 0, bottom = count;
    while (top < bottom && hidden(top))
        ++top;
    if (top >= bottom)
        return none;
    // A start above the first visible line moves to column 0 of that line, and a start below the
    // last line moves to the end of the last line.
    int64_t L0 = std::max(top, q.start.y);
    int64_t c0 = q.start.y < top ? 0 : std::max<int64_t>(q.start.x, 0);
    if (L0 >= bottom) {
        L0 = bottom - 1;
        c0 = len(L0);
    }
    CPointU ss = q.selStart, se = q.selEnd;
    if (q.sel) {
        if (Less(se, ss))
            std::swap(ss, se);
        top = std::max(top, ss.y);
        bottom = std::min(bottom, se.y + 1);
        while (top < bottom && hidden(top))
            ++top;
        if (top >= bottom)
            return none;
        // A start outside the selection moves to the edge the search sets out from: the
        // selection's start going forward, its end going backward.
        const CPointU pos{c0, L0};
        if (Less(pos, ss) || Less(se, pos)) {
            const CPointU moved = q.forward ? ss : se;
            L0 = moved.y;
            c0 = std::max<int64_t>(moved.x, 0);
        }
    }
    bool skip = q.skip;
    // A backward search from a hidden line sets out from column 0 of the next visible line, so
    // everything before the hidden line is still in reach. The start is then no longer the
    // caller's, which is why skip is dropped.
    if (!q.forward && hidden(L0)) {
        int64_t next = L0 + 1;
        while (next < bottom && hidden(next))
            ++next;
        if (next < bottom) {
            L0 = next;
            c0 = 0;
        } else {
            // This ends without a bounds check because the line at top is known to be visible.
            while (hidden(L0))
                --L0;
            c0 = len(L0);
        }
        skip = false;
    }
    const bool box = q.sel && q.box;
    int64_t s = box ? 0 : q.span;
    if (s < -8)
        return CResult{0x8007000Eu, {}, {}};
    s = std::max<int64_t>(s, 0);
    const bool singleCr = n == 1 && q.find[0] == u'\r';
    bool exception = false;
    if (c0 > len(L0)) {
        // In a multi-line search the start may lie inside the line end: with "ab" and CRLF, column
        // 9 becomes 2 + 2 = 4. Without multi-line, a backward start falls back to the text's end,
        // and a forward start stays past it so that no match on this line qualifies.
        if (q.multiLine) {
            c0 = std::min<int64_t>(c0, len(L0) + LineEndUnits[lines[size_t(L0)].kind]);
            if (!singleCr && !box)
                s = std::max<int64_t>(s, 1);
            exception = !q.forward && !box;
        } else if (!q.forward) {
            c0 = len(L0);
        }
    }
    exception = exception && !hidden(L0);
    const CPointU pos{c0, L0};

    // The searched text.
    std::vector<CUnit> text;
    int64_t ranks = 0, rankL0 = -1;
    std::vector<int64_t> rankLine;
    const bool perLineEol = singleCr && s == 0;
    for (int64_t l = top; l < bottom; ++l) {
        if (hidden(l))
            continue;
        if (l == L0)
            rankL0 = ranks;
        rankLine.push_back(l);
        for (int64_t c = 0; c < len(l); ++c)
            text.push_back(CUnit{lines[size_t(l)].text[size_t(c)], l, ranks, c, false, false});
        const uint8_t kind = lines[size_t(l)].kind;
        // Without multi-line every real line end is searched as one "\n", whatever its kind. The
        // lone CR case needs the true units, or it would never meet a "\r".
        std::u16string eol = (q.multiLine || perLineEol) ? Newline(kind) : (kind == LineEndNone ? u"" : u"\n");
        for (size_t k = 0; k < eol.size(); ++k)
            text.push_back(CUnit{eol[k], l, ranks, len(l) + int64_t(k), true, k + 1 == eol.size()});
        ++ranks;
    }
    std::u16string upper(q.find.size(), u'\0');
    MakeUpperFast(q.find.data(), upper.data(), long(n));
    auto unitMatches = [&](char16_t t, size_t i) { return t == q.find[i] || (!q.matchCase && t == upper[i]); };
    auto wordAt = [](char16_t c) { return g_abBasicWordType[c] == 0; };

    std::vector<CCandidate> normal, special;
    const int64_t total = int64_t(text.size());
    for (int64_t o = 0; o + n <= total; ++o) {
        bool equal = true;
        for (int64_t i = 0; i < n && equal; ++i)
            equal = unitMatches(text[size_t(o + i)].c, size_t(i));
        if (!equal)
            continue;
        const CUnit& first = text[size_t(o)];
        const CUnit& last = text[size_t(o + n - 1)];
        // A match must not begin or end in the middle of a surrogate pair.
        if (o > 0 && Low(first.c) && High(text[size_t(o - 1)].c))
            continue;
        if (o + n < total && Low(text[size_t(o + n)].c) && High(last.c))
            continue;
        const CPointU start{first.col, first.line};
        CPointU end{last.col + 1, last.line};
        bool isNormal, isSpecial = false;
        if (perLineEol) {
            isNormal = first.line == last.line;
        } else {
            // A match ending in a line end counts as reaching the next line. For "a\n" on the
            // first of two lines, e is 1, so the span must be at least 1; on the last searched
            // line e equals ranks and the match is refused.
            const int64_t e = last.rank + (last.sep ? 1 : 0);
            isNormal = e - first.rank <= s && e < ranks;
            // Taking in the whole line end puts the end at column 0 of the next searched line,
            // stepping over hidden ones. The index is valid because isNormal requires e < ranks.
            if (last.lastOfSep && isNormal)
                end = CPointU{0, rankLine[size_t(last.rank + 1)]};
            isSpecial = exception && last.sep && last.line == L0 && first.rank >= rankL0 - s;
        }
        if (box) {
            const auto cols = q.boxCols[size_t(first.line)];
            if (first.line != last.line || last.sep || cols.first < 0 || cols.second < cols.first ||
                first.col < cols.first || last.col + 1 > cols.second)
                continue;
        }
        // The two forms of the end are checked separately: the normal one may already lie on the
        // next line and so outside the selection, while the special one stays on its own line.
        if (q.sel && !box && (Less(start, ss) || Less(se, end)))
            isNormal = false;
        const CPointU specialEnd{last.col + 1, last.line};
        if (q.sel && !box && (Less(start, ss) || Less(se, specialEnd)))
            isSpecial = false;
        if (q.wholeWord) {
            // A selection's or a box's edges are no word boundaries: the text on either
            // side of them counts.
            auto passes = [&](CPointU) {
                // Column 0 counts as a word start without looking at the unit before it, whereas
                // after the match the next unit is examined even if it belongs to a line end.
                const bool noBefore = o == 0 || first.col == 0;
                const bool noAfter = o + n >= total;
                if (!noBefore && wordAt(text[size_t(o - 1)].c) && wordAt(first.c))
                    return false;
                return noAfter || !(wordAt(text[size_t(o + n)].c) && wordAt(last.c));
            };
            isNormal = isNormal && passes(end);
            isSpecial = isSpecial && passes(specialEnd);
        }
        if (isNormal)
            normal.push_back(CCandidate{start, end, false});
        if (isSpecial)
            special.push_back(CCandidate{start, specialEnd, true});
    }

    // A start at the end of a line end is the start of the next line.
    CPointU posAlt = pos;
    if (q.multiLine && !hidden(L0) && pos.x > 0 && pos.x == len(L0) + LineEndUnits[lines[size_t(L0)].kind] && lines[size_t(L0)].kind != LineEndNone) {
        int64_t next = L0 + 1;
        while (next < bottom && hidden(next))
            ++next;
        // When no visible line follows, next equals bottom, where no match can start, so the
        // alternative has no effect.
        posAlt = CPointU{0, next};
    }
    std::optional<CCandidate> best;
    if (q.forward) {
        // Candidates were added by rising offset, so the first one that qualifies is the nearest.
        for (const CCandidate& c : normal)
            if (!Less(c.s, pos) && !(skip && (Same(c.s, pos) || Same(c.s, posAlt)))) {
                best = c;
                break;
            }
        if (!best && q.around && !normal.empty())
            best = normal.front();
    } else {
        // Backward, a match must end at or before the start, and the one that begins last wins. On
        // equal starts the candidate from the start line's own line end is preferred.
        auto consider = [&](const CCandidate& c) {
            if (Less(pos, c.e) || (skip && Same(c.e, pos)))
                return;
            if (!best || Less(best->s, c.s) || (Same(best->s, c.s) && c.exception))
                best = c;
        };
        for (const CCandidate& c : normal)
            consider(c);
        for (const CCandidate& c : special)
            consider(c);
        if (!best && q.around && !normal.empty())
            best = normal.back();
    }
    if (!best)
        return none;
    return CResult{0, best->s, best->e};
}

}  // namespace find_model
