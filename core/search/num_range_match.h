#pragma once
// The in-line matcher of number-range finds: in a stretch of one line, the first
// number, address or date after a position (forward) or the last one before it
// (backward) whose form and value fit a `CNumRange`. Nothing is allocated: the scans
// walk the units in place and copy real-number candidates into a stack buffer.

#include "core/runtime/kernels/digit_masks.h"
#include "core/search/num_range.h"

#include <cstddef>
#include <cstdint>

/// Forward scan of [from, limit) by the range's kind: true with the first fitting
/// candidate, prefix and suffix included, in match[0], match[1]. lineStart is the start
/// of the line (the date scan looks back to it). `date`, when given, receives the date
/// of every candidate the date scan parses, so on success the match's date.
bool FindNumRangeInString(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                          const CNumRange& range, const char16_t* match[2], ov_date_time* date = nullptr);

/// What takes each match of FindNumRangeIntegers: where the scan goes on (as a new forward
/// scan from there would), or null to stop.
using PFN_NUM_RANGE_TAKE = const char16_t* (*)(void* context, const char16_t* const match[2]);

/// The matches of a range in [from, limit), each handed to take: what repeated calls of
/// FindNumRangeInString(from, from, limit, ...) find, each from where take goes on; for an
/// integer range (no date, no address) without a new scan set-up for every match. True when
/// take stopped.
bool FindNumRangeIntegers(const char16_t* from, const char16_t* limit, const CNumRange& range,
                          PFN_NUM_RANGE_TAKE take, void* context);

/// FindNumRangeIntegers for an integer range whose separators the scan by digit runs takes
/// (no digit, no '-'), over the given digit-mask and looks kernels (not null) in place of the
/// kernel table's: a check of the scan with kernels of one's own. Any other range as
/// FindNumRangeIntegers.
bool FindNumRangeIntegersWith(const char16_t* from, const char16_t* limit, const CNumRange& range,
                              PFN_NUM_RANGE_TAKE take, void* context, ov::kernels::PFN_DIGIT_MASKS digitMasks,
                              ov::kernels::PFN_DIGIT_LOOKS digitLooks);

/// Backward scans, one per kind: true with the last fitting candidate whose number ends
/// at or before from; a prefix may reach back to lineStart, a suffix up to limit.
bool FindNumRangeIPv4Backward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2]);
bool FindNumRangeIPv6Backward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2]);
bool FindNumRangeDateBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2], ov_date_time* date);
bool FindNumRangeIntegerBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                                 const CNumRange& range, const char16_t* match[2]);
bool FindNumRangeRealBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                              const CNumRange& range, const char16_t* match[2]);
/// The backward scan of the range's kind (IPv4, IPv6, date, integer, else real).
bool FindNumRangeInStringBackward(const char16_t* from, const char16_t* lineStart, const char16_t* limit,
                                  const CNumRange& range, const char16_t* match[2], ov_date_time* date = nullptr);

/// True when the whole zero-terminated text is an IPv6 address in the accepted form
/// (groups of at most four hexadecimal digits, none of two or more starting with '0',
/// one "::" at most and no ":::", 2 to 7 colons with "::" or exactly 7, 3 to 39 units);
/// value receives its high and low 64-bit halves.
bool ParseIpAddress(const char16_t* text, uint64_t& high, uint64_t& low);

/// The range tests: the value's own test, then the prefix (it must end at first and
/// start at or after lowest) and the suffix (it must start at last and end at or before
/// limit). On success first and last are widened over prefix and suffix.
bool NumRangeTestInteger(int64_t value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                         const char16_t* lowest, const char16_t* limit);
bool NumRangeTestReal(double value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                      const char16_t* lowest, const char16_t* limit);
bool NumRangeTestIPv4(uint32_t value, const CNumRange& range, const char16_t*& first, const char16_t*& last,
                      const char16_t* lowest, const char16_t* limit);
bool NumRangeTestIPv6(uint64_t high, uint64_t low, const CNumRange& range, const char16_t*& first,
                      const char16_t*& last, const char16_t* lowest, const char16_t* limit);
bool NumRangeTestDate(const ov_date_time& value, const CNumRange& range, const char16_t*& first,
                      const char16_t*& last, const char16_t* lowest, const char16_t* limit);
/// The value tests alone (no prefix or suffix).
bool NumRangeDateInRange(const ov_date_time& value, const ov_date_time& min, const ov_date_time& max);
