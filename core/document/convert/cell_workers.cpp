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

int32_t DeleteColumnsOfLine(const CSV* mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                            CSpanBuf& out, int32_t& u)
{
    if (!mode) {
        // Three units of the hexadecimal text are one byte.
        const int64_t from = 3 * int64_t(first);
        const int64_t to = std::min<int64_t>(n, 3 * int64_t(last) + 3);
        return from < to ? CutOut(p, n, int32_t(from), int32_t(to), out, u) : 0;
    }
    int32_t start = 0, length = 0;
    if (!GetColumnSpan(*mode, p, n, first, last, start, length, true))
        return 0;
    const int32_t sep = SepLength(*mode);
    if (start < sep) {
        // The columns start the line: the separator behind them goes, when there is one.
        const int32_t end = start + length;
        return CutOut(p, n, start, int64_t(end) + sep <= n ? end + sep : end, out, u);
    }
    return CutOut(p, n, start - sep, start + length, out, u);
}

int32_t ClearColumnsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                           int32_t first, int32_t last, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u)
{
    if (first < last)
        return WalkCells(params, mode, p, n, first, last, &ClearSpan, bufs, out, u);
    int32_t start = 0, length = 0;
    if (!GetColumnSpan(mode, p, n, first, last, start, length, false))
        return 0;
    return CutOut(p, n, start, start + length, out, u);
}

}  // namespace ov::conv1
