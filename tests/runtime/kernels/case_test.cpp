// Case tables and case kernels: the tables' shape (counts, order, exact inverse), the
// mapping rules, the UTF-8 kernels, and the vector kernels against the scalar ones.

#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/case_tables.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using ov::test::CGuardedBuffer;
using PfnCase = void (*)(const char16_t*, char16_t*, long);

// The scalar kernel goes in first. VectorMatchesScalarWithPairsAcrossBlocks takes kernels[0] as
// its reference, so a new variant belongs after it, here and in LowerKernels.
auto UpperKernels() { return ov::test::Variants<PfnCase>(ov::scalar::MakeUpperFast, OV_VECTOR_KERNEL(sse2, MakeUpperFast), OV_VECTOR_KERNEL(avx2, MakeUpperFast)); }
auto LowerKernels() { return ov::test::Variants<PfnCase>(ov::scalar::MakeLowerFast, OV_VECTOR_KERNEL(sse2, MakeLowerFast), OV_VECTOR_KERNEL(avx2, MakeLowerFast)); }

// Gives the row's key as one code point, so that BMP rows and pair rows can be compared as
// numbers. 0xD801 0xDC28 becomes 0x10000 + (1 << 10) + 0x28 = 0x10428. A length of 2 is taken to
// mean a high and a low surrogate in that order; nothing here checks it.
uint32_t Key(const CCaseEntry& e)
{
    return e.keyLen == 2 ? 0x10000 + ((uint32_t(e.key[0]) - 0xD800) << 10) + (e.key[1] - 0xDC00) : e.key[0];
}
uint32_t Value(const CCaseEntry& e)
{
    return e.valueLen == 2 ? 0x10000 + ((uint32_t(e.value[0]) - 0xD800) << 10) + (e.value[1] - 0xDC00) : e.value[0];
}

TEST(CaseTables, SortedInverseAndInCoverage)
{
    for (const CCaseEntry* t : {aLowerToUpper, aUpperToLower}) {
        int pairs = 0;
        for (int i = 0; i < CaseTableRows; ++i) {
            const CCaseEntry& e = t[i];
            // Key and value take the same number of units, which is what lets a UTF-16 text be
            // converted in place without changing length.
            ASSERT_EQ(e.keyLen, e.valueLen) << i;
            // The one-unit rows come first and the surrogate pairs fill the rest, with
            // CaseTableBmpRows as the border.
            ASSERT_EQ(e.keyLen, i < CaseTableBmpRows ? 1 : 2) << i;
            ASSERT_GE(Key(e), 0x80u);  // ASCII is mapped by rule
            pairs += e.keyLen == 2;
            // Each of the two sections is sorted by itself. The first pair row is not compared
            // with the row before it, because a BMP key above 0xD801 may rightly stand there.
            if (i > 0 && i != CaseTableBmpRows) {
                const CCaseEntry& p = t[i - 1];
                // The comparison is strict, so a repeated key fails as well as a misplaced one.
                // The second unit decides between pairs that share a high surrogate.
                ASSERT_TRUE(p.key[0] < e.key[0] || (p.key[0] == e.key[0] && p.key[1] < e.key[1])) << "row " << i;
            }
        }
        // Both tables hold the same 40 pair rows, the Deseret letters: U+10400 to U+10427 against
        // U+10428 to U+1044F.
        EXPECT_EQ(pairs, 40);
    }
    std::map<uint32_t, uint32_t> down;
    for (int i = 0; i < CaseTableRows; ++i)
        down[Key(aUpperToLower[i])] = Value(aUpperToLower[i]);
    // A repeated uppercase key would overwrite its earlier entry and leave the map smaller than
    // the table.
    ASSERT_EQ(down.size(), size_t(CaseTableRows));
    for (int i = 0; i < CaseTableRows; ++i) {
        const uint32_t lower = Key(aLowerToUpper[i]), upper = Value(aLowerToUpper[i]);
        // The lookup must be proved before down[upper] is read, since operator[] would insert a
        // zero for a missing key. Once every lowercase row leads back to itself, the equal row
        // counts leave no row of aUpperToLower without a partner.
        ASSERT_EQ(down.count(upper), 1u) << std::hex << lower;
        EXPECT_EQ(down[upper], lower);
    }
}

TEST(CaseTables, Utf8FormsFollowTheUtf16Rows)
{
    ov::EnsureUtf8CaseTables();
    // The string is built from a bare pointer and ends at the first NUL, so these comparisons also
    // need the bytes in the table to be terminated. The first row is U+00E0 to U+00C0.
    EXPECT_EQ(std::string(aLowerToUpperUtf8[0].key), "\xC3\xA0");
    EXPECT_EQ(aLowerToUpperUtf8[0].keyLen, 2);
    EXPECT_EQ(std::string(aLowerToUpperUtf8[0].value), "\xC3\x80");
    const CCaseEntryUtf8& last = aUpperToLowerUtf8[CaseTableRows - 1];
    EXPECT_EQ(last.keyLen, 4);
    EXPECT_EQ(std::string(last.key), "\xF0\x90\x90\xA7");  // U+10427
    EXPECT_EQ(std::string(last.value), "\xF0\x90\x91\x8F");  // U+1044F
}

TEST(MakeUpperLowerFast, MutualPairsOnlyAndSurrogates)
{
    struct C { const char* name; std::u16string in, upper, lower; };
    // The one-way letters have a Unicode mapping that does not come back: U+017F uppercases to S,
    // whose lowercase is s. Such letters must stay as they are in both directions. A high
    // surrogate without its low half is copied, and the letter after it is still mapped.
    const C cases[] = {
        {"latin", u"\u00e9\u0101aZ", u"\u00c9\u0100AZ", u"\u00e9\u0101az"},
        {"iota_subscript", u"\u1f80", u"\u1f88", u"\u1f80"},
        {"one_way_unchanged", u"\u00df\u0131\u017f\u00b5", u"\u00df\u0131\u017f\u00b5", u"\u00df\u0131\u017f\u00b5"},
        {"not_in_tables", u"\u0130\u1e9e", u"\u0130\u1e9e", u"\u0130\u1e9e"},
        {"deseret_pair", u"\U00010428\U00010400", u"\U00010400\U00010400", u"\U00010428\U00010428"},
        {"high_at_end", {u'a', 0xD801}, {u'A', 0xD801}, {u'a', 0xD801}},
        {"high_then_letter", {0xD801, u'b'}, {0xD801, u'B'}, {0xD801, u'b'}},
        {"ascii_block_edges", u"abcdEFGH@[`{xyz", u"ABCDEFGH@[`{XYZ", u"abcdefgh@[`{xyz"},
    };
    for (const auto& c : cases) {
        for (const auto& k : UpperKernels()) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            // The output starts as question marks, a unit found in no expected text, so a position
            // the kernel skips shows up in the comparison.
            std::u16string out(c.in.size(), u'?');
            k.fn(c.in.data(), out.data(), long(c.in.size()));
            EXPECT_EQ(out, c.upper);
        }
        for (const auto& k : LowerKernels()) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            std::u16string out = c.in;
            k.fn(out.data(), out.data(), long(out.size()));  // in place
            EXPECT_EQ(out, c.lower);
        }
    }
}

TEST(MakeUpperLowerFast, VectorMatchesScalarWithPairsAcrossBlocks)
{
    std::mt19937 rng(31);
    const std::u16string alphabet = u"abcXYZ09 \u00e9\u00c9\u0101\u1f80\u0131\U00010428\U00010400";
    const std::u16string extra = {0xD801, 0xDC28, 0xD801};
    for (size_t len = 0; len <= 257; ++len) {
        // The kernel starts at off and ends with the buffer. A larger off therefore moves the
        // planted pairs towards the start of what the kernel sees: the pair at 7 and 8 is at 4 and
        // 5 when off is 3.
        for (size_t off = 0; off < 32; off += 3) {
            // Three lengths out of four draw ASCII letters and the marks bordering their ranges:
            // '@' lies just below 'A', '[' just above 'Z', and '`' and '{' do the same for the
            // small letters. Every fourth length mixes in other scripts and surrogates.
            std::u16string s = ov::test::RandomUnits(rng, len + off, len % 4 ? u"abcdefghXYZ@[`{" : alphabet + extra);
            // The low halves run from 0xDC28 to 0xDC2F, all lowercase letters that the upper
            // kernels must change. When off is 24, a pair planted at 23 is cut in two and the text
            // begins with a lone low half.
            for (size_t b = 7; b + 1 < s.size(); b += 8)  // pairs straddling 8- and 16-unit blocks
                if (rng() % 3 == 0)
                    s[b] = 0xD801, s[b + 1] = 0xDC28 + char16_t(rng() % 8);
            CGuardedBuffer<char16_t> src(s.data(), s.size());
            for (auto kernels : {UpperKernels(), LowerKernels()}) {
                std::u16string expected(len, 0);
                kernels[0].fn(src.data() + off, expected.data(), long(len));
                for (const auto& k : kernels) {
                    // The destination has exactly len units, so a vector store that runs past the
                    // end hits the guard instead of passing unnoticed.
                    CGuardedBuffer<char16_t> dst(len);
                    k.fn(src.data() + off, dst.data(), long(len));
                    ASSERT_EQ(std::u16string(dst.data(), len), expected) << k.name << " len " << len;
                }
            }
        }
    }
}

TEST(MakeCapitalize, WordStarts)
{
    struct C { std::u16string in, out; };
    // A word starts at the beginning, after white space or after an opening bracket; digits and
    // apostrophes do not start one. Letters inside a word are lowered, so HELLO gives Hello.
    // U+3000, U+00A0 and U+2028 count as space.
    const C cases[] = {
        {u"hello world", u"Hello World"},
        {u"(hello", u"(Hello"},
        {u"1st place", u"1st Place"},
        {u"o'neil", u"O'neil"},
        {u"HELLO\tWORLD", u"Hello\tWorld"},
        {u"", u""},
        // Beyond ASCII, whatever the C library's locale.
        {u"\u00e9lan (\u00fcber)", u"\u00c9lan (\u00dcber)"},
        {u"\u043c\u0438\u0440\u3000\u03b1\u00a0b", u"\u041c\u0438\u0440\u3000\u0391\u00a0B"},
        {u"\u00b2x y\u2028z", u"\u00b2x Y\u2028Z"},
        {u"\U00010428\U00010429 \U00010428", u"\U00010400\U00010429 \U00010400"},
    };
    for (const auto& c : cases) {
        std::u16string out(c.in.size(), u'?');
        ov::scalar::MakeCapitalize(c.in.data(), out.data(), long(c.in.size()));
        EXPECT_EQ(out, c.out);
    }
}

TEST(MakeCaseFastU8, MeasuresThenWritesAndCopiesIllFormedBytes)
{
    // U+023A takes two bytes and its lowercase U+2C65 takes three, so the output can outgrow the
    // input. The result is the size needed, whatever the capacity, and a caller can measure with a
    // null buffer first.
    const char8_t a[] = u8"\u023a";
    EXPECT_EQ(ov::scalar::MakeLowerFastU8(a, 2, nullptr, 0), 3);
    char8_t small[2] = {u8'x', u8'x'};
    EXPECT_EQ(ov::scalar::MakeLowerFastU8(a, 2, small, 2), 3);
    EXPECT_EQ(small[0], u8'x');  // too small: nothing written
    char8_t out[8] = {};
    EXPECT_EQ(ov::scalar::MakeLowerFastU8(a, 2, out, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "\xE2\xB1\xA5");

    struct C { const char* name; std::string in, upper; };
    // Bytes that form no valid sequence are copied, and mapping picks up again right after them:
    // the stray 0x80 stays while the C3 A9 behind it becomes C3 89.
    const C cases[] = {
        {"overlong", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate_form", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"cut_lead", "a\xC3", "A\xC3"},
        {"stray_then_letter", "\x80\xC3\xA9", "\x80\xC3\x89"},
        {"pair", "\xF0\x90\x90\xA8z", "\xF0\x90\x90\x80Z"},
        {"above_10ffff", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* src = reinterpret_cast<const char8_t*>(c.in.data());
        char8_t buf[16] = {};
        const long n = ov::scalar::MakeUpperFastU8(src, long(c.in.size()), buf, 16);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), c.upper);
    }
    // A negative length gives -1, while an empty text gives 0 and needs no buffer.
    EXPECT_EQ(ov::scalar::MakeUpperFastU8(a, -1, out, 8), -1);
    EXPECT_EQ(ov::scalar::MakeUpperFastU8(a, 0, nullptr, 0), 0);
}

} // namespace
