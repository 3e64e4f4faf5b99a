#pragma once
// The column filter of batch finds with many entries: one pass over a line (or its lowered
// copy) that stops at the first column where, at each of up to three offsets, the unit
// there is one of that offset's few units. Built from the units every entry holds at those
// offsets, it lets through every column where an entry may start. A scalar kernel and
// SSE2/AVX2 ones that give identical results; the one of the kernel table's family is
// picked at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::kernels {

/// Up to three probes, each an offset from the column and up to eight units.
struct CMultiColumnSet {
    static constexpr int MaxProbes = 3;
    static constexpr int MaxUnits = 8;
    int m_nProbes = 0;
    int32_t m_anAt[MaxProbes] = {};
    int m_anUnits[MaxProbes] = {};
    char16_t m_aUnits[MaxProbes][MaxUnits] = {};
};

/// The least column s in [from, end) (end <= n) where, for every probe p, s + at[p] < n and
/// base[s + at[p]] is one of p's units; -1 when none (with no probe: from when from < end).
/// Reads only units 0 to n - 1 of base; offsets are 0 or more.
using PFN_MULTI_COLUMN_START = int32_t (*)(const char16_t* base, int32_t from, int32_t end, int32_t n,
                                           const CMultiColumnSet& set);

/// The kernel of one family (SSE2 and AVX2 only on x86-64; elsewhere the scalar one).
PFN_MULTI_COLUMN_START MultiColumnStartFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now.
inline PFN_MULTI_COLUMN_START MultiColumnStartKernel()
{
    return MultiColumnStartFor(KernelSelection());
}

namespace scalar {
int32_t MultiColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set);
}
namespace sse2 {
int32_t MultiColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set);
}
namespace avx2 {
int32_t MultiColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set);
}

}  // namespace ov::kernels
