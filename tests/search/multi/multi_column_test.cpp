// The column filter of batch finds: the SSE2 and AVX2 kernels give the scalar kernel's
// column on seeded probe sets and lines (every start, ends near the vector edges and the
// line end), and the scalar kernel gives the naive first column.

#include "core/runtime/kernels/multi_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::kernels::CMultiColumnSet;

int32_t Naive(const std::u16string& base, int32_t from, int32_t end, const CMultiColumnSet& set)
{
    const int32_t n = int32_t(base.size());
    for (int32_t s = std::max(from, 0); s < std::min(end, n); ++s) {
        bool all = true;
        for (int p = 0; p < set.m_nProbes; ++p) {
            const int32_t at = s + set.m_anAt[p];
            const char16_t* units = set.m_aUnits[p];
            all = all && at < n && std::find(units, units + set.m_anUnits[p], base[size_t(at)]) != units + set.m_anUnits[p];
        }
        if (all)
            return s;
    }
    return -1;
}

std::vector<std::pair<const char*, ov::kernels::PFN_MULTI_COLUMN_START>> Kernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_MULTI_COLUMN_START>> kernels = {
        {"scalar", &ov::kernels::scalar::MultiColumnStart}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::MultiColumnStart});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::MultiColumnStart});
#endif
    return kernels;
}

TEST(MultiColumnKernelTest, EveryFamilyGivesTheNaiveColumn)
{
    const auto kernels = Kernels();
    EXPECT_EQ(ov::kernels::MultiColumnStartFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::MultiColumnStart);
    std::mt19937 rng(4712);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Units with the sign bit set, zero and surrogates, so that no lane compare is signed.
    const char16_t units[] = {u'a', u'b', u'c', u'A', u'B', 0xFFFF, 0x8000, 0x0000, 0xD83D, 0xDE00, 0x00E9, u'1'};
    constexpr int Units = int(sizeof units / sizeof units[0]);
    for (int round = 0; round < 4000; ++round) {
        CMultiColumnSet set;
        set.m_nProbes = pick(0, CMultiColumnSet::MaxProbes);
        for (int p = 0; p < set.m_nProbes; ++p) {
            set.m_anAt[p] = pick(0, 3) == 0 ? 0 : pick(0, 40);
            set.m_anUnits[p] = pick(0, 5) == 0 ? 0 : pick(1, CMultiColumnSet::MaxUnits);
            for (int u = 0; u < set.m_anUnits[p]; ++u)
                set.m_aUnits[p][u] = units[pick(0, Units - 1)];
        }
        // Lines around the vector widths, the units rare enough that hits fall anywhere.
        const int n = pick(0, 3) == 0 ? pick(0, 48) : pick(0, 300);
        std::u16string base(size_t(n), u'z');
        const int density = pick(1, 6);
        for (int i = 0; i < n; ++i)
            if (pick(0, density) == 0)
                base[size_t(i)] = units[pick(0, Units - 1)];
        // An exact-size heap copy, so that a read past n shows under the sanitizers.
        std::vector<char16_t> b(base.begin(), base.end());
        for (int k = 0; k < 8; ++k) {
            const int32_t from = pick(-1, n + 1), end = pick(0, 1) ? n : pick(0, n + 2);
            const int32_t want = Naive(base, from, end, set);
            for (const auto& [name, kernel] : kernels)
                ASSERT_EQ(kernel(b.data(), from, end, n, set), want)
                    << name << " round " << round << " n " << n << " from " << from << " end " << end << " probes "
                    << set.m_nProbes;
        }
    }
}

/// One hit at every column of a long line, near each vector edge: every family stops there.
TEST(MultiColumnKernelTest, AHitAtEveryColumnIsFoundByEveryFamily)
{
    const auto kernels = Kernels();
    CMultiColumnSet set;
    set.m_nProbes = 3;
    set.m_anAt[0] = 0;
    set.m_anAt[1] = 5;
    set.m_anAt[2] = 33;
    set.m_anUnits[0] = 1;
    set.m_aUnits[0][0] = u'n';
    set.m_anUnits[1] = 2;
    set.m_aUnits[1][0] = 0xD83D;
    set.m_aUnits[1][1] = u'e';
    set.m_anUnits[2] = 1;
    set.m_aUnits[2][0] = 0xDE00;
    const int32_t n = 200;
    for (int32_t hit = 0; hit + 33 < n; ++hit) {
        std::vector<char16_t> line(size_t(n), u'.');
        line[size_t(hit)] = u'n';
        line[size_t(hit + 5)] = 0xD83D;
        line[size_t(hit + 33)] = 0xDE00;
        // A near miss just before: two probes of three.
        if (hit > 0) {
            line[size_t(hit - 1)] = u'n';
            line[size_t(hit + 4)] = u'e';
        }
        for (const auto& [name, kernel] : kernels) {
            EXPECT_EQ(kernel(line.data(), 0, n, n, set), hit) << name << " hit " << hit;
            EXPECT_EQ(kernel(line.data(), hit + 1, n, n, set), -1) << name << " hit " << hit;
            EXPECT_EQ(kernel(line.data(), 0, hit, n, set), -1) << name << " hit " << hit;
        }
    }
}

}  // namespace
