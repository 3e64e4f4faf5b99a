#pragma once
// Internals of the locale comparison shared by its units: the ICU comparison,
// the ASCII tables built from it and the table comparison.

#include "core/runtime/host/locale/locale.h"

#include <cstdint>
#include <string>

namespace ov::locale_detail {

/// The result of a table comparison that cannot decide.
constexpr int GiveUp = 2;

/// The general comparison through the thread's ICU collator (lengths given,
/// not negative): -1, 0, 1, or -2 with ENOMEM when no collator can be made.
int CompareLocaleCore(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                      const char16_t* text2, int length2);

/// The ranked punctuation character of a rank, 0 past the last one.
char16_t RankedPunctuation(int rank);

/// The ICU locale identifier the collators use for a locale name; the
/// system locale's is read once, so every comparison of a process agrees.
std::string CollationLocaleId(const char16_t* localeName);

/// True when the locale sorts in the order of the ASCII tables: plain
/// English ("en" with at most a region) or, for a null or empty name, a
/// system locale that is. Only these may use the tables and sort keys.
bool AsciiTablesApply(const char16_t* localeName);

/// The ASCII collation tables, built once from the collator of "en-US".
struct CAsciiTables {
    bool abSignificant[128];  ///< sorts after the empty string
    int8_t aPrimaryCmp[128][128];  ///< ignoring case
    int8_t aCaseCmp[128][128];  ///< with case
    uint8_t abPrimaryWeight[128];
    uint8_t abCaseWeight[128];
    /// The fast-path decisions for the sorts: [string sort][ignore case].
    CAsciiOrder order[2][2];
};

/// The tables (built on first use, thread-safe).
const CAsciiTables& AsciiTables();

/// Compares two texts of significant ASCII characters with the tables (a
/// negative length: up to the NUL); with
/// `skipWordChars` hyphens and apostrophes are set aside as word sort does.
/// Returns -1, 0, 1 or `GiveUp`.
int AsciiTableCompare(uint32_t flags, const char16_t* text1, int length1, const char16_t* text2, int length2,
                      bool skipWordChars);

}  // namespace ov::locale_detail
