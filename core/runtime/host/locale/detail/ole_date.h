#pragma once
// Calendar arithmetic of the date services (proleptic Gregorian calendar).

#include <cstdint>

namespace ov::locale_detail {

/// Days from 1970-01-01 to the date (negative before it).
int64_t DaysFromCivil(int year, int month, int day);

/// Days of the month; February has 29 in leap years.
int DaysInMonth(int year, int month);

}  // namespace ov::locale_detail
