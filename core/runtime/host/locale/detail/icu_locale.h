#pragma once
// Helpers of the locale services: locale names to ICU locale identifiers,
// text lengths and the language test. Used only inside host/locale.

#include <string>

namespace ov::locale_detail {

/// Units of a text: `length` itself, or up to the NUL when it is negative.
int TextLength(const char16_t* text, int length);

/// True when the name's first two letters (any case) are `a` `b` and the
/// third unit is the end, '-' or '_'.
bool IsLanguage(const char16_t* localeName, char a, char b);

/// The ICU locale identifier of a BCP 47 name; the system locale for a null
/// or empty name ("en_US" when the system locale is C or POSIX).
std::string IcuLocaleId(const char16_t* localeName);

/// The system locale's name as a BCP 47 tag ("en-US" when it is C or POSIX).
std::string SystemLocaleTag();

}  // namespace ov::locale_detail
