// Stand-in: see find_multi_regex.h.

#include "core/search/pending/find_multi_regex.h"

namespace {
constexpr int NotOffered = static_cast<int>(0x80004001u);
}

int FindMultiNextRegexAt(int32_t, const char16_t*, const char16_t*, int32_t, const std::vector<CFindSimple>*,
                         CFindMultiPair&, int32_t, const std::vector<CRegex*>&, CFindMultiSide&,
                         const std::vector<CNumRange*>&)
{
    return NotOffered;
}

int FindMultiPrevRegexAt(int32_t, const char16_t*, const char16_t*, int32_t, const std::vector<CFindSimple>*,
                         CFindMultiPair&, int32_t, const std::vector<CRegex*>&, CFindMultiSide&,
                         const std::vector<CNumRange*>&)
{
    return NotOffered;
}
