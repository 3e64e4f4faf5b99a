#pragma once
// The conversion the Convert menu's case commands run: with the option
// "LocaleDependentCasing" on, lower case, upper case and capitalize follow the rules of the
// sort locale (Turkish, Azerbaijani and Lithuanian differ from the simple mappings).

#include <cstdint>
#include <string>

/// A conversion id and the locale name handed to the document's conversion.
struct COVCaseConversion {
    uint32_t id = 0;
    std::u16string locale;
};

/// For ids 0, 1 and 4 (lower, upper, capitalize) with localeDependent: 9, 10 and 11 with
/// sortLocale; every other id, or the option off, stays as it is with sortLocale.
COVCaseConversion OVCaseConversionOf(uint32_t id, bool localeDependent, std::u16string sortLocale);

/// The same with the options "LocaleDependentCasing" and "SortLocale" (else the current
/// locale): what the `convertText:` performer passes.
COVCaseConversion OVCaseConversion(uint32_t id);
