#pragma once
// Stand-in for the find engine's fuzzy matching (CFuzzyCore::IsFuzzyMatched, SetFind and
// FuzzyFindInString) until the find engine lands. Its answers come from g_FuzzyStandIn,
// which tests script; unscripted, nothing matches.

#include "core/runtime/host/core_globals.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// A prepared fuzzy pattern.
struct CFuzzyFind {
    std::u16string m_strPattern;
    bool m_bMatchCase = false;
};

/// The scripted answers of the stand-in.
struct CFuzzyStandIn {
    std::function<bool(std::u16string_view text, std::u16string_view pattern, bool matchCase, bool wholeWord)>
        m_isMatched;
    /// The first match at or after from in [text, end) and its length; null when none.
    std::function<const char16_t*(const char16_t* from, const char16_t* text, const char16_t* end,
                                  const CFuzzyFind& find, int* length)>
        m_find;
};
extern CFuzzyStandIn g_FuzzyStandIn;

bool FuzzyIsMatched(const CFuzzyCore& core, std::u16string_view text, std::u16string_view pattern, bool matchCase,
                    bool wholeWord);
bool FuzzySetFind(const CFuzzyCore& core, CFuzzyFind* find, const char16_t* pattern, unsigned long n,
                  bool matchCase);
const char16_t* FuzzyFindInString(CFuzzyCore* core, const char16_t* from, const char16_t* text, const char16_t* end,
                                  CFuzzyFind* find, int* length, uint64_t flags);
