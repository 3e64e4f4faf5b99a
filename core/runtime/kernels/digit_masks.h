#pragma once
// The digit masks of up to 512 units of UTF-16 text, as eight 64-bit words: a bit for every
// unit '0' to '9', for every '0', for every unit in a given range of digits (the first digits
// a number may have) and for every unit equal to one of two given units, as the number-range
// scan uses them to pass over the text between numbers and to find a number's end in one
// step. A scalar kernel and SSE2/AVX2 ones that give identical results; the scalar
// family has no kernel here (its number scan goes unit by unit), the vector families' kernel
// is picked at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace ov::kernels {

/// Words of each mask, and the units they cover at most.
constexpr int64_t DigitMaskWords = 8;
constexpr int64_t DigitMasksMax = 64 * DigitMaskWords;

/// Bit i of word w of each mask stands for text[64 * w + i], for 64 * w + i in [0, n) (n from
/// 0 to DigitMasksMax); the bits from n on are clear. The kernels write every word (no
/// initial values: a scan fills the masks of each block once).
struct CDigitMasks {
    uint64_t digits[DigitMaskWords];  ///< '0' to '9'
    uint64_t zeros[DigitMaskWords];   ///< '0'
    uint64_t firsts[DigitMaskWords];  ///< firstLow to firstHigh
    uint64_t marks[DigitMaskWords];   ///< mark1 or mark2
};

/// The units a kernel marks: the two marks (any units) and the digits of firsts, firstLow to
/// firstHigh (both '0' to '9'; firstLow above firstHigh marks no unit, as an empty range of
/// one digit count asks).
struct CDigitMarks {
    char16_t mark1, mark2;
    char16_t firstLow = u'1', firstHigh = u'9';
};

/// Fills masks for [text, text + n); reads only those units.
using PFN_DIGIT_MASKS = void (*)(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks);

/// The kernel of one family: null for the scalar family (and on processors without the
/// vector sets), else the SSE2 or AVX2 kernel.
PFN_DIGIT_MASKS DigitMasksFor(EKernelSelection family);
/// The kernel of the family the kernel table holds now (null for the scalar family).
inline PFN_DIGIT_MASKS DigitMasksKernel()
{
    return DigitMasksFor(KernelSelection());
}

namespace scalar {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks);
}
namespace sse2 {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks);
}
namespace avx2 {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks);
}

}  // namespace ov::kernels
