#pragma once
// A UTF-16 string from UTF-8 bytes through the table's UTF-8 converter.

#include <string>

namespace ov {

/// The UTF-16 form of the len bytes at src (ill-formed sequences become U+FFFD), converted
/// with the Utf8ToUtf16_fast slot. Raises the out-of-memory escape when the string cannot be
/// allocated. len <= 0 gives an empty string.
std::u16string Utf8ToU16String(const char* src, long len);

} // namespace ov
