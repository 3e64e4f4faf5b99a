#pragma once
// Stand-in until the detection of file encodings exists: byte-order marks, the asked code
// page, and UTF-8 when the bytes are well-formed. Declares GrepDecodeFile and
// SplitCodePageFlags.

#include <cstdint>

/// Settles the encoding of a file's leading bytes: cpOut starts as cpAsked and the three
/// flags clear. Detection flags 1 or 2: a UTF-8 mark gives 65001, a UTF-16 mark (even
/// count) 65537 or 65538, with bBom set. Flags 1 or 16 without a mark: 65001 when the bytes
/// are well-formed UTF-8 (a character cut at the end is ignored). For the asked code page
/// bBom tells whether the bytes begin with its mark. 0, or 0x2000000C with the charset name
/// when a guessed charset has no code page (never here).
int32_t GrepDecodeFile(const char* bytes, int64_t n, uint32_t cpAsked, uint32_t detectFlags, uint32_t& cpOut,
                       uint8_t& bUnicode, uint8_t& bBom, uint8_t& bBigEndian, bool noGuess, char16_t* charset,
                       int32_t capacity);

/// Splits an encoding value of an open request: the code page stays in *value (low 17 bits;
/// 66049 and 66050 become 50932, 65616 50220, 65617 51932; values below 4 or above 64,999
/// that are no Unicode page become 0x10000); returns the detection flags (bits 17 and up).
uint32_t SplitCodePageFlags(uint32_t* value);
