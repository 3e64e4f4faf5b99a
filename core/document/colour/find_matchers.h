#pragma once
// The matchers of the find highlight (the filter highlight shares them): the plain-string
// lists of a batch, the match callback of a highlighted regular expression, and the
// number-range loop. One string's matchers are CDocCore::CalcFindSub.

#include "core/document/colour/find_hilite.h"
#include "core/search/multi/find_simple.h"

#include <cstdint>
#include <vector>

class CColorArrayInfo;
class CFuzzyCore;
class CNumRange;

namespace ov {

/// Find flag bits a highlighted string keeps.
inline constexpr uint64_t FindHiliteKeptFlags = 0x2001100600010142ull;
/// Flags under which a highlighted string keeps its case (match case, regular expression,
/// number range, fuzzy).
inline constexpr uint64_t FindHiliteKeepsCase = 0x1100000000102ull;
inline constexpr uint64_t FindHiliteFuzzy = uint64_t(1) << 48;
inline constexpr uint64_t FindHiliteNumberRange = uint64_t(1) << 44;
inline constexpr uint64_t FindHiliteRegex = 0x100;
/// A highlighted regular expression runs over the lower-cased copy of the line.
inline constexpr uint64_t FindHiliteRegexOnLower = uint64_t(1) << 61;
/// Colour-list entries of the find highlight: "Find" and "FuzzyMatches".
inline constexpr uint8_t ColourFind = 4;
inline constexpr uint8_t ColourFuzzyMatches = 102;

/// Whether fuzzy matching normalises text: a normalisation option is on or a character-range
/// rule is active.
bool FuzzyTreatsText(const CFuzzyCore& fuzzy);
/// Whether a fuzzy text of length units can only match exactly, so that it is matched as a
/// plain text: nothing is normalised and either the percentage option is off or the edit
/// budget for its length, min(maximum edits, (100 - percent) x length / 100), is 0.
bool FuzzyIsExact(const CFuzzyCore& fuzzy, size_t length);

}  // namespace ov

/// Colours the matches of the four plain-string lists in one pass over [scanStart,
/// lowerEnd - shortest]: lists 0 and 2 compare with the line's own text, 1 and 3 with the
/// lower-cased copy, 2 and 3 only whole words; the shortest string at a position wins.
/// Only matches that end at or before lowerEnd are coloured.
/// index, when given, must have been built from lists; it only skips positions where no
/// string can match.
void CalcFindSimpleArray(CColorArrayInfo* info, const char16_t* lower, const char16_t* scanStart,
                         const char16_t* lowerEnd, const char16_t* text, const std::vector<CFindSimple> lists[4],
                         uint8_t colour, const CFindSimpleIndex* index = nullptr);

/// What the regular-expression callback colours into.
struct CFindInsertColorContext {
    CColorArrayInfo* m_pInfo = nullptr;
    const CFindHilite* m_pEntry = nullptr;
    const char16_t* m_pStart = nullptr;  ///< offsets count from here
    uint8_t m_nColour = 0;
};

/// The callback of RegexForEachMatch for a highlighted regular expression (context a
/// CFindInsertColorContext): colours a non-empty match. Always true, so an empty match
/// does not end the matches of the line.
bool CalcFindInsertColor(void* context, const char16_t* begin, const char16_t* end);

/// Colours the numbers of a parsed range in [text, text + min(endPos, length)] of a line
/// (found by FindNumRangeInString); an empty span moves on by one character.
void CalcFindNumRange(CColorArrayInfo* info, const CNumRange& range, const char16_t* text, int32_t length,
                      int32_t endPos, uint8_t colour);
