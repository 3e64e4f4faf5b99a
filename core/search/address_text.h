#pragma once
// Addresses in number ranges: recognising an IPv4 or IPv6 address in text, writing
// addresses back as text, and the address-block arithmetic (network, broadcast, whether
// a range is exactly one block) over 32-bit and 128-bit values.

#include <cstdint>

/// An IPv6 address as one number, first group in the most significant 16 bits, so that
/// the numeric order is the address order.
using NumRangeIPv6Value = unsigned __int128;

/// Address kind numbers of `NumRangeParseValue`.
constexpr int NumRangeAddressNone = 0;
constexpr int NumRangeAddressIPv4 = 2;
constexpr int NumRangeAddressIPv6 = 23;

/// Recognises an address at first within [first, last): an IPv4 address by `ParseIPv4`
/// (kind 2), else an IPv6 shape of hexadecimal digits and colons (kind 23: 3 to 39 units,
/// 2 to 7 colons with "::" or exactly 7, groups of at most four digits without a leading
/// zero, no ":::" and one "::" at most; a run of 40 units or more is none). Returns the
/// position after the address, or first with kind 0 when there is none. The caller
/// reads the value (`ParseIPv4Text`, `ParseIpAddress`); an IPv6 dotted tail stops the
/// shape at its first ".".
const char16_t* NumRangeParseValue(const char16_t* first, const char16_t* last, int& kind);

/// Writes the dotted text of an IPv4 value, or of an IPv6 value in its short form (the
/// longest run of two or more zero groups as "::", lower-case groups without leading
/// zeros, the last 32 bits dotted for mapped, compatible and ISATAP addresses), with its
/// NUL into buffer. True when it fitted into capacity units (NUL included); otherwise
/// false with the buffer left empty (when capacity is not 0). Nothing is written past
/// capacity.
bool NumRangeFormatIPv4(char16_t* buffer, int capacity, uint32_t value);
bool NumRangeFormatIPv6(char16_t* buffer, int capacity, NumRangeIPv6Value value);

/// The network (host bits clear) and broadcast (host bits set) address of value for a
/// prefix length of 0 to 32 (IPv4) or 0 to 128 (IPv6); length 0 is the whole space, the
/// full length the address itself. A length outside that span is taken as the nearest end.
uint32_t NumRangeNetworkIPv4(uint32_t value, int length);
uint32_t NumRangeBroadcastIPv4(uint32_t value, int length);
NumRangeIPv6Value NumRangeNetworkIPv6(NumRangeIPv6Value value, int length);
NumRangeIPv6Value NumRangeBroadcastIPv6(NumRangeIPv6Value value, int length);

/// The prefix length when [min, max] is exactly one address block (max − min + 1 a power
/// of two, or the whole space, with min's host bits clear and max's set), else -1; also
/// -1 when min > max.
int NumRangeBlockIPv4(uint32_t min, uint32_t max);
int NumRangeBlockIPv6(NumRangeIPv6Value min, NumRangeIPv6Value max);

/// Writes "network/length" of the block [min, max] into buffer. False with the buffer
/// empty when the range is no block or the whole text does not fit capacity units with
/// its NUL: a block text is never written without its length.
bool NumRangeFormatBlockIPv4(char16_t* buffer, int capacity, uint32_t min, uint32_t max);
bool NumRangeFormatBlockIPv6(char16_t* buffer, int capacity, NumRangeIPv6Value min, NumRangeIPv6Value max);
