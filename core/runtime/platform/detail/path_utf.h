#pragma once
// UTF-16 to UTF-8 and back for paths handed to and read from the system, through the
// scalar conversion kernels. Private to the platform layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::posix::detail {

/// Converts UTF-8 bytes to UTF-16 with the scalar kernel (a byte that starts no valid
/// sequence becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);

/// The length of the longest prefix of utf8 that is at most maxBytes long and does not cut
/// a sequence.
std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace ov::posix::detail
