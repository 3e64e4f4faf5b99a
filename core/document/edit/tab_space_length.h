#pragma once
// The length a text will have once its tabs are made spaces, worked out before it is built.

#include <cstdint>
#include <string_view>

class CDocCore;

namespace ov {

/// The units of text with its tabs made spaces from column as CDocCore::TabToSpaceRef makes
/// them (the same walk), without building it; text unchanged when it holds no tab.
int64_t TabToSpaceLength(const CDocCore& doc, int32_t column, std::u16string_view text);

}  // namespace ov
