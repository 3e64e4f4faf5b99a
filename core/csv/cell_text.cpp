/*
 * Extracts one cell's text from a line in two stages: CsvCellRange finds where the cell stands,
 * then CsvConvertCell tries to turn its stored units into readable text. CsvGetCellText joins the
 * two and falls back to the raw units whenever conversion answers -1. The mode's kind picks both
 * the scanner and the conversion, so the two must agree on it. Nothing is kept between calls;
 * results go into the caller's buffer.
 */
#include "core/csv/cell_text.h"

#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

bool CsvUnquoteCell(const char16_t* src, int32_t len, char16_t* dst, int32_t capacity, char16_t quote,
                    bool* dropped, int32_t* written)
{
    if (dropped)
        *dropped = false;
    // A lone quote must not count as both opening and closing, hence the length test. The result
    // has at most len - 2 units, so the terminator fits too.
    if (len <= 1 || !src || !dst || len >= capacity || src[0] != quote || src[len - 1] != quote)
        return false;
    const char16_t* p = src + 1;
    const char16_t* end = src + len - 1;
    int32_t w = 0;
    while (p < end) {
        const char16_t* q = wmemchr_fast(p, quote, static_cast<unsigned long>(end - p));
        const char16_t* stop = q ? q : end;
        std::copy(p, stop, dst + w);
        w += int32_t(stop - p);
        if (!q)
            break;
        // The closing quote lies at end, outside the search, so it cannot pair with an inner one:
        // "a""b" gives a"b, while in "a"" the inner quote stands alone and ends the result.
        if (q + 1 < end && q[1] == quote) {
            dst[w++] = quote;
            p = q + 2;
            continue;
        }
        if (dropped)
            *dropped = true;
        break;
    }
    dst[w] = 0;
    if (written)
        *written = w;
    return true;
}

int32_t CsvConvertCell(const CSV& mode, const char16_t* src, int32_t n, char16_t* dst, int32_t capacity)
{
    if (n < 2 || capacity <= n)
        return -1;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape: {
        // Without a backslash decoding would change nothing, so the cell counts as unconverted.
        if (!std::count(src, src + n, u'\\'))
            return -1;
        const int32_t w = int32_t(DecodeEscapedCell(src, n, dst));
        dst[w] = 0;
        return w;
    }
    case ECsvKind::Quote: {
        bool dropped = false;
        int32_t w = 0;
        // On a dropped tail dst already holds the shortened text, so after -1 the caller must
        // overwrite it.
        if (!CsvUnquoteCell(src, n, dst, capacity, mode.m_chQ, &dropped, &w) || dropped)
            return -1;
        return w;
    }
    case ECsvKind::Plain:
        break;
    }
    if (src[0] != mode.m_chQ || src[n - 1] != mode.m_chQ)
        return -1;
    // Inner quotes stay as they are: "a"b" gives a"b, and "" gives 0 units, which is a conversion
    // and not a failure.
    std::copy(src + 1, src + n - 1, dst);
    dst[n - 2] = 0;
    return n - 2;
}

void CsvCellEndsOfLine(const CCellPos* begin, const CCellPos* end, int64_t line, const CCellPos*& first,
                       const CCellPos*& last)
{
    first = last = begin;
    if (!begin || begin >= end)
        return;
    first = std::lower_bound(begin, end, line, [](const CCellPos& e, int64_t l) { return e.m_nLine > l; });
    last = std::upper_bound(first, end, line, [](int64_t l, const CCellPos& e) { return l > e.m_nLine; });
}

namespace {

void GrowTo(CCellTextBuf& buf, int64_t units)
{
    if (int64_t(buf.m_n) < units || !buf.m_p)
        buf.GetBuf(int(units));
}

}  // namespace

int32_t CsvCellRange(const CSV* mode, const char16_t* text, int32_t len, const CCellPos* cellEnds,
                     const CCellPos* cellEndsEnd, int32_t column, int64_t line, bool withSep, int32_t* cellLen)
{
    *cellLen = 0;
    if (!mode || column < 0)
        return -1;
    if (cellEnds && cellEnds < cellEndsEnd && line >= 0) {
        const CCellPos *first, *last;
        CsvCellEndsOfLine(cellEnds, cellEndsEnd, line, first, last);
        return CsvColumnRangeOf(mode, text, len, column, column, cellLen, withSep, nullptr, first, last);
    }
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return CsvColumnRangeEscaped(mode, text, len, column, column, cellLen, withSep);
    case ECsvKind::Quote:
        return mode->m_nDelimiterLen == 1 ? GetColumnRangeQuotedChar(mode, text, len, column, column, cellLen, withSep)
                                          : GetColumnRangeQuotedStr(mode, text, len, column, column, cellLen, withSep);
    case ECsvKind::Plain:
        return CsvColumnRange(mode, text, len, column, column, cellLen, withSep);
    }
    return -1;
}

int32_t CsvGetCellText(const CSV* mode, const char16_t* text, int32_t len, const CCellPos* cellEnds,
                       const CCellPos* cellEndsEnd, int32_t column, int64_t line, uint32_t kind, CCellTextBuf& buf,
                       int32_t* units)
{
    int32_t cellLen = 0;
    const int32_t start = CsvCellRange(mode, text, len, cellEnds, cellEndsEnd, column, line, kind == 2, &cellLen);
    if (units)
        *units = 0;
    if (start < 0) {
        GrowTo(buf, 64);
        buf.m_p[0] = 0;
        return 0;
    }
    // The spare units keep the capacity above cellLen, which CsvConvertCell demands and the
    // terminator needs.
    GrowTo(buf, int64_t(cellLen) + 64);
    const char16_t* cell = text + start;
    if (kind == 0) {
        if (const int32_t written = CsvConvertCell(*mode, cell, cellLen, buf.m_p, buf.m_n); written >= 0) {
            if (units)
                *units = written;
            return 1;
        }
    }
    // The whole cell, NUL units too: a caller that reads to the first NUL sees what it saw.
    std::copy(cell, cell + cellLen, buf.m_p);
    buf.m_p[cellLen] = 0;
    if (units)
        *units = cellLen;
    return 0;
}
