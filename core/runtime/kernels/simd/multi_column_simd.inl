// The column filter of batch finds over whole vectors (included by sse2/ and avx2/ after
// their vector_ops.inl): per vector of columns, the lanes where each probe's load (at the
// columns plus its offset) equals one of its units, the probes unrolled by their count.
// Columns whose probe would lie at or past n, and the rest of the range, go to the scalar
// kernel, so the result is the scalar one.

#include "core/runtime/kernels/simd/first_column_simd.inl"

namespace {

template <int P>
int32_t ColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set)
{
    constexpr int U = CMultiColumnSet::MaxUnits;
    Vec units[P][U];
    int counts[P];
    int32_t reach = 0;
    for (int p = 0; p < P; ++p) {
        counts[p] = std::clamp(set.m_anUnits[p], 0, U);
        for (int u = 0; u < counts[p]; ++u)
            units[p][u] = VSet16(short(set.m_aUnits[p][u]));
        reach = std::max(reach, set.m_anAt[p]);
    }
    // The lanes of the columns at ... at + Lanes - 1 that pass every probe, bit i for at + i.
    auto lanes = [&](int32_t at) {
        Vec all = VZero();
        for (int p = 0; p < P; ++p) {
            const Vec v = VLoad(base + at + set.m_anAt[p]);
            Vec one = VZero();
            for (int u = 0; u < counts[p]; ++u)
                one = VOr(one, VCmpEq16(v, units[p][u]));
            all = p == 0 ? one : VAnd(all, one);
        }
        return VNone(all) ? 0u : VMask16(all);
    };
    return FirstMarkedColumn(from, end, n, reach, lanes,
                             [&](int32_t s) { return ov::kernels::scalar::MultiColumnStart(base, s, end, n, set); });
}

}  // namespace

int32_t MultiColumnStart(const char16_t* base, int32_t from, int32_t end, int32_t n, const CMultiColumnSet& set)
{
    if (from < 0)
        from = 0;
    if (end > n)
        end = n;
    for (int p = 0; p < set.m_nProbes; ++p)
        if (set.m_anAt[p] < 0)
            return ov::kernels::scalar::MultiColumnStart(base, from, end, n, set);
    switch (set.m_nProbes) {
    case 1: return ColumnStart<1>(base, from, end, n, set);
    case 2: return ColumnStart<2>(base, from, end, n, set);
    case 3: return ColumnStart<3>(base, from, end, n, set);
    default: return ov::kernels::scalar::MultiColumnStart(base, from, end, n, set);
    }
}
