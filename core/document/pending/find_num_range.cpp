// Stand-in for the find engine's number search until the find engine lands.

#include "core/document/pending/find_num_range.h"

std::function<bool(const char16_t*, const char16_t*, const char16_t*, const CNumRange&, const char16_t* [2])>
    g_NumRangeStandIn;

bool FindNumRangeInString(const char16_t* from, const char16_t* lineStart, const char16_t* end,
                          const CNumRange& range, const char16_t* span[2], void* /*extra*/)
{
    if (!g_NumRangeStandIn)
        return false;
    return g_NumRangeStandIn(from, lineStart, end, range, span);
}
