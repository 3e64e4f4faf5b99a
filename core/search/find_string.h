#pragma once
// Bringing a find string and its find flags into the form the scanners search fastest:
// literal regular expressions become plain strings, escapes are resolved, and a search
// without cased letters becomes case-sensitive.

#include <cstdint>
#include <string>

namespace FindFlag {
constexpr uint64_t Next = 0x1;
constexpr uint64_t Case = 0x2;
constexpr uint64_t EscSeq = 0x4;
constexpr uint64_t SelOnly = 0x8;
constexpr uint64_t Quiet = 0x20;
constexpr uint64_t OnlyWord = 0x40;
constexpr uint64_t Around = 0x80;
constexpr uint64_t RegExp = 0x100;
constexpr uint64_t Bookmark = 0x100000;
constexpr uint64_t SelectAll = 0x200000;
constexpr uint64_t Extract = 0x8000000;
/// Line breaks embedded in the find text; the scan loops then keep each line's own line
/// end between joined lines.
constexpr uint64_t UnescapeA = 0x20000000;
constexpr uint64_t EmbeddedNL = UnescapeA;
/// CR and LF count as separate characters (same effect on the scan loops).
constexpr uint64_t KeepCr = 0x100000000;
constexpr uint64_t SeparateCrLf = KeepCr;
constexpr uint64_t NumRange = 0x100000000000;
constexpr uint64_t Fuzzy = 0x1000000000000;
/// Any of these makes a search forward.
constexpr uint64_t Forward = Next | Bookmark | SelectAll | Extract;
}  // namespace FindFlag

/// Pattern mode accepts escaped metacharacters and the escapes \a \f \n \r \t \v; strict
/// mode (replace strings) accepts no metacharacter, backslash or backtick at all.
enum class ERegexLiteralMode { Pattern, Strict };

/// True when text holds no regular-expression syntax in the given mode.
bool IsRegexLiteral(const char16_t* text, ERegexLiteralMode mode);

/// Removes every c from [first, last) keeping the order; the new end.
char16_t* RemoveChar(char16_t* first, char16_t* last, char16_t c);

/// Rewrites find and flags in place for the scanners; replace may be null.
void PrepareFindString(std::u16string& find, uint64_t& flags, const std::u16string* replace);
