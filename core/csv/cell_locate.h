#pragma once
// Where the cell of one column lies in a line, for the column writers: one locator per
// cell kind, each answering the cell's start, its length and the column the line
// reaches, so that the cell written is the cell the scanners of scan.h show.

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

/// A located cell. When the line has the column, m_nReached is the column; else the line
/// ends first: m_nStart is the line length, m_nLength 0 and m_nReached the number of
/// separators that split the line (the index of its last cell).
struct CCellSpot {
    int32_t m_nStart;
    int32_t m_nLength;
    int32_t m_nReached;
};

/// The count form of scan.h as a spot.
inline CCellSpot CellSpotOfCount(const CCellCount& c, int32_t len, int32_t column)
{
    if (c.m_nStart >= 0 && c.m_bFound)
        return {c.m_nStart, c.m_nLength, column};
    return {len, 0, c.m_nLastCell};
}

/// Quoted cells, by the scanners' rules: a quote opens a quoted cell only at a cell's start,
/// and a stray or open quote never hides the cells after it from the layout's rules. A line without
/// a quote character, with a one-unit separator, takes the kernel's quote-aware scan,
/// which gives the same cells there.
inline CCellSpot LocateCellQuoted(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    if (len > 0 && mode.m_nDelimiterLen == 1 && !wmemchr_fast(text, mode.m_chQ, static_cast<unsigned long>(len))) {
        int cellLen = 0, reached = 0;
        const int start = GetOneColumnPosAdjust_TAD(text, len, column, &cellLen, &reached, mode.m_szDelimiter[0],
                                                    mode.m_chQ);
        if (reached == column)
            return {start, cellLen, column};
        return {len, 0, reached};
    }
    return CellSpotOfCount(CsvColumnRangeCount(&mode, text, len, column, column, false), len, column);
}

/// Plain cells: every separator ends a cell (strings found left to right without overlap).
inline CCellSpot LocateCellPlain(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    const int32_t sepLen = mode.m_nDelimiterLen;
    if (sepLen == 1) {
        int cellLen = 0, reached = 0;
        const int start = GetOneColumnPosAdjust_TN(text, len, column, &cellLen, &reached, mode.m_szDelimiter[0]);
        if (reached == column)
            return {start, cellLen, column};
        return {len, 0, reached};
    }
    const char16_t* sep = mode.m_szDelimiter;
    const char16_t* end = text + len;
    const char16_t* cell = text;
    int32_t found = 0;
    while (found < column) {
        const char16_t* at = sepLen > 0 && end - cell >= sepLen ? wmemstr(cell, end, sep, sepLen) : nullptr;
        if (!at)
            return {len, 0, found};
        cell = at + sepLen;
        ++found;
    }
    const char16_t* next = sepLen > 0 && end - cell >= sepLen ? wmemstr(cell, end, sep, sepLen) : nullptr;
    return {int32_t(cell - text), int32_t((next ? next : end) - cell), column};
}

/// Escaped cells: a separator directly after a backslash belongs to the cell (only that one
/// unit before it is looked at, as the scanners do).
inline CCellSpot LocateCellEscaped(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    return CellSpotOfCount(CsvColumnRangeCount(&mode, text, len, column, column, false), len, column);
}

/// The locator of a cell kind.
template <ECsvKind TKind>
inline CCellSpot LocateCell(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    if constexpr (TKind == ECsvKind::Escape)
        return LocateCellEscaped(mode, text, len, column);
    else if constexpr (TKind == ECsvKind::Quote)
        return LocateCellQuoted(mode, text, len, column);
    else
        return LocateCellPlain(mode, text, len, column);
}
