#pragma once
// Letters and words of the spelling runs.

#include <cstdint>

namespace ov {

/// A unit up to U+04FF that is alphabetic (by ICU's data, whatever the locale).
bool IsSpellLetter(char16_t c);
/// Apostrophe, right single quotation mark or hyphen-minus.
bool IsSpellJoiner(char16_t c);
bool IsSpellUpper(char16_t c);
/// The spellable word around pos of [text, text + length); camel splits at capitals. True with
/// [start, end) when a word was found, else both 0.
bool FindSpellableWord(const char16_t* text, int32_t length, int32_t pos, bool camel, int32_t& start,
                       int32_t& end);

}  // namespace ov
