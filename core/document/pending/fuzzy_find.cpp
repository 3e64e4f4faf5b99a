// Stand-in for the find engine's fuzzy matching until the find engine lands.

#include "core/document/pending/fuzzy_find.h"

#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

// Routes fuzzy matching to callbacks held in one shared, mutable object, and prepares the patterns
// those callbacks receive. FuzzySetFind fills a CFuzzyFind, which the two find functions then pass
// on. Each callback is tested before its call, since calling an empty std::function throws;
// without one the answer is no match.
CFuzzyStandIn g_FuzzyStandIn;

bool FuzzyIsMatched(const CFuzzyCore& /*core*/, std::u16string_view text, std::u16string_view pattern,
                    bool matchCase, bool wholeWord)
{
    return g_FuzzyStandIn.m_isMatched ? g_FuzzyStandIn.m_isMatched(text, pattern, matchCase, wholeWord) : false;
}

bool FuzzySetFind(const CFuzzyCore& core, CFuzzyFind* find, const char16_t* pattern, unsigned long n,
                  bool matchCase)
{
    if (!find || !pattern)
        return false;
    find->m_strPattern.assign(pattern, n);
    find->m_bMatchCase = matchCase;
    // The copy is lowered in place; the caller's pattern stays as it was.
    if (!matchCase && n > 0)
        MakeLowerFast(find->m_strPattern.data(), find->m_strPattern.data(), long(n));
    const bool similar = (core.m_nFlags & 0x4000) != 0;
    // With m_nPercent 80 and 10 units this gives 2, which m_nMaxEditDist may lower further; with 4
    // units the division truncates to 0. A percentage above 100 goes negative and is raised to 0
    // below.
    const int64_t byPercent = (100 - int64_t(core.m_nPercent)) * int64_t(n) / 100;
    find->m_nEditDist = similar ? int(std::max<int64_t>(0, std::min<int64_t>(core.m_nMaxEditDist, byPercent))) : 0;
    find->m_bHasNewLine = find->m_strPattern.find_first_of(u"\r\n") != std::u16string::npos;
    // An empty pattern returns false, though the fields are already filled in.
    return !find->m_strPattern.empty();
}

bool FuzzyTreatStr(const CFuzzyCore& /*core*/, std::u16string& /*out*/, const char16_t* /*first*/,
                   const char16_t* /*last*/)
{
    return false;
}

int FuzzyGetUntreatedLen(const CFuzzyCore& /*core*/, const char16_t* /*first*/, const char16_t* /*last*/,
                         int treatedLength)
{
    // Lengths map one to one because FuzzyTreatStr never normalises; the two must change together.
    return treatedLength;
}

int FuzzyFindAtPos(CFuzzyCore* /*core*/, const char16_t* at, long left, const CFuzzyFind& find, bool wholeWord,
                   int* distance)
{
    // Cleared first, so the caller reads 0 even when no callback is set.
    if (distance)
        *distance = 0;
    if (!g_FuzzyStandIn.m_atPos)
        return 0;
    return g_FuzzyStandIn.m_atPos(at, left, find, wholeWord, distance);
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
