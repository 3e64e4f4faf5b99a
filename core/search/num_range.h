#pragma once
// CNumRange: a number, address or date range condition of finds, filters,
// numbering and the sort date format. `ParseStringChars` (num_range_parse.cpp) fills
// it from a range expression, `Match` tests a whole text against it, and the scanners
// of core/search/num_range_match.h find values inside lines with it.

#include "core/runtime/config/date_format.h"
#include "core/runtime/host/locale/locale.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

/// A broken-down date and time of a date range. The readers give millisecond 0; the
/// value 1000 marks an instant just before the written time (it sorts below every other
/// millisecond) and serves excluded upper bounds.
using ov_date_time = ov::CLocalTime;

class CNumRange {
public:
    /// Kind flags, tested in this order: IPv4, IPv6, date, integer; none of them is a
    /// range of real numbers.
    bool m_bIPv4 = false;
    bool m_bIPv6 = false;
    bool m_bDate = false;
    bool m_bInteger = false;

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

    /// Date bounds (inclusive, in the order of `NumRangeDateInRange`) and the formats a
    /// date may be written in, tried in their order. The empty upper bound is
    /// 9999-12-31 11:59:59 with millisecond 1000, as range texts have always had it.
    ov_date_time m_dateMin{0, 1, 0, 1, 0, 0, 0, 0};
    ov_date_time m_dateMax{9999, 12, 0, 31, 11, 59, 59, 1000};
    std::vector<CDateFormat> m_aDateFormats;

    bool m_bValid = false;  ///< set when the last parse succeeded

    /// Back to the empty state every field above starts in.
    void Reset();

    /// Sets the real bounds and derives the integer ones: the lower is the ceiling of the
    /// real lower bound (plus one when it is exclusive and whole), the upper the floor of
    /// the real upper bound (minus one when exclusive and whole); values beyond the signed
    /// 64-bit range saturate.
    void SetRealBounds(double min, bool minIncluded, double max, bool maxIncluded);

    /// Parses a range expression: an optional prefix, "[" or "(", the lower bound, ",",
    /// the upper bound, an optional "," and step, an optional quoted setting (one
    /// decimal separator, or a "|" list of date formats), "]" or ")", an optional suffix;
    /// or an IPv4 or IPv6 address with "/" and a prefix length. The record is reset
    /// first. decimal and group (0: keep "." and none) are the number locale's
    /// separators; of flags only `ovFindReplaceCase` (bit 1) is read, into
    /// `m_bMatchCase`. Returns 0 for an invalid expression, 1 for a bracketed range, 2 for
    /// an address with a prefix length; `m_bValid` is set exactly when it is not 0.
    /// The texts of the pieces are read into buffers on the stack (80 units each, 260 for
    /// the setting); a longer piece makes the expression invalid. Allocates only for a
    /// prefix, a suffix or date formats.
    int ParseStringChars(const char16_t* text, char16_t decimal, char16_t group, uint64_t flags);

    /// The full form, for the number-range dialog: besides the record it fills each text
    /// whose buffer is not null and whose capacity (units, NUL included) is above 0 —
    /// lower and upper bound as written (for the prefix-length form the network and
    /// broadcast addresses), mask (the prefix-length expression, or "network/length" of
    /// a bracketed address range that is exactly one block), step, setting, and the
    /// prefix and suffix escaped again. A piece that does not fit its buffer makes the
    /// expression invalid (result 0) and nothing is written past any buffer.
    /// `m_bMatchCase` is left clear.
    int ParseStringChars(const char16_t* text, char16_t decimal, char16_t group, char16_t* lower, int lowerCap,
                         char16_t* upper, int upperCap, char16_t* mask, int maskCap, char16_t* step, int stepCap,
                         char16_t* setting, int settingCap, char16_t* prefix, int prefixCap, char16_t* suffix,
                         int suffixCap);

    /// 1 when the whole text is the prefix, one value of the range and the suffix, else 0.
    /// For a date range `date` (may be null) receives the date read (all zeros when no
    /// format reads one); other kinds leave it alone. Reads the record only: any number
    /// of threads may call it on one parsed range. Allocates nothing.
    int Match(const char16_t* text, ov_date_time* date) const;
};

/// Converts a number text whose decimal separator is `decimal` to a double; `end`
/// (may be null) receives where the conversion stopped (the text itself when nothing
/// converted). Reads at most 519 units, in a buffer on the stack.
double NumRangeParseDouble(const char16_t* text, const char16_t** end, char16_t decimal);

/// A double as a signed 64-bit value, truncated toward zero and saturating: at or below
/// -2^63 the lowest value, at or above 2^63 the highest, a NaN 0.
int64_t NumRangeSaturatedWhole(double v);

/// Reads the whole number that fills [first, last): 1 to 18 units, an optional leading
/// "-" and digits, `group` units (when not 0) skipped. Any other unit, an empty or
/// longer text or a "-" alone clears `ok`; success leaves it unchanged, so callers set
/// it first. Eighteen units cannot overflow.
int64_t NumRangeParseInt64(const char16_t* first, const char16_t* last, bool& ok, char16_t group);

/// The forward date scan of a date range (num_range_match.cpp): the first date of
/// [searchStart, textEnd) in the range's notations that lies in its bounds, with its
/// prefix and suffix, in `match`; `time` receives every date read, so on success the
/// match's. 0 when there is none. textStart is the line start (a digit before
/// searchStart keeps a date from starting inside a digit run). The sorts read the date of
/// a line with it.
int FindNumRangeDateForward(const char16_t* textStart, const char16_t* searchStart, const char16_t* textEnd,
                            const CNumRange& range, const char16_t* match[2], ov::CLocalTime& time);
