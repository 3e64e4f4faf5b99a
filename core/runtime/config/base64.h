#pragma once
// Base64 codec of the selection conversions: the alphabet test, the byte-level
// encoder and decoders, and the step from decoded bytes to UTF-16 text.

#include "core/runtime/lines/begin_end.h"

#include <cstdint>
#include <vector>

/// Status values of the codecs (32-bit, failures have the top bit set).
inline constexpr uint32_t StatusBase64NothingToDo = 1;
inline constexpr uint32_t StatusBase64InvalidLength = 0xA000000B;
inline constexpr uint32_t StatusBase64ZeroByte = 0xA000000C;
inline constexpr uint32_t StatusCodecUnknownCharset = 0x80004005;
inline constexpr uint32_t StatusCodecNoRoom = 0x8007007A;

/// True for the characters a Base64 text may hold: ASCII letters, digits, '+', '/', '='.
bool IsBase64Char(char16_t ch);

/// 1 when any of the `count` units at `text` is not a Base64 character, else 0.
int NonBase64CharExist(const char16_t* text, int64_t count);

/// Characters `base64_encode` writes for `length` bytes: 4 per started group of 3.
inline int64_t Base64EncodedLength(int64_t length)
{
    return length <= 0 ? 0 : (length + 2) / 3 * 4;
}

/// True when every one of the `count` units at `text` is below 0x80 (a byte of its own in
/// UTF-8), read eight at a time.
bool AllAsciiUnits(const char16_t* text, int64_t count);

/// Encodes `count` units that are all below 0x80, each its own byte, as standard padded
/// Base64 into `output`, which holds `Base64EncodedLength(count)` units: that length (the
/// scalar kernel `ov::kernels::scalar::Base64AsciiUnits`, which reads and writes no more
/// than it needs; `ov::kernels::Base64AsciiUnitsKernel` gives the vector ones).
int64_t Base64EncodeAsciiUnits(const char16_t* units, int64_t count, char16_t* output);

/// Decodes `count` units that are whole groups of the Base64 alphabet (the last group
/// perhaps padded with one or two "=") into `output` (room for `count` units) when every
/// byte they give is ASCII other than 0: those bytes as units, and their number. -1 for any
/// other text (nothing of use written), which the general decoders then read; where this
/// answers, `base64_decode` gives the same bytes.
int64_t Base64DecodeAsciiGroups(const char16_t* text, int64_t count, char16_t* output);

/// The cells [cells, cells + count) of line (in order, each beginning at or after the end of
/// the one before), each decoded as `Base64DecodeAsciiGroups` decodes it and the units in front
/// of and between them kept, into output (room for the units up to the last cell's end): the
/// units written, from set to the last cell's end and any to whether some cell was not empty.
/// -1 as soon as a cell that is not empty is not whole groups of ASCII other than 0 (nothing of
/// use written), where the caller's general road decides every cell.
int64_t Base64DecodeAsciiCells(const char16_t* line, const CBeginEnd* cells, int64_t count, char16_t* output,
                               int32_t& from, bool& any);

/// Encodes `length` bytes as standard padded Base64 into `output`, which holds
/// `capacity` units. Returns the units written; writes nothing and returns 0
/// when the capacity is below `Base64EncodedLength(length)`.
int64_t base64_encode(const uint8_t* bytes, int64_t length, char16_t* output, int64_t capacity);

/// Appends the bytes of `count` Base64 units (a multiple of 4) to `bytes`.
/// Units outside the alphabet ('=' included) end their group: the second byte
/// of a group needs a valid third unit, the third byte a valid fourth.
void base64_decode2(const char16_t* text, int64_t count, std::vector<uint8_t>& bytes);

/// Decodes `count` units that may hold non-Base64 characters (dropped first).
/// Returns 0, or StatusBase64InvalidLength when the Base64 characters leave
/// one over a multiple of 4. Missing padding is supplied.
uint32_t base64_decode(const char16_t* text, int64_t count, std::vector<uint8_t>& bytes);

/// Converts decoded bytes in `codePage` into [outFirst, outLast). Returns 0 and
/// the unit count in `count`; StatusBase64ZeroByte when a byte is 0;
/// StatusBase64NothingToDo for no bytes; else the converter's last-error status.
uint32_t BytesToWideChar(const std::vector<uint8_t>& bytes, char16_t* outFirst, char16_t* outLast,
                         uint32_t codePage, int64_t& count);

/// Converts [first, last) to `codePage` into `byteBuf` (`byteBufSize` bytes) and
/// encodes those bytes as Base64 into `output` (`capacity` units). Returns the
/// units written; 0 when the conversion fails or the output does not fit.
int64_t EncodeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity,
                     uint32_t codePage, uint8_t* byteBuf, int64_t byteBufSize);

/// Picks the code page of a byte-level conversion from the conversion kind in
/// `flags` (masked with 0xF000F) and the document's code page; switches the
/// kind in `flags` to its UTF-8 form when the answer is 65001.
uint32_t GetConvert1CP(uint32_t& flags, uint32_t docCodePage);
