// The column filter of batch finds, one column at a time.

#include "core/runtime/kernels/multi_column.h"

namespace ov::kernels::scalar {

// Returns the first start in [from, end), clamped to [0, n), at which every probe finds one of its
// accepted units at its offset, or -1; with no probes the first start passes.
int32_t MultiColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set)
{
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    for (int32_t s = from; s < end; ++s) {
        bool all = true;
        for (int p = 0; p < set.m_nProbes && all; ++p) {
            // The 64-bit sum cannot overflow, and a position outside the text fails the probe.
            const int64_t at = int64_t(s) + set.m_anAt[p];
            bool one = false;
            if (at >= 0 && at < n)
                for (int u = 0; u < set.m_anUnits[p] && !one; ++u)
                    one = base[at] == set.m_aUnits[p][u];
            all = one;
        }
        if (all)
            return s;
    }
    return -1;
}

}  // namespace ov::kernels::scalar
