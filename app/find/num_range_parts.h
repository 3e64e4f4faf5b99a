#pragma once
// A number range expression as the fields of the number range sheet: the kind of values, the
// bounds and whether each is included, a CIDR address, a multiple, a custom decimal point or
// date formats, and texts before and after the number. NumRangeToParts reads an expression
// into the fields; NumRangeFromParts writes the fields as an expression the core reads as the
// same range, or says which field is wrong. No toolkit; any thread.
//
//     NumRangeParts parts;
//     parts.min = u"1";
//     parts.max = u"100";
//     CDateFormats formats;
//     std::u16string range;
//     if (NumRangeFromParts(parts, u'.', 0, formats, range) == NumRangeValid) ...  // "[1 , 100]"

#include "core/runtime/config/date_format.h"

#include <cstdint>
#include <string>

class CNumRange;

/// The kinds of values of a range (the sheet's radio group).
enum ENumRangeMode : int32_t {
    NumRangeIntegers = 0,
    NumRangeDecimals = 1,
    NumRangeAddresses = 2,
    NumRangeDates = 3,
};

/// One range as the sheet edits it.
struct NumRangeParts {
    int32_t mode = NumRangeIntegers;
    bool cidr = false;
    bool includeMin = true;
    bool includeMax = true;
    bool multiples = false;
    bool useDefaultPoint = true;
    bool useDefaultDate = true;
    std::u16string min;
    std::u16string max;
    std::u16string ip;
    std::u16string multiple;
    std::u16string point;
    /// Date formats separated by "|".
    std::u16string dateFormat;
    /// The texts before and after the number, with backslash escape sequences.
    std::u16string prefix;
    std::u16string suffix;

    bool operator==(const NumRangeParts&) const = default;
};

/// The answers of NumRangeFromParts.
enum ENumRangeBuild : int32_t {
    NumRangeValid = 0,
    NumRangeInvalid = 1,
    NumRangeInvalidPoint = 2,
    NumRangeInvalidDate = 3,
};

/// The longest range expression the sheet writes, in UTF-16 units (one less than this).
inline constexpr size_t NumRangeMaxLength = 520;

/// The kind of a parsed range as a mode: dates, else addresses, else integers, else decimals.
int32_t NumRangeModeOf(const CNumRange& range);

/// Reads range (decimal and grouping characters of the number locale) into parts; parsed,
/// when given, receives the parsed range. False, leaving parts untouched, when the text is no
/// range.
bool NumRangeToParts(const std::u16string& range, char16_t decimal, char16_t group, NumRangeParts& parts,
                     CNumRange* parsed = nullptr);

/// Writes parts as a range expression into output (emptied first): NumRangeValid when output
/// holds a range the core reads with the parts' kind, else NumRangeInvalid, or
/// NumRangeInvalidPoint for a custom decimal point that is not one printable ASCII character
/// other than "e" and the digits, or NumRangeInvalidDate for date formats that do not read.
/// formats receives the date formats of a date range. The prefix and suffix are written with
/// brackets and double quotes escaped, so they never read as a part of the range; one that
/// would read back longer than the sheet's 259 units is refused, as is an expression of
/// NumRangeMaxLength units or more.
int32_t NumRangeFromParts(const NumRangeParts& parts, char16_t decimal, char16_t group, CDateFormats& formats,
                          std::u16string& output);

/// Whether bound is acceptable as a bound of mode: empty (open), a date of one of formats, an
/// IPv4 or IPv6 address (kind receives 2 or 23), at most 18 digits, or a decimal number; only
/// spaces and tabs may stand around it (and a sign before a number). A decimal number without
/// a fraction or exponent is rewritten with the decimal character and "0" after its digits, so
/// the core reads it as a decimal number.
bool NumRangeCheckBound(std::u16string& bound, int32_t mode, char16_t decimal, char16_t group, const CDateFormats& formats,
                        int32_t& kind);
