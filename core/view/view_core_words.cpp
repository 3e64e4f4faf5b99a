// The ranges whose items a frequent-item count collects: the whole document, or the pieces
// of the selection in document order (cells, a multi-selection's selections, a box's line
// pieces, a stream). The document splits each range into items as soon as the range is
// made, so no list of ranges is ever held.

#include "core/document/convert/column_span.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <utility>

namespace {

constexpr ov::HRESULT StatusFailed = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT StatusBadArgument = ov::HRESULT(0x80070057u);

bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

}  // namespace

ov::HRESULT CViewCore::ExtractWordsCore(CDocProgress* progress, std::vector<char16_t*>* words, uint64_t flags,
                                        uint8_t kind, long long* count, CMyHeap<char16_t, 4u, 16ul>* heap) const
{
    if (!heap)
        return StatusBadArgument;
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    const bool skipHidden = doc.IsFilterApplied();
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const int64_t lastLine = doc.GetLogicalLines() - 1;

    // One range's items, counted into the caller's count.
    auto take = [&](CPointU start, CPointU end) -> ov::HRESULT {
        int64_t counted = 0;
        const ov::HRESULT status =
            doc.GetSelWords(progress, start, end, skipHidden, words, matchCase, kind, &counted, *heap);
        if (status >= 0 && count)
            *count += counted;
        return status < 0 ? status : 0;
    };

    // The cells first to last (columns) of a line through the mode's own cell scanner; a line
    // the filter hides or where the cells are not found gives nothing.
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    auto takeCells = [&](int64_t line, int32_t first, int32_t last) -> ov::HRESULT {
        if (line < 0 || line > lastLine || (skipHidden && doc.IsHiddenLine(line)))
            return 0;
        CStrLine* rec = doc.GetStrLine(line);
        if (!rec)
            return StatusFailed;
        if (!mode)
            return 0;
        int32_t start = 0, length = 0;
        if (!ov::conv1::GetColumnSpan(*mode, rec->GetText(), rec->GetLength(), first, last, start, length, false))
            return 0;
        return take(CPointU{start, line}, CPointU{int64_t(start) + length, line});
    };

    const bool cellMode = doc.m_nCsvMode != 0 && doc.m_bCsvCellMode != 0;
    if (!(flags & ovFindReplaceSelOnly)) {
        if (lastLine < 0)
            return 0;
        const int32_t length = doc.IsReading() ? 0 : doc.GetLineLength(lastLine, false);
        return take(CPointU{0, 0}, CPointU{length, lastLine});
    }
    if (cellMode && d.m_ptCell.y >= 0 && !d.m_bCellEdit) {
        const auto [top, bottom] = std::minmax(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const auto [left, right] = std::minmax(d.m_ptCellAnchor.x, d.m_ptCell.x);
        for (int64_t line = top; line <= bottom; ++line)
            if (const ov::HRESULT status = takeCells(line, int32_t(left), int32_t(right)); status < 0)
                return status;
        return 0;
    }
    if (!d.m_bSel)
        return StatusFailed;
    if (cellMode && !d.m_bCellEdit)
        return 0;
    if (d.m_pSelArray) {
        // Stored bottom-most first: document order from the last element.
        for (auto it = d.m_pSelArray->rbegin(); it != d.m_pSelArray->rend(); ++it) {
            CPointU a{it->m_nStartPos, it->m_nStartLine}, b{it->m_nEndPos, it->m_nEndLine};
            if (PosBefore(b, a))
                std::swap(a, b);
            if (const ov::HRESULT status = take(a, b); status < 0)
                return status;
        }
        return 0;
    }
    if (d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
        const int64_t first = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        for (int64_t line = first; line <= lastLine; ++line)
            if (const ov::HRESULT status = takeCells(line, d.m_nSelColFirst, d.m_nSelColLast); status < 0)
                return status;
        return 0;
    }
    if (d.m_bBox) {
        CPointU top, bottom;
        GetSelTopBottom(top, bottom, false);
        const int64_t first = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        const int64_t last = std::min(std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y), lastLine);
        for (int64_t line = first; line <= last; ++line) {
            // The first line's rows above the box's top row are outside it.
            if (line == first && doc.LogicalToView(line, false) < top.y)
                continue;
            int32_t start = -1, end = -1;
            doc.GetSelBoxSub(line, int32_t(top.x), int32_t(bottom.x), &start, &end, false);
            if (start >= 0 && end >= start)
                if (const ov::HRESULT status = take(CPointU{start, line}, CPointU{end, line}); status < 0)
                    return status;
        }
        return 0;
    }
    CPointU a = d.m_ptSelStart, b = d.m_ptSelEnd;
    if (PosBefore(b, a))
        std::swap(a, b);
    return take(a, b);
}
