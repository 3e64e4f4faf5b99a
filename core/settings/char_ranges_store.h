#pragma once
// The character-check ranges of a configuration in a settings store
// ("charCheck." arrays), and the setter of a fuzzy-find range from the
// values the settings loaders read.

#include "core/runtime/config/char_range.h"

#include <string>
#include <vector>

namespace ov {

class ISettingsStore;

/// Writes "charCheck.min", "charCheck.max" (sign-extended) and
/// "charCheck.props" (each byte as one unit), one element per range, also
/// for an empty list.
void SaveCharCheckRanges(ISettingsStore& store, const std::vector<CCharRange>& ranges);

/// Replaces `ranges` when all three keys are present with arrays of one
/// length: the low 32 bits of minimum and maximum, the names narrowed (a unit
/// from U+0080 up becomes "?"), each range's matching data computed. Answers
/// false and leaves `ranges` otherwise.
bool LoadCharCheckRanges(const ISettingsStore& store, std::vector<CCharRange>& ranges);

/// The names as ASCII bytes: a unit below U+0080 stays, any other becomes
/// "?"; at most `limit` characters.
std::string NarrowPropertyNames(std::u16string_view names, size_t limit = std::u16string_view::npos);

}  // namespace ov

/// Most property-name characters a fuzzy-find range takes; more are dropped.
inline constexpr size_t MaxStrCharRangeProps = 1185;

/// Sets a newly made `range` through `CStrCharRange::Set`: the names (null or
/// empty for none) narrowed to at most 1,185 ASCII characters, the other
/// values as given (null texts count as empty).
void MakeStrCharRange(CStrCharRange& range, int32_t from, int32_t to, const char16_t* props,
                      const char16_t* find, const char16_t* treatAs, bool charRange, bool enabled);
