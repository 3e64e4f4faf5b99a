#pragma once
// The numbers written in cell text: the integer and the real scan of a stretch of text, and
// the sum of the numbers in a run of cells of one separated-values line.

#include "core/csv/scan.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/status.h"

#include <cstdint>

struct CSV;

/// The scan met a number that is not a whole number, or an integer total would leave the
/// signed 64-bit range: the sum must be made again with reals.
inline constexpr ov::HRESULT S_SUM_NOT_INTEGER = static_cast<ov::HRESULT>(0xA0000036u);

/// Adds every whole number of [first, end) to *total and counts it in *count. A number is
/// an optional minus sign and digits, with the locale's thousands separator between groups
/// of three digits; a whole number is used when it is 1 to 18 units long (sign and
/// separators counted). 0 when something was added, 1 when nothing was, S_SUM_NOT_INTEGER
/// at the first real number (a decimal character or a small e after well-formed digits; a
/// token of 80 or more units is ignored instead) or when *total would overflow; *total and
/// *count are then partial and must be discarded. Pure and thread-safe.
ov::HRESULT ParseCellInteger(const char16_t* first, const char16_t* end, int64_t* total, int64_t* count,
                             const CNumberLocale& locale);
/// The same scan adding every number, whole or real, as a double (a real number that the
/// locale's conversion does not read whole is ignored). 0 or 1 as above.
ov::HRESULT ParseCellReal(const char16_t* first, const char16_t* end, double* total, int64_t* count,
                          const CNumberLocale& locale);

/// Sums the numbers of cells firstColumn..lastColumn of the line text[0, len) under the mode's
/// cell kind (escape, quoted or plain; quotes and backslashes stay in the scanned text), each
/// cell scanned on its own. *sum and *count are set. 0 or 1 as the scans, or the first
/// negative status (S_SUM_NOT_INTEGER for T = int64_t). A mode without a separator sums
/// nothing. Pure and thread-safe.
template <class T>
ov::HRESULT SumLineCells(const CSV& mode, const char16_t* text, int32_t len, int32_t firstColumn, int32_t lastColumn,
                         T* sum, int64_t* count, const CNumberLocale& locale);

/// SumLineCells of one cell kind (the mode's kind must be TKind), for callers that fixed
/// the kind before their line loop. Quoted cells are the cells of the range form of
/// scan.h (the cells the layout shows, also on malformed lines).
template <class T, ECsvKind TKind>
ov::HRESULT SumLineCellsOfKind(const CSV& mode, const char16_t* text, int32_t len, int32_t firstColumn,
                               int32_t lastColumn, T* sum, int64_t* count, const CNumberLocale& locale);

#define OV_SUM_LINE_CELLS_EXTERN(T, K)                                                                              \
    extern template ov::HRESULT SumLineCellsOfKind<T, K>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, T*, \
                                                         int64_t*, const CNumberLocale&);
OV_SUM_LINE_CELLS_EXTERN(int64_t, ECsvKind::Escape)
OV_SUM_LINE_CELLS_EXTERN(int64_t, ECsvKind::Quote)
OV_SUM_LINE_CELLS_EXTERN(int64_t, ECsvKind::Plain)
OV_SUM_LINE_CELLS_EXTERN(double, ECsvKind::Escape)
OV_SUM_LINE_CELLS_EXTERN(double, ECsvKind::Quote)
OV_SUM_LINE_CELLS_EXTERN(double, ECsvKind::Plain)
#undef OV_SUM_LINE_CELLS_EXTERN

extern template ov::HRESULT SumLineCells<int64_t>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, int64_t*,
                                                  int64_t*, const CNumberLocale&);
extern template ov::HRESULT SumLineCells<double>(const CSV&, const char16_t*, int32_t, int32_t, int32_t, double*,
                                                 int64_t*, const CNumberLocale&);
