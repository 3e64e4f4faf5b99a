#pragma once
// CNumRange: a number or date range condition of filters, numbering and the
// sort date format. Only the part the floor needs exists so far: the record
// with its defaults; parsing range texts and finding dates in text belong to
// the filter subsystem and read nothing yet.

#include "core/runtime/host/locale/locale.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class CNumRange {
public:
    double m_dMin = std::numeric_limits<double>::lowest();
    double m_dMax = std::numeric_limits<double>::max();
    int64_t m_nMin = std::numeric_limits<int64_t>::lowest();
    int64_t m_nMax = std::numeric_limits<int64_t>::max();
    std::u16string m_sMin;
    std::u16string m_sMax;
    std::vector<std::u16string> m_asDateFormats;  ///< date notations of a date range
    bool m_bValid = false;  ///< set when a range text parsed

    /// Parses a range text ("[min,max]", a date range with its notation in
    /// quotes ...) into `range` and marks it valid on success. Range texts
    /// are not read yet: the range stays invalid.
    static void ParseStringChars(CNumRange& range, const char16_t* text, char16_t decimal, char16_t grouping,
                                 uint64_t flags);
};

/// Finds the first date the range's date format reads in [searchStart,
/// textEnd) and fills `match` (first and end of the date) and `time`; 0 when
/// none is found (always, until the filter subsystem reads dates).
int FindNumRangeDateForward(const char16_t* textStart, const char16_t* searchStart, const char16_t* textEnd,
                            const CNumRange& range, const char16_t* match[2], ov::CLocalTime& time);
