// Stand-ins until the separated-values column engine brings its quoted-record scanners:
// a plain walk in which a quote opens and closes a quoted run (a doubled quote inside it
// is text), and separators and line breaks inside a run do not count.

#include "core/document/pending/csv_quoted_records.h"
#include "core/runtime/host/csv_modes.h"

namespace {

int64_t CountQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    *next = nullptr;
    if (!text || len <= 0)
        return 1;
    const char16_t* sep = mode->m_szDelimiter;
    const int64_t sepLen = mode->m_nDelimiterLen > 0 ? mode->m_nDelimiterLen : 1;
    const char16_t quote = mode->m_chQ;
    int64_t cells = 1;
    bool quoted = false;
    for (int64_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        if (c == quote) {
            if (quoted && i + 1 < len && text[i + 1] == quote)
                ++i;
            else
                quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\r' || c == u'\n') {
            *next = text + (c == u'\r' && i + 1 < len && text[i + 1] == u'\n' ? i + 2 : i + 1);
            return cells;
        }
        if (c != sep[0] || i + sepLen > len)
            continue;
        bool match = true;
        for (int64_t k = 1; k < sepLen && match; ++k)
            match = text[i + k] == sep[k];
        if (match) {
            ++cells;
            i += sepLen - 1;
        }
    }
    return cells;
}

}  // namespace

int64_t CsvCountLineCellsQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return CountQuoted(mode, text, len, next);
}

int64_t CsvCountLineCellsStrQuoted(const CSV* mode, const char16_t* text, int64_t len, const char16_t** next)
{
    return CountQuoted(mode, text, len, next);
}
