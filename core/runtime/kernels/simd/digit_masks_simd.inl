// The digit masks of digit_masks.h over the operations of <set>/vector_ops.inl; included
// inside namespace ov::kernels::<set> of a vector unit, after vector_ops.inl and a
// VPackBytes(a, b) that packs the 16-bit lanes of a, then b, to bytes with unsigned
// saturation, in order.
//
// When both marks lie in 1 to 0xFE, two vectors of units are packed to one of bytes and
// compared there: units from 0x100 on pack to 0xFF and units from 0x8000 on to 0, neither a
// digit ('0' - 1 < byte < '9' + 1 as signed bytes) nor a mark, and every unit below 0xFF packs
// to itself. Other marks are compared in 16-bit lanes (the digits by two compares as signed
// lanes, so units from 0x8000 on, which are negative, never pass), 64 units a word. The units
// after the last whole vector are taken from the last vector that fits the range again (its
// lanes give the same bits); a range shorter than a vector goes unit by unit.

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

/// The masks of one word: n units (at most 64) at text, in 16-bit lanes.
struct CWordMasks {
    uint64_t digits = 0, zeros = 0, marks = 0;

    /// The masks of the vector at text + at (whose lanes all lie in the word), OR-ed in.
    void AddLanes(const char16_t* text, int64_t at, Vec mark1, Vec mark2)
    {
        const CDigitLanes lanes = DigitLanesOf(text + at, mark1, mark2);
        digits |= uint64_t(VMask16(lanes.digits)) << at;
        zeros |= uint64_t(VMask16(lanes.zeros)) << at;
        marks |= uint64_t(VMask16(lanes.marks)) << at;
    }

    CWordMasks(const char16_t* text, int64_t n, char16_t mark1, char16_t mark2)
    {
        if (n < DigitLanes) {
            for (int64_t i = 0; i < n; ++i) {
                const char16_t c = text[i];
                digits |= uint64_t(c >= u'0' && c <= u'9') << i;
                zeros |= uint64_t(c == u'0') << i;
                marks |= uint64_t(c == mark1 || c == mark2) << i;
            }
            return;
        }
        const Vec m1 = VSet16(short(mark1)), m2 = VSet16(short(mark2));
        int64_t i = 0;
        for (; i + 2 * DigitLanes <= n; i += 2 * DigitLanes) {
            const CDigitLanes a = DigitLanesOf(text + i, m1, m2);
            const CDigitLanes b = DigitLanesOf(text + i + DigitLanes, m1, m2);
            unsigned high = 0;
            unsigned low = VMask16x2(a.digits, b.digits, high);
            digits |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
            low = VMask16x2(a.zeros, b.zeros, high);
            zeros |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
            low = VMask16x2(a.marks, b.marks, high);
            marks |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
        }
        for (; i + DigitLanes <= n; i += DigitLanes)
            AddLanes(text, i, m1, m2);
        if (i < n)
            AddLanes(text, n - DigitLanes, m1, m2);
    }
};

/// The masks of the VecBytes units at text, packed to bytes: bit i for text[i].
struct CByteMasks {
    uint64_t digits, zeros, marks;

    CByteMasks(const char16_t* text, Vec mark1, Vec mark2)
    {
        const Vec v = VPackBytes(VLoad(text), VLoad(text + DigitLanes));
        digits = VMask(VAnd(VCmpGt8(v, VSet8(0x2F)), VCmpGt8(VSet8(0x3A), v)));
        zeros = VMask(VCmpEq8(v, VSet8(0x30)));
        marks = VMask(VOr(VCmpEq8(v, mark1), VCmpEq8(v, mark2)));
    }
};

/// The masks of one word of n units (VecBytes to 64) at text, packed to bytes; the units
/// after the last whole vector from the vector that ends at the word's end.
inline void ByteWord(const char16_t* text, int64_t n, Vec mark1, Vec mark2, CDigitMasks& masks, int64_t w)
{
    uint64_t digits = 0, zeros = 0, marks = 0;
    int64_t i = 0;
    for (; i + VecBytes <= n; i += VecBytes) {
        const CByteMasks part(text + i, mark1, mark2);
        digits |= part.digits << i;
        zeros |= part.zeros << i;
        marks |= part.marks << i;
    }
    if (i < n) {
        const CByteMasks part(text + n - VecBytes, mark1, mark2);
        digits |= part.digits << (n - VecBytes);
        zeros |= part.zeros << (n - VecBytes);
        marks |= part.marks << (n - VecBytes);
    }
    masks.digits[w] = digits;
    masks.zeros[w] = zeros;
    masks.marks[w] = marks;
}

/// The last word's n units (1 to VecBytes - 1) from the vector that ends at its end, whose
/// first units lie in the word before.
inline void ByteWordTail(const char16_t* text, int64_t n, Vec mark1, Vec mark2, CDigitMasks& masks, int64_t w)
{
    const CByteMasks part(text + n - VecBytes, mark1, mark2);
    const int shift = int(VecBytes - n);
    masks.digits[w] = part.digits >> shift;
    masks.zeros[w] = part.zeros >> shift;
    masks.marks[w] = part.marks >> shift;
}

bool MarkPacks(char16_t mark)
{
    return mark > 0 && mark < 0xFF;
}

}  // namespace

void DigitMasks(const char16_t* text, int64_t n, char16_t mark1, char16_t mark2, CDigitMasks& masks)
{
    const int64_t words = (n + 63) >> 6;
    for (int64_t w = words; w < DigitMaskWords; ++w)
        masks.digits[w] = masks.zeros[w] = masks.marks[w] = 0;
    if (n >= VecBytes && MarkPacks(mark1) && MarkPacks(mark2)) {
        const Vec m1 = VSet8(char(mark1)), m2 = VSet8(char(mark2));
        for (int64_t w = 0; w < words; ++w) {
            const int64_t k = n - 64 * w < 64 ? n - 64 * w : 64;
            if (k >= VecBytes)
                ByteWord(text + 64 * w, k, m1, m2, masks, w);
            else
                ByteWordTail(text + 64 * w, k, m1, m2, masks, w);
        }
        return;
    }
    for (int64_t w = 0; w < words; ++w) {
        const CWordMasks word(text + 64 * w, n - 64 * w < 64 ? n - 64 * w : 64, mark1, mark2);
        masks.digits[w] = word.digits;
        masks.zeros[w] = word.zeros;
        masks.marks[w] = word.marks;
    }
}
