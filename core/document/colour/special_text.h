#pragma once
// Character tests shared by the special-text runs, the spelling runs and the warning-character
// search.

#include <cstdint>

class CDocCore;

/// Invisible formatting characters, ascending.
inline constexpr int InvisibleCharCount = 36;
extern const char16_t acInvisibleChars[InvisibleCharCount];

namespace ov {

bool IsInvisibleChar(char16_t c);
/// U+0001 to U+001F but tab, line feed and carriage return, and U+007F to U+009F.
bool IsControlChar(char16_t c);
/// A zero or a unit whose basic word type is not 0.
bool IsSeparatorUnit(char16_t c);
/// 2 for a valid surrogate pair at p, else 1.
int CharUnits(const char16_t* p, const char16_t* end);
uint32_t CodePointAt(const char16_t* p, const char16_t* end);
/// The invalid-character options (0x02 invisible, 0x04 control, 0x08 unpaired surrogate,
/// 0x10 inside a character range, 0x20 outside all) that flag the character at p.
uint8_t InvalidReasons(const CDocCore& doc, const char16_t* p, const char16_t* end, const char16_t* text);
/// The end of the emoji sequence an invisible character at p joins, or null when it stands
/// outside one.
const char16_t* InvisibleInEmoji(const char16_t* text, const char16_t* p, const char16_t* end);
/// The character cluster around p, an emoji sequence counting as one.
void CharClusterAt(const char16_t* text, const char16_t* p, const char16_t* end, const char16_t*& first,
                   const char16_t*& last);

}  // namespace ov
