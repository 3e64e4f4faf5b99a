#pragma once
// Address and number text helpers of the typed key sorts: IPv4 and IPv6
// readers and the copy without grouping separators.

#include <cstdint>

/// Reads one part of a dotted IPv4 address at *text (below end): 0 to 255 in one to three
/// digits without a leading zero. On success *text is after the part; on failure it is
/// where the part stopped (on the "0" of a leading zero, on the digit that made the part
/// too long, or unchanged when no digit starts it) and *value may hold a partial value.
bool ParseIPv4Part(const char16_t** text, const char16_t* end, uint32_t* value);

/// Reads a dotted IPv4 address of four parts (`ParseIPv4Part`) at *text (below end) with
/// neither a digit nor a dot after the last part; writes a << 24 | b << 16 | c << 8 | d
/// and returns non-zero. *text advances in both cases: after the address on success, else
/// after the last dot stepped over or where the failing part stopped. *value is written
/// only on success. Nothing at or after end is looked at.
int ParseIPv4Text(const char16_t** text, const char16_t* end, uint32_t* value);

/// Reads an IPv4 address at *text as the colouring wants it: four parts 0 to 255 without
/// leading zeros, not followed by "." or a digit; on success advances *text past it.
bool ParseIPv4(const char16_t** text, const char16_t* end);

/// Reads an IPv6 address (groups of 1 to 4 hexadecimal digits, one "::" at
/// most) filling [first, last); writes its 16 bytes, first group first, and
/// returns non-zero.
int ParseIPv6(const char16_t* first, const char16_t* last, uint8_t bytes[16]);

/// Copies [first, last) into `out` (at least 128 units) without any `skip`
/// character, at most 127 units, and terminates it.
void CopyWithoutChar(char16_t* out, const char16_t* first, const char16_t* last, char16_t skip);

/// The IPv6 key of a key text: the address token at first (below last), scanned while it
/// holds hexadecimal digits and colons (at most 39; groups of one to four digits without a
/// leading zero, at most one "::", no ":::"), accepted with 2 to 7 colons (7, or a "::")
/// and converted by `ParseIPv6`. Writes the address as high and low 64-bit halves (first
/// group in the top bits) and returns true; false (halves untouched) when there is none.
/// What follows the token is not looked at.
bool RecogniseIPv6Key(const char16_t* first, const char16_t* last, uint64_t& high, uint64_t& low);
