// The edge-pair filter of batch finds over whole vectors (included by sse2/ and avx2/ after
// their vector_ops.inl): per vector of columns, the lanes where some entry's first unit
// stands and its last unit at its place, from two loads per entry (its first unit's and its
// last unit's column), unrolled by the entry count. Columns whose last unit would lie at or past n,
// and the rest of the range, go to the scalar kernel, so the result is the scalar one.

#include "core/runtime/kernels/simd/first_column_simd.inl"

namespace {

/// The kernel body for C entries (unrolled). A one-unit entry tests its first unit twice,
/// which gives the one test.
template <int C>
int32_t PairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                  const CMultiPairSet& set)
{
    Vec first[C > 0 ? C : 1], last[C > 0 ? C : 1];
    const char16_t* firstBase[C > 0 ? C : 1];
    const char16_t* lastBase[C > 0 ? C : 1];
    int32_t reach = 0;
    for (int j = 0; j < C; ++j) {
        const char16_t* base = set.m_abFold[j] ? lower : text;
        const bool single = set.m_anLastAt[j] <= 0;
        first[j] = VSet16(short(set.m_aFirst[j]));
        last[j] = VSet16(short(single ? set.m_aFirst[j] : set.m_aLast[j]));
        firstBase[j] = base;
        lastBase[j] = base + (single ? 0 : set.m_anLastAt[j]);
        reach = std::max(reach, single ? 0 : set.m_anLastAt[j]);
    }
    // The lanes of the columns at ... at + Lanes - 1 that hold a candidate, bit i for at + i.
    auto lanes = [&](int32_t at) {
        Vec hit = VZero();
        for (int j = 0; j < C; ++j)
            hit = VOr(hit, VAnd(VCmpEq16(VLoad(firstBase[j] + at), first[j]),
                                VCmpEq16(VLoad(lastBase[j] + at), last[j])));
        return VNone(hit) ? 0u : VMask16(hit);
    };
    return FirstMarkedColumn(from, end, n, reach, lanes,
                             [&](int32_t s) { return ov::kernels::scalar::MultiPairStart(text, lower, s, end, n, set); });
}

}  // namespace

int32_t MultiPairStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, int32_t n,
                       const CMultiPairSet& set)
{
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    switch (set.m_nCount) {
    case 1: return PairStart<1>(text, lower, from, end, n, set);
    case 2: return PairStart<2>(text, lower, from, end, n, set);
    case 3: return PairStart<3>(text, lower, from, end, n, set);
    case 4: return PairStart<4>(text, lower, from, end, n, set);
    case 5: return PairStart<5>(text, lower, from, end, n, set);
    case 6: return PairStart<6>(text, lower, from, end, n, set);
    case 7: return PairStart<7>(text, lower, from, end, n, set);
    case 8: return PairStart<8>(text, lower, from, end, n, set);
    default: return ov::kernels::scalar::MultiPairStart(text, lower, from, end, n, set);
    }
}
