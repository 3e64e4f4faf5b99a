#pragma once
// Dates and times of date ranges: reading one date and time by a date format, or by the
// first format of a list that reads one, and the validity test of a date and time.

#include "core/search/num_range.h"

#include <vector>

/// Reads one date and time of `format` at first, never at or past last. `out` must be all
/// zeros on entry; on success it holds the reading (millisecond 0, day of the week 0; a
/// two-digit year as 20yy; the month and day of a format without them as 1) and the
/// result is the position where the reading ended. Null when the text at first holds no
/// date and time of this format; `out` may then hold partial values.
const char16_t* NumRangeParseDateByFormat(const char16_t* first, const char16_t* last, const CDateFormat& format,
                                          ov_date_time& out);

/// The formats in their order: the first that reads a date and time at first decides
/// (later ones are not tried even when it read less). Returns its end with `out` holding
/// its reading; null with `out` all zeros when no format reads one.
const char16_t* NumRangeParseDate(const char16_t* first, const char16_t* last,
                                  const std::vector<CDateFormat>& formats, ov_date_time& out);

/// True for a date and time a calendar has: year below 10000, month 1 to 12, day 1 to the
/// month's length (Gregorian leap years), hour at most 23, minute at most 59, second at
/// most 60. The day of the week and the millisecond are not looked at.
bool NumRangeIsValidDateTime(const ov_date_time& value);

/// Days of a month (1 to 12) in a year by the Gregorian rule.
int NumRangeDaysInMonth(int year, int month);
