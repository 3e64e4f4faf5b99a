#include "core/document/edit/kept_breaks.h"

#include "core/document/edit/split_lines.h"

#include <algorithm>

const char16_t* CLineBreakWalk::NextOutsideSpans(const char16_t* from, const char16_t* limit, bool lfOnly)
{
    for (const char16_t* p = from; p < limit;) {
        const char16_t* found = lfOnly ? wmemchr_fast(p, u'\n', (unsigned long)(limit - p)) : NextCrLfW(p, limit);
        if (!found || found >= limit)
            return nullptr;
        const std::vector<CKeptSpan>& spans = m_pKept->spans;
        const int64_t at = found - m_pKept->text;
        while (m_nSpan < spans.size() && spans[m_nSpan].end <= at)
            ++m_nSpan;
        if (m_nSpan == spans.size() || spans[m_nSpan].begin > at)
            return found;
        p = m_pKept->text + spans[m_nSpan].end;
    }
    return nullptr;
}

bool CLineBreakWalk::KeptInSpans(const char16_t* p) const
{
    const std::vector<CKeptSpan>& spans = m_pKept->spans;
    const int64_t at = p - m_pKept->text;
    const auto after =
        std::upper_bound(spans.begin(), spans.end(), at, [](int64_t x, const CKeptSpan& s) { return x < s.begin; });
    return after != spans.begin() && at < std::prev(after)->end;
}

int64_t CountKeptBreakLines(const char16_t* first, const char16_t* end, bool lfOnly, const CKeptBreaks& kept,
                            bool* cut)
{
    // The same steps as the split takes, so that the count is the records it fills.
    CLineBreakWalk walk(&kept);
    int64_t lines = 1;
    for (const char16_t* p = first; p < end; ++lines) {
        const int64_t window = std::min<int64_t>(end - p, SplitMaxLineUnits);
        const char16_t* found = walk.Next(p, p + window, lfOnly);
        if (!found) {
            if (end - p <= SplitMaxLineUnits)
                break;
            if (cut)
                *cut = true;
            p += SplitMaxLineUnits;
            continue;
        }
        const bool crLf = !lfOnly && *found == u'\r' && found + 1 < end && found[1] == u'\n' && !walk.Kept(found + 1);
        p = found + (crLf ? 2 : 1);
    }
    return lines;
}
