#pragma once
// The character-code text of the status bar: the code points at the caret and, after
// them, the units or bytes that encode them in the document's code page. The large-file
// window shows the same text.

#include <cstdint>
#include <string>
#include <vector>

namespace ov {

/// "U+XXXX" for each of the first four code points, then "(0x.. 0x..)" with their encoded
/// form: UTF-16 units (code pages 0, 65537, 65538), UTF-8 bytes (65001), nothing for UTF-7
/// (65000) and binary (65540), else the bytes of the host conversion. Empty for no points.
std::u16string StatusCharCodeText(uint32_t codePage, const std::vector<uint32_t>& points);
std::u16string StatusCharCodeText(uint32_t codePage, const std::vector<int32_t>& points);

}  // namespace ov

/// The code points as UTF-16 (a surrogate pair above U+FFFF; values past U+10FFFF are
/// written as U+FFFD).
std::u16string CodePointsToUtf16(const uint32_t* points, size_t count);
