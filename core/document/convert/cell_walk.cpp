// The cell walk over the cell scanners of the separated-values engine.

#include "core/document/convert/cell_walk.h"

#include "core/runtime/config/base64.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::conv1 {

namespace {

/// The cells of a line split at every separator unit sep, as the scanners find them in a
/// line without quotes: false, with cells of no use, when the line holds the unit quote
/// (give quote the value sep to split any line). Sixty-four units a step: one bit a unit
/// for the separators and the quotes (eight units a vector test), then an entry for each
/// separator bit; units gets the OR of every unit.
bool SplitCellsAtUnit(const char16_t* p, int32_t n, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells,
                      char16_t& units)
{
    cells.clear();
    int32_t begin = 0;
    char16_t any = 0;
#if defined(__SSE2__)
    const __m128i seps = _mm_set1_epi16(int16_t(sep)), quotes = _mm_set1_epi16(int16_t(quote));
    const __m128i zero = _mm_setzero_si128();
    __m128i ored = zero;
#endif
    for (int32_t i = 0; i < n; i += 64) {
        const int32_t end = std::min(n - i, 64);
        uint64_t atSep = 0, atQuote = 0;
        int32_t j = 0;
#if defined(__SSE2__)
        for (; j + 8 <= end; j += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + j));
            ored = _mm_or_si128(ored, v);
            atSep |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, seps), zero)))) << j;
            atQuote |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, quotes), zero)))) << j;
        }
#endif
        for (; j < end; ++j) {
            const char16_t unit = p[i + j];
            atSep |= uint64_t(unit == sep) << j;
            atQuote |= uint64_t(unit == quote) << j;
            any |= unit;
        }
        if (atQuote != 0 && quote != sep)
            return false;
        for (; atSep != 0; atSep &= atSep - 1) {
            const int32_t at = i + __builtin_ctzll(atSep);
            cells.push_back(CBeginEnd{begin, at});
            begin = at + 1;
        }
    }
    cells.push_back(CBeginEnd{begin, n});
#if defined(__SSE2__)
    // Any lane with a bit of 0xFF80 makes the line more than ASCII.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(ored, _mm_set1_epi16(int16_t(0xFF80))), zero)) != 0xFFFF)
        any |= 0x80;
#endif
    units = any;
    return true;
}

}  // namespace

void ScanConvertCells(const CSV& mode, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells, bool* ascii)
{
    // A separator of one unit: a line without the quote (any line of the plain kind) is
    // split at each separator, which is what the scanners give it.
    const ECsvKind kind = CsvKindOf(mode);
    if (n > 0 && p && mode.m_nDelimiterLen == 1 && kind != ECsvKind::Escape) {
        const char16_t sep = mode.m_szDelimiter[0];
        char16_t units = 0;
        if ((kind == ECsvKind::Plain || mode.m_chQ != sep) &&
            SplitCellsAtUnit(p, n, sep, kind == ECsvKind::Quote ? mode.m_chQ : sep, cells, units)) {
            if (ascii)
                *ascii = units < 0x80;
            return;
        }
    }
    cells.clear();
    if (ascii)
        *ascii = AllAsciiUnits(p, n);
    int32_t unused = 0;
    switch (kind) {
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
