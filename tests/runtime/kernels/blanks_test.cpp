// The blank kernels: their cases run on every kernel of a slot by name, and the vector
// kernels against the scalar ones on seeded texts of every length to 257 at every offset
// to 31, each against an inaccessible page so that a read past the text faults.

#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::test::CGuardedBuffer;
using PfnTrim = bool (*)(const char16_t*, const char16_t*, char16_t*, long, int32_t*);

// The scalar kernel is passed first because the seeded test takes entry 0 as its reference and
// compares the later ones with it.
auto TrimRightKernels()
{
    return ov::test::Variants<PfnTrim>(ov::scalar::TrimRightBlanks, nullptr, OV_VECTOR_KERNEL(avx2, TrimRightBlanks));
}
auto TrimLeftKernels()
{
    return ov::test::Variants<PfnTrim>(ov::scalar::TrimLeftBlanks, nullptr, OV_VECTOR_KERNEL(avx2, TrimLeftBlanks));
}

/// The kernel's answer: the new text, or "unchanged" with the output untouched.
struct CTrimResult {
    // When false, text holds the input itself, so that comparing two results also works for the
    // unchanged case.
    bool changed;
    std::u16string text;
    bool operator==(const CTrimResult&) const = default;
};

// Runs one trim kernel on a guarded copy of text. The output is prefilled with '#' and the length
// with -7, which no real length can be, so a kernel that reports no change is also shown to have
// written neither. After a change only the first length units are kept, and what lies behind them
// is not looked at.
template <class F>
CTrimResult RunTrim(F kernel, const std::u16string& text)
{
    CGuardedBuffer<char16_t> in(text.data(), text.size());
    std::u16string out(text.size() + 4, u'#');
    int32_t length = -7;
    const bool changed = kernel(in.data(), in.data() + text.size(), out.data(), long(text.size()), &length);
    if (!changed) {
        EXPECT_EQ(length, -7);
        EXPECT_EQ(out, std::u16string(text.size() + 4, u'#'));
        return {false, text};
    }
    return {true, out.substr(0, size_t(length))};
}

TEST(BlankKernels, Cases)
{
    struct CCase {
        const char* name;
        std::u16string text;
        CTrimResult right, left;
    };
    const std::u16string longBlanks(40, u' ');
    // Tab, space and U+3000 are the blanks: tab_space_ideographic has 8 units, and either trim
    // drops three and leaves 5. Both bytes of U+2020 are 0x20, so a bytewise comparison would take
    // it for spaces. A text of blanks alone is a change to length 0, while an empty text is no
    // change.
    const CCase cases[] = {
        {"empty", u"", {false, u""}, {false, u""}},
        {"tab_space_ideographic", u"\t \u3000ab \t\u3000", {true, u"\t \u3000ab"}, {true, u"ab \t\u3000"}},
        {"all_blanks", u"  \t", {true, u""}, {true, u""}},
        {"no_break_space_is_no_blank", u"\u00a0a\u00a0", {false, u"\u00a0a\u00a0"}, {false, u"\u00a0a\u00a0"}},
        {"line_ends_are_no_blanks", u"\na\r", {false, u"\na\r"}, {false, u"\na\r"}},
        {"inner_blanks_stay", u"a  b", {false, u"a  b"}, {false, u"a  b"}},
        {"long_runs", longBlanks + u"x" + longBlanks, {true, longBlanks + u"x"}, {true, u"x" + longBlanks}},
        {"blank_beside_a_lookalike_unit", u"\u2020 \u3001", {false, u"\u2020 \u3001"}, {false, u"\u2020 \u3001"}},
    };
    for (const CCase& c : cases) {
        for (const auto& k : TrimRightKernels()) {
            SCOPED_TRACE(std::string(c.name) + " right " + k.name);
            EXPECT_EQ(RunTrim(k.fn, c.text), c.right);
        }
        for (const auto& k : TrimLeftKernels()) {
            SCOPED_TRACE(std::string(c.name) + " left " + k.name);
            EXPECT_EQ(RunTrim(k.fn, c.text), c.left);
        }
    }
}

// Leading blanks are dropped until their widths add up to at least width, and the blank that
// reaches it goes whole: for width 1 an entire tab is removed. Three spaces count 3, so for width
// 4 the U+3000 after them goes too. A width of zero or less changes nothing, and a text that runs
// out of blanks first becomes empty.
TEST(BlankKernels, Unindent)
{
    struct CCase {
        std::u16string text;
        int32_t width;
        CTrimResult result;
    };
    const CCase cases[] = {
        {u"", 4, {false, u""}},
        {u"  x", 0, {false, u"  x"}},
        {u"  x", -3, {false, u"  x"}},
        {u"  x", 1, {true, u" x"}},
        {u"\t\tx", 1, {true, u"\tx"}},
        {u"\u3000\u3000x", 1, {true, u"\u3000x"}},
        {u"      x", 4, {true, u"  x"}},
        {u" \tx", 4, {true, u"x"}},
        {u"\tx", 4, {true, u"x"}},
        {u"\t\tx", 4, {true, u"\tx"}},
        {u"\u3000\u3000\u3000x", 4, {true, u"\u3000x"}},
        {u"   \u3000x", 4, {true, u"x"}},
        {u"x  ", 4, {false, u"x  "}},
        {u"   ", 4, {true, u""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width));
        CGuardedBuffer<char16_t> in(c.text.data(), c.text.size());
        std::u16string out(c.text.size() + 1, u'#');
        int32_t length = -7;
        const bool changed =
            ov::scalar::UnindentBlanks(in.data(), in.data() + c.text.size(), out.data(), 0, &length, c.width);
        // Without a change the input stands in for the output, as in RunTrim.
        EXPECT_EQ((CTrimResult{changed, changed ? out.substr(0, size_t(length)) : c.text}), c.result);
        // The table's slot gives the same.
        int32_t tableLength = -7;
        std::u16string tableOut(c.text.size() + 1, u'#');
        EXPECT_EQ(::UnindentBlanks(in.data(), in.data() + c.text.size(), tableOut.data(), 0, &tableLength, c.width),
                  changed);
        // Whole buffers are compared, '#' units included, so the slot must also leave the same
        // units untouched.
        EXPECT_EQ(tableOut, out);
    }
}

// Trimming in place moves the 26 letters down by 20 units, so source and target overlap. The copy
// has to run from front to back: starting at the end would put the 'u' from index 40 on index 20
// before the 'a' there had been moved.
TEST(BlankKernels, TheOutputMayOverlapTheText)
{
    for (const auto& k : TrimLeftKernels()) {
        SCOPED_TRACE(k.name);
        std::u16string text = std::u16string(20, u'\t') + u"abcdefghijklmnopqrstuvwxyz";
        int32_t length = 0;
        ASSERT_TRUE(k.fn(text.data(), text.data() + text.size(), text.data(), 0, &length));
        EXPECT_EQ(text.substr(0, size_t(length)), u"abcdefghijklmnopqrstuvwxyz");
    }
}

TEST(BlankKernels, VectorEqualsScalarOnSeededTexts)
{
    std::mt19937 rng(257);
    // Blanks are repeated among units that resemble them: U+0920 has the low byte of a space,
    // U+2000 its value as the high byte, and U+3001 follows U+3000.
    const std::u16string alphabet = u"   \t\t\u3000\u3000ab\u00a0\u2000\u3001\u0920\u0009\u0020";
    const auto right = TrimRightKernels();
    const auto left = TrimLeftKernels();
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset <= 31; ++offset) {
            // Mostly blanks with a non-blank now and then, so both runs are long and short.
            std::u16string text = ov::test::RandomUnits(rng, n, alphabet);
            // About a third of the texts become spaces with a single 'x', giving blank runs of up
            // to n - 1 units on either side. The test of n comes first because rng() % 0 is
            // undefined.
            if (n && rng() % 3 == 0)
                text.assign(n, u' '), text[rng() % n] = u'x';
            const std::u16string padded = std::u16string(offset, u'x') + text;
            CGuardedBuffer<char16_t> in(padded.data(), padded.size());
            const char16_t* begin = in.data() + offset;
            const char16_t* end = begin + n;
            for (const auto* variants : {&right, &left}) {
                int32_t want = -1;
                // The scalar result sets the whole expectation: the flag, the length and all n + 1
                // output units. This is stricter than RunTrim, since a vector kernel that stores a
                // full vector beyond the new length would differ here even with the right text.
                std::u16string wantOut(n + 1, u'#');
                const bool wantChanged = (*variants)[0].fn(begin, end, wantOut.data(), long(n), &want);
                for (size_t v = 1; v < variants->size(); ++v) {
                    int32_t got = -1;
                    std::u16string gotOut(n + 1, u'#');
                    ASSERT_EQ((*variants)[v].fn(begin, end, gotOut.data(), long(n), &got), wantChanged)
                        << (*variants)[v].name << " n " << n << " offset " << offset;
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(gotOut, wantOut);
                }
            }
        }
    }
}

}  // namespace
