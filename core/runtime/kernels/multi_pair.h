#pragma once
// The edge-pair filter of batch finds with few entries: one pass over a line that stops at
// the first column where some entry's first unit stands and, for entries of two units or
// more, its last unit at its place, on the line or on its lowered copy. A scalar kernel and SSE2/AVX2 ones
// that give identical results; the one of the kernel table's family is picked at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::kernels {

/// Up to eight entries: first and last units, the last unit's offset (0: a one-unit entry,
/// no second test) and whether the entry is compared against the lowered line.
struct CMultiPairSet {
    static constexpr int MaxEntries = 8;
    int m_nCount = 0;
    char16_t m_aFirst[MaxEntries] = {};
    char16_t m_aLast[MaxEntries] = {};
    int32_t m_anLastAt[MaxEntries] = {};
    bool m_abFold[MaxEntries] = {};
    bool m_bAnyFold = false;
};

/// The least column s in [from, end) (end <= n) where some entry j has base[s] == first[j]
/// and, when lastAt[j] > 0, s + lastAt[j] < n and base[s + lastAt[j]] == last[j], base
/// being lower for fold entries, else text; -1 when none. lower may be null when no entry
/// folds. Reads only units 0 to n - 1 of each base it uses.
using PFN_MULTI_PAIR_START = int32_t (*)(const char16_t* text, const char16_t* lower, int32_t from, int32_t end,
                                         int32_t n, const CMultiPairSet& set);

/// The kernel of one family (SSE2 and AVX2 only on x86-64; elsewhere the scalar one).
PFN_MULTI_PAIR_START MultiPairStartFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now.
inline PFN_MULTI_PAIR_START MultiPairStartKernel()
{
    return MultiPairStartFor(KernelSelection());
}

namespace scalar {
int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set);
}
namespace sse2 {
int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set);
}
namespace avx2 {
int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set);
}

}  // namespace ov::kernels
