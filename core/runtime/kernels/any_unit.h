#pragma once
// The search for the first of a few units (at most eight) in UTF-16 text, as the colouring
// passes use it to pass over text that cannot start what they look for. A scalar kernel and
// SSE2/AVX2 ones that give identical results; the one of the kernel table's family is picked
// at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <cstddef>
#include <cstdint>

namespace ov::kernels {

constexpr size_t AnyUnitMax = 8;

/// The first index in [from, end) of text whose unit is one of units[0, n) (n at most
/// AnyUnitMax; 0 finds nothing), or end. Reads only the units of [from, end).
using PFN_FIND_ANY_UNIT = int64_t (*)(const char16_t* text, int64_t from, int64_t end, const char16_t* units,
                                      size_t n);

/// The kernel of one family (SSE2 and AVX2 only on x86-64; elsewhere the scalar one).
PFN_FIND_ANY_UNIT FindAnyUnitFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now.
inline PFN_FIND_ANY_UNIT FindAnyUnitKernel()
{
    return FindAnyUnitFor(KernelSelection());
}

namespace scalar {
int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n);
}
namespace sse2 {
int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n);
}
namespace avx2 {
int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n);
}

}  // namespace ov::kernels
