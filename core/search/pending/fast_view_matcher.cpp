#include "core/search/pending/fast_view_matcher.h"

#include "core/runtime/config/host_fuzzy.h"

namespace ov {

bool CFastViewMatcher::FindNextMulti(const char16_t*, int64_t, int64_t, int64_t*, int64_t*)
{
    return false;
}

const CFuzzyCore& FastViewFuzzy()
{
    return g_HostFuzzy;
}

}  // namespace ov
