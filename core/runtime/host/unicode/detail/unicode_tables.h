#pragma once
// The generated Unicode tables (unicode_tables.cpp, made by
// tools/gen_unicode.py). All arrays are sorted by code point.

#include <cstddef>
#include <cstdint>

namespace ov::unicode_detail {

constexpr size_t BlockCount = 327;
constexpr size_t NamedSequenceCount = 461;
constexpr size_t NameCount = 34924;
constexpr size_t EastAsianWidthRangeCount = 576;
constexpr size_t GeneralCategoryRangeCount = 2941;
constexpr size_t ScriptRangeCount = 1657;
constexpr size_t WordTypeRangeCount = 844;
constexpr size_t ScriptCodeCount = 165;

/// Bit of a name word: the name is a prefix to which the code point's
/// hexadecimal number is appended.
constexpr uint32_t NameHexSuffix = 1u << 23;
constexpr uint32_t NameOffsetMask = NameHexSuffix - 1;

struct CBlock {
    int32_t nFirst;
    int32_t nLast;
    uint16_t nName; ///< offset in StringPool
};

struct CNamedSequence {
    int32_t anCodePoint[4]; ///< padded with -1
    uint16_t nName;
};

struct CNameEntry {
    uint32_t nCodePoint;
    uint32_t nNameWord; ///< bits 0-22 offset in StringPool, bit 23 NameHexSuffix
};

extern const char StringPool[];
extern const CBlock Blocks[BlockCount];
extern const CNamedSequence NamedSequences[NamedSequenceCount];
extern const CNameEntry Names[NameCount];
/// Range tables: first code point << 8 | value.
extern const uint32_t EastAsianWidthRanges[EastAsianWidthRangeCount];
extern const uint32_t GeneralCategoryRanges[GeneralCategoryRangeCount];
extern const uint32_t ScriptRanges[ScriptRangeCount]; ///< value: script id + 1, 0 none
extern const uint32_t WordTypeRanges[WordTypeRangeCount];
/// The ISO 15924 codes in alphabetical order; the index is the script id.
extern const char* const ScriptCodes[ScriptCodeCount];

} // namespace ov::unicode_detail
