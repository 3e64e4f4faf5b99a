#pragma once
// UTF-16 to UTF-8 and back for paths handed to and read from the system, through the
// scalar conversion kernels. Private to the platform layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::posix::detail {

/// Converts a path's bytes to UTF-16 without loss: valid UTF-8 as it is, and each byte that
/// starts no valid shortest sequence (a name in another encoding, which the system allows) as
/// the lone low surrogate U+DC00 + byte, which no UTF-8 text can give.
std::u16string Utf8ToUtf16(std::string_view utf8);
/// The path's bytes back: Utf8ToUtf16's lone surrogates U+DC80 to U+DCFF give their byte; any
/// other lone surrogate becomes U+FFFD.
std::string Utf16ToPathBytes(std::u16string_view path);
/// The path as text to show or keep in a document: Utf8ToUtf16's lone surrogates U+DC80 to
/// U+DCFF (bytes that are not UTF-8) become U+FFFD; everything else is unchanged.
std::u16string PathAsText(std::u16string_view path);
/// PathAsText in place over the units [begin, end), one U+FFFD for each kept byte.
void ShowKeptBytes(char16_t* begin, char16_t* end);

/// Whether a unit is in the range Utf8ToUtf16 keeps a byte that is not UTF-8 in (U+DC80 to
/// U+DCFF). Such a unit is a kept byte when it does not follow a high surrogate (as the low
/// half of a pair it is part of a character).
constexpr bool IsKeptByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

/// The length of the longest prefix of utf8 that is at most maxBytes long and does not cut
/// a sequence.
std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace ov::posix::detail
