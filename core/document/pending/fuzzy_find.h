#pragma once
// Stand-in for the find engine's fuzzy matching (CFuzzyCore::IsFuzzyMatched, SetFind,
// TreatStr, GetUntreatedLen, FuzzyFindInString and FuzzyFindAtPos) until the find engine
// lands. Its answers come from g_FuzzyStandIn, which tests script; unscripted, nothing
// matches. Preparing a pattern follows the engine's rules without normalisation, and no
// text is normalised.

#include "core/runtime/host/core_globals.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// A prepared fuzzy pattern.
struct CFuzzyFind {
    std::u16string m_strPattern;
    bool m_bMatchCase = false;
    /// Edit distance a match may have; -1 before preparation.
    int m_nEditDist = -1;
    /// The pattern holds a CR or LF.
    bool m_bHasNewLine = false;
};

/// The scripted answers of the stand-in.
struct CFuzzyStandIn {
    std::function<bool(std::u16string_view text, std::u16string_view pattern, bool matchCase, bool wholeWord)>
        m_isMatched;
    /// The first match at or after from in [text, end) and its length; null when none.
    std::function<const char16_t*(const char16_t* from, const char16_t* text, const char16_t* end,
                                  const CFuzzyFind& find, int* length)>
        m_find;
    /// The length of the match at at (0 when none) among the left units, with its distance.
    std::function<int(const char16_t* at, long left, const CFuzzyFind& find, bool wholeWord, int* distance)> m_atPos;
};
extern CFuzzyStandIn g_FuzzyStandIn;

bool FuzzyIsMatched(const CFuzzyCore& core, std::u16string_view text, std::u16string_view pattern, bool matchCase,
                    bool wholeWord);
bool FuzzySetFind(const CFuzzyCore& core, CFuzzyFind* find, const char16_t* pattern, unsigned long n,
                  bool matchCase);
const char16_t* FuzzyFindInString(CFuzzyCore* core, const char16_t* from, const char16_t* text, const char16_t* end,
                                  CFuzzyFind* find, int* length, uint64_t flags);
/// Writes the text normalised by the options and rules into out; false when it wrote
/// nothing (the stand-in never normalises).
bool FuzzyTreatStr(const CFuzzyCore& core, std::u16string& out, const char16_t* first, const char16_t* last);
/// The length in the untreated text [first, last) of treatedLength normalised units (the
/// identity while nothing is normalised).
int FuzzyGetUntreatedLen(const CFuzzyCore& core, const char16_t* first, const char16_t* last, int treatedLength);
/// The length of the fuzzy match that starts at at (0 when none), its distance in distance.
int FuzzyFindAtPos(CFuzzyCore* core, const char16_t* at, long left, const CFuzzyFind& find, bool wholeWord,
                   int* distance);
