#pragma once
// Conversion between Windows code pages and UTF-16, and the small per-code-page
// questions (lead bytes, character steps, maximum character size).

#include <cstdint>

namespace ov {

/// Flag of `MultiByteToUtf16`: fail with EILSEQ on input without a mapping
/// instead of replacing it.
constexpr uint32_t MbErrInvalidChars = 8;

/// Converts bytes of a code page to UTF-16.
/// Code pages: 65001 (UTF-8), 65000 (UTF-7), 50220-50222 (ISO-2022-JP),
/// 51932 (EUC-JP), 52936 (HZ-GB-2312) through ICU, and the
/// table code pages (932, 936, 949, 950, 1250-1258, 28591-28599, 28603, 28605,
/// 10000, 10001, 10002, 10003, 10008, 54936, 874, 866, 855, 20866, 21866, 10007,
/// 20127, 38598).
/// `srcLen` < 0 converts up to and including the terminating NUL; 0 returns 0.
/// `dst` null or `dstCap` 0 only measures.
/// Returns the units written (or needed); 0 on failure with errno set:
/// EINVAL unknown or unavailable code page, EILSEQ invalid input under
/// `MbErrInvalidChars`, ERANGE destination too small or a count beyond the
/// 32-bit range. Thread-safe.
int MultiByteToUtf16(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                     char16_t* dst, int dstCap);

/// Converts UTF-16 to bytes of a code page (the code pages of
/// `MultiByteToUtf16`). Never strict; `flags` is not read.
/// `*usedDefault` (may be null) is cleared at entry and set when a character had
/// no code and 3F was written for it. `dst` null or `dstCap` 0 only measures.
/// Returns the bytes written (or needed); 0 on failure with errno EINVAL (code
/// page) or ERANGE (destination, or a count beyond the 32-bit range).
/// Thread-safe.
int Utf16ToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                     char* dst, int dstCap, bool* usedDefault);

/// True when the converters take the code page: its table could be built, or it has a
/// converter of its own. UTF-16 (1200, 1201, 65537, 65538) and unknown numbers are
/// false. Thread-safe.
bool HasConverter(uint32_t codePage);

/// For the code pages whose text is decoded as a whole rather than a character at a
/// time (50220-50222, 51932, 52936): sets `at` to the UTF-16 units strict
/// decoding gives before the first sequence it refuses, -1 when it refuses none, and
/// returns true. False, `at` untouched, for every other code page. Thread-safe.
bool FirstInvalidOfWhole(uint32_t codePage, const char* src, int64_t len, int64_t& at);

/// The bytes of UTF-8 at `s` (avail of them, at least 1) that `MultiByteToUtf16` with code
/// page 65001 decodes in one step, and in `units` the UTF-16 units it writes for them: one
/// byte below 80 (one unit), a character (one unit, two above U+FFFF) or an ill-formed piece
/// (one U+FFFD). Thread-safe.
uint32_t Utf8StepOf(const char* s, uint64_t avail, uint32_t& units);

/// True when `byte` is a lead byte of a table code page; false for 65001 and
/// for every code page without a table.
bool IsLeadByteOf(uint32_t codePage, uint8_t byte);

/// The start of the character after the one at `p` (a NUL-terminated byte
/// string). At a NUL returns `p`.
const char* CharNextOf(uint32_t codePage, const char* p);

/// The most bytes one character takes in the code page (1, 2, 4 or 5).
int CodePageMaxCharSize(uint32_t codePage);

/// The most bytes one UTF-16 unit gives when text is converted to the code page, shift
/// sequences included: a lone character of a stateful page with its switch into its set and
/// back counts whole, so n units never give more than n times this. Listed for the pages the
/// converters open and for their relatives; another page with a table answers from its table,
/// another page of ICU's converters from the opened converter (its longest character plus
/// the shift sequences of a stateful form). 0 when no converter opens the page. Unlike
/// `CodePageMaxCharSize` this never answers 1 for a page whose characters take more.
/// Thread-safe.
int CodePageLongestUnit(uint32_t codePage);

/// The core's system code page: always 65001.
uint32_t AnsiCodePage();

} // namespace ov
