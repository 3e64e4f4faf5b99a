#include "core/document/cells/cell_scan.h"

#include "core/document/cells/sep_walk.h"

#include <algorithm>

int32_t ScanCellRanges(const CSV& mode, const char16_t* text, int32_t len, bool includeSep,
                       std::vector<CCellRange>& ranges, const CCellPos* first, const CCellPos* last)
{
    if (CsvKindOf(mode) == ECsvKind::Plain)
        return SepLength(mode) == 1 ? GetColumnRangePlainCells1(mode, text, len, includeSep, ranges, first, last)
                                    : GetColumnRangePlainCellsN(mode, text, len, includeSep, ranges, first, last);
    if (len < 1) {
        ranges.emplace_back(0, 0);
        return 1;
    }
    CSepWalk walk(mode, text, len, first, last);
    int32_t start = 0;
    for (;;) {
        const int32_t at = walk.Next(len);
        if (at < 0) {
            ranges.emplace_back(start, len);
            return walk.Column() + 1;
        }
        ranges.emplace_back(start, includeSep ? at + walk.SepLen() : at);
        start = walk.Pos();
    }
}

int32_t ScanCellSpan(const CSV& mode, const char16_t* text, int32_t len, int32_t k1, int32_t k2, int32_t& length,
                     bool includeSep, const CCellPos* first, const CCellPos* last, int32_t* reached)
{
    length = 0;
    k1 = std::max(k1, 0);
    if (k1 > k2)
        return -1;
    if (CsvKindOf(mode) == ECsvKind::Plain && !reached)
        return SepLength(mode) == 1
                   ? GetColumnRangePlainSpan1(mode, text, len, k1, k2, length, includeSep, first, last)
                   : GetColumnRangePlainSpanN(mode, text, len, k1, k2, length, includeSep, first, last);
    if (len < 1) {
        if (reached)
            *reached = 0;
        return k1 < 1 ? 0 : -1;
    }
    CSepWalk walk(mode, text, len, first, last);
    int32_t start = 0;
    while (walk.Column() < k1) {
        if (walk.Next(len) < 0) {
            if (reached)
                *reached = walk.Column();
            return -1;
        }
        start = walk.Pos();
    }
    int32_t end = len;
    while (walk.Column() <= k2) {
        const int32_t at = walk.Next(len);
        if (at < 0) {
            end = len;
            if (reached && walk.Column() < k2)
                *reached = walk.Column();
            break;
        }
        if (walk.Column() > k2) {
            end = includeSep ? at + walk.SepLen() : at;
            break;
        }
    }
    length = end - start;
    return start;
}
