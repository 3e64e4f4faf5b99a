#pragma once
// Locale data read from ICU for the date and number services.

#include <string>
#include <vector>

namespace ov::locale_detail {

enum class EMonthNames { Format, FormatShort, StandAlone, StandAloneShort };

/// The twelve month names of the kind (January first); empty when ICU gives
/// no list of exactly twelve.
std::vector<std::u16string> MonthNames(const std::string& localeId, EMonthNames kind);

/// The AM and PM symbols; empty when none.
std::vector<std::u16string> AmPmSymbols(const std::string& localeId);

/// The locale's short date pattern (ICU notation); empty when none.
std::u16string ShortDatePattern(const std::string& localeId);

/// The locale's best date pattern for the year-month-day skeleton.
std::u16string YearMonthDayPattern(const std::string& localeId);

/// The decimal (`grouping` false) or grouping separator of the locale.
std::u16string NumberSeparator(const std::string& localeId, bool grouping);

/// Lower case by the locale's rules.
std::u16string ToLower(const std::u16string& text, const std::string& localeId);

}  // namespace ov::locale_detail
