// The few-units search: a table of cases for every family, and the SSE2 and AVX2 kernels
// give the naive first index on seeded unit sets and lines (lengths 0 to 257, every start,
// ends near the vector widths and the line end).

#include "core/runtime/kernels/any_unit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The reference answer: the lowest index in [from, end) whose unit is among the n units, or end
// when there is none. Positions form the outer loop, so the earliest one wins whatever the order
// of units; with n of 0 the result is end.
int64_t Naive(const std::vector<char16_t>& text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    for (int64_t i = from; i < end; ++i)
        for (size_t k = 0; k < n; ++k)
            if (text[size_t(i)] == units[k])
                return i;
    return end;
}

std::vector<std::pair<const char*, ov::kernels::PFN_FIND_ANY_UNIT>> Kernels()
{
    std::vector<std::pair<const char*, ov::kernels::PFN_FIND_ANY_UNIT>> kernels = {
        {"scalar", &ov::kernels::scalar::FindAnyUnit}};
#if defined(__x86_64__)
    // SSE2 is part of every x86-64 processor and needs no check. AVX2 is not, and calling its
    // kernel without the check could stop the run with an illegal instruction.
    kernels.push_back({"sse2", &ov::kernels::sse2::FindAnyUnit});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::FindAnyUnit});
#endif
    return kernels;
}

struct AnyUnitCase {
    const char* name;
    std::u16string text;
    int64_t from, end;
    std::u16string units;
    int64_t want;
};

TEST(AnyUnitKernelTest, Cases)
{
    const std::u16string longLine(40, u'x');
    // The wanted index counts from the start of text, not from the start of the range:
    // from_after_the_unit begins at 1 and wants 3. In high_units the surrogate pair follows 18
    // fillers, and its second half alone matches at 19, so units are compared singly and not as
    // characters.
    const AnyUnitCase cases[] = {
        {"empty_range", u"a.b", 1, 1, u".", 1},
        {"no_units", u"a.b", 0, 3, u"", 3},
        {"first_unit", u".ab", 0, 3, u".", 0},
        {"from_after_the_unit", u".ab.", 1, 4, u".", 3},
        {"end_before_the_unit", longLine + u"." + longLine, 0, 40, u".", 40},
        {"last_unit_of_a_long_range", longLine + u":", 0, 41, u".:", 40},
        {"in_the_tail_after_whole_vectors", longLine + u"@" + u"yyyyy", 3, 46, u"@&", 40},
        {"nul_unit", std::u16string(20, u'x') + std::u16string(1, u'\0') + u"x", 0, 22, std::u16string(1, u'\0'), 20},
        {"high_units", std::u16string(18, u'x') + u"\xD83D\xDE00", 0, 20, u"\xDE00", 19},
        {"eight_units", std::u16string(30, u'x') + u"h", 0, 31, u"abcdefgh", 30},
    };
    for (const AnyUnitCase& c : cases)
        for (const auto& [name, kernel] : Kernels())
            EXPECT_EQ(kernel(c.text.data(), c.from, c.end, c.units.data(), c.units.size()), c.want)
                << c.name << " " << name;
}

TEST(AnyUnitKernelTest, EveryFamilyGivesTheNaiveIndex)
{
    const auto kernels = Kernels();
    EXPECT_EQ(ov::kernels::FindAnyUnitFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::FindAnyUnit);
    std::mt19937 rng(4712);
    auto pick = [&](int lo, int hi) { return int(lo + rng() % uint32_t(hi - lo + 1)); };
    // The filler u'z' must stay out of this pool, or nearly every search would hit at its first
    // position. 0x8000 and 0xFFFF are negative when taken as signed 16-bit lanes.
    const char16_t pool[] = {u'.', u':', u'@', u'&', u'\\', 0, 0xFFFF, 0x8000, 0xD83D, 0xDE00, u'a'};
    for (int round = 0; round < 4000; ++round) {
        char16_t units[ov::kernels::AnyUnitMax];
        const size_t n = size_t(pick(0, int(ov::kernels::AnyUnitMax)));
        // Drawn with repetition, so a set may hold the same unit twice; entries from n on stay
        // uninitialized.
        for (size_t k = 0; k < n; ++k)
            units[k] = pool[pick(0, int(std::size(pool)) - 1)];
        // Lines around the vector widths, the units rare enough that hits fall anywhere.
        const int len = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 257);
        // An exact-size heap copy, so that a read past the end shows under the sanitizers.
        std::vector<char16_t> text(size_t(len), u'z');
        for (int i = 0; i < len; ++i)
            if (pick(0, 15) == 0)
                text[size_t(i)] = pool[pick(0, int(std::size(pool)) - 1)];
        for (int k = 0; k < 8; ++k) {
            // The range always keeps from <= end <= len. With len 20 and from 7, end is 20 or a
            // draw from 7 to 20; from may equal len, which leaves an empty range.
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
