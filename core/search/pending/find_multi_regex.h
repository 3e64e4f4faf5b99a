#pragma once
// Stand-in for the per-line matchers of batch finds that also try regular-expression and
// number-range items, which batch find and find in files own: until they land, a line
// searched with such items reports the variant as not offered (0x80004001), so a batch
// that holds them fails instead of answering "not found".

#include "core/search/multi/find_simple.h"

#include <cstdint>
#include <vector>

class CNumRange;
struct CRegex;

/// The item a regular-expression or number-range hit came from and its length.
struct CFindMultiSide {
    int32_t m_nItem = 0;
    int32_t m_nLen = 0;
};

/// 0 with (column, length) for a plain item, 0x2000000D for a regular expression and
/// 0x2000000E for a number range with (column, 0) in out and (item, length) in side, 1 when
/// nothing matches. For now 0x80004001.
int FindMultiNextRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges);
/// The same backward by end column. For now 0x80004001.
int FindMultiPrevRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                         const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                         const std::vector<CRegex*>& regexes, CFindMultiSide& side,
                         const std::vector<CNumRange*>& ranges);
