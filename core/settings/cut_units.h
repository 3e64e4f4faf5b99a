#pragma once
// Cutting a UTF-16 text to a number of units without splitting a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

/// The first `n` units of `text` (all of it when shorter); a high surrogate left last
/// by the cut is dropped, so a pair is never split into a lone half.
std::u16string CutUnits(std::u16string_view text, std::size_t n);

}  // namespace ov
