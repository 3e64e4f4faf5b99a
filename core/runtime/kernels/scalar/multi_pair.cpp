// The edge-pair filter of batch finds, one column at a time.

#include "core/runtime/kernels/multi_pair.h"

namespace ov::kernels::scalar {

// Returns the first start in [from, end), clamped to [0, n), where some pair has its first unit
// there and its last unit at the pair's offset, or -1.
int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set)
{
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    for (int32_t s = from; s < end; ++s) {
        for (int j = 0; j < set.m_nCount; ++j) {
            const char16_t* base = set.m_abFold[j] ? lower : text;
            if (base[s] != set.m_aFirst[j])
                continue;
            const int32_t at = set.m_anLastAt[j];
            // Offset 0 lets the first unit decide alone.
            if (at == 0 || (int64_t(s) + at < n && base[s + at] == set.m_aLast[j]))
                return s;
        }
    }
    return -1;
}

}  // namespace ov::kernels::scalar
