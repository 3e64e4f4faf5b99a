// The separator and quote bits of 32 units and the Base64 of one cell for the cells walk of
// base64_cells_walk.inl, by the vectors of a family's vector_ops.inl and its steps of
// base64_units_simd.inl (included by sse2/ and avx2/ base64_units.cpp after them).

namespace {

/// The separator and quote bits of the 32 units at p; whether one of them is 0x80 or above.
[[gnu::always_inline]] inline bool CellBlockMasks(const char16_t* p, char16_t sep, char16_t quote, uint32_t& seps, uint32_t& quotes)
{
    constexpr int Units = int(VecBytes / 2);
    const Vec s = VSet16(short(sep)), q = VSet16(short(quote));
    Vec ored = VZero();
    for (int j = 0; j < 32; j += 2 * Units) {
        const Vec a = VLoad(p + j), b = VLoad(p + j + Units);
        ored = VOr(ored, VOr(a, b));
        unsigned high = 0;
        const unsigned low = VMask16x2(VCmpEq16(a, s), VCmpEq16(b, s), high);
        seps |= (low | high << Units) << j;
        const unsigned quoteLow = VMask16x2(VCmpEq16(a, q), VCmpEq16(b, q), high);
        quotes |= (quoteLow | high << Units) << j;
    }
    return VMask(VCmpEq16(VAnd(ored, VSet16(short(0xFF80))), VZero())) != FullMask;
}

/// Base64 of the cell [b, e) of the line [line, line + n) at o, a step of StepUnits units at
/// a time, each read in place where 16 units of the line follow its first, else from tail
/// (the line's units from base on, then zeros); the padding over the characters of the
/// zero units of the last group. May write 16 units past the result. Its length.
[[gnu::always_inline]] inline int64_t EncodeCellOfLine(const char16_t* line, int32_t n, const char16_t* tail,
                                                       int32_t base, int32_t b, int32_t e, char16_t* o)
{
    const int32_t k = e - b;
    char16_t* to = o;
    for (int32_t q = b; q < e; q += int32_t(StepUnits), to += StepUnits / 3 * 4) {
        const char16_t* const p = q + 16 <= n ? line + q : tail + (q - base);
        VStore(to, Base64Characters(GroupValues(LoadStep(p, 0, e - q))));
    }
    // k >= 0: the groups by one unsigned division, the padding from them.
    const uint32_t groups = (uint32_t(k) + 2) / 3;
    const int64_t length = int64_t(groups) * 4;
    std::memcpy(o + length - (groups * 3 - uint32_t(k)), u"==", 2 * sizeof(char16_t));
    return length;
}

}  // namespace

#include "core/runtime/kernels/base64_cells_walk.inl"
