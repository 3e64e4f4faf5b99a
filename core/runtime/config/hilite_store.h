#pragma once
// User highlight words in a settings store: three parallel arrays
// "hilite.word", "hilite.color" and "hilite.flags", and the rules for one
// entry (usable text, option packing, case folding, order) that the
// configuration load and save share.

#include "core/runtime/config/config_core.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

class ISettingsStore;

/// Longest usable highlight text, in UTF-16 units.
inline constexpr size_t MaxHiliteTextUnits = 10000;

/// An entry from its text, colour byte and option bits (bits 6 and up ignored).
CHilite MakeHiliteEntry(std::u16string text, int8_t color, uint64_t flags);
/// 1 to 10,000 units.
bool IsUsableHiliteText(std::u16string_view text);
/// Lower-cases the text unit by unit unless the entry is a regular
/// expression or matches case.
void FoldHiliteCase(CHilite& entry);
/// A stored element as an entry: the text up to its first NUL, the low 8 bits
/// of colour and flags, folded. False when the colour is 255 or the text is
/// unusable.
bool HiliteFromStored(std::u16string_view word, int64_t color, int64_t flags, CHilite& entry);
/// Orders a match-case or ignore-case list by text (UTF-16 units, a proper
/// prefix first); entries with equal texts keep their order.
void SortHiliteWords(CHiliteList& list);

/// Writes `list` without the entries equal to a word of `builtIn`: regular
/// expressions in arrival order, then match-case entries, then the others,
/// each of the two sorted by text with equal texts in arrival order. Always
/// writes the three keys.
void SaveUserHiliteWords(ISettingsStore& store, const CHiliteList& list, const CHiliteList& builtIn);
/// Replaces `list` with the stored entries in stored order; false (list
/// untouched) unless all three keys are present.
bool LoadUserHiliteWords(const ISettingsStore& store, CHiliteList& list);

} // namespace ov
