#pragma once
// The built-in table of HTML named character references (generated data,
// tools/gen_entities.py): one shared pool of names and the sorted entries.

#include <cstdint>

namespace ov::detail {

/// One named reference: where its name starts in the pool, and its code point.
struct CHtmlEntityRecord {
    uint32_t nNameOffset;
    uint16_t nCode;
};

inline constexpr int HtmlEntityCount = 1899;

/// NUL-terminated names, one after another.
extern const char16_t HtmlEntityNamePool[];
/// Entries sorted by name in UTF-16 code-unit order.
extern const CHtmlEntityRecord HtmlEntityTable[HtmlEntityCount];

} // namespace ov::detail
