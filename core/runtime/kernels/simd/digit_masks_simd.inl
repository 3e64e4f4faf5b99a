// The digit masks of digit_masks.h over the operations of <set>/vector_ops.inl; included
// inside namespace ov::kernels::<set> of a vector unit, after vector_ops.inl and a
// VPackBytes(a, b) that packs the 16-bit lanes of a, then b, to bytes with unsigned
// saturation, in order.
//
// When both marks lie in 1 to 0xFE, two vectors of units are packed to one of bytes and
// compared there: units from 0x100 on pack to 0xFF and units from 0x8000 on to 0, neither a
// digit ('0' - 1 < byte < '9' + 1 as signed bytes, and so for the first digits' bounds) nor a
// mark, and every unit below 0xFF packs to itself. Other marks are compared in 16-bit lanes
// (the digits by two compares as signed lanes, so units from 0x8000 on, which are negative,
// never pass), 64 units a word. The units after the last whole vector are taken from the
// last vector that fits the range again (its lanes give the same bits); a range shorter than
// a vector goes unit by unit.

namespace {

constexpr int64_t DigitLanes = VecBytes / 2;

/// The compare values of the marks and of the first digits' bounds, in 16-bit lanes or bytes.
struct CDigitBounds {
    Vec mark1, mark2, firstBelow, firstAbove;
};

struct CDigitLanes {
    Vec digits, zeros, firsts, marks;
};

inline CDigitLanes DigitLanesOf(const char16_t* at, const CDigitBounds& b)
{
    const Vec v = VLoad(at);
    return {VAnd(VCmpGt16(v, VSet16(0x2F)), VCmpGt16(VSet16(0x3A), v)), VCmpEq16(v, VSet16(0x30)),
            VAnd(VCmpGt16(v, b.firstBelow), VCmpGt16(b.firstAbove, v)),
            VOr(VCmpEq16(v, b.mark1), VCmpEq16(v, b.mark2))};
}

/// The masks of one word: n units (at most 64) at text, in 16-bit lanes.
struct CWordMasks {
    uint64_t digits = 0, zeros = 0, firsts = 0, marks = 0;

    /// The masks of the vector at text + at (whose lanes all lie in the word), OR-ed in.
    void AddLanes(const char16_t* text, int64_t at, const CDigitBounds& b)
    {
        const CDigitLanes lanes = DigitLanesOf(text + at, b);
        digits |= uint64_t(VMask16(lanes.digits)) << at;
        zeros |= uint64_t(VMask16(lanes.zeros)) << at;
        firsts |= uint64_t(VMask16(lanes.firsts)) << at;
        marks |= uint64_t(VMask16(lanes.marks)) << at;
    }

    CWordMasks(const char16_t* text, int64_t n, CDigitMarks m)
    {
        if (n < DigitLanes) {
            for (int64_t i = 0; i < n; ++i) {
                const char16_t c = text[i];
                digits |= uint64_t(c >= u'0' && c <= u'9') << i;
                zeros |= uint64_t(c == u'0') << i;
                firsts |= uint64_t(c >= m.firstLow && c <= m.firstHigh) << i;
                marks |= uint64_t(c == m.mark1 || c == m.mark2) << i;
            }
            return;
        }
        const CDigitBounds b = {VSet16(short(m.mark1)), VSet16(short(m.mark2)), VSet16(short(m.firstLow - 1)),
                                VSet16(short(m.firstHigh + 1))};
        int64_t i = 0;
        for (; i + 2 * DigitLanes <= n; i += 2 * DigitLanes) {
            const CDigitLanes x = DigitLanesOf(text + i, b);
            const CDigitLanes y = DigitLanesOf(text + i + DigitLanes, b);
            unsigned high = 0;
            unsigned low = VMask16x2(x.digits, y.digits, high);
            digits |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
            low = VMask16x2(x.zeros, y.zeros, high);
            zeros |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
            low = VMask16x2(x.firsts, y.firsts, high);
            firsts |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
            low = VMask16x2(x.marks, y.marks, high);
            marks |= (uint64_t(low) | uint64_t(high) << DigitLanes) << i;
        }
        for (; i + DigitLanes <= n; i += DigitLanes)
            AddLanes(text, i, b);
        if (i < n)
            AddLanes(text, n - DigitLanes, b);
    }
};

/// The masks of the VecBytes units at text, packed to bytes: bit i for text[i]. A byte lies
/// in [low, low + k) when (byte - low - 0x80) as a signed byte lies below k - 0x80 (the
/// difference wraps, so no byte passes from below low): one subtraction and one compare; with
/// two, equal marks take one compare.
template <bool TwoMarks>
struct CByteMasks {
    uint64_t digits, zeros, firsts, marks;

    CByteMasks(const char16_t* text, const CDigitBounds& b)
    {
        const Vec v = VPackBytes(VLoad(text), VLoad(text + DigitLanes));
        digits = VMask(VCmpGt8(VSet8(char(10 - 0x80)), VSub8(v, VSet8(char(0x30 + 0x80)))));
        zeros = VMask(VCmpEq8(v, VSet8(0x30)));
        firsts = VMask(VCmpGt8(b.firstAbove, VSub8(v, b.firstBelow)));
        marks = TwoMarks ? VMask(VOr(VCmpEq8(v, b.mark1), VCmpEq8(v, b.mark2))) : VMask(VCmpEq8(v, b.mark1));
    }
};

/// The masks of one word of n units (VecBytes to 64) at text, packed to bytes; the units
/// after the last whole vector from the vector that ends at the word's end.
template <bool TwoMarks>
inline void ByteWord(const char16_t* text, int64_t n, const CDigitBounds& b, CDigitMasks& masks, int64_t w)
{
    uint64_t digits = 0, zeros = 0, firsts = 0, marks = 0;
    int64_t i = 0;
    for (; i + VecBytes <= n; i += VecBytes) {
        const CByteMasks<TwoMarks> part(text + i, b);
        digits |= part.digits << i;
        zeros |= part.zeros << i;
        firsts |= part.firsts << i;
        marks |= part.marks << i;
    }
    if (i < n) {
        const CByteMasks<TwoMarks> part(text + n - VecBytes, b);
        digits |= part.digits << (n - VecBytes);
        zeros |= part.zeros << (n - VecBytes);
        firsts |= part.firsts << (n - VecBytes);
        marks |= part.marks << (n - VecBytes);
    }
    masks.digits[w] = digits;
    masks.zeros[w] = zeros;
    masks.firsts[w] = firsts;
    masks.marks[w] = marks;
}

/// The masks of one whole word of 64 units at text, packed to bytes (ByteWord with n = 64,
/// every shift a constant).
template <bool TwoMarks>
inline void FullByteWord(const char16_t* text, const CDigitBounds& b, CDigitMasks& masks, int64_t w)
{
    uint64_t digits = 0, zeros = 0, firsts = 0, marks = 0;
#pragma GCC unroll 4
    for (int64_t i = 0; i < 64; i += VecBytes) {
        const CByteMasks<TwoMarks> part(text + i, b);
        digits |= part.digits << i;
        zeros |= part.zeros << i;
        firsts |= part.firsts << i;
        marks |= part.marks << i;
    }
    masks.digits[w] = digits;
    masks.zeros[w] = zeros;
    masks.firsts[w] = firsts;
    masks.marks[w] = marks;
}

/// The last word's n units (1 to VecBytes - 1) from the vector that ends at its end, whose
/// first units lie in the word before.
template <bool TwoMarks>
inline void ByteWordTail(const char16_t* text, int64_t n, const CDigitBounds& b, CDigitMasks& masks, int64_t w)
{
    const CByteMasks<TwoMarks> part(text + n - VecBytes, b);
    const int shift = int(VecBytes - n);
    masks.digits[w] = part.digits >> shift;
    masks.zeros[w] = part.zeros >> shift;
    masks.firsts[w] = part.firsts >> shift;
    masks.marks[w] = part.marks >> shift;
}

bool MarkPacks(char16_t mark)
{
    return mark > 0 && mark < 0xFF;
}

/// The byte road over every word of n units from word firstWord on (n at least VecBytes).
template <bool TwoMarks>
void ByteWords(const char16_t* text, int64_t n, const CDigitBounds& b, CDigitMasks& masks, int64_t firstWord)
{
    const int64_t whole = n >> 6, words = (n + 63) >> 6;
    for (int64_t w = firstWord; w < whole; ++w)
        FullByteWord<TwoMarks>(text + 64 * w, b, masks, w);
    for (int64_t w = whole > firstWord ? whole : firstWord; w < words; ++w) {
        const int64_t k = n - 64 * w;
        if (k >= VecBytes)
            ByteWord<TwoMarks>(text + 64 * w, k, b, masks, w);
        else
            ByteWordTail<TwoMarks>(text + 64 * w, k, b, masks, w);
    }
}

}  // namespace

void DigitMasks(const char16_t* text, int64_t n, CDigitMarks m, CDigitMasks& masks, int64_t firstWord)
{
    const int64_t words = (n + 63) >> 6;
    for (int64_t w = words; w < DigitMaskWords; ++w)
        masks.digits[w] = masks.zeros[w] = masks.firsts[w] = masks.marks[w] = 0;
    if (n >= VecBytes && MarkPacks(m.mark1) && MarkPacks(m.mark2)) {
        // The first digits' bounds as the subtraction and the compare of CByteMasks take them.
        const CDigitBounds b = {VSet8(char(m.mark1)), VSet8(char(m.mark2)), VSet8(char(m.firstLow + 0x80)),
                                VSet8(char(m.firstHigh - m.firstLow + 1 - 0x80))};
        if (m.mark1 == m.mark2)
            ByteWords<false>(text, n, b, masks, firstWord);
        else
            ByteWords<true>(text, n, b, masks, firstWord);
        return;
    }
    for (int64_t w = firstWord; w < words; ++w) {
        const CWordMasks word(text + 64 * w, n - 64 * w < 64 ? n - 64 * w : 64, m);
        masks.digits[w] = word.digits;
        masks.zeros[w] = word.zeros;
        masks.firsts[w] = word.firsts;
        masks.marks[w] = word.marks;
    }
}
