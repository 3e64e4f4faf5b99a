#pragma once
// Text insertion at a logical position and its helpers.

#include <cstdint>
#include <string>

/// The text up to its NUL when the NUL lies within n units; otherwise its first
/// max(n, 3) - 3 units and "...". A null text gives an empty string.
std::u16string MakeStringN(const char16_t* text, int64_t n);
