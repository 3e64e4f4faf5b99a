#pragma once
// The required literal of a regular expression: a plain run of text every match must
// contain, so a line without it can be skipped before the engine runs.

#include "core/search/find_flags.h"

#include <cstdint>
#include <string>

namespace ov {

/// The longest run of literal units outside every group that every match of pattern (the
/// find engine's syntax, NUL-terminated) contains; empty (run the engine everywhere) when the
/// pattern uses a construct the walk does not model or no run reaches two units. Exact units:
/// callers use it when the find matches case, or lower both the literal and the text.
std::u16string GetRegexRequiredLiteral(const char16_t* pattern);

/// The literal a find with flags tests before running the engine: none unless the find
/// matches case (0x2); lower-cased when the text is searched lower-cased (bit 61), since a
/// literal with capitals would never occur in that copy.
std::u16string RegexPrefilterLiteral(const char16_t* pattern, uint64_t flags);

}  // namespace ov
