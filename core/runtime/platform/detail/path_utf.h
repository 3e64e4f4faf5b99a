#pragma once
// UTF-16 to UTF-8 and back for paths handed to and read from the system.
// Private to the platform layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::posix::detail {

/// Converts count UTF-16 units to UTF-8 into dst (room for 3 bytes per unit); returns the
/// bytes written. A lone surrogate is written as its own 3-byte form, so nothing is dropped.
std::size_t Utf16ToUtf8(const char16_t* src, std::size_t count, char* dst);

/// Converts UTF-8 bytes to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
/// The 3-byte form of a lone surrogate converts back to it.
std::u16string Utf8ToUtf16(std::string_view utf8);

/// The length of the longest prefix of utf8 that is at most maxBytes long and does not cut
/// a sequence.
std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace ov::posix::detail
