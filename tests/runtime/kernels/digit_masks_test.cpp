// The digit masks: the SSE2 and AVX2 kernels give the unit-by-unit masks on seeded texts of
// every length from 0 to 512 (digits, '0', the two marks of every kind, first digits of every
// range, units whose low byte is a digit, units the byte packing saturates, NUL, surrogates),
// each ending against an unreadable page; marks that pack to bytes and marks that do not,
// lengths at every vector and word edge.

#include "core/runtime/kernels/digit_masks.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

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
        for (const auto& [name, kernel] : kernels) {
            CDigitMasks got;
            for (int w = 0; w < ov::kernels::DigitMaskWords; ++w)
                got.digits[w] = got.zeros[w] = got.firsts[w] = got.marks[w] = ~uint64_t(0);
            kernel(line.data(), n, marks, got);
            for (int w = 0; w < ov::kernels::DigitMaskWords; ++w) {
                ASSERT_EQ(got.digits[w], want.digits[w]) << name << " n " << n << " word " << w;
                ASSERT_EQ(got.zeros[w], want.zeros[w]) << name << " n " << n << " word " << w;
                ASSERT_EQ(got.firsts[w], want.firsts[w]) << name << " n " << n << " word " << w << " firsts "
                                                         << char(marks.firstLow) << char(marks.firstHigh);
                ASSERT_EQ(got.marks[w], want.marks[w]) << name << " n " << n << " word " << w;
            }
        }
    }
}

}  // namespace
