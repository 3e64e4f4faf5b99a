#pragma once
// Typed access to the library handles a CRegexMatcher keeps untyped; only the
// regex units include it (the library header collides with the POSIX one).

#include "core/runtime/host/regex/regex.h"

#include <oniguruma.h>

namespace ov::regex_detail {

static_assert(sizeof(OnigSyntaxType) <= CRegexMatcher::SyntaxBytes);
static_assert(alignof(OnigSyntaxType) <= 8);

inline OnigRegex RegexOf(const CRegexMatcher& m)
{
    return static_cast<OnigRegex>(m.m_pRegex);
}

inline OnigRegion* RegionOf(const CRegexMatcher& m)
{
    return static_cast<OnigRegion*>(m.m_pRegion);
}

inline OnigSyntaxType* SyntaxOf(CRegexMatcher& m)
{
    return reinterpret_cast<OnigSyntaxType*>(m.m_syntax);
}

} // namespace ov::regex_detail
