// The digit masks, one unit at a time (the reference of the vector kernels and their short
// ranges).

#include "core/runtime/kernels/digit_masks.h"

#include <bit>

namespace ov::kernels::scalar {

void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks, int64_t firstWord)
{
    for (int64_t w = firstWord; w < DigitMaskWords; ++w)
        masks.digits[w] = masks.zeros[w] = masks.firsts[w] = masks.marks[w] = 0;
    for (int64_t i = 64 * firstWord; i < n; ++i) {
        const char16_t c = text[i];
        const int64_t w = i >> 6, b = i & 63;
        masks.digits[w] |= uint64_t(c >= u'0' && c <= u'9') << b;
        masks.zeros[w] |= uint64_t(c == u'0') << b;
        masks.firsts[w] |= uint64_t(c >= marks.firstLow && c <= marks.firstHigh) << b;
        masks.marks[w] |= uint64_t(c == marks.mark1 || c == marks.mark2) << b;
    }
}

namespace {

/// Bit i (0 to 63) set when the word d with next behind it holds bits i to i + k - 1 (k as
/// count takes it): a row of 2^power bits made by halving steps, and that row shifted.
uint64_t Rows(uint64_t d, uint64_t next, CDigitCount count)
{
    uint64_t low = d, high = next;
    for (int j = 1; j <= count.power; ++j) {
        const int shift = 1 << (j - 1);
        low &= low >> shift | high << (64 - shift);
        high &= high >> shift;
    }
    // high << (64 - shift) in two steps, so that a shift of 0 gives 0.
    return low & (low >> count.shift | (high << 1) << (63 - count.shift));
}

}  // namespace

uint32_t DigitLooks(const CDigitMasks& masks, int words, uint64_t carryIn, bool firstAll, const CDigitLookRule* rule,
                    uint64_t* looks)
{
    uint32_t nonzero = 0;
    for (int k = 0; k < words; ++k) {
        const uint64_t digits = masks.digits[k];
        const uint64_t carry = k > 0 ? masks.digits[k - 1] >> 63 : carryIn;
        const uint64_t starts = digits & ~(digits << 1 | carry);
        uint64_t look = starts;
        if (rule && masks.marks[k] == 0 && starts != 0 && !(k > 0 ? masks.marks[k - 1] >> 62 != 0 : firstAll)) {
            const uint64_t next = masks.digits[k + 1];
            look = 0;
            if (rule->byCount)
                look = starts & masks.firsts[k] & Rows(digits, next, rule->low) & ~Rows(digits, next, rule->aboveHigh);
            if (rule->byZero)
                look |= starts & masks.zeros[k] & Rows(digits, next, rule->zero);
            if ((digits >> 63) != 0 && (next == ~uint64_t(0) || masks.marks[k + 1] != 0))
                look |= uint64_t(1) << (63 - std::countl_zero(starts));
        }
        looks[k] = look;
        nonzero |= uint32_t(look != 0) << k;
    }
    return nonzero;
}

}  // namespace ov::kernels::scalar
