// The cell walk over the cell scanners of the separated-values engine.

#include "core/document/convert/cell_walk.h"

#include "core/document/convert/column_span.h"
#include "core/runtime/config/base64.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::conv1 {

namespace {

/// The separator and quote bits of units [j, end) of a 64-unit block, unit by unit; any
/// gets their OR.
void UnitMasks(const char16_t* block, int32_t j, int32_t end, char16_t sep, char16_t quote, uint64_t& atSep,
               uint64_t& atQuote, char16_t& any)
{
    for (; j < end; ++j) {
        const char16_t unit = block[j];
        atSep |= uint64_t(unit == sep) << j;
        atQuote |= uint64_t(unit == quote) << j;
        any |= unit;
    }
}

/// An entry for each separator bit of the block at unit i.
void PushCellsOfBlock(uint64_t atSep, int32_t i, int32_t& begin, std::vector<CBeginEnd>& cells)
{
    for (; atSep != 0; atSep &= atSep - 1) {
        const int32_t at = i + __builtin_ctzll(atSep);
        cells.push_back(CBeginEnd{begin, at});
        begin = at + 1;
    }
}

#if defined(__SSE2__)
/// The separator and quote bits of the whole 8-unit vectors of a block's first end units (at
/// most 64), read no further; ored gets their OR. Returns the number of units read.
inline int32_t VectorMasks(const char16_t* block, int32_t end, __m128i seps, __m128i quotes, uint64_t& atSep,
                           uint64_t& atQuote, __m128i& ored)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 8 <= end; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j));
        ored = _mm_or_si128(ored, v);
        atSep |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, seps), zero)))) << j;
        atQuote |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, quotes), zero)))) << j;
    }
    return j;
}

/// The separator and quote bits of units [i, i + end) of the line p (end at most 64): the
/// whole vectors, then the rest by the vector of the 8 units that end at i + end where the
/// line has 8 units up to there (the units it holds before the rest are dropped), else unit
/// by unit; reads nothing outside [p, p + i + end). ored and any get the OR of the units
/// read.
inline void StepMasks(const char16_t* p, int32_t i, int32_t end, char16_t sep, char16_t quote, __m128i seps,
                      __m128i quotes, uint64_t& atSep, uint64_t& atQuote, __m128i& ored, char16_t& any)
{
    const char16_t* const block = p + i;
    const int32_t j = VectorMasks(block, end, seps, quotes, atSep, atQuote, ored);
    if (j == end)
        return;
    if (i + end < 8) {
        UnitMasks(block, j, end, sep, quote, atSep, atQuote, any);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + end - 8));
    ored = _mm_or_si128(ored, v);
    const int32_t at = end - 8;  // the bit of the vector's first unit, negative before the block
    const uint64_t keep = ~((uint64_t(1) << j) - 1);
    auto place = [&](__m128i equal) {
        const uint64_t bits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(equal, zero)));
        return (at >= 0 ? bits << at : bits >> -at) & keep;
    };
    atSep |= place(_mm_cmpeq_epi16(v, seps));
    atQuote |= place(_mm_cmpeq_epi16(v, quotes));
}
#endif

}  // namespace

bool SplitCellsAtUnitScalar(const char16_t* p, int32_t n, char16_t sep, char16_t quote,
                            std::vector<CBeginEnd>& cells, char16_t& units)
{
    cells.clear();
    int32_t begin = 0;
    char16_t any = 0;
    for (int32_t i = 0; i < n; i += 64) {
        uint64_t atSep = 0, atQuote = 0;
        UnitMasks(p + i, 0, std::min(n - i, 64), sep, quote, atSep, atQuote, any);
        if (atQuote != 0 && quote != sep)
            return false;
        PushCellsOfBlock(atSep, i, begin, cells);
    }
    cells.push_back(CBeginEnd{begin, n});
    units = any;
    return true;
}

#if defined(__SSE2__)
bool SplitCellsAtUnitSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells,
                          char16_t& units)
{
    cells.clear();
    int32_t begin = 0;
    char16_t any = 0;
    const __m128i seps = _mm_set1_epi16(int16_t(sep)), quotes = _mm_set1_epi16(int16_t(quote));
    const __m128i zero = _mm_setzero_si128();
    __m128i ored = zero;
    for (int32_t i = 0; i < n; i += 64) {
        const int32_t end = std::min(n - i, 64);
        uint64_t atSep = 0, atQuote = 0;
        StepMasks(p, i, end, sep, quote, seps, quotes, atSep, atQuote, ored, any);
        if (atQuote != 0 && quote != sep)
            return false;
        PushCellsOfBlock(atSep, i, begin, cells);
    }
    cells.push_back(CBeginEnd{begin, n});
    // Only the bits at 0x80 and above matter to callers: fold the lanes into one unit.
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ored);
    for (char16_t lane : lanes)
        any |= lane;
    units = any;
    return true;
}

namespace {

/// The first most cells of the split at sep, 64 units a step (the blocks of the full split);
/// the walk stops after the step that ends cell most - 1, false when the units of a step read
/// hold the quote.
bool SplitFirstCellsSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, size_t most,
                         std::vector<CBeginEnd>& cells)
{
    constexpr int32_t Step = 64;
    cells.clear();
    int32_t begin = 0;
    const bool quotes = quote != sep;
    const __m128i seps = _mm_set1_epi16(int16_t(sep)), quoteUnits = _mm_set1_epi16(int16_t(quote));
    __m128i ored = _mm_setzero_si128();
    char16_t any = 0;
    for (int32_t i = 0; i < n; i += Step) {
        const int32_t end = std::min(n - i, Step);
        uint64_t atSep = 0, atQuote = 0;
        // The OR of the units is of no use here; the compiler leaves it out.
        StepMasks(p, i, end, sep, quote, seps, quoteUnits, atSep, atQuote, ored, any);
        if (quotes && atQuote != 0)
            return false;
        for (; atSep != 0; atSep &= atSep - 1) {
            const int32_t at = i + __builtin_ctzll(atSep);
            cells.push_back(CBeginEnd{begin, at});
            begin = at + 1;
            if (cells.size() >= most)
                return true;
        }
    }
    cells.push_back(CBeginEnd{begin, n});
    return true;
}

}  // namespace

bool SplitCellsAtUnitToSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, size_t most,
                            std::vector<CBeginEnd>& cells)
{
    return SplitFirstCellsSse2(p, n, sep, quote, most, cells);
}
#endif

bool SplitCellsAtUnit(const char16_t* p, int32_t n, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells,
                      char16_t& units)
{
#if defined(__SSE2__)
    return SplitCellsAtUnitSse2(p, n, sep, quote, cells, units);
#else
    return SplitCellsAtUnitScalar(p, n, sep, quote, cells, units);
#endif
}

bool SplitsAtOneUnit(const CSV& mode, char16_t& sep, char16_t& quote)
{
    const ECsvKind kind = CsvKindOf(mode);
    if (mode.m_nDelimiterLen != 1 || kind == ECsvKind::Escape)
        return false;
    sep = mode.m_szDelimiter[0];
    quote = kind == ECsvKind::Quote ? mode.m_chQ : sep;
    return kind == ECsvKind::Plain || mode.m_chQ != sep;
}

bool SplitConvertCellsTo(const CSV& mode, const char16_t* p, int32_t n, size_t most, std::vector<CBeginEnd>& cells)
{
#if defined(__SSE2__)
    char16_t sep = 0, quote = 0;
    return n > 0 && p && SplitsAtOneUnit(mode, sep, quote) &&
           SplitCellsAtUnitToSse2(p, n, sep, quote, std::max<size_t>(most, 1), cells);
#else
    (void)mode;
    (void)p;
    (void)n;
    (void)most;
    (void)cells;
    return false;
#endif
}

void ScanConvertCellsTo(const CSV& mode, const char16_t* p, int32_t n, size_t most, std::vector<CBeginEnd>& cells)
{
    if (!SplitConvertCellsTo(mode, p, n, most, cells))
        ScanConvertCells(mode, p, n, cells);
}

#if defined(__SSE2__)
namespace {

/// The split at sep walked 64 units a step up to the first quote: at(cell, cellBegin, end)
/// for each separator before it (cell counts from 0, end is the separator's place), until it
/// answers true (the walk is then done: true). False when a quote comes before that (the
/// scanners then decide); at the line's end, with no quote, the last cell's number and start
/// go to cell and cellBegin and the answer is true.
template <class At>
bool WalkSplitToQuoteSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, int32_t& cell,
                          int32_t& cellBegin, bool& done, At&& at)
{
    constexpr int32_t Step = 64;
    const bool quotes = quote != sep;
    const __m128i seps = _mm_set1_epi16(int16_t(sep)), quoteUnits = _mm_set1_epi16(int16_t(quote));
    __m128i ored = _mm_setzero_si128();
    char16_t any = 0;
    cell = 0;
    cellBegin = 0;
    done = false;
    for (int32_t i = 0; i < n; i += Step) {
        const int32_t stop = std::min(n - i, Step);
        uint64_t atSep = 0, atQuote = 0;
        StepMasks(p, i, stop, sep, quote, seps, quoteUnits, atSep, atQuote, ored, any);
        const bool quoted = quotes && atQuote != 0;
        if (quoted)
            atSep &= (uint64_t(1) << __builtin_ctzll(atQuote)) - 1;  // the separators before the quote
        for (; atSep != 0; atSep &= atSep - 1) {
            const int32_t end = i + __builtin_ctzll(atSep);
            if (at(cell, cellBegin, end)) {
                done = true;
                return true;
            }
            ++cell;
            cellBegin = end + 1;
        }
        if (quoted)
            return false;
    }
    return true;
}

/// Where cells first..last (0 <= first <= last) of the split at sep lie, 64 units a step,
/// without listing the cells: the walk stops at the separator that ends cell last, false
/// when a quote comes before it (or anywhere in a line that ends before it: the scanners
/// then decide); a quote behind the range cannot change its cells, so the separators of a
/// step are walked only up to its first quote. Else count gets the cells up to cell last
/// (fewer when the line ends before it), begin the start of cell first (when there is one)
/// and end the end of the last of them.
bool ColumnRangeBySplitSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                            int32_t& count, int32_t& begin, int32_t& end)
{
    int32_t cell = 0, cellBegin = 0;
    bool done = false;
    const auto at = [&](int32_t c, int32_t b, int32_t sepAt) {
        if (c == first)
            begin = b;
        if (c != last)
            return false;
        count = c + 1;
        end = sepAt;
        return true;
    };
    const bool split = WalkSplitToQuoteSse2(p, n, sep, quote, cell, cellBegin, done, at);
    if (!split || done)
        return split;
    // The line's last cell runs to its end.
    if (cell == first)
        begin = cellBegin;
    count = cell + 1;
    end = n;
    return true;
}

}  // namespace
#endif

bool GetColumnSpanBySplit(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                          int32_t& start, int32_t& length, bool allowEmpty, bool* bySplit)
{
    if (bySplit)
        *bySplit = false;
#if defined(__SSE2__)
    char16_t sep = 0, quote = 0;
    int32_t count = 0, begin = 0, end = 0;
    if (first >= 0 && last >= first && n > 0 && p && SplitsAtOneUnit(mode, sep, quote) &&
        ColumnRangeBySplitSse2(p, n, sep, quote, first, last, count, begin, end)) {
        if (bySplit)
            *bySplit = true;
        if (count <= first)
            return false;  // fewer cells than first + 1
        // A line that ends before cell last: the span to its end, its last cell's.
        start = begin;
        length = end - begin;
        return length > 0 || (allowEmpty && length == 0);
    }
#endif
    return GetColumnSpan(mode, p, n, first, last, start, length, allowEmpty);
}

#if defined(__SSE2__)
namespace {

/// The cells with text among cells first..last (0 <= first <= last) of the split at sep,
/// 64 units a step as ColumnRangeBySplitSse2 walks it, appended to cuts (ascending, apart;
/// the cells before first are only counted): the walk stops at the separator that ends cell
/// last, and answers false when a quote comes before it (or anywhere in a line that ends
/// before it: the scanners then decide).
bool ClearCutsBySplitSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                          std::vector<CBeginEnd>& cuts)
{
    int32_t cell = 0, cellBegin = 0;
    bool done = false;
    const auto at = [&](int32_t c, int32_t b, int32_t sepAt) {
        if (c >= first && sepAt > b)
            cuts.push_back(CBeginEnd{b, sepAt});
        return c == last;
    };
    const bool split = WalkSplitToQuoteSse2(p, n, sep, quote, cell, cellBegin, done, at);
    if (!split || done)
        return split;
    // The line's last cell runs to its end.
    if (cell >= first && n > cellBegin)
        cuts.push_back(CBeginEnd{cellBegin, n});
    return true;
}

}  // namespace
#endif

int32_t ClearCutsBySplit(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                         std::vector<CBeginEnd>& cuts)
{
    cuts.clear();
#if defined(__SSE2__)
    char16_t sep = 0, quote = 0;
    if (first >= 0 && last >= first && n > 0 && p && SplitsAtOneUnit(mode, sep, quote)) {
        if (ClearCutsBySplitSse2(p, n, sep, quote, first, last, cuts))
            return int32_t(cuts.size());
        cuts.clear();
    }
#else
    (void)mode;
    (void)p;
    (void)n;
    (void)first;
    (void)last;
#endif
    return -1;
}

void ScanConvertCells(const CSV& mode, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells, bool* ascii)
{
    // A separator of one unit: a line without the quote (any line of the plain kind) is
    // split at each separator, which is what the scanners give it.
    const ECsvKind kind = CsvKindOf(mode);
    char16_t sep = 0, quote = 0;
    if (n > 0 && p && SplitsAtOneUnit(mode, sep, quote)) {
        char16_t units = 0;
        if (SplitCellsAtUnit(p, n, sep, quote, cells, units)) {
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

namespace {

/// The cells of a line into bufs.cells: a line of a record over several lines takes the
/// record's cells from its plan (shift, the column of its first cell, plan->firstColumn),
/// else its own cells up to lastAsked are scanned (shift 0). first becomes the first column
/// the line holds, last the last column of first..lastAsked it holds; false when it holds
/// none of them.
bool TakeLineCells(const CSV& mode, const char16_t* p, int32_t n, const CLineCells* plan, CCellWalkBufs& bufs,
                   int32_t& first, int32_t lastAsked, int32_t& last, int32_t& shift)
{
    shift = 0;
    if (plan) {
        bufs.cells = plan->cells;
        shift = plan->firstColumn;
    } else {
        // The cells behind the range are of no use.
        ScanConvertCellsTo(mode, p, n, lastAsked < 0 ? 1 : size_t(lastAsked) + 1, bufs.cells);
    }
    last = int32_t(std::min<int64_t>(lastAsked, int64_t(bufs.cells.size()) - 1 + shift));
    first = std::max(first, shift);
    return first >= 0 && first <= last;
}

}  // namespace

int32_t WalkCells(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n, int32_t first,
                  int32_t lastAsked, PFN_CONVERT_SPAN op, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u,
                  const CLineCells* plan, bool trimLeading, bool trimTrailing)
{
    int32_t last = 0, shift = 0;
    if (!TakeLineCells(mode, p, n, plan, bufs, first, lastAsked, last, shift))
        return 0;
    EnsureSpanBuf(bufs.cell, int64_t(n) + 64);
    int32_t at = 0, from = 0;
    bool any = false;
    const int32_t lastPiece = int32_t(bufs.cells.size()) - 1 + shift;
    for (int32_t c = first; c <= last; ++c) {
        const CBeginEnd range = bufs.cells[size_t(c - shift)];
        if (range.m_nEnd > n || range.m_nBegin < from || range.m_nEnd < range.m_nBegin)
            break;
        std::memcpy(out.m_p + at, p + from, size_t(range.m_nBegin - from) * 2);
        at += range.m_nBegin - from;
        const int32_t k = range.m_nEnd - range.m_nBegin;
        int32_t v = k;
        const char16_t* kept = p + range.m_nBegin;
        // The edge of a piece that a cell goes on over is inside the cell.
        const bool inside = plan && ((trimLeading && plan->continues && c == shift) ||
                                     (trimTrailing && plan->carries && c == lastPiece));
        if (k > 0 && !inside && op(params, p, n, range.m_nBegin, k, bufs.cell, v) > 0) {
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

namespace {

/// Makes out hold need units, keeping its first used ones.
void GrowKeepingUnits(CSpanBuf& out, int64_t used, int64_t need)
{
    if (need <= out.m_n)
        return;
    CSpanBuf bigger;
    bigger.GetBuf(std::max<int64_t>(need, out.m_n + out.m_n / 2));
    if (used > 0)
        std::memcpy(bigger.m_p, out.m_p, size_t(used) * 2);
    std::swap(bigger.m_p, out.m_p);
    std::swap(bigger.m_n, out.m_n);
}

void AppendUnits(CSpanBuf& out, int64_t& at, const char16_t* p, int64_t count)
{
    GrowKeepingUnits(out, at, at + count + 64);
    if (count > 0)
        std::memcpy(out.m_p + at, p, size_t(count) * 2);
    at += count;
}

}  // namespace

void PlanRecordCells(const CSV& mode, const std::u16string& joined, const std::vector<int32_t>& starts,
                     const std::vector<int32_t>& lens, int64_t firstLine, std::vector<CLineCells>& out)
{
    std::vector<CBeginEnd> cells;
    ScanConvertCells(mode, joined.data(), int32_t(joined.size()), cells);
    // A quoted cell with text after its closing quote is kept whole, on every line it covers.
    const char16_t quote = mode.m_chQ;
    std::vector<uint8_t> kept(cells.size(), 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int32_t b = cells[i].m_nBegin, e = cells[i].m_nEnd;
        if (e <= b || joined[size_t(b)] != quote)
            continue;
        for (int32_t j = b + 1; j < e; ++j) {
            if (joined[size_t(j)] != quote)
                continue;
            if (j + 1 < e && joined[size_t(j) + 1] == quote) {
                ++j;
                continue;
            }
            kept[i] = j + 1 < e;
            break;
        }
    }
    size_t c = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const int32_t s = starts[k], e = s + lens[k];
        CLineCells line;
        line.line = firstLine + int64_t(k);
        // The cells ending before the line's start belong to earlier lines.
        while (c + 1 < cells.size() && cells[c].m_nEnd < s)
            ++c;
        line.firstColumn = int32_t(c);
        line.continues = c < cells.size() && cells[c].m_nBegin < s;
        for (size_t i = c; i < cells.size() && cells[i].m_nBegin <= e; ++i) {
            line.cells.push_back(CBeginEnd{std::max(cells[i].m_nBegin, s) - s, std::min(cells[i].m_nEnd, e) - s});
            line.kept.push_back(kept[i]);
            line.carries = cells[i].m_nEnd > e;
        }
        out.push_back(std::move(line));
    }
}

bool PlanColumnSpan(const CLineCells& plan, int32_t n, int32_t first, int32_t last, int32_t& start, int32_t& length,
                    bool allowEmpty)
{
    const int64_t at = int64_t(first) - plan.firstColumn;
    if (first < 0 || last < first || at < 0 || at >= int64_t(plan.cells.size()) || (at == 0 && plan.continues))
        return false;
    const int64_t to = std::min<int64_t>(int64_t(last) - plan.firstColumn, int64_t(plan.cells.size()) - 1);
    const CBeginEnd from = plan.cells[size_t(at)], end = plan.cells[size_t(to)];
    if (from.m_nBegin < 0 || end.m_nEnd < from.m_nBegin || end.m_nEnd > n)
        return false;
    start = from.m_nBegin;
    length = end.m_nEnd - from.m_nBegin;
    return length > 0 || allowEmpty;
}

int32_t ConvertCellTexts(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n, int32_t first,
                         int32_t lastAsked, PFN_CONVERT_SPAN op, int64_t bound, CCellWalkBufs& bufs, CSpanBuf& out,
                         int32_t& u, ov::HRESULT* held, const CLineCells* plan)
{
    const char16_t quote = mode.m_chQ;
    const bool quoting = CsvKindOf(mode) == ECsvKind::Quote;
    int64_t at = 0;
    int32_t from = 0;
    bool any = false;
    // A line of a record over several lines has the record's cells; else its own.
    int32_t last = 0, shift = 0;
    const bool planned = quoting && plan;
    if (!TakeLineCells(mode, p, n, planned ? plan : nullptr, bufs, first, lastAsked, last, shift))
        return 0;
    // Converts text[0, k) into bufs.cell: its new length, or -1 unchanged (a failure held
    // leaves it unchanged too); a status below 0 for the caller in *status.
    const auto convert = [&](const char16_t* text, int32_t k, ov::HRESULT& status) -> int32_t {
        status = 0;
        if (k <= 0)
            return -1;
        EnsureSpanBuf(bufs.cell, std::max<int64_t>(bound, k + 64));
        int32_t v = k;
        const ov::HRESULT r = op(params, text, k, 0, k, bufs.cell, v);
        if (r < 0) {
            if (held && r != E_CONVERT_LINE_TOO_LONG) {
                if (*held >= 0)
                    *held = r;
                return -1;
            }
            status = r;
            return -1;
        }
        return r > 0 ? v : -1;
    };
    for (int32_t c = std::max(first, 0); c <= last; ++c) {
        const CBeginEnd whole = bufs.cells[size_t(c - shift)];
        if (whole.m_nEnd > n || whole.m_nBegin < from || whole.m_nEnd < whole.m_nBegin)
            break;
        AppendUnits(out, at, p + from, whole.m_nBegin - from);
        from = whole.m_nBegin;
        const int32_t k = whole.m_nEnd - whole.m_nBegin;
        if (planned && plan->kept[size_t(c - shift)])
            continue;  // a malformed cell of the record: kept whole
        // A piece continuing a quoted cell of an earlier line starts inside its quotes.
        const bool continued = planned && plan->continues && c == shift;
        if (quoting && k > 0 && (continued || p[whole.m_nBegin] == quote)) {
            // The cell's text is its unquoted text (a doubled quote is one quote of it); the
            // result goes back between the quotes as the mode writes a cell, each quote doubled.
            // A cell with text after its closing quote stays whole as it stands.
            std::u16string& text = bufs.text;
            text.clear();
            int32_t close = -1, i = whole.m_nBegin + (continued ? 0 : 1);
            for (; i < whole.m_nEnd; ++i) {
                if (p[i] != quote) {
                    text.push_back(p[i]);
                    continue;
                }
                if (i + 1 < whole.m_nEnd && p[i + 1] == quote) {
                    text.push_back(quote);
                    ++i;
                    continue;
                }
                close = i;
                break;
            }
            if (close >= 0 && close + 1 < whole.m_nEnd)
                continue;  // malformed: kept whole
            ov::HRESULT status = 0;
            const int32_t v = convert(text.data(), int32_t(text.size()), status);
            if (status < 0)
                return status;
            if (v < 0)
                continue;  // unchanged: the cell as it stands
            if (!continued)
                AppendUnits(out, at, &quote, 1);
            const char16_t* made = bufs.cell.m_p;
            for (int32_t j = 0; j < v;) {
                int32_t run = j;
                while (run < v && made[run] != quote)
                    ++run;
                AppendUnits(out, at, made + j, run - j);
                if (run < v) {
                    const char16_t twice[2] = {quote, quote};
                    AppendUnits(out, at, twice, 2);
                    ++run;
                }
                j = run;
            }
            if (close >= 0)
                AppendUnits(out, at, &quote, 1);
            from = whole.m_nEnd;
            any = true;
            continue;
        }
        ov::HRESULT status = 0;
        const int32_t v = convert(p + whole.m_nBegin, k, status);
        if (status < 0)
            return status;
        if (v < 0)
            continue;
        AppendUnits(out, at, bufs.cell.m_p, v);
        from = whole.m_nEnd;
        any = true;
    }
    if (!any)
        return 0;
    AppendUnits(out, at, p + from, n - from);
    if (at > params.m_nLineMost)
        return E_CONVERT_LINE_TOO_LONG;
    u = int32_t(at);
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
