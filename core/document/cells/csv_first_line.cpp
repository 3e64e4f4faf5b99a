// Cell counters of a text's first line: plain and with the backslash escape.
#include "core/document/cells/csv_first_line.h"

#include "core/runtime/host/csv_modes.h"

#include <algorithm>

namespace {

template <bool TEscape>
int64_t CountFirstLine(const CSV* mode, const char16_t* text, int32_t length, const char16_t** next)
{
    if (next)
        *next = nullptr;
    if (!mode || !text || length <= 0)
        return 1;
    const char16_t* end = text + length;
    // The end of the first line is found before counting, so later separators stay out. Without
    // next, line breaks are ordinary units.
    if (next) {
        const char16_t* e = std::find_if(text, end, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        // A break that ends the text gives a pointer to the text's end, not null: "ab" plus LF
        // gives text + 3.
        if (e != end) {
            *next = (*e == u'\r' && e + 1 < end && e[1] == u'\n') ? e + 2 : e + 1;
            if (e == text)
                return 1;
            end = e;
        }
    }
    const int32_t n = std::max(mode->m_nDelimiterLen, 1);
    const char16_t* sep = mode->m_szDelimiter;
    int64_t count = 0;
    if (n == 1) {
        // The p > text test comes before p[-1], which keeps the read inside the text.
        for (const char16_t* p = text; p < end; ++p)
            if (*p == sep[0] && !(TEscape && p > text && p[-1] == u'\\'))
                ++count;
        return count + 1;
    }
    const char16_t* p = text;
    while (end - p >= n) {
        if (!std::equal(sep, sep + n, p)) {
            ++p;
            continue;
        }
        // An escaped separator is passed one unit at a time, so a match can start at its second
        // unit. With separator "||", a backslash followed by "|||" counts one separator, from the
        // second bar on, and gives 2 cells.
        if (TEscape && p > text && p[-1] == u'\\') {
            ++p;
            continue;
        }
        ++count;
        p += n;
    }
    return count + 1;
}

}  // namespace

int64_t CsvCountFirstLineCells(const CSV* mode, const char16_t* text, int32_t length, const char16_t** next,
                               const void*)
{
    return CountFirstLine<false>(mode, text, length, next);
}

int64_t CsvCountFirstLineCellsEsc(const CSV* mode, const char16_t* text, int32_t length, const char16_t** next,
                                  const void*)
{
    return CountFirstLine<true>(mode, text, length, next);
}
