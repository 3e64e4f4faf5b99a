#pragma once
// Helpers of the tag scans: XML name units restricted to single UTF-16 units, the
// attribute bits that hide text from the scans, and literal tests inside a line.

#include <cstdint>
#include <string_view>

namespace ov::tag_detail {

/// Attribute bits of comments, quoted strings and other ranges the scans pass over.
constexpr uint8_t SkippedAttrs = 0x77;
/// Longest name the scans accept, and the longest `GetCurrTag` accepts.
constexpr int MaxScanName = 78;
constexpr int MaxCurrTagName = 77;

inline bool IsNameStart(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u':' || c == u'_')
        return true;
    if (c < 0xC0)
        return false;
    return (c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

inline bool IsNameUnit(char16_t c)
{
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

/// Name units from i (at most limit + 1 counted, so a longer run shows as too long).
inline int NameLength(const char16_t* text, int64_t i, int64_t len, int limit)
{
    int n = 0;
    while (i + n < len && n <= limit && IsNameUnit(text[i + n]))
        ++n;
    return n;
}

/// Whether the line [text, text + len) holds lit at i (never reading outside it).
inline bool HasAt(const char16_t* text, int64_t len, int64_t i, std::u16string_view lit)
{
    return i >= 0 && i + int64_t(lit.size()) <= len && std::u16string_view(text + i, lit.size()) == lit;
}

}  // namespace ov::tag_detail
