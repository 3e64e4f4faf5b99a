#pragma once
// The word-start filter of the highlight-word walk: one pass over a run of a line (and its
// lowered copy) that stops at the first position where a word may begin and one of the
// words' first units stands. A scalar kernel and an AVX2 one that give identical results;
// the one of the kernel table's family is picked at run time (the SSE2 family takes the
// scalar one: the set lookups need a byte shuffle).

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::kernels {

/// A set of units below 128: bit h of m_abNibble[lo] stands for the unit h * 16 + lo.
struct CUnitSet128 {
    uint8_t m_abNibble[16] = {};

    void Add(char16_t u)
    {
        if (u < 128)
            m_abNibble[u & 15] = uint8_t(m_abNibble[u & 15] | (1u << (u >> 4)));
    }
    bool Holds(char16_t u) const { return u < 128 && ((m_abNibble[u & 15] >> (u >> 4)) & 1); }
};

/// What a word may begin after: a separator (a unit of seps) or a unit at or above 128.
inline bool SeparatesOrWide(const CUnitSet128& seps, char16_t u)
{
    return u >= 128 || seps.Holds(u);
}

/// The sets the filter looks up: separators, and the first units of the words of the line's
/// list (first) and of the lowered copy's list (lowerFirst); inside and lowerInside hold
/// those of words that may also begin inside a word.
struct CWordStartSets {
    CUnitSet128 seps, first, lowerFirst, inside, lowerInside;
};

/// The least s in [from, end) where
/// - text[s] is in inside, or lower[s] in lowerInside; or
/// - a word may begin (s == from and fromStarts, or SeparatesOrWide holds for text or lower
///   at s, or at s - 1 when s > from), and text[s] is in first or at or above 128, or
///   lower[s] is in lowerFirst or at or above 128;
/// else end. Reads only units from to end - 1 of text and lower.
using PFN_WORD_START = int32_t (*)(const char16_t* text, const char16_t* lower, int32_t from, int32_t end,
                                   bool fromStarts, const CWordStartSets& sets);

/// The kernel of one family (AVX2 only on x86-64; every other family the scalar one).
PFN_WORD_START WordStartFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now.
inline PFN_WORD_START WordStartKernel()
{
    return WordStartFor(KernelSelection());
}

namespace scalar {
int32_t WordStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, bool fromStarts,
                  const CWordStartSets& sets);
}
namespace avx2 {
int32_t WordStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, bool fromStarts,
                  const CWordStartSets& sets);
}

}  // namespace ov::kernels
