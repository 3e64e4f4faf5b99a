#include "core/csv/cell_quote.h"

#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <string_view>

namespace {

/// Calls onSep(position) for every separator occurrence and onBackslash(position) for
/// every backslash outside one, left to right; occurrences do not overlap.
template <class TSep, class TSlash>
void WalkEscapes(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, TSep&& onSep,
                 TSlash&& onBackslash)
{
    for (int64_t i = 0; i < len;) {
        if (sepLen > 0 && len - i >= sepLen && std::equal(sep, sep + sepLen, text + i)) {
            onSep(i);
            i += sepLen;
            continue;
        }
        if (text[i] == u'\\')
            onBackslash(i);
        ++i;
    }
}

/// True when text ends in the start of a separator that, followed by the separator
/// written after the cell, makes a separator occurrence inside the cell: "a:" before "::"
/// would read back as "a" and a cell beginning with ":".
bool EndsInSeparatorStart(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len)
{
    for (int32_t k = 1; k < sepLen && k <= len; ++k)
        if (std::equal(sep, sep + k, text + len - k) && std::equal(sep, sep + (sepLen - k), sep + k))
            return true;
    return false;
}

}  // namespace

int64_t GetQuoteExtraLen(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, char16_t escape,
                         char16_t quote)
{
    if (len < 1)
        return 0;
    if (escape) {
        int64_t extra = 0;
        WalkEscapes(sep, sepLen, text, len, [&](int64_t) { ++extra; }, [&](int64_t) { ++extra; });
        return extra;
    }
    int64_t quotes = 0;
    constexpr int64_t Chunk = int64_t(1) << 30;  // CountCharW counts in unsigned
    for (int64_t at = 0; at < len; at += Chunk)
        quotes += CountCharW(text + at, text + std::min(len, at + Chunk), quote);
    if (quotes)
        return quotes + 2;
    if (sepLen > 0 && len >= sepLen && wmemstr_bool(text, text + len, sep, sepLen))
        return 2;
    return EndsInSeparatorStart(sep, sepLen, text, len) ? 2 : 0;
}

int64_t GetQuoteExtraLenSz(const char16_t* sep, int32_t sepLen, const char16_t* text, bool escape, char16_t quote)
{
    const int64_t len = int64_t(std::u16string_view(text).size());
    return GetQuoteExtraLen(sep, sepLen, text, len, escape ? u'\\' : u'\0', quote);
}

std::u16string QuoteCellText(const char16_t* text, char16_t escape, const char16_t* sep, char16_t quote)
{
    const std::u16string_view src(text);
    std::u16string out;
    if (!escape) {
        // The enclosing and doubling rule of the host's cell quoting, forced.
        out.assign(src);
        QuoteCSVCellHost(out, true, sep, 0, 0, quote);
        return out;
    }
    const int32_t sepLen = int32_t(std::u16string_view(sep).size());
    out.reserve(src.size() * 2 + 1);
    int64_t copied = 0;
    auto escapeAt = [&](int64_t at) {
        out.append(src.substr(size_t(copied), size_t(at - copied)));
        out.push_back(u'\\');
        copied = at;
    };
    WalkEscapes(sep, sepLen, src.data(), int64_t(src.size()), escapeAt, escapeAt);
    out.append(src.substr(size_t(copied)));
    return out;
}

bool CellNeedsQuoting(const CSV& mode, const char16_t* text, int64_t len, uint32_t quoteMode)
{
    switch (quoteMode & 3) {
    case 2:
        return true;
    case 1:
    case 3:
        return false;
    default:
        break;
    }
    if (len < 1)
        return false;
    const int32_t sepLen = mode.m_nDelimiterLen;
    if (mode.m_bAllowDelimiter) {
        bool found = false;
        if (mode.m_bEscape) {
            WalkEscapes(mode.m_szDelimiter, sepLen, text, len, [&](int64_t) { found = true; },
                        [&](int64_t) { found = true; });
        } else {
            found = GetQuoteExtraLen(mode.m_szDelimiter, sepLen, text, len, 0, mode.m_chQ) > 0;
        }
        if (found)
            return true;
    }
    return mode.m_bAllowNL && NextCrLfW(text, text + len) != nullptr;
}

void AppendQuotedCell(const CSV& mode, const char16_t* text, int64_t len, std::u16string& out)
{
    const std::u16string_view src(text, size_t(std::max<int64_t>(len, 0)));
    if (!mode.m_bEscape) {
        out.push_back(mode.m_chQ);
        size_t from = 0;
        for (size_t at; (at = src.find(mode.m_chQ, from)) != std::u16string_view::npos; from = at + 1) {
            out.append(src.substr(from, at + 1 - from));
            out.push_back(mode.m_chQ);
        }
        out.append(src.substr(from));
        out.push_back(mode.m_chQ);
        return;
    }
    int64_t copied = 0;
    auto escapeAt = [&](int64_t at) {
        out.append(src.substr(size_t(copied), size_t(at - copied)));
        out.push_back(u'\\');
        copied = at;
    };
    WalkEscapes(mode.m_szDelimiter, mode.m_nDelimiterLen, src.data(), int64_t(src.size()), escapeAt, escapeAt);
    out.append(src.substr(size_t(copied)));
}
