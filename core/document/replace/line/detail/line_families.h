#pragma once
// The per-line routine families as templates over a match walk and a range policy: the
// first-match and every-match matchers and extractors, the every-match and next-match
// rewriters and the cell routines. Each public routine is one instance; the whole-line
// and ranged units instantiate the same bodies. Included only by the per-line routine units.

#include "core/document/find/extract_info.h"
#include "core/document/replace/line/detail/line_match.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ov::line_detail {

/// One match of a walk: [start, end) of the line's text; cellEnd is what the first-match
/// routines report as its end (a fuzzy match's end mapped from the working text); date the
/// details of a number match (null for other kinds).
struct CHit {
    int64_t start = 0;
    int64_t end = 0;
    int64_t cellEnd = 0;
    ov_date_time* date = nullptr;
};

inline const char16_t* TextOf(const CLineArgs& a)
{
    return a.pText ? a.pText : u"";
}

inline void WriteMatchCells(const CLineArgs& a, int64_t start, int64_t end)
{
    if (a.pMatchStart)
        *a.pMatchStart = int32_t(start);
    if (a.pMatchEnd)
        *a.pMatchEnd = int32_t(end);
}

inline bool EqualsFind(const CLineArgs& a, int64_t start, int64_t end)
{
    return end - start == a.nFindLen && a.pFind &&
           std::memcmp(TextOf(a) + start, a.pFind, size_t(end - start) * sizeof(char16_t)) == 0;
}

inline bool HoldsLineBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// ---- the walks ----------------------------------------------------------------------------

/// Plain text, by the case policy: candidates of the span, whole words against the line.
template <class TCase>
class CPlainWalk {
public:
    static constexpr bool BuildsReplacement = false;
    bool Prepare(const CLineArgs& a, const CLineSpan& span)
    {
        m_pArgs = &a;
        m_span = span;
        m_n = a.nFindLen;
        if (m_n < 0 || (m_n > 0 && !a.pFind))
            return false;
        m_bShort = a.nLen < m_n;
        if (span.end - span.start < m_n)
            return false;
        if (m_n > 0)
            m_policy.Prepare(a.pFind, a.pFindPartners, int32_t(m_n));
        m_bWord = (a.nFlags & ovFindReplaceOnlyWord) != 0;
        return true;
    }
    /// The whole-line rewriters leave the bound at the line length for a line shorter than
    /// the find text.
    bool KeepsBoundWhenShort() const { return m_bShort; }
    template <class TFn>
    int64_t ForEach(TFn&& fn)
    {
        // An empty find text would match at one place for ever.
        if (m_n == 0)
            return 0;
        return ForEachPlainMatch(TextOf(*m_pArgs), m_pArgs->nLen, m_span.start, m_span.end, m_policy, m_n, m_bWord,
                                 [&](int64_t p) { return fn(CHit{p, p + m_n, p + m_n, nullptr}); });
    }
    /// The first match forward, the last one backward; an empty find text matches at once
    /// at the span's start (forward) or end (backward).
    bool First(bool forward, CHit& hit)
    {
        int64_t p = -1;
        if (m_n == 0)
            p = forward ? m_span.start : m_span.end;
        else if (forward)
            ForEach([&](const CHit& h) {
                p = h.start;
                return false;
            });
        else
            p = LastPlainMatch(TextOf(*m_pArgs), m_pArgs->nLen, m_span.start, m_span.end, m_policy, m_n, m_bWord);
        if (p < 0)
            return false;
        hit = {p, p + m_n, p + m_n, nullptr};
        return true;
    }
    bool NoText(const CHit& h) const { return TCase::SameAsFind || EqualsFind(*m_pArgs, h.start, h.end); }

private:
    const CLineArgs* m_pArgs = nullptr;
    CLineSpan m_span;
    TCase m_policy;
    int64_t m_n = 0;
    bool m_bWord = false;
    bool m_bShort = false;
};

/// Numbers of the request's range in the span; a backward search of a range stays at or
/// after its start.
class CNumWalk {
public:
    static constexpr bool BuildsReplacement = true;
    bool Prepare(const CLineArgs& a, const CLineSpan& span)
    {
        m_pArgs = &a;
        m_span = span;
        return a.pNumRange != nullptr;
    }
    bool KeepsBoundWhenShort() const { return false; }
    template <class TFn>
    int64_t ForEach(TFn&& fn)
    {
        return ForEachNumMatch(*m_pArgs, m_span,
                               [&](int64_t s, int64_t e, ov_date_time* date) { return fn(CHit{s, e, e, date}); });
    }
    bool First(bool forward, CHit& hit)
    {
        const char16_t* t = TextOf(*m_pArgs);
        const CNumRange& range = *m_pArgs->pNumRange;
        const char16_t* match[2] = {nullptr, nullptr};
        ov_date_time* date = RangeDate(range, m_date);
        const bool found =
            forward ? FindNumRangeInString(t + m_span.start, t, t + m_span.end, range, match, date)
                    : FindNumRangeInStringBackward(t + m_span.end, t, t + m_span.end, range, match, date);
        if (!found || (!forward && m_span.bLimitBackward && match[0] - t < m_span.start))
            return false;
        hit = {match[0] - t, match[1] - t, match[1] - t, date};
        return true;
    }
    /// A match equal to the find text, or empty, is recorded without text.
    bool NoText(const CHit& h) const { return h.end == h.start || EqualsFind(*m_pArgs, h.start, h.end); }

private:
    const CLineArgs* m_pArgs = nullptr;
    CLineSpan m_span;
    ov_date_time m_date{};
};

/// Fuzzy matches of the prepared pattern in the span, mapped back to the line's units.
class CFuzzyWalk {
public:
    static constexpr bool BuildsReplacement = false;
    bool Prepare(const CLineArgs& a, const CLineSpan& span) { return m_line.Prepare(a, span); }
    bool KeepsBoundWhenShort() const { return false; }
    template <class TFn>
    int64_t ForEach(TFn&& fn)
    {
        return m_line.ForEach([&](int64_t s, int64_t n, int64_t e) { return fn(CHit{s, s + n, e, nullptr}); });
    }
    bool First(bool forward, CHit& hit)
    {
        if (forward) {
            bool found = false;
            ForEach([&](const CHit& h) {
                hit = h;
                found = true;
                return false;
            });
            return found;
        }
        int64_t start = 0, length = 0, end = 0;
        if (!m_line.Last(start, length, end))
            return false;
        hit = {start, start + length, end, nullptr};
        return true;
    }
    /// Fuzzy records always keep the replaced text.
    bool NoText(const CHit&) const { return false; }

private:
    CFuzzyLine m_line;
};

// ---- recording and extracting one match -----------------------------------------------------

/// Records a match as the matchers do (replacement record, selection record, found mark;
/// a number match's record text built from the template) and, with TExtract, writes what
/// the extraction target's kind asks for: kind 7 the replacement built from the template,
/// kind 3 the matched text with the line's line end (the target's own for the source's last
/// line), nothing for other kinds. False when a replacement cannot be built or the target
/// refuses a write.
template <class TWalk, bool TExtract>
class CHitStep {
public:
    explicit CHitStep(const CLineArgs& a) : m_a(a), m_recorder(a) {}
    bool operator()(const CHit& h)
    {
        if (TWalk::BuildsReplacement && m_recorder.WantsInfos()) {
            if (!BuildMatchReplacement(m_a, h.start, h.end, h.date, m_built))
                return false;
            m_recorder.Record(h.start, h.end, m_built.data(), int64_t(m_built.size()));
        } else {
            m_recorder.Record(h.start, h.end);
        }
        if constexpr (TExtract)
            return Extract(h);
        return true;
    }

private:
    bool Extract(const CHit& h)
    {
        CExtractInfo* target = m_a.pExtract;
        if (!target)
            return true;
        if (target->m_nKind == ExtractReplacement) {
            if (!BuildMatchReplacement(m_a, h.start, h.end, h.date, m_built))
                return false;
            return target->ExtractSub(m_built.c_str());
        }
        if (target->m_nKind != ExtractMatchedOnly)
            return true;
        const uint8_t lineEnd = !m_a.pLine                          ? uint8_t(0)
                                : target->m_pLastLine == m_a.pLine ? target->m_nLastLineEnd
                                                                   : m_a.pLine->GetLineEnd();
        return target->ExtractSub(TextOf(m_a) + h.start, int32_t(h.end - h.start), lineEnd);
    }

    const CLineArgs& m_a;
    CMatchRecorder m_recorder;
    std::u16string m_built;
};

// ---- matchers and extractors ----------------------------------------------------------------

/// First match in the search direction (bit 0 forward): recorded (and extracted), its
/// columns written to the match cells; 1, 0 for none, -1 when a step failed.
template <class TWalk, class TRange, bool TExtract>
int32_t FirstInLine(const CLineArgs& a)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CBoundCell bound(a.pBound, span.boundBase, !TRange::Ranged);
    TWalk walk;
    CHit hit;
    if (!walk.Prepare(a, span) || !walk.First((a.nFlags & ovFindNext) != 0, hit))
        return 0;
    CHitStep<TWalk, TExtract> step(a);
    if (!step(hit))
        return -1;
    WriteMatchCells(a, hit.start, hit.cellEnd);
    return 1;
}

/// Every match going forward, each recorded (and extracted); the count, or -1 at the first
/// step that failed (what earlier matches recorded or wrote stays).
template <class TWalk, class TRange, bool TExtract>
int32_t AllInLine(const CLineArgs& a)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CBoundCell bound(a.pBound, span.boundBase, !TRange::Ranged);
    TWalk walk;
    if (!walk.Prepare(a, span))
        return 0;
    CHitStep<TWalk, TExtract> step(a);
    bool failed = false;
    const int64_t count = walk.ForEach([&](const CHit& h) {
        failed = !step(h);
        return !failed;
    });
    return failed ? -1 : int32_t(count);
}

// ---- rewriters ------------------------------------------------------------------------------

/// Adds the edit of one match; false when a number match's replacement cannot be built.
template <class TWalk>
bool AddEdit(const CLineArgs& a, const TWalk& walk, CLineEdits& edits, const CHit& h, std::u16string& built)
{
    CLineEdit e;
    e.start = h.start;
    e.end = h.end;
    e.bNoText = walk.NoText(h);
    if constexpr (TWalk::BuildsReplacement) {
        if (!BuildMatchReplacement(a, h.start, h.end, h.date, built))
            return false;
        e.textAt = int64_t(edits.texts.size());
        e.textLen = int64_t(built.size());
        e.bBreak = HoldsLineBreak(built);
        edits.texts += built;
    }
    edits.edits.push_back(e);
    return true;
}

/// Writes the line of the collected edits. Number ranges carry their built texts and a
/// record per match unless its text holds a line break (the line-break byte ends as the
/// last one's); the others write the request's replacement and read the line-break byte.
template <class TWalk>
int32_t FinishRewrite(const CLineArgs& a, const CLineEdits& edits, CBoundCell& bound)
{
    if constexpr (TWalk::BuildsReplacement) {
        const int32_t count = WriteRewrite(a, edits, nullptr, 0, RewriteRecordsOn(a, false), bound);
        if (count > 0 && a.pLineBreak)
            *a.pLineBreak = edits.edits.back().bBreak ? 1 : 0;
        return count;
    } else {
        return WriteRewrite(a, edits, a.pReplace, ReplaceLengthOf(a), RewriteRecordsOn(a, true), bound);
    }
}

/// Every match of the span replaced: the count, 0 with the bound at its entry value, or -1
/// with nothing written and no record kept (a replacement that cannot be built, a line
/// past the longest line).
template <class TWalk, class TRange>
int32_t ReplaceAllInLine(const CLineArgs& a)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CBoundCell bound(a.pBound, span.boundBase, !TRange::Ranged);
    TWalk walk;
    if (!walk.Prepare(a, span)) {
        if constexpr (!TRange::Ranged) {
            if (walk.KeepsBoundWhenShort())
                bound.Keep(a.nLen);
        }
        return 0;
    }
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    std::u16string built;
    bool failed = false;
    walk.ForEach([&](const CHit& h) {
        failed = !AddEdit(a, walk, edits, h, built);
        return !failed;
    });
    // A replacement that cannot be built fails the line before anything is written.
    if (failed)
        return -1;
    if (edits.edits.empty())
        return 0;
    return FinishRewrite<TWalk>(a, edits, bound);
}

/// The next match of the span in the search direction replaced: 1 with the match's old
/// columns in the match cells, 0, or -1 as ReplaceAllInLine.
template <class TWalk, class TRange>
int32_t ReplaceNextInLine(const CLineArgs& a)
{
    CLineSpan span;
    if (!TRange::Resolve(a, span))
        return 0;
    CBoundCell bound(a.pBound, span.boundBase, !TRange::Ranged);
    TWalk walk;
    CHit hit;
    // An empty find text replaces nothing.
    if (!walk.Prepare(a, span) || !walk.First((a.nFlags & ovFindNext) != 0, hit) || hit.end == hit.start)
        return 0;
    CLineEdits& edits = ThreadLineEdits();
    edits.Clear();
    std::u16string built;
    if (!AddEdit(a, walk, edits, hit, built))
        return -1;
    const int32_t count = FinishRewrite<TWalk>(a, edits, bound);
    if (count <= 0)
        return count;
    WriteMatchCells(a, hit.start, hit.end);
    return 1;
}

}  // namespace ov::line_detail
