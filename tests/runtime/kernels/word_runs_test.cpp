// The word count: a table of cases for every family, the SSE2 and AVX2 kernels against a
// lookup of every unit on seeded texts (lengths 0 to 257, offsets 0 to 31, guarded ends;
// units of every class, surrogates and units from 0x80 on at and around the block edges),
// and the class table of the core following the kernels' ASCII rule.

#include "core/runtime/kernels/word_runs.h"

#include "core/runtime/host/core_globals.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ov::kernels::PFN_COUNT_WORD_RUNS;

/// A class table with the ASCII rule and, from 0x80 on, classes 0 to 4 by the unit (class 1
/// separates), so that runs of every class meet at the block edges.
const std::vector<uint8_t>& TestClasses()
{
    static const std::vector<uint8_t> Table = [] {
        std::vector<uint8_t> t(65536, 1);
        for (uint32_t c = 0; c < 0x80; ++c)
            t[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 0 : 1;
        for (uint32_t c = 0x80; c < 65536; ++c)
            t[c] = uint8_t(c % 5);
        t[0xE9] = 0;     // a letter of the ASCII words' class
        t[0x3042] = 3;   // a class of its own
        t[0xD83D] = 2;   // both halves of a surrogate pair in one class
        t[0xDE00] = 2;
        t[0x3000] = 1;   // a separator
        return t;
    }();
    return Table;
}

/// The reference: the class of every unit looked up in the table.
int64_t Lookup(const std::u16string& text, const uint8_t* classes)
{
    int64_t words = 0;
    uint8_t previous = 1;
    for (char16_t c : text) {
        const uint8_t kind = classes[c];
        words += kind != previous && kind != 1;
        previous = kind;
    }
    return words;
}

std::vector<ov::test::CKernel<PFN_COUNT_WORD_RUNS>> Kernels()
{
    return ov::test::Variants<PFN_COUNT_WORD_RUNS>(&ov::kernels::scalar::CountWordRuns,
                                                  OV_VECTOR_KERNEL(kernels::sse2, CountWordRuns),
                                                  OV_VECTOR_KERNEL(kernels::avx2, CountWordRuns));
}

/// The kernel over text from offset on, the text's end against an inaccessible page.
int64_t CountIn(PFN_COUNT_WORD_RUNS kernel, const std::u16string& text, const uint8_t* classes, size_t offset = 0)
{
    ov::test::CGuardedBuffer<char16_t> buffer(text.data(), text.size());
    return kernel(buffer.data() + offset, buffer.data() + buffer.size(), classes);
}

struct CWordCase {
    const char* name;
    std::u16string text;
    int64_t want;
};

TEST(WordRunsKernelTest, Cases)
{
    const uint8_t* classes = TestClasses().data();
    const std::u16string x7(7, u'x'), x15(15, u'x');
    const CWordCase Cases[] = {
        {"empty", u"", 0},
        {"one_word", u"abc", 1},
        {"two_words", u"abc def", 2},
        {"digits_and_letters_are_one_class", u"ab12CD", 1},
        {"underscore_separates", u"a_b", 2},
        {"punctuation_only", u"+-*/ ,.;", 0},
        {"separators_at_both_ends", u"  id,42\t", 2},
        {"word_across_the_8_unit_edge", x7 + u"yy zz", 2},
        {"word_across_the_16_unit_edge", x15 + u"yy zz", 2},
        {"separator_at_the_edge", x7 + u" " + x7 + u" " + u"z", 3},
        {"word_class_letter_after_ascii", u"caf\u00E9", 1},
        {"own_class_after_ascii", u"ab\u3042\u3042cd", 3},
        {"own_class_at_the_edge", x7 + u"\u3042" + x7, 3},
        {"ideographic_space_separates", x7 + u"\u3000" + x7, 2},
        {"surrogate_pair_is_one_run", u"a\xD83D\xDE00" u"b", 3},
        {"surrogate_pair_across_the_edge", x7 + u"\xD83D\xDE00" + x7, 3},
        // 0x8000 is class 3, 0xFFFF class 0: it runs on into the ASCII word after it.
        {"units_above_0x7fff", std::u16string(u"\u8000\u8000\uFFFF") + u"ab", 2},
        {"nul_and_del_separate", std::u16string(u"a\0b\x7F" u"c", 5), 3},
        {"long_ascii_line", u"alpha,bravo charlie delta,2024-01-02,echo foxtrot golf hotel india", 12},
    };
    for (const CWordCase& c : Cases) {
        ASSERT_EQ(Lookup(c.text, classes), c.want) << c.name;
        for (const auto& kernel : Kernels())
            EXPECT_EQ(CountIn(kernel.fn, c.text, classes), c.want) << c.name << " " << kernel.name;
    }
}

TEST(WordRunsKernelTest, EveryFamilyCountsAsTheLookup)
{
    EXPECT_EQ(ov::kernels::CountWordRunsFor(ov::EKernelSelection::Scalar), &ov::kernels::scalar::CountWordRuns);
    const auto kernels = Kernels();
    const std::u16string ascii = u"abcXYZ0189 ,._-\t\x7F";
    const std::u16string other = u"\u0080\u00E9\u3042\u3000\xD83D\xDE00\u8000\uFFFF\u0101\u0102\u0103";
    std::mt19937 rng(163);
    for (const uint8_t* classes : {TestClasses().data(), static_cast<const uint8_t*>(g_abBasicWordType)}) {
        if (!ov::kernels::AsciiClassesFollowWordRule(classes))
            continue;
        for (int round = 0; round < 3000; ++round) {
            const size_t length = size_t(rng() % 258), offset = size_t(rng() % 32);
            std::u16string text = ov::test::RandomUnits(rng, offset + length, ascii);
            // Units from 0x80 on: none, a few, or at and around the block edges.
            const int mode = int(rng() % 3);
            for (size_t i = 0; i < text.size(); ++i) {
                const size_t at = (i + 16 - offset % 16) % 16;
                const bool edge = at == 0 || at == 7 || at == 8 || at == 15;
                if ((mode == 1 && rng() % 16 == 0) || (mode == 2 && edge && rng() % 2 == 0))
                    text[i] = other[rng() % other.size()];
            }
            const int64_t want = Lookup(text.substr(offset), classes);
            for (const auto& kernel : kernels)
                ASSERT_EQ(CountIn(kernel.fn, text, classes, offset), want)
                    << kernel.name << " round " << round << " length " << length << " offset " << offset;
        }
    }
}

TEST(WordRunsKernelTest, TheCoreClassTableFollowsTheAsciiRule)
{
    EXPECT_TRUE(ov::kernels::AsciiClassesFollowWordRule(g_abBasicWordType));
    std::vector<uint8_t> changed(g_abBasicWordType, g_abBasicWordType + 65536);
    changed[u'_'] = 0;
    EXPECT_FALSE(ov::kernels::AsciiClassesFollowWordRule(changed.data()));
    changed[u'_'] = 1;
    changed[u'q'] = 2;
    EXPECT_FALSE(ov::kernels::AsciiClassesFollowWordRule(changed.data()));
}

}  // namespace
