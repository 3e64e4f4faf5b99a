/*
 * Counts the cells of one record in a single pass, carrying two flags: whether the scan is inside
 * quotes, and whether a quote at this point would open them. Both public functions share the scan
 * and differ only in fixing the separator at one unit or taking its length from the mode.
 */
#include "core/document/cells/csv_records.h"

#include "core/runtime/host/csv_modes.h"

#include <cstring>

namespace {

// next must not be null, as it is written on every path.
template <bool TOne>
int64_t CountRecordCells(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    *next = nullptr;
    if (!text || len <= 0)
        return 1;
    const char16_t* sep = mode->m_szDelimiter;
    const int64_t d = TOne ? 1 : (mode->m_nDelimiterLen > 0 ? mode->m_nDelimiterLen : 1);
    const char16_t quote = mode->m_chQ;
    int64_t cells = 1;
    bool quoted = false, mayOpen = true;
    for (int64_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        if (quoted) {
            if (c == quote) {
                quoted = false;
                // In "a"",b",c the second quote closes, the third reopens, and the comma after it
                // stays text: 2 cells.
                mayOpen = true;  // a doubled quote opens the cell again
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            *next = text + (c == u'\r' && i + 1 < len && text[i + 1] == u'\n' ? i + 2 : i + 1);
            return cells;
        }
        // The length check precedes the comparison, so no unit past the text is read.
        if (c == sep[0] && i + d <= len &&
            (TOne || std::memcmp(text + i + 1, sep + 1, size_t(d - 1) * sizeof(char16_t)) == 0)) {
            ++cells;
            i += d - 1;
            mayOpen = true;
            continue;
        }
        quoted = c == quote && mayOpen;
        mayOpen = false;
    }
    // Reached when no break lies outside quotes, as with a quote left open; next stays null.
    return cells;
}

}  // namespace

int64_t CsvCountLineCellsQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return CountRecordCells<true>(mode, text, len, next);
}

int64_t CsvCountLineCellsStrQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return CountRecordCells<false>(mode, text, len, next);
}
