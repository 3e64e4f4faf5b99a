// The per-line steps of the two cell workers, deleting columns (id 0x1000E) and clearing
// cells (id 0x1000F); the frame (convert_frame.h) reads, stores and counts the lines.

#include "core/document/convert/cell_walk.h"
#include "core/document/convert/column_span.h"

#include <algorithm>
#include <cstring>

namespace ov::conv1 {

namespace {

/// The line without the units [from, to) into out from 0.
int32_t CutOut(const char16_t* p, int32_t n, int32_t from, int32_t to, CSpanBuf& out, int32_t& u)
{
    if (to <= from)
        return 0;
    std::memcpy(out.m_p, p, size_t(from) * 2);
    std::memcpy(out.m_p + from, p + to, size_t(n - to) * 2);
    u = n - (to - from);
    return 1;
}

}  // namespace

bool DeleteColumnsCut(const CSV* mode, const char16_t* p, int32_t n, int32_t first, int32_t last, int32_t& from,
                      int32_t& to, bool bySplit)
{
    if (!mode) {
        // Three units of the hexadecimal text are one byte.
        const int64_t begin = 3 * int64_t(first);
        const int64_t stop = std::min<int64_t>(n, 3 * int64_t(last) + 3);
        from = int32_t(std::min<int64_t>(begin, n));
        to = int32_t(std::max<int64_t>(stop, from));
        return begin < stop;
    }
    int32_t start = 0, length = 0;
    if (!(bySplit ? GetColumnSpanBySplit(*mode, p, n, first, last, start, length, true)
                : GetColumnSpan(*mode, p, n, first, last, start, length, true)))
        return false;
    const int32_t sep = SepLength(*mode);
    if (start < sep) {
        // The columns start the line: the separator behind them goes, when there is one.
        const int32_t end = start + length;
        from = start;
        to = int64_t(end) + sep <= n ? end + sep : end;
    } else {
        from = start - sep;
        to = start + length;
    }
    return to > from;
}

int32_t DeleteColumnsOfLine(const CSV* mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                            CSpanBuf& out, int32_t& u)
{
    int32_t from = 0, to = 0;
    return DeleteColumnsCut(mode, p, n, first, last, from, to) ? CutOut(p, n, from, to, out, u) : 0;
}

bool ClearColumnCut(const CSV& mode, const char16_t* p, int32_t n, int32_t column, int32_t& from, int32_t& to,
                    bool bySplit)
{
    int32_t start = 0, length = 0;
    if (!(bySplit ? GetColumnSpanBySplit(mode, p, n, column, column, start, length, false)
                : GetColumnSpan(mode, p, n, column, column, start, length, false)))
        return false;
    from = start;
    to = start + length;
    return to > from;
}

int32_t ClearCellsCuts(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                       CCellWalkBufs& bufs)
{
    // Where the split answers, the cuts come straight from it.
    if (const int32_t cuts = ClearCutsBySplit(mode, p, n, first, last, bufs.cells); cuts >= 0)
        return cuts;
    // The cells behind the range are of no use.
    ScanConvertCellsTo(mode, p, n, last < 0 ? 1 : size_t(last) + 1, bufs.cells);
    const int32_t top = int32_t(std::min<int64_t>(last, int64_t(bufs.cells.size()) - 1));
    if (first < 0 || first > top)
        return 0;
    // The walk's own stops; each cut is written over a cell already read.
    int32_t from = 0, cuts = 0;
    for (int32_t c = first; c <= top; ++c) {
        const CBeginEnd range = bufs.cells[size_t(c)];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        if (range.m_nEnd > range.m_nBegin)
            bufs.cells[size_t(cuts++)] = range;
        from = range.m_nEnd;
    }
    return cuts;
}

int32_t ClearColumnsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                           int32_t first, int32_t last, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u)
{
    if (first < last)
        return WalkCells(params, mode, p, n, first, last, &ClearSpan, bufs, out, u);
    int32_t from = 0, to = 0;
    return ClearColumnCut(mode, p, n, first, from, to) ? CutOut(p, n, from, to, out, u) : 0;
}

}  // namespace ov::conv1
