// Record ends of separated-values text for escape and plain modes, and the choice of
// scanner by mode.

#include "core/document/edit/csv_record_end.h"
#include "core/document/cells/csv_records.h"
#include "core/runtime/host/csv_modes.h"

namespace {

// Finds where the first record of a separated-values text ends and counts its cells in one forward
// pass. CsvRecordEnd picks the scanner, testing escape before quotes and falling back to plain.
// The escape and plain scanners share this template, which differs only in whether a backslash
// before a separator keeps it from counting. Empty or null text gives one cell and a null next.
template <bool Escaped>
int32_t RecordEnd(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    *next = nullptr;
    if (!text || len <= 0)
        return 1;
    const char16_t* sep = mode ? mode->m_szDelimiter : u",";
    const int64_t sepLen = mode && mode->m_nDelimiterLen > 0 ? mode->m_nDelimiterLen : 1;
    int32_t cells = 1;
    for (int64_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            const int64_t after = c == u'\r' && i + 1 < len && text[i + 1] == u'\n' ? i + 2 : i + 1;
            *next = text + after;
            return cells;
        }
        // The length test also keeps the comparison below from reading past len when a long
        // separator is cut off at the end.
        if (c != sep[0] || i + sepLen > len)
            continue;
        bool match = true;
        for (int64_t k = 1; k < sepLen && match; ++k)
            match = text[i + k] == sep[k];
        if (!match)
            continue;
        if (!Escaped || i == 0 || text[i - 1] != u'\\')
            ++cells;
        // Skips the rest of the separator, counted or not, so its characters can't start another
        // match: with "||", "a||b" gives 2 cells.
        i += sepLen - 1;
    }
    return cells;
}

}  // namespace

int32_t NextCsvRecordEnd(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return RecordEnd<true>(mode, text, len, next);
}

int32_t NextCsvRecordEnd2(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return RecordEnd<false>(mode, text, len, next);
}

int32_t CsvRecordEnd(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    if (mode && mode->m_bEscape)
        return NextCsvRecordEnd(mode, text, len, next);
    if (mode && (mode->m_bAllowDelimiter || mode->m_bAllowNL)) {
        // Quotes that hold no line break: the record ends at the first one all the same.
        int64_t n = len;
        const char16_t* after = nullptr;
        if (!mode->m_bAllowNL) {
            for (int64_t i = 0; i < len; ++i) {
                if (text[i] == u'\r' || text[i] == u'\n') {
                    n = i;
                    after = text + (text[i] == u'\r' && i + 1 < len && text[i + 1] == u'\n' ? i + 2 : i + 1);
                    break;
                }
            }
        }
        const int64_t cells = mode->m_nDelimiterLen > 1 ? CsvCountLineCellsStrQuoted(mode, text, n, next)
                                                        : CsvCountLineCellsQuoted(mode, text, n, next);
        // The counter saw only the text before the break, so the position found above replaces its
        // own: for "a,b\r\nc", n is 3 and next is text + 5.
        if (!mode->m_bAllowNL)
            *next = after;
        return int32_t(cells);
    }
    return NextCsvRecordEnd2(mode, text, len, next);
}
