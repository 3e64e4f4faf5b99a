#pragma once
// The core's locale services: collation and sort keys, case mapping,
// normalization, dates, numbers, locale strings and language identifiers.

#include "core/runtime/host/locale/sort_flags.h"

#include <cstdint>

// Conventions of every function here: texts are UTF-16; a negative length
// means a NUL-terminated text; locale names are BCP 47 tags such as "en-US"
// (null or empty for the system locale); a destination capacity of 0 asks for
// the size; failure is 0 with the thread's errno set to EINVAL, EILSEQ, ERANGE
// or ENOMEM. Every function may be called from several threads at once.

namespace ov {

// ---- Collation, case mapping and normalization --------------------------

/// Case-mapping flags of `MapCase`.
constexpr uint32_t MapCaseLower = 0x100;
constexpr uint32_t MapCaseUpper = 0x200;
/// Use the locale's own casing rules (Turkish, Azerbaijani, Lithuanian).
constexpr uint32_t MapCaseLinguistic = 0x1000000;

/// Normalization forms of `Normalize` and `IsNormalized`.
constexpr int NormalizationC = 1;
constexpr int NormalizationD = 2;
constexpr int NormalizationKC = 5;
constexpr int NormalizationKD = 6;

/// Compares two texts under the locale's collation with the option bits of
/// `CompareLocaleFlagsMask`. Returns -1, 0 or 1 as text 1 sorts before, equal
/// to or after text 2, or -2 with ENOMEM when no collator could be made.
/// Collators are cached per thread; the texts are never changed.
int CompareLocale(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                  const char16_t* text2, int length2);

/// `CompareLocale` without its first fast path (same arguments and results).
int CompareLocaleSteps(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                       const char16_t* text2, int length2);

/// A binary sort key of the text: comparing two keys byte by byte orders
/// their texts as `CompareLocale` does. Returns the key length in bytes (the
/// length needed when `buffer` is null or `size` 0). Keys exist only for
/// significant ASCII text in plain English ("en" with at most a region) or
/// an English system locale, without `ovSortIgnoreCase`,
/// `ovSortDigitsAsNumbers` and `ovSortIgnoreSymbols`, and in word sort with
/// at most 125 hyphens and apostrophes, none past index 253: otherwise 0
/// with EILSEQ (compare with `CompareLocale` instead); 0 with ERANGE when
/// too small.
int GetSortKey(const char16_t* localeName, uint32_t flags, const char16_t* text, int length, uint8_t* buffer,
               int size);

/// For the sorts: the decisions of the ASCII fast path of `CompareLocale`.
/// Walking two texts while both units are passable: the first pair with a
/// non-zero `aOrder` decides; otherwise the first non-zero `aCase` of a
/// differing pair decides when both texts end together.
struct CAsciiOrder {
    int8_t aOrder[128][128];  ///< -1 or 1 when a differing pair decides, else 0
    int8_t aCase[128][128];  ///< -1, 0 or 1: the case order of a pair equal but for case
    bool abPass[128];  ///< a unit that may be walked over
};

/// The table of the locale and flags, or null when they need the full
/// comparison. The table lives for the process.
const CAsciiOrder* LocaleAsciiOrder(const char16_t* localeName, uint32_t flags);

/// True when the locale name is Turkish, Azerbaijani or Lithuanian (tr, az,
/// lt, alone or followed by '-' or '_'), whose casing differs from the default.
bool HasOwnCaseRules(const char16_t* localeName);

/// Maps the text to lower case (`MapCaseLower`) or upper case
/// (`MapCaseUpper`). With `MapCaseLinguistic` and a locale of its own case
/// rules the locale's full mapping is used, which may change the length;
/// otherwise each unit is mapped alone. `length` must be given (not
/// negative). Returns the result length; capacity 0 only measures; a capacity
/// below the result length gives 0 with ERANGE. `source` and `destination`
/// may be the same buffer.
int MapCase(const char16_t* localeName, uint32_t flags, const char16_t* source, int length,
            char16_t* destination, int capacity);

/// The text in normalization form 1 (C), 2 (D), 5 (KC) or 6 (KD); another form
/// gives 0 with EINVAL. Returns the result length; capacity 0 only measures; a
/// smaller capacity gives 0 with ERANGE.
int Normalize(int form, const char16_t* source, int length, char16_t* destination, int capacity);

/// True when normalizing the text in the form gives the same units.
bool IsNormalized(int form, const char16_t* text, int length);

/// True when the texts have the same length and every pair of units is equal
/// or has equal simple upper-case forms.
bool EqualOrdinalIgnoreCase(const char16_t* text1, int length1, const char16_t* text2, int length2);

/// At the first position whose units differ also in their simple upper-case
/// forms, the first upper-case unit minus the second; otherwise length 1 minus
/// length 2.
int CompareOrdinalIgnoreCase(const char16_t* text1, int length1, const char16_t* text2, int length2);

// ---- Dates and times ------------------------------------------------------

/// A broken-down local time.
struct CLocalTime {
    uint16_t m_wYear;
    uint16_t m_wMonth;  ///< 1-12
    uint16_t m_wDayOfWeek;  ///< 0 Sunday - 6 Saturday
    uint16_t m_wDay;
    uint16_t m_wHour;
    uint16_t m_wMinute;
    uint16_t m_wSecond;
    uint16_t m_wMilliseconds;
};

/// The clock the core reads; tests install a fixed one.
using PFN_LocalTimeNow = CLocalTime (*)();

/// Installs the clock `GetLocalTimeNow` reads; null restores the wall clock.
/// Set before worker threads use it.
void SetLocalTimeSource(PFN_LocalTimeNow source);

/// The current local time (through the installed clock).
CLocalTime GetLocalTimeNow();

/// Converts a file time (100 ns units since 1601-01-01 UTC) to local time;
/// false for times before 1970 or when the time cannot be broken down.
bool FileTimeToLocalTime(uint64_t fileTime, CLocalTime& localTime);

/// Formats a local time in the current locale: with a Windows-style picture
/// ("dddd, d MMMM yyyy", "hh:mm tt" ...) or, without one, in the short date
/// style (`date` true) or the short time style. Returns the length plus 1 (the
/// size needed with capacity 0); 0 with ERANGE when the output is too small; 0
/// without an error when no formatter can be made.
int FormatLocalDateTime(const CLocalTime& localTime, bool date, const char16_t* picture, char16_t* output,
                        int capacity);

/// Reads a date with an optional time (year/month/day and year-month-day
/// forms, the locale's numeric order, month names, AM/PM, East Asian markers
/// and Japanese eras). On success stores the OLE automation date (days since
/// 1899-12-30 plus the fraction of the day) and returns true; false when the
/// text is not a date. The current year comes from `GetLocalTimeNow`.
bool ParseDate(const char16_t* text, const char16_t* localeName, double& date);

/// The OLE automation date of a calendar date and time of day (no checks).
double MakeOleDate(int year, int month, int day, int hour, int minute, int second);

// ---- Numbers and locale strings ------------------------------------------

/// A number-parsing locale: the C numeric locale plus a decimal separator.
struct ov_number_locale;

/// Makes a number locale for the name; null when the C locale cannot be made.
ov_number_locale* CreateNumberLocale(const char16_t* localeName);

/// Frees a number locale (null accepted); returns null.
ov_number_locale* FreeNumberLocale(ov_number_locale* locale);

/// The decimal separator of a number locale ('.' for null).
char16_t NumberLocaleDecimal(const ov_number_locale* locale);

/// Converts at most 127 leading units to a double, the locale's decimal
/// separator read as the decimal point ('.' itself and units above U+007F end
/// the number; null means '.'). `end` (may be null) receives where conversion
/// stopped, the text itself when nothing was converted.
double StrToDouble(const char16_t* text, const char16_t** end, const ov_number_locale* locale);

/// Locale items of `GetLocaleString`.
constexpr unsigned LocaleDecimalSeparator = 14;
constexpr unsigned LocaleGroupingSeparator = 15;
constexpr unsigned LocaleShortDate = 31;

/// A locale string: item 14 the decimal separator, 15 the grouping separator,
/// 31 the short date picture ("M/d/yyyy" style). Returns the length plus 1
/// (needed, with capacity 0); 0 with ERANGE when too small; 0 with EINVAL for
/// another item or a missing value.
int GetLocaleString(const char16_t* localeName, unsigned item, char16_t* output, int capacity);

/// The locale's stand-alone month name (full or abbreviated) of month 1-12.
/// Returns the length plus 1; 0 with EINVAL for another month, 0 with ERANGE
/// when it does not fit.
int GetMonthName(const char16_t* localeName, int month, bool full, char16_t* output, int capacity);

/// A locale is identified by its name: returns the same pointer.
const char16_t* LocaleNameToId(const char16_t* localeName);

/// The user's locale name such as "en-US" ("en-US" when the system has none).
/// Returns the length plus 1 (needed, with capacity 0); 0 with ERANGE when
/// the capacity is not larger than the length.
int GetUserLocaleName(char16_t* output, int capacity);

/// The Windows language identifier of a language tag (1033 by default).
uint16_t LanguageIdOfTag(const char* tag);

/// The Windows language identifier of the user-interface language.
uint16_t GetUiLanguageId();

}  // namespace ov
