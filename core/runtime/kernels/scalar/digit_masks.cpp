// The digit masks, one unit at a time (the reference of the vector kernels and their short
// ranges).

#include "core/runtime/kernels/digit_masks.h"

namespace ov::kernels::scalar {

void DigitMasks(const char16_t* text, int64_t n, char16_t mark1, char16_t mark2, CDigitMasks& masks)
{
    masks = {};
    for (int64_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        masks.digits |= uint64_t(c >= u'0' && c <= u'9') << i;
        masks.zeros |= uint64_t(c == u'0') << i;
        masks.marks |= uint64_t(c == mark1 || c == mark2) << i;
    }
}

}  // namespace ov::kernels::scalar
