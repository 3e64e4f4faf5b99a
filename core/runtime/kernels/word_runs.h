#pragma once
// Counting the words of UTF-16 text: the maximal runs of units of one word class other
// than class 1 (which separates), where the ASCII letters and digits are class 0, every
// other ASCII unit class 1, and a unit from 0x80 on has the class a 65,536-entry table
// gives. A scalar kernel and SSE2/AVX2 ones that pass over all-ASCII blocks 8 or 16 units a
// step (other blocks unit by unit) give identical results; the one of the kernel table's
// family is picked at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::kernels {

/// The kernels' ASCII rule: an ASCII letter or digit is a word unit (class 0), every other
/// ASCII unit separates (class 1).
constexpr bool IsAsciiWordUnit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

/// The number of words of [first, last) (the unit before first counts as class 1); classes
/// gives the class of every unit from 0x80 on. Reads only the units of the range.
using PFN_COUNT_WORD_RUNS = int64_t (*)(const char16_t* first, const char16_t* last, const uint8_t* classes);

/// The kernel of one family (SSE2 and AVX2 only on x86-64; elsewhere the scalar one).
PFN_COUNT_WORD_RUNS CountWordRunsFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now.
inline PFN_COUNT_WORD_RUNS CountWordRunsKernel()
{
    return CountWordRunsFor(KernelSelection());
}

/// Whether the first 128 entries of classes follow the kernels' ASCII rule (letters and
/// digits 0, the rest 1): only then does a kernel count as a table lookup of every unit would.
bool AsciiClassesFollowWordRule(const uint8_t* classes);

namespace scalar {
int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes);
/// The words of [first, last) with the class of the unit before first in previous, which
/// receives the class of the range's last unit (unchanged for an empty range).
int64_t CountWordRunsFrom(const char16_t* first, const char16_t* last, const uint8_t* classes, uint8_t& previous);
}  // namespace scalar
namespace sse2 {
int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes);
}
namespace avx2 {
int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes);
}

}  // namespace ov::kernels
