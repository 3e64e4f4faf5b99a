#pragma once
// Bringing a find string and its find flags into the form the scanners search fastest:
// literal regular expressions become plain strings, escapes are resolved, and a search
// without cased letters becomes case-sensitive.

#include "core/search/find_flags.h"

#include <cstdint>
#include <string>


/// Pattern mode accepts escaped metacharacters and the escapes \a \f \n \r \t \v; strict
/// mode (replace strings) accepts no metacharacter, backslash or backtick at all.
enum class ERegexLiteralMode { Pattern, Strict };

/// True when text holds no regular-expression syntax in the given mode.
bool IsRegexLiteral(const char16_t* text, ERegexLiteralMode mode);

/// Removes every c from [first, last) keeping the order; the new end.
char16_t* RemoveChar(char16_t* first, char16_t* last, char16_t c);

/// Rewrites find and flags in place for the scanners; replace may be null.
void PrepareFindString(std::u16string& find, uint64_t& flags, const std::u16string* replace);

/// The status of a find refused because its text holds U+0000 (see HoldsNul).
inline constexpr int32_t StatusFindHoldsNul = int32_t(0xA0000063u);

/// Whether a text holds U+0000 (an escape of a find text gives it: \x00, \0, \x without
/// digits, \8). The scanners read a find string up to its first U+0000, so every road
/// refuses such a find (StatusFindHoldsNul) instead of searching the part before it.
bool HoldsNul(const std::u16string& text);

/// Whether a find text, prepared as the scans search it (PrepareFindString with these
/// flags), holds U+0000: such a find is refused (StatusFindHoldsNul). A batch checks every
/// item by it before its first item runs, the panel before it starts a search.
bool PreparedFindHoldsNul(std::u16string find, uint64_t flags);
