// The cell walk over the cell scanners of the separated-values engine.

#include "core/document/convert/cell_walk.h"

#include <algorithm>
#include <cstring>

namespace ov::conv1 {

void ScanConvertCells(const CSV& mode, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells)
{
    cells.clear();
    int32_t unused = 0;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        CsvColumnRangeEsc(&mode, p, n, 0, 0x7FFFFFFF, &unused, false, &cells, nullptr, nullptr);
        break;
    case ECsvKind::Quote:
        GetColumnRangeQuoted(&mode, p, n, 0, 0x7FFFFFFF, &unused, false, &cells, nullptr, nullptr);
        break;
    case ECsvKind::Plain:
        GetColumnRangePlain(&mode, p, n, 0, 0x7FFFFFFF, &unused, false, &cells, nullptr, nullptr);
        break;
    }
}

int32_t WalkCells(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n, int32_t first,
                  int32_t lastAsked, PFN_CONVERT_SPAN op, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u)
{
    ScanConvertCells(mode, p, n, bufs.cells);
    const int32_t last = int32_t(std::min<int64_t>(lastAsked, int64_t(bufs.cells.size()) - 1));
    if (first < 0 || first > last)
        return 0;
    EnsureSpanBuf(bufs.cell, int64_t(n) + 64);
    int32_t at = 0, from = 0;
    bool any = false;
    for (int32_t c = first; c <= last; ++c) {
        const CBeginEnd range = bufs.cells[size_t(c)];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        std::memcpy(out.m_p + at, p + from, size_t(range.m_nBegin - from) * 2);
        at += range.m_nBegin - from;
        const int32_t k = range.m_nEnd - range.m_nBegin;
        int32_t v = k;
        const char16_t* kept = p + range.m_nBegin;
        if (k > 0 && op(params, p, n, range.m_nBegin, k, bufs.cell, v) > 0) {
            kept = bufs.cell.m_p + range.m_nBegin;
            any = true;
        }
        std::memcpy(out.m_p + at, kept, size_t(v) * 2);
        at += v;
        from = range.m_nEnd;
    }
    if (!any)
        return 0;
    std::memcpy(out.m_p + at, p + from, size_t(n - from) * 2);
    u = at + n - from;
    return 1;
}

ov::HRESULT ClearSpan(const CConvertParams&, const char16_t*, int32_t, int32_t, int32_t k, CSpanBuf&, int32_t& u)
{
    if (k <= 0)
        return 0;
    u = 0;
    return 1;
}

}  // namespace ov::conv1
