// The first-pair filter of batch finds over whole vectors (included by sse2/ and avx2/ after
// their vector_ops.inl): per vector of columns, the lanes where some entry's first unit
// stands and its second unit follows, from two loads of each base one unit apart. Columns
// whose second unit would lie at or past n, and the rest of the range, go to the scalar
// kernel, so the result is the scalar one.

int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set)
{
    constexpr int32_t Lanes = int32_t(VecBytes / 2);
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    const int count = set.m_nCount;
    Vec first[CMultiPairSet::MaxEntries], second[CMultiPairSet::MaxEntries];
    for (int j = 0; j < count; ++j) {
        first[j] = VSet16(short(set.m_aFirst[j]));
        second[j] = VSet16(short(set.m_aSecond[j]));
    }
    const bool anyCase = [&] {
        for (int j = 0; j < count; ++j)
            if (!set.m_abFold[j])
                return true;
        return false;
    }();
    int32_t s = from;
    // A vector of columns s .. s + Lanes - 1 reads units up to s + Lanes, which must be below n.
    for (; s < end && s + Lanes < n; s += Lanes) {
        Vec t0 = VZero(), t1 = VZero(), l0 = VZero(), l1 = VZero();
        if (anyCase) {
            t0 = VLoad(text + s);
            t1 = VLoad(text + s + 1);
        }
        if (set.m_bAnyFold) {
            l0 = VLoad(lower + s);
            l1 = VLoad(lower + s + 1);
        }
        Vec hit = VZero();
        for (int j = 0; j < count; ++j) {
            const Vec v0 = set.m_abFold[j] ? l0 : t0;
            Vec h = VCmpEq16(v0, first[j]);
            if (!set.m_abSingle[j])
                h = VAnd(h, VCmpEq16(set.m_abFold[j] ? l1 : t1, second[j]));
            hit = VOr(hit, h);
        }
        if (VNone(hit))
            continue;
        const unsigned mask = VMask16(hit);
        const int32_t col = s + int32_t(__builtin_ctz(mask));
        return col < end ? col : -1;
    }
    if (s >= end)
        return -1;
    return ov::kernels::scalar::MultiPairStart(text, lower, s, end, n, set);
}
