#pragma once
// Internals of the locale comparison shared by its units: the ICU comparison,
// the ASCII tables built from it and the table comparison.

#include "core/runtime/host/locale/locale.h"

#include <cstdint>

namespace ov::locale_detail {

/// The result of a table comparison that cannot decide.
constexpr int GiveUp = 2;

/// The general comparison through the thread's ICU collator (lengths given,
/// not negative): -1, 0, 1, or -2 with ENOMEM when no collator can be made.
int CompareLocaleCore(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                      const char16_t* text2, int length2);

/// The rank of an ASCII punctuation character among the others, -1 for none.
int PunctuationRank(char16_t c);

/// The ASCII collation tables, built once from the collator of "en-US".
struct CAsciiTables {
    bool abSignificant[128];  ///< sorts after the empty string
    int8_t aPrimaryCmp[128][128];  ///< ignoring case; punctuation by rank
    int8_t aCaseCmp[128][128];  ///< with case; punctuation by rank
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
