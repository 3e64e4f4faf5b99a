#pragma once
// MIME encoded words ("=?charset?B?...?=") in text, with the fallback to
// plain Base64 of the whole text.

#include <cstdint>

/// Copies [first, last) into `output` (`capacity` units) with every Base64
/// encoded word replaced by its decoded characters; `count` receives the
/// units written. Folded words (a line break, one space and another word of
/// the same charset) decode as one run; a folded word of another charset
/// starts a run of its own; a later run starts at a word after a space or a
/// tab. White space between two adjacent encoded words is dropped, all other
/// text is copied as it is (words of the quoted-printable form included).
/// Returns 1 when there is no encoded word, else the
/// last status: 0, 0xA000000B (invalid Base64: the word is kept as it was),
/// 0xA000000C (zero byte), 0x80004005 (charset of no usable code page, or
/// one of 80 characters or more), 0x8007007A (the output does not fit), or a
/// conversion failure. After a failure the output holds what was written so
/// far. `codePage` is not read.
uint32_t DecodeMimeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity,
                          uint32_t codePage, int64_t& count);

/// `DecodeMimeBase64`; when it does not answer 0 and `mimeOnly` is clear, the
/// whole text is decoded as Base64 in `codePage` instead (1 for no bytes,
/// 0xA000000C for a zero byte).
uint32_t DecodeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity,
                      uint32_t codePage, int64_t& count, bool mimeOnly);
