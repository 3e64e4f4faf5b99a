// The edge-pair filter of batch finds: the SSE2 and AVX2 kernels give the scalar kernel's
// column on seeded entry sets and lines (every start, ends near the vector edges and the
// line end), and the scalar kernel gives the naive first column.

#include "core/runtime/kernels/multi_pair.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ov::kernels::CMultiPairSet;

int32_t Naive(const std::u16string& text, const std::u16string& lower, int32_t from, int32_t end,
              const CMultiPairSet& set)
{
    const int32_t n = int32_t(text.size());
    for (int32_t s = std::max(from, 0); s < std::min(end, n); ++s)
        for (int j = 0; j < set.m_nCount; ++j) {
            const std::u16string& b = set.m_abFold[j] ? lower : text;
            const int32_t at = set.m_anLastAt[j];
            if (b[size_t(s)] == set.m_aFirst[j] &&
                (at == 0 || (s + at < n && b[size_t(s + at)] == set.m_aLast[j])))
                return s;
        }
    return -1;
}

TEST(MultiPairKernelTest, EveryFamilyGivesTheNaiveColumn)
{
    std::vector<std::pair<const char*, ov::kernels::PFN_MULTI_PAIR_START>> kernels = {
        {"scalar", &ov::kernels::scalar::MultiPairStart}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::MultiPairStart});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::MultiPairStart});
#endif
    EXPECT_EQ(ov::kernels::MultiPairStartFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::MultiPairStart);
    std::mt19937 rng(4711);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char16_t units[] = {u'a', u'b', u'c', u'A', u'B', 0xFFFF, 0x8000, 0x0000, 0xD83D, 0xDE00};
    for (int round = 0; round < 3000; ++round) {
        CMultiPairSet set;
        set.m_nCount = pick(0, CMultiPairSet::MaxEntries);
        for (int j = 0; j < set.m_nCount; ++j) {
            set.m_aFirst[j] = units[pick(0, 9)];
            set.m_aLast[j] = units[pick(0, 9)];
            set.m_anLastAt[j] = pick(0, 4) == 0 ? 0 : pick(1, 20);
            set.m_abFold[j] = pick(0, 2) == 0;
            set.m_bAnyFold = set.m_bAnyFold || set.m_abFold[j];
        }
        // Lines around the vector widths, the units rare enough that hits fall anywhere.
        const int n = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 200);
        std::u16string text(size_t(n), u'z'), lower(size_t(n), u'y');
        for (int i = 0; i < n; ++i) {
            if (pick(0, 12) == 0)
                text[size_t(i)] = units[pick(0, 9)];
            if (pick(0, 12) == 0)
                lower[size_t(i)] = units[pick(0, 9)];
        }
        // Exact-size heap copies, so that a read past n shows under the sanitizers.
        std::vector<char16_t> t(text.begin(), text.end()), l(lower.begin(), lower.end());
        for (int k = 0; k < 6; ++k) {
            const int32_t from = pick(0, n + 1), end = pick(0, 1) ? n : pick(0, n + 2);
            const int32_t want = Naive(text, lower, from, end, set);
            for (const auto& [name, kernel] : kernels)
                ASSERT_EQ(kernel(t.data(), set.m_bAnyFold ? l.data() : nullptr, from, end, n, set), want)
                    << name << " round " << round << " n " << n << " from " << from << " end " << end
                    << " entries " << set.m_nCount;
        }
    }
}

}  // namespace
