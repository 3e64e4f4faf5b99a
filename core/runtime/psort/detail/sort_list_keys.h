#pragma once
// Key builders of the list sorts, shared by their units.

#include "core/runtime/host/locale/locale.h"

#include <cstdint>

class CNumRange;

namespace sort_list_detail {

/// The key of strings without a number or a date: the lowest double.
constexpr double NoNumber = -1.7976931348623157e308;

/// The number separators of a list sort, made from its locale.
struct CNumberSyntax {
    ov::ov_number_locale* locale;
    char16_t dec;
    char16_t grouping;
};

/// The number at the start of the text (or, with `anywhere`, at the first
/// digit, sign or decimal separator); `NoNumber` when there is none.
double NumberKey(const char16_t* text, const CNumberSyntax& syntax, bool anywhere);

/// The IPv6 address in the text as (high, low); false (key 0) when none.
bool IPv6Key(const char16_t* text, uint64_t& high, uint64_t& low);

/// The IPv4 address at the first digit or dot; 0 when none.
uint32_t IPv4Key(const char16_t* text);

/// Maximal runs of one word class that are not separators.
int32_t WordCount(const char16_t* text);

/// Display cells of the text.
int32_t DisplayWidth(const char16_t* text, int length);

/// The OLE date of a local time (milliseconds ignored).
double OleDateOf(const ov::CLocalTime& time);

}  // namespace sort_list_detail
