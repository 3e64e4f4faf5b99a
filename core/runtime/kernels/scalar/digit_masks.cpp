// The digit masks, one unit at a time (the reference of the vector kernels and their short
// ranges).

#include "core/runtime/kernels/digit_masks.h"

namespace ov::kernels::scalar {

void DigitMasks(const char16_t* text, int64_t n, CDigitMarks marks, CDigitMasks& masks)
{
    for (int64_t w = 0; w < DigitMaskWords; ++w)
        masks.digits[w] = masks.zeros[w] = masks.firsts[w] = masks.marks[w] = 0;
    for (int64_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const int64_t w = i >> 6, b = i & 63;
        masks.digits[w] |= uint64_t(c >= u'0' && c <= u'9') << b;
        masks.zeros[w] |= uint64_t(c == u'0') << b;
        masks.firsts[w] |= uint64_t(c >= marks.firstLow && c <= marks.firstHigh) << b;
        masks.marks[w] |= uint64_t(c == marks.mark1 || c == marks.mark2) << b;
    }
}

}  // namespace ov::kernels::scalar
