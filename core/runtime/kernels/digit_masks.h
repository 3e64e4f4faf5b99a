#pragma once
// The digit masks of up to 512 units of UTF-16 text, as eight 64-bit words: a bit for every
// unit '0' to '9', for every '0', for every unit in a given range of digits (the first digits
// a number may have) and for every unit equal to one of two given units, as the number-range
// scan uses them to pass over the text between numbers and to find a number's end in one
// step; and the looks, the first digits of the runs of each word the scan looks at (the runs
// whose digit count may fit, read from the masks several words at once). A scalar kernel and
// SSE2/AVX2 ones that give identical results; the scalar family has no masks kernel here (its
// number scan goes unit by unit), the vector families' kernels are picked at run time.

#include "core/runtime/kernels/kernel_table.h"

#include <bit>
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

/// Fills masks for [text, text + n) from word firstWord on (0 to the words of n): the words
/// below it are left as they are (a block going on from the one before, whose last word is
/// its first); reads only units of [text, text + n), those before word firstWord only as part
/// of a vector that ends in a later word.
using PFN_DIGIT_MASKS = void (*)(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks,
                                 int64_t firstWord);

/// A digit count k (1 to 31) as the looks take it: k = 2^power + shift, shift below 2^power.
struct CDigitCount {
    int power = 0, shift = 0;
    CDigitCount() = default;
    explicit CDigitCount(int k) : power(31 - std::countl_zero(unsigned(k))), shift(k - (1 << power)) {}
};

/// The digit counts a run the number scan looks at may have, as DigitLooks takes them: with a
/// first digit in the masks' firsts, at least low and below aboveHigh digits (when byCount);
/// with a first digit '0', at least zero digits (when byZero). powers is the greatest power
/// of the three counts (0 to 4).
struct CDigitLookRule {
    CDigitCount low, aboveHigh, zero;
    bool byCount = false, byZero = false;
    int powers = 0;
};

/// The runs of digits of a block's words that the number scan looks at: looks[k] for every
/// word k below words (1 to DigitMaskWords - 1; word words is only the next word of word
/// words - 1), bit i set for the first digit of a run beginning at unit 64 k + i (a run going
/// on from the word before begins no run there; carryIn, 0 or 1, is the digit bit of the unit
/// before word 0). Without a rule every run's first digit. With one, in a word holding a mark
/// or with a mark in the last two units before it (firstAll stands for that test before word
/// 0), every run's first digit, else only the runs that may have one of the rule's digit counts
/// (a run's count read from its word and the next one) and the run reaching the word's end
/// when the next word is all digits or holds a mark. looks holds DigitMaskWords words; those
/// from words on are left undefined. Returns the words whose looks are not 0, bit k for word k.
using PFN_DIGIT_LOOKS = uint32_t (*)(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll,
                                     const CDigitLookRule* rule, uint64_t* looks);

/// The kernel of one family: null for the scalar family (and on processors without the
/// vector sets), else the SSE2 or AVX2 kernel.
PFN_DIGIT_MASKS DigitMasksFor(EKernelSelection family);
/// The looks of one family (the scalar one for the scalar family and on processors without
/// the vector sets), identical in every family.
PFN_DIGIT_LOOKS DigitLooksFor(EKernelSelection family);
/// The looks of the family the kernel table holds now.
inline PFN_DIGIT_LOOKS DigitLooksKernel()
{
    return DigitLooksFor(KernelSelection());
}
/// The kernel of the family the kernel table holds now (null for the scalar family).
inline PFN_DIGIT_MASKS DigitMasksKernel()
{
    return DigitMasksFor(KernelSelection());
}

namespace scalar {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks, int64_t firstWord);
uint32_t DigitLooks(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                    uint64_t* looks);
}
namespace sse2 {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks, int64_t firstWord);
uint32_t DigitLooks(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                    uint64_t* looks);
}
namespace avx2 {
void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks, int64_t firstWord);
uint32_t DigitLooks(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                    uint64_t* looks);
}

}  // namespace ov::kernels
