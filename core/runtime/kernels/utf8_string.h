#pragma once
// A UTF-16 string from UTF-8 bytes through the table's UTF-8 converter.

#include <string>

namespace ov {

/// The UTF-16 form of the len bytes at src (ill-formed sequences become U+FFFD), converted
/// with the Utf8ToUtf16_fast slot. Raises the out-of-memory escape when the string cannot be
/// allocated. len <= 0 gives an empty string.
std::u16string Utf8ToU16String(const char* src, long len);

/// The UTF-16 units the Utf8ToUtf16_fast slot writes for the len bytes at src, for any
/// input: ill-formed pieces count as the U+FFFD each becomes. The one length rule of UTF-8
/// text that is converted when read; well-formed text is counted by the vector kernels.
/// len <= 0 gives 0.
long Utf8ToUtf16Count(const char* src, long len);

} // namespace ov
