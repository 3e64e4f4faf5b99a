// One cell's position in a separated-values line by mode number.

#include "core/document/cells/column_pos.h"

#include "core/document/cells/cell_scan.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>

namespace {

/// The cell of `column` in cells separated at the delimiter matches that isSeparator
/// accepts.
template <class TIsSeparator>
int32_t CellOf(const CSV& mode, const char16_t* text, int32_t len, int32_t column, int32_t& length,
               bool includeSep, TIsSeparator isSeparator)
{
    length = 0;
    if (len <= 0)
        return column == 0 ? 0 : -1;
    // A delimiter length of zero or less is read as 1, so the view holds a unit and each accepted
    // match moves i forward.
    const int32_t d = std::max<int32_t>(mode.m_nDelimiterLen, 1);
    const std::u16string_view delim(mode.m_szDelimiter, size_t(d));
    int32_t start = 0;
    int32_t k = 0;
    for (int32_t i = 0; i + d <= len;) {
        // A match that isSeparator refuses moves on by one unit only, so another match may begin
        // inside it.
        if (std::u16string_view(text + i, size_t(d)) == delim && isSeparator(i)) {
            if (k == column) {
                // In "ab,cd" column 0 ends here at i = 2 with length 2, or 3 with includeSep.
                length = i - start + (includeSep ? d : 0);
                return start;
            }
            ++k;
            i += d;
            start = i;
        } else {
            ++i;
        }
    }
    // The last cell has no delimiter behind it, so it is settled here, and includeSep adds nothing
    // to it. For column 1 of "ab,cd", k is 1 and start 3, which gives length 2. A negative column
    // never equals k and gives -1.
    if (k != column)
        return -1;
    length = len - start;
    return start;
}

}  // namespace

int32_t GetColumnPosPlain(const CSV& mode, const char16_t* text, int32_t len, int32_t column, int32_t& length,
                          bool includeSep)
{
    return CellOf(mode, text, len, column, length, includeSep, [](int32_t) { return true; });
}

int32_t GetColumnPosEscaped(const CSV& mode, const char16_t* text, int32_t len, int32_t column, int32_t& length,
                            bool includeSep)
{
    return CellOf(mode, text, len, column, length, includeSep,
                  [text](int32_t i) { return i == 0 || text[i - 1] != u'\\'; });
}

int32_t GetColumnPosFast(const char16_t* text, int32_t len, uint8_t mode, int32_t column, int32_t& length)
{
    length = 0;
    const CSV* sv = GetSVFromMode(mode);
    if (!sv || column < 0)
        return 0;
    int32_t start;
    // The escape flag is tested first, so a mode that also allows delimiters or line breaks in
    // cells is still read by the backslash rule.
    if (sv->m_bEscape)
        start = GetColumnPosEscaped(*sv, text, len, column, length, false);
    else if (sv->m_bAllowDelimiter || sv->m_bAllowNL)
        start = ScanCellSpan(*sv, text, len, column, column, length, false, nullptr, nullptr);
    else
        start = GetColumnPosPlain(*sv, text, len, column, length, false);
    // The result alone cannot tell a missing cell from an empty first cell.
    if (start < 0) {
        length = 0;
        return 0;
    }
    return start;
}
