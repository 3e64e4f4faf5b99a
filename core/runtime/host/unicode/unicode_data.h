#pragma once
// Unicode character data of Unicode 15.0: blocks, character names, named
// sequences, name search, East Asian width, display width, general category,
// script and the word type of BMP characters. Constant data; every function
// may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

namespace eastAsianWidth {
/// Display cells of one code unit (1 or 2).
using CharacterWidth = uint8_t;
} // namespace eastAsianWidth

/// The number of blocks: 327.
int UnicodeBlockCount();
/// The name of block `index` (static text), null for an index outside 0-326.
const char* UnicodeBlockName(int index);
/// The block's first and last code points; false (outputs untouched) for an
/// index outside 0-326.
bool UnicodeBlockRange(int index, int32_t& first, int32_t& last);
/// The index of the block holding the code point, -1 for none.
int UnicodeBlockOf(int32_t codePoint);

/// The character name, with the hexadecimal code point appended for names
/// such as "CJK COMPATIBILITY IDEOGRAPH-"; empty when the code point has no
/// entry of its own (ranges keep only their first and last code points).
std::string UnicodeCharacterName(int32_t codePoint);
/// The name of a named sequence, or a description built from the single
/// code points ("; " between two names, a line feed otherwise).
std::string UnicodeSequenceName(const std::vector<int32_t>& codePoints);
/// Writes up to `capacity` code points whose names match `pattern` (within
/// block `blockIndex`, or all names for an index outside 0-326); returns
/// how many were written.
int UnicodeFilterNames(int32_t* out, int capacity, const char* pattern, int blockIndex);

/// East Asian width class: 1 narrow, neutral or half-width, 2 wide or
/// full-width, 3 ambiguous; 0 from U+110000.
int UnicodeEastAsianWidth(uint32_t codePoint);
/// Display cells: 2 for wide, 2 for ambiguous when `ambiguousWide`, else 1.
int UnicodeCharacterWidth(uint32_t codePoint, bool ambiguousWide);
/// Fills entry i (i < length) with the width of code point i, in one pass.
void UnicodeCharacterWidthTable(eastAsianWidth::CharacterWidth* out, size_t length,
                                bool ambiguousWide);
/// General category code 0-28 (Cc, Cf, Cs, Co, Ll, Lm, Lo, Lt, Lu, Mc, Me,
/// Mn, Nd, Nl, No, Pc, Pd, Pe, Pf, Pi, Po, Ps, Sc, Sk, Sm, So, Zl, Zp, Zs); an
/// unassigned code point has the category of the next assigned one; 0 from
/// U+110000.
int UnicodeGeneralCategory(uint32_t codePoint);
/// The script id (index of the ISO 15924 code in the alphabetical list of 165
/// codes), -1 for unassigned code points and above U+10FFFF.
int UnicodeScriptId(uint32_t codePoint);
/// The ISO 15924 code of a script id, null outside 0-164.
const char* UnicodeScriptCode(int scriptId);
/// Fills the word type of every BMP code point into 65,536 bytes: 0 word
/// characters, 1 separators, 2 Han ideographs, 3 hiragana, 4 katakana.
void UnicodeWordTypeTable(uint8_t* out);

} // namespace ov

/// The function the core calls for a general category (by default
/// `ov::UnicodeGeneralCategory`).
extern int (*g_lpGetGeneralCategory)(uint32_t codePoint);
/// Cache of `g_lpGetGeneralCategory` per UTF-16 unit: the category plus 1, 0
/// for a unit not looked up yet. Read and filled from any thread: only through
/// `CachedGeneralCategory`, which loads and stores its bytes atomically.
extern uint8_t g_anGeneralCategory[65536];
/// General category of a UTF-16 unit through the process-wide cache, filled on a miss
/// (`g_lpGetGeneralCategory`, or `ov::UnicodeGeneralCategory` when it is null). Any
/// thread: every thread that fills an entry stores the same byte, with relaxed atomics.
int CachedGeneralCategory(char16_t c);
