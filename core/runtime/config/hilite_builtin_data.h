#pragma once
// The built-in highlight words of the built-in configurations as packed,
// front-coded tables (generated data, tools/gen_hilite.py).

#include <cstdint>

namespace ov::detail {

inline constexpr int BuiltInConfigCount = 30;

/// One configuration's packed list: per word, a byte giving how many leading
/// characters it shares with the previous word, the rest of the word as 8-bit
/// characters, a zero byte, and an attribute byte (bits 0-3 colour, bit 4
/// whole word, bit 5 rest of the line, bit 6 inside tags). Words are sorted.
struct CPackedHiliteWords {
    const unsigned char* pData;  ///< null when the configuration has no such words
    int nWords;
    int nBytes;
};

extern const CPackedHiliteWords aPackedHWCase[BuiltInConfigCount];
extern const CPackedHiliteWords aPackedHWNoCase[BuiltInConfigCount];
extern const CPackedHiliteWords aPackedHWRegex[BuiltInConfigCount];

} // namespace ov::detail
