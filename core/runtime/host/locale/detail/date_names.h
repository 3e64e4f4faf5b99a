#pragma once
// The per-thread date-name table of the date parser: the locale's date
// order, its date separator and its month and AM/PM names.

#include <string>
#include <utility>
#include <vector>

namespace ov::locale_detail {

struct CDateNames {
    bool valid = false;
    std::u16string localeName;
    int order = 0;  ///< 0 month first, 1 day first, 2 year first
    bool dotSeparates = false;  ///< '.' separates date fields
    bool eastAsian = false, jaOrKo = false, ja = false, ko = false;
    /// Lower-case names: months 1-12, AM -1, PM -2.
    std::vector<std::pair<std::u16string, int>> names;
};

/// The table of the locale (null or empty: the system locale), rebuilt on
/// the calling thread when the name differs from the last one it used.
const CDateNames& DateNamesFor(const char16_t* localeName);

}  // namespace ov::locale_detail
