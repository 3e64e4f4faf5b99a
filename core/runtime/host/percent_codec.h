#pragma once
// Percent-encoding of text the way URLs carry it: every unit outside the unreserved set
// (letters, digits and "-", ".", "_", "~") becomes "%" and the two lower-case hexadecimal
// digits of each of its bytes in a code page or in UTF-8; decoding turns runs of escapes
// back into the characters their bytes stand for. The routines keep no state between
// calls and may run on many threads at once; the decoder's byte buffer is the caller's.

#include <cstdint>
#include <vector>

namespace ov {

/// Units at the end of every result buffer that the routines never write.
inline constexpr int64_t PercentReserve = 80;
/// Answer of the routines when the result does not fit the capacity less the reserve:
/// nothing is written past it, and the result is of no use.
inline constexpr int32_t PercentNoRoom = int32_t(0x8007007Au);

/// The most bytes one unit of text gives in the code page when each character is converted
/// alone (the shift sequences around it included): `CodePageLongestUnit`, 3 for UTF-8 (a
/// surrogate pair gives 4), at least 1 and never above 16.
int PercentUnitBytes(uint32_t codePage);

/// The result capacity that any text of n units needs when encoded in the code page
/// (65001 for the UTF-8 routine): three units for each byte a unit can give, per unit, and
/// the reserve.
int64_t PercentEncodedBound(uint32_t codePage, int64_t n);

/// The decoder's byte buffer, made once by the caller and reused across calls.
using CPercentBytes = std::vector<char>;

/// Decodes the escapes of [first, last) in the code page into out (capacity units, at
/// least the text's length and the reserve). An escape is "%" and two hexadecimal digits
/// (either case) of a byte other than 0; in UTF-8 an escape of a byte below 0x80 is that
/// unit. Any other escape starts a run of every escape that follows directly (a zero byte
/// included), converted in one call, strictly. A run, or a part of it, that is not valid in
/// the code page keeps its escapes as they were; in a code page with shift sequences
/// (ISO-2022, HZ, UTF-7) such a run is cut after each return to ASCII, and each piece
/// decodes whole or keeps all its escapes, since its bytes mean nothing without the state
/// the shift before them set. Answers 1 when something was decoded (out
/// and *length hold the text), 0 when nothing was (*length untouched), PercentNoRoom when
/// the capacity is too small.
int32_t UrlPercentDecode(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                         int64_t capacity, int32_t* length, CPercentBytes& bytes);
/// The same with a byte buffer of the call's own.
int32_t UrlPercentDecode(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                         int64_t capacity, int32_t* length);

/// Encodes every unit of [first, last) outside the unreserved set as the escapes of its
/// character's bytes in the code page (a surrogate pair is one character); a character the
/// code page cannot represent, or one that gives no bytes, is the escape of the default
/// character "?" ("%3f"). Answers 1 when something was escaped (out and *length hold the
/// text), 0 when nothing needed it (out may hold units then), PercentNoRoom when out is
/// smaller than `PercentEncodedBound` needs for the text (nothing written past capacity -
/// reserve).
int32_t UrlPercentEncodeCodePage(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                                 int64_t capacity, int32_t* length);
/// The same in UTF-8 (the code page is not read): a unit below 0x80 is its own byte, a
/// lone surrogate gives the bytes of U+FFFD.
int32_t UrlPercentEncodeUtf8(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                             int64_t capacity, int32_t* length);

/// The length that encoding [first, last) gives, without writing it; -1 when nothing needs
/// an escape.
int64_t UrlPercentEncodedLength(const char16_t* first, const char16_t* last, uint32_t codePage, bool utf8);

namespace percent_detail {

/// The UTF-8 walks the routines take when the result has room for the worst case, for the
/// tests that compare them with the careful walk (room checked at each escape) and, for
/// decoding, the fast walk (vector true: SSE2 runs of plain units, the two escapes of a
/// character below U+0800 read without a run) with the unit-by-unit walk. The text is read from
/// first; out needs the bound of `PercentEncodedBound(65001, n)` (encode) or n and the
/// reserve (decode). The units written (decode: -1 when nothing was decoded).
int64_t EncodeUtf8Walk(const char16_t* first, const char16_t* last, char16_t* out);
/// The encoder's 512-bit walk (where the processor lacks it, the walk above), which the
/// routine takes on such a processor unless the kernel table is held below AVX2; it writes
/// no unit past the result.
int64_t EncodeUtf8WalkWide(const char16_t* first, const char16_t* last, char16_t* out);
/// Whether this processor has the encoder's 512-bit walk.
bool WideEncodeOnThisProcessor();
/// The walk the UTF-8 encoding routine takes for a text of units (at least one) into a result
/// of capacity units: the careful walk below the worst case's room, else the 512-bit walk
/// (as the rule above gives it) or the table walk.
enum class EEncodeWalk { Careful, Table, Wide };
EEncodeWalk EncodeWalkFor(int64_t units, int64_t capacity);
/// The decoder's walks: unit by unit, by SSE2 runs, and by 512-bit steps (plain units, ASCII
/// escapes and lone two-byte characters in one compressing store; where the processor lacks
/// it, the SSE2 walk), which the routine takes on such a processor unless the kernel table
/// is held below AVX2.
enum class EDecodeWalk { Unit, Vector, Wide };
int64_t DecodeUtf8Walk(EDecodeWalk walk, const char16_t* first, const char16_t* last, char16_t* out);
/// Whether this processor has the 512-bit walk (else `EDecodeWalk::Wide` is the SSE2 walk).
bool WideWalkOnThisProcessor();

}  // namespace percent_detail

}  // namespace ov
