// The digit masks: the SSE2 and AVX2 kernels give the unit-by-unit masks on seeded texts of
// every length from 0 to 512 (digits, '0', the two marks of every kind, first digits of every
// range, units whose low byte is a digit, units the byte packing saturates, NUL, surrogates),
// each ending against an unreadable page; marks that pack to bytes and marks that do not,
// lengths at every vector and word edge, from any first word (the words before it kept). The
// looks of every family equal a bit-by-bit reading of seeded masks (runs of every length
// across word edges, words all digits, marks at the words' ends, every digit count rule).

#include "core/runtime/kernels/digit_masks.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Units the byte packing saturates (0xFF, 0x100 on, 0x8000 on) beside the digits and marks.
const std::u16string Units = std::u16string(u"0123456789000-.,e x\u00E9\u00FE\u00FF\u0100\u0660\uFF10\u0130"
                                            u"\u3030\u8030\u7FFF\uFFFF") +
                             char16_t(0) + char16_t(0xD83D) + char16_t(0xDE00);

TEST(DigitMasksKernel, EveryFamilyGivesTheUnitTest)
{
    using ov::kernels::CDigitMasks;
    std::mt19937_64 rng(64);
    std::vector<std::pair<const char*, ov::kernels::PFN_DIGIT_MASKS>> kernels = {
        {"scalar", &ov::kernels::scalar::DigitMasks}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::DigitMasks});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::DigitMasks});
#endif
    for (int round = 0; round < 20000; ++round) {
        // Lengths at the vector and word edges half the time.
        static const int64_t Edges[] = {15,  16,  17,  31,  32,  33,  63,  64,  65,  127, 128, 129, 191, 192,
                                        193, 255, 256, 257, 319, 320, 321, 447, 448, 449, 479, 480, 481, 511, 512};
        const int64_t n =
            rng() % 2 ? Edges[rng() % std::size(Edges)] : int64_t(rng() % (ov::kernels::DigitMasksMax + 1));
        std::u16string text;
        for (int64_t i = 0; i < n; ++i)
            text += Units[rng() % Units.size()];
        // The scan's marks ('.' and ',') a third of the time.
        const bool usual = rng() % 3 == 0;
        const char16_t mark1 = usual ? u'.' : Units[rng() % Units.size()];
        const char16_t mark2 = usual ? (rng() % 2 ? u',' : u'.')
                               : rng() % 3 == 0 ? mark1
                               : rng() % 2     ? Units[rng() % Units.size()]
                                               : u'\0';
        // The first digits: '1' to '9' (the default) half the time, else any range of digits.
        ov::kernels::CDigitMarks marks = {mark1, mark2};
        if (rng() % 2) {
            marks.firstLow = char16_t(u'0' + rng() % 10);
            marks.firstHigh = char16_t(marks.firstLow + rng() % (u'9' - marks.firstLow + 1));
        }
        ov::test::CGuardedBuffer<char16_t> line(text.data(), text.size());
        CDigitMasks want{};
        for (int64_t i = 0; i < n; ++i) {
            const char16_t c = text[size_t(i)];
            want.digits[i / 64] |= uint64_t(c >= u'0' && c <= u'9') << i % 64;
            want.zeros[i / 64] |= uint64_t(c == u'0') << i % 64;
            want.firsts[i / 64] |= uint64_t(c >= marks.firstLow && c <= marks.firstHigh) << i % 64;
            want.marks[i / 64] |= uint64_t(c == mark1 || c == mark2) << i % 64;
        }
        // Words below the first word asked for are the caller's (a block going on from the
        // one before): kept as they are.
        const int64_t firstWord = rng() % 3 == 0 ? int64_t(rng() % ((n + 63) / 64 + 1)) : 0;
        for (int64_t w = 0; w < firstWord; ++w)
            want.digits[w] = want.zeros[w] = want.firsts[w] = want.marks[w] = rng();
        for (const auto& [name, kernel] : kernels) {
            CDigitMasks got;
            for (int w = 0; w < ov::kernels::DigitMaskWords; ++w)
                got.digits[w] = got.zeros[w] = got.firsts[w] = got.marks[w] = ~uint64_t(0);
            for (int64_t w = 0; w < firstWord; ++w) {
                got.digits[w] = want.digits[w];
                got.zeros[w] = want.zeros[w];
                got.firsts[w] = want.firsts[w];
                got.marks[w] = want.marks[w];
            }
            kernel(line.data(), n, marks, got, firstWord);
            for (int w = 0; w < ov::kernels::DigitMaskWords; ++w) {
                ASSERT_EQ(got.digits[w], want.digits[w]) << name << " n " << n << " word " << w << " from " << firstWord;
                ASSERT_EQ(got.zeros[w], want.zeros[w]) << name << " n " << n << " word " << w;
                ASSERT_EQ(got.firsts[w], want.firsts[w]) << name << " n " << n << " word " << w << " firsts "
                                                         << char(marks.firstLow) << char(marks.firstHigh);
                ASSERT_EQ(got.marks[w], want.marks[w]) << name << " n " << n << " word " << w;
            }
        }
    }
}

// The looks of word k as the rule says them, one bit at a time: a run's first digit, with its
// digit count read up to the end of the next word.
uint64_t NaiveLook(const ov::kernels::CDigitMasks& m, int k, uint64_t carryIn, bool firstAll,
                   const ov::kernels::CDigitLookRule* rule)
{
    auto digit = [&](int p) { return p < 0 ? carryIn != 0 : ((m.digits[p / 64] >> (p % 64)) & 1) != 0; };
    auto count = [](ov::kernels::CDigitCount c) { return (1 << c.power) + c.shift; };
    const bool all = !rule || m.marks[k] != 0 || (k > 0 ? (m.marks[k - 1] >> 62) != 0 : firstAll);
    uint64_t look = 0;
    for (int i = 0; i < 64; ++i) {
        const int p = 64 * k + i;
        if (!digit(p) || digit(p - 1))
            continue;
        int n = 0;
        while (p + n < 64 * (k + 2) && digit(p + n))
            ++n;
        const bool first = (m.firsts[k] >> i) & 1, zero = (m.zeros[k] >> i) & 1;
        const bool open = p + n > 64 * k + 63 && (m.digits[k + 1] == ~uint64_t(0) || m.marks[k + 1] != 0);
        if (all || open || (rule->byCount && first && n >= count(rule->low) && n < count(rule->aboveHigh)) ||
            (rule->byZero && zero && n >= count(rule->zero)))
            look |= uint64_t(1) << i;
    }
    return look;
}

TEST(DigitMasksKernel, EveryFamilyGivesTheLooksOfABitByBitReading)
{
    using ov::kernels::CDigitCount;
    using ov::kernels::CDigitMasks;
    std::mt19937_64 rng(448);
    std::vector<std::pair<const char*, ov::kernels::PFN_DIGIT_LOOKS>> kernels = {
        {"scalar", &ov::kernels::scalar::DigitLooks}};
#if defined(__x86_64__)
    kernels.push_back({"sse2", &ov::kernels::sse2::DigitLooks});
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back({"avx2", &ov::kernels::avx2::DigitLooks});
#endif
    for (int round = 0; round < 30000; ++round) {
        CDigitMasks m;
        // Digits as runs of 1 to 40 (now and then 60 to 200) units with gaps of 1 to 8, so
        // runs cross word edges and whole words are digits; marks rare, often at a word's end.
        int p = -int(rng() % 8);
        for (int w = 0; w < ov::kernels::DigitMaskWords; ++w)
            m.digits[w] = m.zeros[w] = m.firsts[w] = m.marks[w] = 0;
        while (p < 64 * ov::kernels::DigitMaskWords) {
            const int run = rng() % 10 == 0 ? 60 + int(rng() % 141) : 1 + int(rng() % 40);
            for (int q = std::max(p, 0); q < p + run && q < 64 * ov::kernels::DigitMaskWords; ++q)
                m.digits[q / 64] |= uint64_t(1) << (q % 64);
            p += run + 1 + int(rng() % 8);
        }
        for (int w = 0; w < ov::kernels::DigitMaskWords; ++w) {
            m.firsts[w] = rng() & rng() % 4 ? rng() : ~uint64_t(0);
            m.zeros[w] = rng() & rng();
            if (rng() % 4 == 0)
                m.marks[w] = uint64_t(1) << (rng() % 64);
            if (rng() % 8 == 0)
                m.marks[w] |= uint64_t(1) << (62 + rng() % 2);
        }
        const int words = 1 + int(rng() % (ov::kernels::DigitMaskWords - 1));
        const uint64_t carryIn = rng() % 2;
        const bool firstAll = rng() % 4 == 0;
        ov::kernels::CDigitLookRule rule;
        // Any counts; a third of the time all of one power (2^p to 2^(p+1) - 1), and the
        // leading zero's count the count above the highest a third of the time.
        int low = 1 + int(rng() % 24), above = low + 1 + int(rng() % (31 - low)), zero = 1 + int(rng() % 31);
        if (rng() % 3 == 0) {
            const int power = 1 + int(rng() % 4), span = 1 << power;
            low = span + int(rng() % (span - 1));
            above = low + 1 + int(rng() % (2 * span - 1 - low));
            zero = span + int(rng() % span);
        }
        if (rng() % 3 == 0)
            zero = above;
        rule.low = CDigitCount(low);
        rule.aboveHigh = CDigitCount(above);
        rule.zero = CDigitCount(zero);
        rule.byCount = rng() % 4 != 0;
        rule.byZero = rng() % 2 == 0;
        rule.powers = std::max({rule.low.power, rule.aboveHigh.power, rule.zero.power});
        const ov::kernels::CDigitLookRule* const used = rng() % 5 == 0 ? nullptr : &rule;
        uint32_t wantNonzero = 0;
        uint64_t want[ov::kernels::DigitMaskWords];
        for (int k = 0; k < words; ++k) {
            want[k] = NaiveLook(m, k, carryIn, firstAll, used);
            wantNonzero |= uint32_t(want[k] != 0) << k;
        }
        for (const auto& [name, kernel] : kernels) {
            uint64_t got[ov::kernels::DigitMaskWords];
            const uint32_t nonzero = kernel(m, words, carryIn, firstAll, used, got);
            for (int k = 0; k < words; ++k)
                ASSERT_EQ(got[k], want[k]) << name << " round " << round << " word " << k << " of " << words;
            ASSERT_EQ(nonzero, wantNonzero) << name << " round " << round;
        }
    }
}

}  // namespace
