// The few-units search: the SSE2 and AVX2 kernels give the scalar kernel's index on seeded
// unit sets and lines (every start, ends near the vector widths and the line end), and the
// scalar kernel gives the naive first index.

#include "core/runtime/kernels/any_unit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

int64_t Naive(const std::vector<char16_t>& text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    for (int64_t i = from; i < end; ++i)
        for (size_t k = 0; k < n; ++k)
            if (text[size_t(i)] == units[k])
                return i;
    return end;
}

TEST(AnyUnitKernelTest, EveryFamilyGivesTheNaiveIndex)
{
    std::vector<std::pair<const char*, ov::kernels::PFN_FIND_ANY_UNIT>> kernels = {
        {"scalar", &ov::kernels::scalar::FindAnyUnit}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::FindAnyUnit});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::FindAnyUnit});
#endif
    EXPECT_EQ(ov::kernels::FindAnyUnitFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::FindAnyUnit);
    std::mt19937 rng(4712);
    auto pick = [&](int lo, int hi) { return int(lo + rng() % uint32_t(hi - lo + 1)); };
    const char16_t pool[] = {u'.', u':', u'@', u'&', u'\\', 0, 0xFFFF, 0x8000, 0xD83D, 0xDE00, u'a'};
    for (int round = 0; round < 4000; ++round) {
        char16_t units[ov::kernels::AnyUnitMax];
        const size_t n = size_t(pick(0, int(ov::kernels::AnyUnitMax)));
        for (size_t k = 0; k < n; ++k)
            units[k] = pool[pick(0, int(std::size(pool)) - 1)];
        // Lines around the vector widths, the units rare enough that hits fall anywhere.
        const int len = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 200);
        // An exact-size heap copy, so that a read past the end shows under the sanitizers.
        std::vector<char16_t> text(size_t(len), u'z');
        for (int i = 0; i < len; ++i)
            if (pick(0, 15) == 0)
                text[size_t(i)] = pool[pick(0, int(std::size(pool)) - 1)];
        for (int k = 0; k < 8; ++k) {
            const int64_t from = pick(0, len), end = pick(0, 1) ? len : pick(int(from), len);
            const int64_t want = Naive(text, from, end, units, n);
            for (const auto& [name, kernel] : kernels)
                ASSERT_EQ(kernel(text.data(), from, end, units, n), want)
                    << name << " round " << round << " len " << len << " from " << from << " end " << end
                    << " units " << n;
        }
    }
}

}  // namespace
