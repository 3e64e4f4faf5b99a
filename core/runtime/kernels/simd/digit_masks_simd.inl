// The digit masks of digit_masks.h over the operations of <set>/vector_ops.inl; included
// inside namespace ov::kernels::<set> of a vector unit, after vector_ops.inl. Per vector: the
// digits by two compares ('0' - 1 < unit < '9' + 1 as signed 16-bit lanes, so units from
// 0x8000 on, which are negative, never pass), '0' and the two marks by one compare each; the
// units after the last whole vector are taken from the last vector that fits the range again
// (its lanes give the same bits); a range shorter than a vector goes unit by unit.

namespace {

constexpr int64_t DigitLanes = VecBytes / 2;

struct CDigitLanes {
    Vec digits, zeros, marks;
};

inline CDigitLanes DigitLanesOf(const char16_t* at, Vec mark1, Vec mark2)
{
    const Vec v = VLoad(at);
    return {VAnd(VCmpGt16(v, VSet16(0x2F)), VCmpGt16(VSet16(0x3A), v)), VCmpEq16(v, VSet16(0x30)),
            VOr(VCmpEq16(v, mark1), VCmpEq16(v, mark2))};
}

/// The masks of the vector at text + at (whose lanes all lie in the range), OR-ed in.
inline void AddLanes(const char16_t* text, int64_t at, Vec mark1, Vec mark2, CDigitMasks& masks)
{
    const CDigitLanes lanes = DigitLanesOf(text + at, mark1, mark2);
    masks.digits |= uint64_t(VMask16(lanes.digits)) << at;
    masks.zeros |= uint64_t(VMask16(lanes.zeros)) << at;
    masks.marks |= uint64_t(VMask16(lanes.marks)) << at;
}

}  // namespace

void DigitMasks(const char16_t* text, int64_t n, char16_t mark1, char16_t mark2, CDigitMasks& masks)
{
    if (n < DigitLanes) {
        ov::kernels::scalar::DigitMasks(text, n, mark1, mark2, masks);
        return;
    }
    masks = {};
    const Vec m1 = VSet16(short(mark1)), m2 = VSet16(short(mark2));
    int64_t i = 0;
    for (; i + 2 * DigitLanes <= n; i += 2 * DigitLanes) {
        const CDigitLanes a = DigitLanesOf(text + i, m1, m2);
        const CDigitLanes b = DigitLanesOf(text + i + DigitLanes, m1, m2);
        unsigned high = 0;
        unsigned low = VMask16x2(a.digits, b.digits, high);
        masks.digits |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
        low = VMask16x2(a.zeros, b.zeros, high);
        masks.zeros |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
        low = VMask16x2(a.marks, b.marks, high);
        masks.marks |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
    }
    for (; i + DigitLanes <= n; i += DigitLanes)
        AddLanes(text, i, m1, m2, masks);
    if (i < n)
        AddLanes(text, n - DigitLanes, m1, m2, masks);
}
