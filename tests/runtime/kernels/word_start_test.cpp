// The word-start filter of the highlight-word walk: the AVX2 kernel gives the scalar
// kernel's position on seeded sets (with and without words that may begin inside a word) and
// lines (every start, ends near the vector width and the line end, units on both sides of 128
// and 255), and the scalar kernel gives the naive position.

#include "core/runtime/kernels/word_start.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ov::kernels::CUnitSet128;

// Each set is kept twice: as std::set for Naive and inside CWordStartSets for the kernels. Each
// insert in the test must be paired with an Add to the matching member, or the two sides would
// answer for different words.
struct CSets {
    std::set<char16_t> seps, first, lowerFirst, inside, lowerInside;
    ov::kernels::CWordStartSets sets;
};

// Units from 128 on are looked up in no set by Naive's begin and start tests: they count both as a
// separator and as a possible first unit.
bool Wide(char16_t u)
{
    return u >= 128;
}

// The first position in [from, end) where a word may start, or end if there is none. With the text
// "a b", a space in seps, b in first and from 0, position 1 begins but cannot start, and position
// 2 follows a separator and is returned.
int32_t Naive(const std::vector<char16_t>& t, const std::vector<char16_t>& l, int32_t from, int32_t end,
              bool fromStarts, const CSets& s)
{
    auto separates = [&](int32_t i) { return Wide(t[size_t(i)]) || Wide(l[size_t(i)]) ||
                                             s.seps.count(t[size_t(i)]) || s.seps.count(l[size_t(i)]); };
    for (int32_t i = from; i < end; ++i) {
        // At from the caller's flag stands in for the unit before, so nothing in front of from is
        // read. A separator also begins at its own position, which lets a word such as "#if" start
        // right after a letter.
        const bool begins = (i == from ? fromStarts : separates(i - 1)) || separates(i);
        const bool starts = Wide(t[size_t(i)]) || s.first.count(t[size_t(i)]) || Wide(l[size_t(i)]) ||
                            s.lowerFirst.count(l[size_t(i)]);
        // A unit of the inside sets is a hit whatever stands before it; the other units also need
        // a beginning.
        if (s.inside.count(t[size_t(i)]) || s.lowerInside.count(l[size_t(i)]) || (begins && starts))
            return i;
    }
    return end;
}

TEST(WordStartKernelTest, EveryFamilyGivesTheNaivePosition)
{
    std::vector<std::pair<const char*, ov::kernels::PFN_WORD_START>> kernels = {
        {"scalar", &ov::kernels::scalar::WordStart}};
#if defined(__x86_64__)
    // The kernel runs only where the CPU reports both AVX2 and BMI2; elsewhere its instructions
    // could fault, and the scalar kernel is tested alone.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::WordStart});
#endif
    EXPECT_EQ(ov::kernels::WordStartFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::WordStart);
    // There is no separate kernel for the Sse2 selection: it must give the scalar one.
    EXPECT_EQ(ov::kernels::WordStartFor(ov::EKernelSelection::Sse2), &ov::kernels::scalar::WordStart);
    std::mt19937 rng(4713);
    auto pick = [&](int lo, int hi) { return int(lo + rng() % uint32_t(hi - lo + 1)); };
    // The first eleven entries must stay below 128, since the first-unit sets are drawn from them
    // by index. The wide units after them appear only in the lines; 0x8000 and 0xFFFF are negative
    // as signed 16-bit values, which a signed comparison would misplace.
    const char16_t pool[] = {u'a', u'b', u'i', u'I', u'z', u' ', u'.', u'(', u'#', u'_', u'0', 0, 127, 128, 255,
                             256, 0x3000, 0xD83D, 0xDE00, 0xFFFF, 0x8000, 0x7F7F};
    for (int round = 0; round < 3000; ++round) {
        CSets s;
        for (int k = pick(0, 12); k > 0; --k) {
            const char16_t u = char16_t(pick(0, 127));
            s.seps.insert(u);
            s.sets.seps.Add(u);
        }
        for (int k = pick(0, 6); k > 0; --k) {
            const char16_t u = pool[pick(0, 10)];
            s.first.insert(u);
            s.sets.first.Add(u);
            if (pick(0, 3) == 0 && u < 128) {
                s.inside.insert(u);
                s.sets.inside.Add(u);
            }
        }
        for (int k = pick(0, 6); k > 0; --k) {
            const char16_t u = pool[pick(0, 10)];
            s.lowerFirst.insert(u);
            s.sets.lowerFirst.Add(u);
            if (pick(0, 3) == 0 && u < 128) {
                s.lowerInside.insert(u);
                s.sets.lowerInside.Add(u);
            }
        }
        // A quarter of the rounds have at most 40 units, so that short lines and tails come up
        // often.
        const int n = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 120);
        // Exact-size heap copies, so that a read past n shows under the sanitizers.
        std::vector<char16_t> t(static_cast<size_t>(n)), l(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Three times in four the unit is c, d or e, which no first or inside set holds, so a
            // scan can run far before it finds a position.
            t[size_t(i)] = pick(0, 3) ? char16_t(u'c' + pick(0, 2)) : pool[pick(0, int(std::size(pool)) - 1)];
            // The second line is not a real lower-casing: about a quarter of its units are drawn
            // anew, so that a hit may come from either line alone.
            l[size_t(i)] = pick(0, 3) ? t[size_t(i)] : pool[pick(0, int(std::size(pool)) - 1)];
        }
        for (int k = 0; k < 6; ++k) {
            // from may equal end, even at n, and the answer is then end.
            const int32_t from = pick(0, n), end = pick(0, 1) ? n : pick(from, n);
            const bool fromStarts = pick(0, 1) != 0;
            const int32_t want = Naive(t, l, from, end, fromStarts, s);
            for (const auto& [name, kernel] : kernels)
                ASSERT_EQ(kernel(t.data(), l.data(), from, end, fromStarts, s.sets), want)
                    << name << " round " << round << " n " << n << " from " << from << " end " << end;
        }
    }
}

}  // namespace
