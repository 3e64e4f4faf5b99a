/*
 * Converts between a position in a line and its column, under the mode the document holds at that
 * moment. Both directions first look up the line's recorded cell ends and pass them to the
 * separator scanners along with the text. The CDocCore methods fetch the line by number and
 * forward its text to the free functions.
 */
#include "core/document/cells/column_walk.h"

#include "core/csv/scan.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <type_traits>

void CellEndRun(const CDocCore* doc, int64_t line, const CCellPos*& first, const CCellPos*& last)
{
    // Two null pointers form an empty run, which callers recognise by first == last.
    first = last = nullptr;
    if (!doc->m_bCsvCellMode || doc->m_aCellEnd.empty())
        return;
    const CCellPos* begin = doc->m_aCellEnd.data();
    const CCellPos* end = begin + doc->m_aCellEnd.size();
    const auto range = std::equal_range(begin, end, line, [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, CCellPos>)
            return a.m_nLine > b;
        else
            return a > b.m_nLine;
    });
    first = range.first;
    last = range.second;
}

int32_t LogicalToColumn(const CDocCore* doc, const char16_t* text, int32_t len, CPointU pos, bool pastEnd)
{
    if (!text || len <= 0)
        return 0;
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode)
        return 0;
    const int32_t bound = int32_t(std::clamp<int64_t>(pos.x, 0, len));
    const int32_t extra = pos.x >= len && pastEnd ? 1 : 0;
    const CCellPos *first, *last;
    CellEndRun(doc, pos.y, first, last);
    // Without recorded ends, a plain mode with a one-unit delimiter needs no cell scan, just a
    // count of that unit before the bound. In "a,b,c" position 4 gives 2, and position 5 with
    // pastEnd gives 3.
    if (first == last && mode->m_nDelimiterLen == 1 && CsvKindOf(*mode) == ECsvKind::Plain)
        return int32_t(CountCharW(text, text + bound, mode->m_szDelimiter[0])) + extra;
    return CsvCountSeparatorsBefore(mode, text, len, bound, first, last) + extra;
}

int32_t ColumnToLogical(const char16_t* first, const char16_t* last, const CDocCore* doc, CPointU cell,
                        int32_t* outEnd, bool withSep, int32_t* outReached)
{
    if (!first || last <= first) {
        if (outEnd)
            *outEnd = 0;
        if (outReached)
            *outReached = 0;
        return 0;
    }
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode)
        return 0;
    const int32_t n = int32_t(last - first);
    const CCellPos *entries, *entriesEnd;
    CellEndRun(doc, cell.y, entries, entriesEnd);
    if (cell.x < 0) {
        if (outReached)
            *outReached = 0;
        if (outEnd)
            *outEnd = n;
        return 0;
    }
    // Capped before narrowing, so a huge column number cannot wrap round to a column the line has.
    const int32_t column = int32_t(std::min<int64_t>(cell.x, INT32_MAX));
    int32_t length = 0;
    const int32_t start = CsvColumnRangeOf(mode, first, n, column, column, &length, withSep, nullptr, entries,
                                           entriesEnd);
    if (start < 0) {
        // The line lacks the column: its last cell is the one reached.
        std::vector<CBeginEnd> cells;
        // A second scan from column 0 counts the cells. For column 5 of "a,b" the count is 2, so
        // the column reached is 1 and the result 3. GetCellText and IsCellExist compare the
        // reached column with the one asked for to learn whether the cell exists.
        const int32_t count = CsvColumnRangeOf(mode, first, n, 0, 0, nullptr, false, &cells, entries, entriesEnd);
        if (outReached)
            *outReached = count - 1;
        if (outEnd)
            *outEnd = n;
        return n;
    }
    if (outReached)
        *outReached = column;
    if (outEnd)
        *outEnd = start + length;
    return start;
}

// A missing line gives -1, unlike an empty one, which gives 0. The leading :: is needed because
// the member's name hides the free function.
int32_t CDocCore::LogicalToColumn(CPointU pos, bool pastEnd)
{
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return -1;
    return ::LogicalToColumn(this, rec->GetText(), rec->GetLength(), pos, pastEnd);
}

// Returns 0 for a missing line as well as for a column that starts at 0.
int64_t CDocCore::ColumnToLogical(int64_t line, int32_t column)
{
    CStrLine* rec = GetStrLine(line);
    if (!rec || !rec->GetText())
        return 0;
    const char16_t* text = rec->GetText();
    return ::ColumnToLogical(text, text + rec->GetLength(), this, CPointU{column, line}, nullptr, false, nullptr);
}
