/*
 * Fits the scanners of core/csv to the document's cell code: one function turns scanned cells into
 * ranges, the other finds the span of a run of cells. Both only pass the cell-end entries on.
 */
#include "core/document/cells/cell_scan.h"

#include <algorithm>

int32_t ScanCellRanges(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                       std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last)
{
    std::vector<CBeginEnd> cells;
    const int32_t count = CsvColumnRangeOf(&mode, text, len, 0, 0, nullptr, includeSep, &cells, first, last);
    ranges.reserve(ranges.size() + cells.size());
    for (const CBeginEnd& c : cells)
        ranges.emplace_back(c.m_nBegin, c.m_nEnd);
    return count;
}

int32_t ScanCellSpan(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2, int32_t& length,
                     bool includeSep, const CCellPos* first, const CCellPos* last, int32_t* reached)
{
    length = 0;
    if (!reached)
        return CsvColumnRangeOf(&mode, text, len, k1, k2, &length, includeSep, nullptr, first, last);
    const CCellCount count = CsvColumnRangeCount(&mode, text, len, k1, k2, includeSep);
    // Written only when the last cell asked for is missing, so the caller sets a value of its own
    // beforehand to tell the cases apart.
    if (!count.m_bFound)
        *reached = count.m_nLastCell;
    if (count.m_nStart < 0)
        return -1;
    length = count.m_nLength;
    return count.m_nStart;
}
