#pragma once
// Address and number text helpers of the typed key sorts: IPv4 and IPv6
// readers and the copy without grouping separators.

#include <cstdint>

/// Reads a dotted IPv4 address of four parts 0 to 255 at *text, with nothing
/// numeric after the last part; on success advances *text past it, writes the
/// address number and returns non-zero.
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
