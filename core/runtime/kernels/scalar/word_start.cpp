// The word-start filter, one position at a time.

#include "core/runtime/kernels/word_start.h"

namespace ov::kernels::scalar {

int32_t WordStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, bool fromStarts,
                  const CWordStartSets& sets)
{
    const CUnitSet128& seps = sets.seps;
    bool after = fromStarts;  // a word may begin after the unit before s
    for (int32_t s = from; s < end; ++s) {
        const char16_t t = text[s], l = lower[s];
        const bool here = SeparatesOrWide(seps, t) || SeparatesOrWide(seps, l);
        if (sets.inside.Holds(t) || sets.lowerInside.Holds(l) ||
            ((after || here) && (t >= 128 || sets.first.Holds(t) || l >= 128 || sets.lowerFirst.Holds(l))))
            return s;
        after = here;
    }
    return end;
}

}  // namespace ov::kernels::scalar
