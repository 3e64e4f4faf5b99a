#include "core/document/cells/column_walk.h"

#include "core/document/cells/sep_walk.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <type_traits>

void CellEndRun(const CDocCore* doc, int64_t line, const CCellPos*& first, const CCellPos*& last)
{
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

namespace {

// Plain mode without cells under edit and a one-unit separator: count the separator
// units before bound with the kernel search.
int32_t CountPlainSeps(const char16_t* text, int32_t bound, char16_t sep)
{
    int32_t count = 0;
    const char16_t* p = text;
    const char16_t* end = text + bound;
    while (p < end) {
        const char16_t* hit = wmemchr_fast(p, sep, static_cast<unsigned long>(end - p));
        if (!hit)
            break;
        ++count;
        p = hit + 1;
    }
    return count;
}

}  // namespace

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
    if (first == last && SepLength(*mode) == 1 && CsvKindOf(*mode) == ECsvKind::Plain)
        return CountPlainSeps(text, bound, mode->m_szDelimiter[0]) + extra;
    CSepWalk walk(*mode, text, len, first, last);
    int32_t count = 0;
    for (int32_t at; (at = walk.Next(bound)) >= 0 && at + walk.SepLen() <= bound;)
        ++count;
    return count + extra;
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
    CSepWalk walk(*mode, first, n, entries, entriesEnd);
    const int64_t column = cell.x;
    int32_t start = 0;
    while (walk.Column() < column) {
        if (walk.Next(n) < 0) {
            if (outReached)
                *outReached = walk.Column();
            if (outEnd)
                *outEnd = n;
            return n;
        }
        start = walk.Pos();
    }
    if (outReached)
        *outReached = column > 0 ? int32_t(column) : 0;
    if (outEnd) {
        if (column < 0) {
            *outEnd = n;
        } else {
            const int32_t at = walk.Next(n);
            *outEnd = at < 0 ? n : withSep ? at + walk.SepLen() : at;
        }
    }
    return start;
}

int32_t CDocCore::LogicalToColumn(CPointU pos, bool pastEnd)
{
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return -1;
    return ::LogicalToColumn(this, rec->GetText(), rec->GetLength(), pos, pastEnd);
}

int64_t CDocCore::ColumnToLogical(int64_t line, int32_t column)
{
    CStrLine* rec = GetStrLine(line);
    if (!rec || !rec->GetText())
        return 0;
    const char16_t* text = rec->GetText();
    return ::ColumnToLogical(text, text + rec->GetLength(), this, CPointU{column, line}, nullptr, false, nullptr);
}
