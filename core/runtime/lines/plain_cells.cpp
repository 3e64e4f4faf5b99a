#include "core/runtime/lines/plain_cells.h"

#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

int32_t FindRecordedCellEnd(const CCellPos* first, const CCellPos* last, int32_t column)
{
    if (first >= last)
        return -1;
    // Descending by column: the first entry whose column is not above the one asked.
    const CCellPos* it = std::lower_bound(first, last, column,
                                          [](const CCellPos& e, int32_t c) { return e.m_nColumn > c; });
    return it != last && it->m_nColumn == column ? it->m_nEnd : -1;
}

namespace {

// Walks the cells of one line: the end of the current cell is a recorded end when the
// line has one for it, otherwise the next delimiter a search finds. TOne searches the
// delimiter's first unit, otherwise the whole delimiter.
template <bool TOne>
class CPlainCellWalk {
public:
    CPlainCellWalk(const CSV& mode, const char16_t* text, int32_t len, const CCellPos* first, const CCellPos* last)
        : m_pText(text), m_nLen(len), m_pDelim(mode.m_szDelimiter),
          m_nDelim(TOne ? 1 : std::max<int32_t>(mode.m_nDelimiterLen, 1)), m_pFirst(first), m_pLast(last)
    {
        m_r = Search(0);
    }

    int32_t Delim() const { return m_nDelim; }

    /// The end of cell i starting at start (where its delimiter begins), or -1 when it
    /// is the last cell. A recorded end before the cell's start is no end of it.
    int32_t EndOf(int32_t i, int32_t start)
    {
        const int32_t recorded = FindRecordedCellEnd(m_pFirst, m_pLast, i);
        if (recorded >= start)
            m_r = recorded;
        return m_r < 0 || m_r >= m_nLen ? -1 : m_r;
    }

    /// Moves behind the delimiter at end; the start of the next cell.
    int32_t Next(int32_t end)
    {
        const int32_t start = std::min(m_nLen, end + m_nDelim);
        m_r = Search(start);
        return start;
    }

private:
    int32_t Search(int32_t from) const
    {
        if (m_nLen - from < m_nDelim)
            return -1;
        const char16_t* hit;
        if constexpr (TOne)
            hit = wmemchr_fast(m_pText + from, m_pDelim[0], static_cast<unsigned long>(m_nLen - from));
        else
            hit = wmemstr(m_pText + from, m_pText + m_nLen, m_pDelim, m_nDelim);
        return hit ? int32_t(hit - m_pText) : -1;
    }

    const char16_t* m_pText;
    int32_t m_nLen;
    const char16_t* m_pDelim;
    int32_t m_nDelim;
    const CCellPos* m_pFirst;
    const CCellPos* m_pLast;
    int32_t m_r = -1;
};

template <bool TOne>
int32_t PlainCells(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                   std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last)
{
    if (len < 1) {
        ranges.emplace_back(0, 0);
        return 1;
    }
    CPlainCellWalk<TOne> walk(mode, text, len, first, last);
    int32_t start = 0;
    for (int32_t i = 0;; ++i) {
        const int32_t end = walk.EndOf(i, start);
        if (end < 0) {
            ranges.emplace_back(start, len);
            return i + 1;
        }
        ranges.emplace_back(start, includeSep ? std::min(len, end + walk.Delim()) : end);
        start = walk.Next(end);
    }
}

template <bool TOne>
int32_t PlainSpan(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2, int32_t& length,
                  bool includeSep, const CCellPos* first, const CCellPos* last)
{
    length = 0;
    k1 = std::max(k1, 0);
    if (k1 > k2)
        return -1;
    if (len < 1)
        return k1 < 1 ? 0 : -1;
    CPlainCellWalk<TOne> walk(mode, text, len, first, last);
    int32_t start = 0, spanStart = 0;
    for (int32_t i = 0;; ++i) {
        if (i == k1)
            spanStart = start;
        const int32_t end = walk.EndOf(i, start);
        if (end < 0) {
            // The line's last cell: the span runs to the line end when it began.
            if (i < k1)
                return -1;
            length = len - spanStart;
            return spanStart;
        }
        if (i == k2) {
            int32_t stop = end;
            if (includeSep) {
                if constexpr (TOne)
                    stop = end + 1;
                else if (len - end >= walk.Delim())
                    stop = end + walk.Delim();
            }
            length = stop - spanStart;
            return spanStart;
        }
        start = walk.Next(end);
    }
}

}  // namespace

int32_t GetColumnRangePlainCells1(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                                  std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last)
{
    return PlainCells<true>(mode, text, len, includeSep, ranges, first, last);
}

int32_t GetColumnRangePlainCellsN(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                                  std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last)
{
    return PlainCells<false>(mode, text, len, includeSep, ranges, first, last);
}

int32_t GetColumnRangePlainSpan1(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2,
                                 int32_t& length, bool includeSep, const CCellPos* first, const CCellPos* last)
{
    return PlainSpan<true>(mode, text, len, k1, k2, length, includeSep, first, last);
}

int32_t GetColumnRangePlainSpanN(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2,
                                 int32_t& length, bool includeSep, const CCellPos* first, const CCellPos* last)
{
    return PlainSpan<false>(mode, text, len, k1, k2, length, includeSep, first, last);
}
