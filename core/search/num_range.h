#pragma once
// CNumRange: a number, address or date range condition of finds, filters,
// numbering and the sort date format. The record is shared: the filter
// subsystem parses range texts into it (`ParseStringChars`), the matchers of
// core/search/num_range_match.h read it.

#include "core/runtime/config/date_format.h"
#include "core/runtime/host/locale/locale.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

/// A broken-down date and time of a date range; a millisecond of 1000 means the text
/// gave none.
using ov_date_time = ov::CLocalTime;

class CNumRange {
public:
    /// Kind flags, tested in this order: IPv4, IPv6, date, integer; none of them is a
    /// range of real numbers.
    bool m_bIPv4 = false;
    bool m_bIPv6 = false;
    bool m_bDate = false;
    bool m_bInteger = true;

    /// Texts that must stand right before and after the number (either may be empty),
    /// compared exactly with match case, else by ordinal ignoring case.
    std::u16string m_sPrefix;
    std::u16string m_sSuffix;
    bool m_bMatchCase = false;

    char16_t m_chDecimal = u'.';
    char16_t m_chGroup = 0;  ///< 0: numbers carry no group separators

    /// Real bounds with their inclusive flags.
    double m_dMin = std::numeric_limits<double>::lowest();
    double m_dMax = std::numeric_limits<double>::max();
    bool m_bMinIncluded = true;
    bool m_bMaxIncluded = true;
    /// Integer bounds (inclusive) derived from the real ones, and the floor of the real
    /// lower bound; see `SetRealBounds`.
    int64_t m_nMin = std::numeric_limits<int64_t>::lowest();
    int64_t m_nMax = std::numeric_limits<int64_t>::max();
    int64_t m_nMinFloor = std::numeric_limits<int64_t>::lowest();

    /// Above 1: a value matches only when its distance from the base is a multiple of it.
    int64_t m_nStep = 0;
    int64_t m_nStepBase = 0;

    /// Address bounds, inclusive; the base is the lower bound as written. IPv6 values are
    /// held as high and low 64-bit halves.
    uint32_t m_nIPv4Min = 0;
    uint32_t m_nIPv4Max = std::numeric_limits<uint32_t>::max();
    uint32_t m_nIPv4Base = 0;
    uint64_t m_nIPv6MinHi = 0, m_nIPv6MinLo = 0;
    uint64_t m_nIPv6MaxHi = std::numeric_limits<uint64_t>::max(), m_nIPv6MaxLo = std::numeric_limits<uint64_t>::max();
    uint64_t m_nIPv6BaseHi = 0, m_nIPv6BaseLo = 0;

    /// Date bounds and the notations a date may be written in, tried in their order.
    ov_date_time m_dateMin{0, 0, 0, 0, 0, 0, 0, 1000};
    ov_date_time m_dateMax{0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1000};
    std::vector<CDateFormat> m_aDateFormats;

    std::u16string m_sMin;
    std::u16string m_sMax;
    bool m_bValid = false;  ///< set when a range text parsed

    /// Sets the real bounds and derives the integer ones: the lower is the ceiling of the
    /// real lower bound (plus one when it is exclusive and whole), the upper the floor of
    /// the real upper bound (minus one when exclusive and whole); values beyond the signed
    /// 64-bit range saturate.
    void SetRealBounds(double min, bool minIncluded, double max, bool maxIncluded);

    /// Parses a range text ("[min,max]", a date range with its notation in
    /// quotes ...) into `range` and marks it valid on success. Range texts
    /// belong to the filter subsystem and are not read yet: the range stays invalid.
    static void ParseStringChars(CNumRange& range, const char16_t* text, char16_t decimal, char16_t grouping,
                                 uint64_t flags);
};

/// Converts a number text whose decimal separator is `decimal` to a double; `end`
/// (may be null) receives where the conversion stopped (the text itself when nothing
/// converted). Reads at most 127 units.
double NumRangeParseDouble(const char16_t* text, const char16_t** end, char16_t decimal);

/// Reads one date (and time, as the notation has it) at `text`, never at or past `end`:
/// the position after it, or null when the text does not fit the notation. Numeric
/// fields are not followed by a further digit; a date without time has hour, minute and
/// second 0 and millisecond 1000.
const char16_t* NumRangeParseNumber(const char16_t* text, const char16_t* end, const CDateFormat& format,
                                    ov_date_time& date);

/// The forward date scan of a date range (num_range_match.cpp): the first date of
/// [searchStart, textEnd) in the range's notations that lies in its bounds, with its
/// prefix and suffix, in `match`; `time` receives every date read, so on success the
/// match's. 0 when there is none. textStart is the line start (a digit before
/// searchStart keeps a date from starting inside a digit run). The sorts read the date of
/// a line with it.
int FindNumRangeDateForward(const char16_t* textStart, const char16_t* searchStart, const char16_t* textEnd,
                            const CNumRange& range, const char16_t* match[2], ov::CLocalTime& time);
