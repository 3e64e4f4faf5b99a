// The edge-pair filter of batch finds over whole vectors (included by sse2/ and avx2/ after
// their vector_ops.inl): per vector of columns, the lanes where some entry's first unit
// stands and its last unit at its place, from one load of each base per column vector and
// one per entry at its last unit's offset. Columns whose last unit would lie at or past n,
// and the rest of the range, go to the scalar kernel, so the result is the scalar one.

int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set)
{
    constexpr int32_t Lanes = int32_t(VecBytes / 2);
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    const int count = set.m_nCount;
    Vec first[CMultiPairSet::MaxEntries], last[CMultiPairSet::MaxEntries];
    const char16_t* lastBase[CMultiPairSet::MaxEntries];
    int32_t reach = 0;
    bool anyCase = false;
    for (int j = 0; j < count; ++j) {
        first[j] = VSet16(short(set.m_aFirst[j]));
        last[j] = VSet16(short(set.m_aLast[j]));
        lastBase[j] = (set.m_abFold[j] ? lower : text) + set.m_anLastAt[j];
        reach = std::max(reach, set.m_anLastAt[j]);
        anyCase = anyCase || !set.m_abFold[j];
    }
    // The lanes of the columns at ... at + Lanes - 1 that hold a candidate, bit i for at + i.
    auto lanes = [&](int32_t at) {
        const Vec t0 = anyCase ? VLoad(text + at) : VZero();
        const Vec l0 = set.m_bAnyFold ? VLoad(lower + at) : VZero();
        Vec hit = VZero();
        for (int j = 0; j < count; ++j) {
            Vec h = VCmpEq16(set.m_abFold[j] ? l0 : t0, first[j]);
            if (set.m_anLastAt[j] > 0)
                h = VAnd(h, VCmpEq16(VLoad(lastBase[j] + at), last[j]));
            hit = VOr(hit, h);
        }
        return VNone(hit) ? 0u : VMask16(hit);
    };
    // A vector of columns s .. s + Lanes - 1 reads units up to s + Lanes - 1 + reach, which
    // must be below n.
    const int64_t lastVector = int64_t(n) - Lanes - reach;
    int32_t s = from;
    for (; s < end && s <= lastVector; s += Lanes) {
        const unsigned mask = lanes(s);
        if (mask) {
            const int32_t col = s + int32_t(__builtin_ctz(mask));
            return col < end ? col : -1;
        }
    }
    if (s >= end)
        return -1;
    // The columns left before the last vector that fits: that vector again, over the columns
    // below s masked off.
    if (lastVector >= 0 && s < lastVector + Lanes && lastVector + Lanes > from) {
        const int32_t at = int32_t(lastVector);
        const unsigned below = s > at ? (1u << (s - at)) - 1u : 0u;
        const unsigned mask = lanes(at) & ~below;
        if (mask) {
            const int32_t col = at + int32_t(__builtin_ctz(mask));
            return col < end ? col : -1;
        }
        s = at + Lanes;
        if (s >= end)
            return -1;
    }
    return ov::kernels::scalar::MultiPairStart(text, lower, s, end, n, set);
}
