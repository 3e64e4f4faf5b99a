// Stand-in for the find engine's fuzzy matching until the find engine lands.

#include "core/document/pending/fuzzy_find.h"

CFuzzyStandIn g_FuzzyStandIn;

bool FuzzyIsMatched(const CFuzzyCore& /*core*/, std::u16string_view text, std::u16string_view pattern,
                    bool matchCase, bool wholeWord)
{
    return g_FuzzyStandIn.m_isMatched ? g_FuzzyStandIn.m_isMatched(text, pattern, matchCase, wholeWord) : false;
}

bool FuzzySetFind(const CFuzzyCore& /*core*/, CFuzzyFind* find, const char16_t* pattern, unsigned long n,
                  bool matchCase)
{
    if (!find || !pattern)
        return false;
    find->m_strPattern.assign(pattern, n);
    find->m_bMatchCase = matchCase;
    return true;
}

const char16_t* FuzzyFindInString(CFuzzyCore* /*core*/, const char16_t* from, const char16_t* text,
                                  const char16_t* end, CFuzzyFind* find, int* length, uint64_t /*flags*/)
{
    if (length)
        *length = 0;
    if (!find || !g_FuzzyStandIn.m_find)
        return nullptr;
    return g_FuzzyStandIn.m_find(from, text, end, *find, length);
}
