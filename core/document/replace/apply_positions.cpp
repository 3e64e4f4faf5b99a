// Final positions of the applied changes and the selections placed on them. The loops
// report each change in the positions of its own moment (the changes above it not yet
// made); walking the changes in document order, each one's positions pass through the
// changes above it, kept as one running transform.

#include "core/document/replace/apply_positions.h"

#include "core/runtime/lines/sel.h"

namespace {

/// The changes above an entry, composed: a position on line m_nLine moves by m_nDx
/// columns to line m_nToLine; a position on a later line moves by m_nDy lines. Positions
/// on earlier lines do not occur (they lie above a change that is above them).
struct CTransform {
    int64_t m_nLine = -1;
    int64_t m_nDx = 0;
    int64_t m_nToLine = 0;
    int64_t m_nDy = 0;

    CPointU Map(CPointU p) const
    {
        if (p.y == m_nLine)
            return {p.x + m_nDx, m_nToLine};
        return {p.x, p.y + m_nDy};
    }

    /// Adds a change (in the positions of its moment) below the ones composed so far.
    void Add(const CStartEndBuf& e)
    {
        const bool sameLine = e.m_ptNewEnd.y == m_nLine;
        const int64_t dx = e.m_ptNewEnd.x - e.m_ptOldEnd.x + (sameLine ? m_nDx : 0);
        const int64_t to = sameLine ? m_nToLine : e.m_ptNewEnd.y + m_nDy;
        m_nDy += e.m_ptNewEnd.y - e.m_ptOldEnd.y;
        m_nLine = e.m_ptOldEnd.y;
        m_nDx = dx;
        m_nToLine = to;
    }
};

}  // namespace

template <bool TUnused>
void ActualReplaceSub(std::vector<CStartEndBuf>& entries)
{
    CTransform above;
    for (size_t i = entries.size(); i-- > 0;) {
        CStartEndBuf& e = entries[i];
        const CStartEndBuf moment = e;
        e.m_ptStart = above.Map(moment.m_ptStart);
        e.m_ptOldEnd = above.Map(moment.m_ptOldEnd);
        e.m_ptNewEnd = above.Map(moment.m_ptNewEnd);
        above.Add(moment);
    }
}

template void ActualReplaceSub<false>(std::vector<CStartEndBuf>&);
template void ActualReplaceSub<true>(std::vector<CStartEndBuf>&);

void PlaceReplacedSels(CDocCore& doc, std::vector<CSel>& sels)
{
    for (CSel& sel : sels) {
        const CPointU base{sel.m_nCaretPos, sel.m_nCaretLine};
        const int64_t back = sel.m_nStartPos;
        const int64_t forward = sel.m_nEndPos;
        CPointU first = base;
        if (back > 0) {
            if (base.x >= back) {
                first = {base.x - back, base.y};
            } else if (base.y < 1) {
                first = {0, 0};
            } else {
                int64_t r = back - base.x - 1;
                int64_t n = base.y - 1;
                first = {0, 0};
                while (n >= 0) {
                    const int64_t len = n < doc.GetLineCount() ? doc.GetLineLength(n, true) : 0;
                    if (r <= len) {
                        first = {len - r, n};
                        break;
                    }
                    r -= len + 1;
                    --n;
                }
            }
        }
        const CPointU second = doc.LogicalPlusSerial(base, forward);
        sel.m_nStartLine = first.y;
        sel.m_nStartPos = int32_t(first.x);
        sel.m_nEndLine = second.y;
        sel.m_nEndPos = int32_t(second.x);
        sel.m_nExtra = -1;
    }
}
