#pragma once
// The number and date key texts of the typed sorts: the number written at the start of a
// key text (or after its prefix), read with the locale's decimal and grouping separators,
// and the day count of a date as one continuous scale. Pure functions, shared by the
// document sort, the large-file sorter and the pivot sort.

#include "core/runtime/host/locale/locale.h"

/// The key of a text that holds no number or date: the lowest finite double, so such
/// lines come first in ascending order.
inline constexpr double SortNoNumber = -1.7976931348623157e308;

/// The number at the start of [first, last) (a length below 1 is empty), or with
/// ignorePrefix at its first digit, "-", "+" or decimal separator: an optional "-", digits
/// with grouping separators exactly four units apart (a misplaced one ends the number at
/// the last good one), then a fraction after the decimal separator or an exponent after a
/// lower-case "e"; at most 78 units. Integers of up to 18 units are read directly, others
/// through `ov::StrToDouble` with the number locale. `SortNoNumber` when there is none.
/// group 0: no grouping. Allocates nothing and takes no lock.
double ParseSortNumber(const char16_t* first, const char16_t* last, char16_t decimal, char16_t group,
                       const ov::ov_number_locale* locale, bool ignorePrefix);

/// A date value (days since 30 December 1899, the time of day as the fraction, earlier
/// days carrying their time negatively) as one continuous day count: for a value below 0
/// with a fraction, its whole days plus the time of day (-1.25, 29 December 1899 06:00,
/// becomes -0.75). Later days and the no-number value are unchanged.
double SortDayCount(double date);
