#pragma once
// The process-wide basic number locale and the small locale and text hooks
// of the core: current locale name, document numbers, script ids, and the
// time-status hooks that do nothing on this platform.

#include <cstdint>
#include <string>

namespace ov {
struct ov_number_locale;
}

/// A number locale by value: the parsing locale (may be null when the
/// platform refused one) and the separators.
struct CNumberLocale {
    ov::ov_number_locale* m_locale = nullptr;
    char16_t m_wchDec = u'.';
    char16_t m_wchThousand = 0;  ///< 0 when digits are not grouped
};

/// Makes the basic number locale for `localeName` (empty: the user's locale)
/// with or without digit grouping; nothing happens when the name and flag
/// equal the current ones. Earlier locale objects stay valid. Thread-safe.
void SetBasicNumberLocale(const std::u16string& localeName, bool digitGrouping);

/// The basic number locale, made for the user's locale without grouping on
/// first use. Thread-safe.
CNumberLocale BasicNumberLocale();

/// Writes the user's locale name ("en-US" when none) cut to `size` - 1 units;
/// nothing for a size below 1.
void GetCurrentLocaleName(char16_t* buffer, int size);

/// Writes the plain decimal form of the value cut to `size` - 1 units;
/// nothing for size 0. The flags are not read.
void FormatDocNumber(char16_t* buffer, int size, unsigned flags, int64_t value);

/// The Unicode script number of a code point.
int GetScriptIdScalar(unsigned codePoint);

/// Writes an empty string (when size is not 0).
void FormatTimeSpan(char16_t* buffer, int size, int64_t span, int flags);

/// Elapsed-time status: nothing on this platform.
void ShowTimeStatus(int64_t elapsed, int flags, const char16_t* text);
void ShowTimeStatus(int64_t elapsed, int flags, unsigned stringId);
