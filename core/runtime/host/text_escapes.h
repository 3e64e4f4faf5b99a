#pragma once
// HTML character references and Unicode escapes, both ways, over one text: the per-text
// routines of the selection conversions, shared by their workers, the one-line conversion
// and the large-file view, and the decoder of one reference body that the character
// clusters use too.
//
// Every routine takes the text [begin, end) (no terminator needed; nothing after end is
// ever read), a code page (unused by these conversions), the output (must not overlap the
// text), its capacity in units and the place for the result's length. It answers
// - 1 when it replaced something: the output then holds the whole converted text and
//   length is set;
// - 0 when nothing needed a change (length untouched, the output's units unspecified; an
//   empty text gives 0);
// - TextEscapeShort (-1) when it replaced something but the result does not fit: the
//   output's units are unusable and length gets the result's length, so an output of
//   length + TextEscapeReserve units takes it whole. A null output with capacity 0
//   measures the result this way, writing nothing;
// - TextEscapeTooLong (-2) when the result would pass 2^31 - 1 units (length untouched).
// The result ends at least TextEscapeReserve units before the end of the output, and no
// unit is written there. They keep no state, allocate nothing and run on any number of
// threads.

#include <cstdint>

/// Units at the end of every output that the routines never write.
inline constexpr uint64_t TextEscapeReserve = 80;
inline constexpr int32_t TextEscapeShort = -1;
inline constexpr int32_t TextEscapeTooLong = -2;

/// The capacity that always holds the result of a text of n units: a unit grows to at most
/// 8 units as a numeric reference, to 26 as a named reference (U+27FA), to 6 as an escape
/// (a pair to 10); the decoders never grow the text.
constexpr uint64_t NumericRefsCapacity(uint64_t n) { return 8 * n + TextEscapeReserve; }
constexpr uint64_t EntityRefsCapacity(uint64_t n) { return 26 * n + TextEscapeReserve; }
constexpr uint64_t EscapesCapacity(uint64_t n) { return 6 * n + TextEscapeReserve; }
constexpr uint64_t DecodeCapacity(uint64_t n) { return n + TextEscapeReserve; }

/// Every unit above U+009F becomes "&#" + its decimal code point + ";"; a surrogate pair
/// inside the text is one code point, a lone surrogate its own value.
int32_t EncodeNumericCharRefs(const char16_t* begin, const char16_t* end, uint32_t codePage, char16_t* output,
                              uint64_t capacity, int32_t* length);

/// The five markup characters (" & ' < >) and every character from U+00A0 that has a
/// name become "&" + the name `GetHtmlEntity` chooses + ";"; characters without a name
/// stay. Answers 1 only when a character was replaced.
int32_t EncodeHtmlCharEntityRefs(const char16_t* begin, const char16_t* end, uint32_t codePage, char16_t* output,
                                 uint64_t capacity, int32_t* length);

/// Named ("&lt;", case-sensitive), decimal ("&#60;") and hexadecimal ("&#x3c;", lower-case
/// x) references whose ";" lies among the 32 units after the "&" become their character
/// (a pair above U+FFFF). A value of 0, above U+10FFFF, or of more than 8 hexadecimal or
/// 11 decimal digits, leaves the reference as written, and so does a body holding U+0000.
/// Decoded text is not scanned again.
int32_t DecodeHtmlCharRefs(const char16_t* begin, const char16_t* end, uint32_t codePage, char16_t* output,
                           uint64_t capacity, int32_t* length);

/// "\u" or "%u" with four hexadecimal digits and "\U" with eight become their character;
/// a value of 0 or above U+10FFFF leaves the escape as written.
int32_t UnescapeUnicodeChars(const char16_t* begin, const char16_t* end, uint32_t codePage, char16_t* output,
                             uint64_t capacity, int32_t* length);

/// "$", "@", "`" and every unit from U+00A0 become "\u" + four lower-case hexadecimal
/// digits, a surrogate pair inside the text "\U" + the eight digits of its code point.
int32_t EscapeUnicodeChars(const char16_t* begin, const char16_t* end, uint32_t codePage, char16_t* output,
                           uint64_t capacity, int32_t* length);

/// The code point of the reference from the "&" at p to the ";" at e (exclusive): "#x"
/// and 1 to 8 hexadecimal digits, "#" and 1 to 11 decimal digits, or a name of the entity
/// table (cut at a U+0000). 0 when it is none, for a value above U+10FFFF too.
uint32_t DecodeHtmlEntity(const char16_t* p, const char16_t* e);
