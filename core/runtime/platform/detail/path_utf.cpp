// UTF conversions of paths.

#include "core/runtime/platform/detail/path_utf.h"

#include <cstdint>

namespace ov::posix::detail {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of a well-formed sequence at s (0 when none starts there); code point in cp.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t left, char32_t& cp)
{
    unsigned char c = s[0];
    std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || n > left) return 0;
    cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if (!IsContinuation(s[i])) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    // Surrogates are accepted: lone ones are what Utf16ToUtf8 writes for them.
    if (overlong || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

std::size_t Utf16ToUtf8(const char16_t* src, std::size_t count, char* dst)
{
    auto* out = reinterpret_cast<unsigned char*>(dst);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = src[i];
        if (IsHighSurrogate(src[i]) && i + 1 < count && IsLowSurrogate(src[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00);
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        } else if (c >= 0x800) {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        } else if (c >= 0x80) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        } else {
            *out++ = static_cast<unsigned char>(c);
            continue;
        }
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return static_cast<std::size_t>(out - reinterpret_cast<unsigned char*>(dst));
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t n = DecodeUtf8(s + i, utf8.size() - i, cp);
        if (n == 0) {
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8.size();
    std::size_t n = maxBytes;
    while (n > 0 && IsContinuation(static_cast<unsigned char>(utf8[n]))) --n;
    return n;
}

}  // namespace ov::posix::detail
