#include "core/csv/cell_count.h"

#include "core/csv/scan.h"
#include "core/csv/sep_count.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

// The quoted counts are the lenient separator scans of sep_count.h, which split a line
// exactly as the cell scanners do (a quote inside an unquoted cell is text, a section that
// is never closed hides nothing, text after a closing quote runs to the next separator).
// Keeping one walk for the layout, the validation and the column operations is what keeps
// a column operation on the cell the user sees.

int32_t CsvCountCellsQuoted(const CSV* mode, const char16_t* text, int32_t len)
{
    if (len < 1 || mode->m_nDelimiterLen < 1)
        return 1;
    const char16_t sep = mode->m_szDelimiter[0];
    const char16_t* last = text + len;
    int count = 0;
    int problem = -1;
    CountSepQuotedLenient(text, last, &count, sep, &problem, mode->m_chQ);
    return count + 1;
}

int32_t CsvCountCellsStrQuoted(const CSV* mode, const char16_t* text, int32_t len)
{
    if (len < 1 || mode->m_nDelimiterLen < 1)
        return 1;
    int count = 0;
    int problem = -1;
    // The string scan takes the delimiter-only path itself when the line has no quote.
    CountSepQuotedLenientStr(text, text + len, &count, mode->m_szDelimiter, mode->m_nDelimiterLen, &problem,
                             mode->m_chQ);
    return count + 1;
}

int32_t CsvCountSeparators(const CSV* mode, const char16_t* text, int32_t len)
{
    const int32_t sepLen = mode->m_nDelimiterLen;
    if (len < 1 || sepLen < 1)
        return 0;
    const char16_t* sep = mode->m_szDelimiter;
    const char16_t* last = text + len;
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return sepLen == 1 ? CountSepEsc(sep[0], text, last) : CountSepEscStr(sep, sepLen, text, last);
    case ECsvKind::Quote:
        return (sepLen == 1 ? CsvCountCellsQuoted(mode, text, len) : CsvCountCellsStrQuoted(mode, text, len)) - 1;
    case ECsvKind::Plain:
        break;
    }
    return sepLen == 1 ? int32_t(CountCharW(text, last, sep[0])) : CountSepStr(sep, sepLen, text, last);
}
