/*
 * Hands the line to the scanner for the mode's kind and accepts its start and length only after
 * one shared check.
 */
#include "core/document/convert/column_span.h"

#include "core/csv/scan.h"

namespace ov::conv1 {

bool GetColumnSpan(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last, int32_t& start,
                   int32_t& length, bool allowEmpty)
{
    int32_t len = 0;
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        start = CsvColumnRangeEscaped(&mode, p, n, first, last, &len, false);
        break;
    case ECsvKind::Quote:
        // Only quoted cells have a separate scanner for separators that are not one unit long.
        start = SepLength(mode) == 1 ? GetColumnRangeQuotedChar(&mode, p, n, first, last, &len, false)
                                     : GetColumnRangeQuotedStr(&mode, p, n, first, last, &len, false);
        break;
    case ECsvKind::Plain:
        start = CsvColumnRange(&mode, p, n, first, last, &len, false);
        break;
    }
    length = len;
    // Both outputs are already written when this fails, so callers must not use them then. In a
    // line of 5 units, start 5 with length 0 passes only with allowEmpty.
    return start >= 0 && (len > 0 || (allowEmpty && len == 0)) && start + len <= n;
}

}  // namespace ov::conv1
