// Status-bar texts: placeholder filling and grouped numbers.

#include "core/runtime/host/locale/status_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

std::u16string FormatStatusString(const std::u16string& templ, const std::u16string* texts, size_t count)
{
    std::u16string out;
    out.reserve(templ.size());
    size_t next = 0;
    for (size_t i = 0; i < templ.size(); ++i) {
        const char16_t c = templ[i];
        // The 0 after the last unit matches no placeholder, so a trailing '%' is copied as it is.
        const char16_t after = i + 1 < templ.size() ? templ[i + 1] : 0;
        if (c == u'%' && (after == u's' || after == u'd')) {
            // Both letters take the next text, whatever its content: "%d of %d" with the single
            // text "3" gives "3 of ". Inserted texts are not scanned again, so a '%' inside one
            // stays.
            if (next < count)
                out += texts[next++];
            ++i;
        } else if (c == u'%' && after == u'%') {
            out += u'%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string GroupDigits(const std::u16string& text, const CNumberLocale& locale)
{
    const size_t first = !text.empty() && text[0] == u'-' ? 1 : 0;
    const size_t digits = text.size() - first;
    if (digits == 0)
        return text;
    // One unit that is no digit leaves the whole text alone, so "1.5" or an already grouped number
    // comes back unchanged.
    for (size_t i = first; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return text;
    const char16_t separator = locale.m_wchThousand ? locale.m_wchThousand : u',';
    std::u16string out = text.substr(0, first);
    for (size_t i = first; i < text.size(); ++i) {
        const size_t left = text.size() - i;
        // The count runs from the right: in "-1234567" separators go in where 6 and 3 digits are
        // left, giving "-1,234,567". The first test keeps "-123456" from becoming "-,123,456".
        if (i > first && left % 3 == 0)
            out += separator;
        out += text[i];
    }
    return out;
}

std::u16string FormatNumberGrouped(int64_t value, const CNumberLocale& locale)
{
    const std::string narrow = std::to_string(value);
    // Working on the text avoids negating the value, so the smallest int64_t is grouped like any
    // other.
    return GroupDigits(std::u16string(narrow.begin(), narrow.end()), locale);
}

std::u16string FormatStatusNumber(double value)
{
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%.15g", value);
    // `snprintf` returns the length it wanted to write, so it is bounded by the 39 chars the
    // buffer can hold; an error gives an empty text.
    return n > 0 ? std::u16string(text, text + std::min<size_t>(size_t(n), sizeof text - 1)) : std::u16string();
}
