// UTF-8 / UTF-16 conversion kernels: the replacement rules, the length kernels against the
// converters, and the vector converters against the scalar ones in guarded buffers.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "core/runtime/kernels/utf8_string.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::test::CGuardedBuffer;

using PfnToUtf8 = long (*)(const char16_t*, long, char*);
using PfnNext80 = const char* (*)(const char*, long);
using PfnToUtf16 = long (*)(const char*, long, char16_t*, long);
using PfnCheck = int (*)(const char*, long, const char**);
using PfnLen = long (*)(const char*, long);

// Each of these builders pairs one function type with its scalar form and the forms given through
// OV_VECTOR_KERNEL. The tests loop over the result and call k.fn without a null test, so they rely
// on Variants to hand back only entries that can be called.
auto ToUtf8Kernels()
{
    return ov::test::Variants<PfnToUtf8>(ov::scalar::Utf16ToUtf8_unbound, OV_VECTOR_KERNEL(sse2, Utf16ToUtf8_unbound),
                                         OV_VECTOR_KERNEL(avx2, Utf16ToUtf8_unbound));
}
auto Next80Kernels()
{
    return ov::test::Variants<PfnNext80>(ov::scalar::NextChar80OrAbove, OV_VECTOR_KERNEL(sse2, NextChar80OrAbove),
                                         OV_VECTOR_KERNEL(avx2, NextChar80OrAbove));
}

auto ToUtf16Kernels()
{
    return ov::test::Variants<PfnToUtf16>(ov::scalar::Utf8ToUtf16_fast, OV_VECTOR_KERNEL(sse2, Utf8ToUtf16_fast),
                                          OV_VECTOR_KERNEL(avx2, Utf8ToUtf16_fast));
}

auto CheckKernels()
{
    return ov::test::Variants<PfnCheck>(ov::scalar::CheckUtf8, OV_VECTOR_KERNEL(sse2, CheckUtf8),
                                        OV_VECTOR_KERNEL(avx2, CheckUtf8));
}
auto LenKernels()
{
    return ov::test::Variants<PfnLen>(ov::scalar::Utf8ToUtf16Len, OV_VECTOR_KERNEL(sse2, Utf8ToUtf16Len),
                                      OV_VECTOR_KERNEL(avx2, Utf8ToUtf16Len));
}

// Runs one converter and returns exactly the bytes it reports. The kernel gets no capacity
// argument, so the buffer made here must cover the worst case by itself.
std::string ToUtf8(PfnToUtf8 fn, const std::u16string& s)
{
    // Three bytes per unit is the upper limit: a unit from 0x800 up takes three, a lone surrogate
    // becomes the three-byte U+FFFD, and a pair takes four bytes for two units. For 0xD800 alone
    // the buffer holds 3 bytes and all of them are used.
    CGuardedBuffer<char> dst(3 * s.size());
    CGuardedBuffer<char16_t> src(s.data(), s.size());
    const long n = fn(src.data(), long(s.size()), dst.data());
    return std::string(dst.data(), size_t(n));
}

// The source sits against a guard page at its end (or its start), the destination has
// exactly the len units the kernel may use.
std::u16string ToUtf16(const std::string& s, PfnToUtf16 fn = ov::scalar::Utf8ToUtf16_fast,
                       CGuardedBuffer<char>::EPlace place = CGuardedBuffer<char>::AtEnd)
{
    CGuardedBuffer<char> src(s.data(), s.size(), place);
    // One unit per source byte is enough for any input: a four-byte character gives two units,
    // shorter ones give one, and a replacement stands for at least one byte. Making it no larger
    // turns a kernel that writes beyond its count into a visible failure.
    CGuardedBuffer<char16_t> dst(s.size());
    const long n = fn(src.data(), long(s.size()), dst.data(), long(s.size()));
    return std::u16string(dst.data(), size_t(n));
}

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates)
{
    struct C { const char* name; std::u16string in; std::string out; };
    // Some literals are split after a hex escape because the escape would otherwise swallow a
    // following letter such as a, which is a hex digit too. The NUL case passes its length, since
    // construction from a plain literal would stop at the first NUL and give an empty string.
    const C cases[] = {
        {"mixed_widths", {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00}, "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone_low", {0xDC00}, "\xEF\xBF\xBD"},
        {"high_at_end", {u'a', 0xD800}, "a\xEF\xBF\xBD"},
        {"high_then_text", {0xD800, u'a'}, "\xEF\xBF\xBD" "a"},
        {"reversed_pair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nul_kept", {0, u'x'}, std::string("\0x", 2)},
    };
    for (const auto& k : ToUtf8Kernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            EXPECT_EQ(ToUtf8(k.fn, c.in), c.out);
            // The length kernel has to agree with what the converter wrote, also for replaced
            // surrogates: the reversed pair counts 3 + 3 = 6 bytes, not the 4 of a real pair.
            EXPECT_EQ(ov::scalar::Utf16ToUtf8Len(c.in.data(), long(c.in.size())), long(c.out.size()));
        }
    }
}

TEST(Utf8ToUtf16, OneReplacementPerBytesTaken)
{
    struct C { const char* name; std::string in; std::u16string out; };
    // A replacement covers the bytes taken before decoding starts again. E0 80 80 gives two: E0 80
    // goes as one, then the last 80 is a stray byte. F4 90 80 80 gives three in the same way: F4
    // 90, 80, 80. A cut F0 9F 98 is one, but C0 and F5 can start nothing, so they are replaced
    // alone and the byte after them is judged afresh. An ASCII byte after a broken lead is kept.
    const C cases[] = {
        {"overlong_e0", "\xE0\x80\x80", u"\uFFFD\uFFFD"},
        {"surrogate_ed", "\xED\xA0\x80", u"\uFFFD\uFFFD"},
        {"four_cut_short", "\xF0\x9F\x98", u"\uFFFD"},
        {"two_byte_at_end", "\xC3", u"\uFFFD"},
        {"stray_continuation", "\x80", u"\uFFFD"},
        {"lead_then_ascii", "\xC3" "A", u"\uFFFDA"},
        {"three_good_two_then_ascii", "\xE2\x82" "A", u"\uFFFDA"},
        {"f4_above_range", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"f5_lead", "\xF5\x80", u"\uFFFD\uFFFD"},
        {"c0_overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"ascii_block_then_two_byte", std::string(16, 'a') + "\xC3\xA9", std::u16string(16, u'a') + u"\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf16(c.in), c.out);
    }
    // The same pieces inside longer text, at every position of a vector window.
    for (const auto& k : ToUtf16Kernels()) {
        for (const auto& c : cases) {
            // Leads of 0 to 39 bytes move the piece over every offset of a 32-byte window and into
            // the next one; the 40 bytes behind it leave room for a full window after the piece.
            for (size_t lead = 0; lead < 40; ++lead) {
                SCOPED_TRACE(std::string(k.name) + "/" + c.name + " after " + std::to_string(lead));
                const std::string in = std::string(lead, 'x') + c.in + std::string(40, 'y');
                ASSERT_EQ(ToUtf16(in, k.fn), std::u16string(lead, u'x') + c.out + std::u16string(40, u'y'));
            }
        }
    }
    // And as the end of a line: every ASCII rest shorter than a vector after the piece, which
    // the vector kernels may take again with the bytes before it.
    for (const auto& k : ToUtf16Kernels()) {
        for (const auto& c : cases) {
            for (size_t lead = 0; lead < 40; ++lead) {
                // Tails of 0 to 33 bytes go from nothing through one full 32-byte window and just
                // past it, so both the window loop and the handling of the rest get to finish the
                // text.
                for (size_t tail = 0; tail < 34; ++tail) {
                    SCOPED_TRACE(std::string(k.name) + "/" + c.name + " after " + std::to_string(lead) + " tail " +
                                 std::to_string(tail));
                    const std::string in = std::string(lead, 'x') + c.in + std::string(tail, 'y');
                    const std::u16string out = std::u16string(lead, u'x') + c.out + std::u16string(tail, u'y');
                    ASSERT_EQ(ToUtf16(in, k.fn), out);
                    // With the guard page before the text, a kernel that steps back to take the
                    // last bytes again must not step back beyond the first byte. Short texts, such
                    // as lead 0 with tail 0, are where this would show.
                    ASSERT_EQ(ToUtf16(in, k.fn, CGuardedBuffer<char>::AtStart), out);
                }
            }
        }
    }
    // The length is passed so that the embedded NUL is part of the text. The variant under test
    // writes a space for it and still counts it, hence 3 units.
    std::string withNul("a\0b", 3);
    char16_t out[3];
    EXPECT_EQ(ov::scalar::Utf8ToUtf16_ReplaceNull(withNul.data(), 3, out, 3), 3);
    EXPECT_EQ(std::u16string(out, 3), u"a b");
}

// The kernel and the code-page service decode UTF-8 alike, also ill-formed input.
TEST(Utf8ToUtf16, SameAsTheCodePageConverter)
{
    // The fixed seed gives the same texts in each run, so the round number in a failure message is
    // enough to find the text again.
    std::mt19937 rng(5);
    // Mostly bytes at the edges of the UTF-8 rules: first and last continuation bytes, the limits
    // that apply after E0, ED, F0 and F4, and leads that are never valid. Random strings of them
    // are ill-formed far more often than well-formed.
    const std::string alphabet = "ab\x80\xBF\xC2\xC3\xDF\xE0\xE2\xED\xEF\xF0\xF4\xF5\x9F\xA0\x90\x8F\xC0";
    for (int round = 0; round < 3000; ++round) {
        const std::string s = ov::test::RandomBytes(rng, rng() % 40, alphabet);
        std::u16string expected(s.size() + 1, u'\0');
        // An empty text is not passed to the service; its expected result is simply zero units.
        // For the others, size + 1 units of room cannot be too small, because no byte yields more
        // than one unit.
        const int n = s.empty() ? 0 : ov::MultiByteToUtf16(65001, 0, s.data(), int(s.size()), expected.data(), int(s.size() + 1));
        expected.resize(size_t(n));
        ASSERT_EQ(ToUtf16(s), expected) << "round " << round;
    }
}

// Texts built from whole characters of every length, ill-formed pieces and stray bytes,
// so that characters straddle the vector windows at every offset.
std::string RandomUtf8(std::mt19937& rng, size_t bytes, unsigned badPercent)
{
    // The first five entries must stay single ASCII bytes, because the generator picks from them
    // by index to make ASCII more frequent. The NUL is built by count, since a literal holding
    // only a NUL would become an empty string.
    static const std::vector<std::string> good = {
        "a", "Z", " ", "\n", std::string(1, '\0'), "\x7F", "\xC2\x80", "\xC3\xA9", "\xDF\xBF", "\xE0\xA0\x80",
        "\xE3\x81\x82", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
        "\xF0\x9F\x98\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
    // Each entry is ill-formed when it stands alone, but neighbours can repair one another: E3 81
    // followed by 80 is a valid character. Expected results must therefore come from the scalar
    // kernel, not from counting the pieces chosen.
    static const std::vector<std::string> bad = {
        "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xC3", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xE3\x81", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
        "\xF0\x9F\x98", "\xF0\x9F", "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xF8\x88\x80\x80\x80"};
    std::string s;
    while (s.size() < bytes) {
        // One roll chooses the group. With badPercent 15, rolls 0 to 14 take a bad piece, 15 to 39
        // one of the five ASCII entries, and 40 to 99 any good entry. From 40 percent on the ASCII
        // branch is never reached, and at 100 every piece is bad.
        const unsigned r = rng() % 100;
        if (r < badPercent)
            s += bad[rng() % bad.size()];
        else if (r < 40)
            s += good[rng() % 5];
        else
            s += good[rng() % good.size()];
    }
    // The last piece may overshoot, and cutting to the exact size can split it. So even a text
    // made with badPercent 0 can end in a cut character: for two bytes, "a" followed by C3 A9
    // leaves 61 C3.
    s.resize(bytes);
    return s;
}

TEST(Utf8ToUtf16, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(31);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 3) {
            // The error rate follows from the length, so neighbouring lengths see well-formed
            // text, rare errors, frequent errors and mostly errors in turn.
            const unsigned badPercent = len % 4 == 0 ? 0 : len % 4 == 1 ? 2 : len % 4 == 2 ? 15 : 60;
            // The text is made off bytes too long and loses that many at the front, so it still
            // has len bytes but may begin in the middle of a character with stray continuation
            // bytes.
            const std::string text = RandomUtf8(rng, len + off, badPercent).substr(off);
            // Without a kernel argument the helper uses the scalar converter, which serves as the
            // reference here.
            const std::u16string expected = ToUtf16(text);
            for (const auto& k : ToUtf16Kernels()) {
                ASSERT_EQ(ToUtf16(text, k.fn), expected) << k.name << " len " << len << " off " << off;
                ASSERT_EQ(ToUtf16(text, k.fn, CGuardedBuffer<char>::AtStart), expected) << k.name;
            }
        }
    }
}

// The check and the length: the same result and first bad byte as the scalar kernels.
TEST(CheckUtf8AndLength, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(41);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 3) {
            const unsigned badPercent = len % 3 == 0 ? 0 : len % 3 == 1 ? 1 : 20;
            std::string text = RandomUtf8(rng, len + off, badPercent).substr(off);
            // Lengths divisible by 5 are replaced by ASCII text: 5 and 15 stay pure, while 0, 10
            // and 20 get a two-byte character at the end. Those texts are len + 2 bytes long, so
            // the calls below use text.size() and not len.
            if (len % 5 == 0)  // ASCII text, with at most one non-ASCII character
                text = std::string(len, 'q') + (len % 10 ? "" : "\xC3\xA9");
            // Scalar and vector kernels read this one buffer, so the pointers to the first bad
            // byte can be compared directly.
            CGuardedBuffer<char> buf(text.data(), text.size());
            const char* expectedBad = nullptr;
            const int expected = ov::scalar::CheckUtf8(buf.data(), long(text.size()), &expectedBad);
            const long expectedLen = ov::scalar::Utf8ToUtf16Len(buf.data(), long(text.size()));
            for (const auto& k : CheckKernels()) {
                const char* bad = nullptr;
                ASSERT_EQ(k.fn(buf.data(), long(text.size()), &bad), expected) << k.name << " len " << len;
                ASSERT_EQ(bad, expectedBad) << k.name << " len " << len;
                // The pointer for the bad byte is optional; passing null must not change the
                // result.
                ASSERT_EQ(k.fn(buf.data(), long(text.size()), nullptr), expected) << k.name;
            }
            for (const auto& k : LenKernels())
                ASSERT_EQ(k.fn(buf.data(), long(text.size())), expectedLen) << k.name << " len " << len;
        }
    }
    // Long runs that count 1 or 2 in every byte position: per-position counters must not wrap.
    std::string emoji;
    for (int i = 0; i < 10000; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // The first run adds 1 at every byte position, the second adds 2 at each lead byte. 40000
    // bytes are 1250 windows of 32, so a position counted in 8 bits would pass 255 long before the
    // end unless it is summed up in between. The 10000 four-byte characters make 20000 units.
    const std::pair<std::string, long> runs[] = {{std::string(40000, 'a'), 40000}, {emoji, 20000}};
    for (const auto& [text, units] : runs)
        for (const auto& k : LenKernels())
            EXPECT_EQ(k.fn(text.data(), long(text.size())), units) << k.name;
}

// Long texts: many windows in a row, including runs of ASCII, of one width and of errors.
TEST(Utf8ToUtf16, VectorMatchesScalarOnLongTexts)
{
    std::mt19937 rng(37);
    for (unsigned badPercent : {0u, 1u, 30u, 100u}) {
        std::string text = RandomUtf8(rng, 20000, badPercent);
        // After the mixed part come a pure ASCII stretch, well-formed text and then 200 three-byte
        // characters, so a kernel with separate paths for such stretches has to enter and leave
        // them within one call.
        text += std::string(300, 'a') + RandomUtf8(rng, 3000, 0);
        for (int i = 0; i < 200; ++i)
            text += "\xE6\x97\xA5";
        const std::u16string expected = ToUtf16(text);
        for (const auto& k : ToUtf16Kernels())
            ASSERT_EQ(ToUtf16(text, k.fn), expected) << k.name << " bad " << badPercent << "%";
        const char* expectedBad = nullptr;
        const int check = ov::scalar::CheckUtf8(text.data(), long(text.size()), &expectedBad);
        for (const auto& k : CheckKernels()) {
            const char* bad = nullptr;
            ASSERT_EQ(k.fn(text.data(), long(text.size()), &bad), check) << k.name;
            ASSERT_EQ(bad, expectedBad) << k.name;
        }
        for (const auto& k : LenKernels())
            ASSERT_EQ(k.fn(text.data(), long(text.size())), ov::scalar::Utf8ToUtf16Len(text.data(), long(text.size())));
    }
}

// The count that sizes converted UTF-8 text is the converter's output length for any
// input: ill-formed pieces, stray continuation bytes and cut characters included.
TEST(Utf8ToUtf16Count, EqualsTheUnitsTheConverterWrites)
{
    struct C { const char* name; std::string in; long units; };
    std::string stray;
    for (int i = 0; i < 32; ++i)
        stray += "\x83\x03";
    // Bytes that start no character still count, one unit each: 32 pairs of 83 03 give 64, half of
    // them replacements and half the control character itself. In the last case 40 ASCII bytes, a
    // surrogate pair and a stray BF make 40 + 2 + 1 = 43.
    const C cases[] = {
        {"empty", "", 0},
        {"stray_continuation_pairs", stray, 64},
        {"continuation_run", std::string(100, '\x80'), 100},
        {"f5_to_f7_leads", "\xF5\xF6\xF7", 3},
        {"cut_four_byte_then_ascii", "\xF0\x9F\x41", 2},
        {"overlong_e0", "\xE0\x80\x80", 2},
        {"valid_then_stray", "\xC3\xA9\x80", 2},
        {"pair_then_cut_pair", "\xF0\x9F\x98\x80\xF0\x9F\x98", 3},
        {"four_byte_after_ascii_block", std::string(40, 'a') + "\xF0\x9F\x98\x80\xBF", 43},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::Utf8ToUtf16Count(c.in.data(), long(c.in.size())), c.units);
        // The converter is run on the same input, so the number in the table is checked against
        // real output as well as against the count.
        EXPECT_EQ(long(ToUtf16(c.in).size()), c.units);
    }
    // A negative length counts as no text.
    EXPECT_EQ(ov::Utf8ToUtf16Count("abc", -1), 0);
    std::mt19937 rng(43);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 5) {
            for (const unsigned badPercent : {0u, 3u, 30u, 100u}) {
                const std::string text = RandomUtf8(rng, len + off, badPercent).substr(off);
                CGuardedBuffer<char> buf(text.data(), text.size());
                const long units = long(ToUtf16(text).size());
                ASSERT_EQ(ov::Utf8ToUtf16Count(buf.data(), long(text.size())), units) << "len " << len;
                ASSERT_EQ(ov::scalar::Utf8ToUtf16Units(buf.data(), long(text.size())), units) << "len " << len;
            }
        }
    }
}

TEST(Utf8Lengths, CountByLeadBytes)
{
    // This length differs from Utf8ToUtf16Count on ill-formed text: a lone continuation byte
    // counts 0 here, though the converter writes one replacement for it. It gives the output size
    // only for well-formed input.
    EXPECT_EQ(ov::scalar::Utf8ToUtf16Len("\x80", 1), 0);
    EXPECT_EQ(ov::scalar::Utf8ToUtf16Len("\xF0\x9F\x98\x80", 4), 2);
    EXPECT_EQ(ov::scalar::Utf8ToUtf16Len("a\xC3\xA9\xE2\x82\xAC", 6), 3);
    EXPECT_EQ(ov::scalar::Utf8Utf32Len("a\xC3\xA9\xF0\x9F\x98\x80", 7), 3);
    const std::u16string w = {u'a', 0xD83D, 0xDE00, 0xDC00};
    // The pair counts as one character and the lone low surrogate at the end adds nothing: 1 for
    // the letter, 1 for the pair.
    EXPECT_EQ(ov::scalar::Utf16Utf32Len(w.data(), w.size()), 2);
}

TEST(CheckUtf8, ResultAndFirstBadByte)
{
    struct C { const char* name; std::string in; int result; long bad; };
    // The result is 2 for pure ASCII, including empty text, 1 for well-formed text with other
    // characters and 0 for ill-formed text. The offset names the byte that should have been a
    // continuation, as in C3 41 (1) and E2 82 41 (2). When the range is wrong or the text ends too
    // early it names the lead byte instead, as in E0 9F 80 (0) and "ab" E2 82 (2).
    const C cases[] = {
        {"ascii", "hello", 2, -1},
        {"empty", "", 2, -1},
        {"two_byte", "\xC3\xA9", 1, -1},
        {"bad_continuation", "\xC3\x41", 0, 1},
        {"e0_range", "\xE0\x9F\x80", 0, 0},
        {"cut_three_byte", "ab\xE2\x82", 0, 2},
        {"ed_surrogate", "\xED\xA0\x80", 0, 0},
        {"f4_range", "\xF4\x90\x80\x80", 0, 0},
        {"lead_c1", "\xC1\x81", 0, 0},
        {"bad_after_ascii_block", "abcdefgh\xFF", 0, 8},
        {"third_not_continuation", "\xE2\x82\x41", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char> buf(c.in.data(), c.in.size());
        const char* bad = nullptr;
        EXPECT_EQ(ov::scalar::CheckUtf8(buf.data(), long(c.in.size()), &bad), c.result);
        // The pointer was null before the call, so -1 also verifies that well-formed text leaves
        // it unset.
        EXPECT_EQ(bad ? bad - buf.data() : -1, c.bad);
        EXPECT_EQ(ov::scalar::CheckUtf8(buf.data(), long(c.in.size()), nullptr), c.result);
    }
}

TEST(ByteWriters, SwapBinaryAndAsciiSafe)
{
    // The filler shows what the kernel leaves alone: of five bytes, two pairs are exchanged and
    // the fifth keeps its x.
    char dst[5] = {'x', 'x', 'x', 'x', 'x'};
    ov::scalar::memcpySwap(dst, "abcde", 5);
    EXPECT_EQ(std::string(dst, 5), "badcx");
    // Only the low byte of each unit survives: 0x3100 gives 00, 0x00FF gives FF and 0x0141 gives
    // 41.
    const std::u16string bin = {0x3100, 0x00FF, 0x0141};
    char b[3];
    ov::scalar::WideCharToMultiByteBinary(bin.data(), bin.data() + 3, b);
    EXPECT_EQ(std::string(b, 3), std::string("\0\xFF\x41", 3));

    // A start value that is neither 0 nor 1 makes it visible whether the flag was written at all.
    int used = 7;
    char out[16] = {};
    EXPECT_EQ(ov::scalar::WideCharToMultiByteAsciiSafe(1252, 0, u"abc", 3, out, 16, &used), 3);
    EXPECT_EQ(used, 7);  // all ASCII: the converter is not asked
    // With no buffer and zero capacity the call returns the size needed: one byte for the letter
    // plus two for U+00E9.
    EXPECT_EQ(ov::scalar::WideCharToMultiByteAsciiSafe(65001, 0, u"a\u00e9", 2, nullptr, 0, &used), 3);
    // Code page 1252 has a byte for U+00E9 but none for U+4E00, which becomes a question mark and
    // sets the flag to 1.
    EXPECT_EQ(ov::scalar::WideCharToMultiByteAsciiSafe(1252, 0, u"a\u00e9\u4e00", 3, out, 16, &used), 3);
    EXPECT_EQ(std::string(out, 3), "a\xE9?");
    EXPECT_EQ(used, 1);
    // No room for the converted rest: failure, not a count of bytes never written.
    EXPECT_EQ(ov::scalar::WideCharToMultiByteAsciiSafe(65001, 0, u"ab\u00e9", 3, out, 2, nullptr), 0);
}

TEST(Utf16ToUtf8, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(17);
    // Holds the units on both sides of each change in encoded width, 0x7F/0x80 and 0x7FF/0x800,
    // and surrogates that fall mostly in wrong order or alone.
    const std::u16string alphabet = {u'a', u'z', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFF,
                                     0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0xD800, u'\r', 0};
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 7) {
            std::u16string s = ov::test::RandomUnits(rng, len + off, len % 3 ? alphabet : u"abcdefgh\u00e9");
            if (len > 9 && rng() % 2) {  // a surrogate pair straddling a block
                // Within the view the high surrogate lands on unit 7, 15, 23 and so on, the last
                // of a block of 8, and its partner opens the next block. For len 10 the draw can
                // be 7 or 15; 15 lies beyond the text, which the bounds test below catches.
                const size_t at = off + 7 + 8 * (rng() % ((len - 2) / 8 + 1));
                if (at + 1 < s.size())
                    s[at] = 0xD83D, s[at + 1] = 0xDE00;
            }
            const std::u16string view = s.substr(off);
            const std::string expected = ToUtf8(ov::scalar::Utf16ToUtf8_unbound, view);
            ASSERT_EQ(ov::scalar::Utf16ToUtf8Len(view.data(), long(view.size())), long(expected.size()));
            ASSERT_EQ(ToUtf16(expected).size() <= view.size() + 2 * view.size(), true);
            for (const auto& k : ToUtf8Kernels())
                ASSERT_EQ(ToUtf8(k.fn, view), expected) << k.name << " len " << len;
        }
    }
}

TEST(NextChar80OrAbove, VectorMatchesScalar)
{
    std::mt19937 rng(23);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 5) {
            std::string s(len + off, 'a');
            // About a third of the texts stay pure ASCII and expect null; the others get a single
            // byte from 0x80 to 0xFF somewhere in the searched part.
            if (len && rng() % 3)
                s[off + rng() % len] = char(0x80 | (rng() & 0x7F));
            CGuardedBuffer<char> buf(s.data(), s.size());
            const char* expected = nullptr;
            // The reference is a plain search from off. The cast matters because char may be
            // signed, and then no byte would compare as 0x80 or more.
            for (size_t i = off; i < s.size() && !expected; ++i)
                if (static_cast<unsigned char>(s[i]) >= 0x80)
                    expected = buf.data() + i;
            for (const auto& k : Next80Kernels())
                ASSERT_EQ(k.fn(buf.data() + off, long(len)), expected) << k.name << " len " << len;
        }
    }
    // A negative length must find nothing, even though the first byte would match.
    for (const auto& k : Next80Kernels())
        EXPECT_EQ(k.fn("\x80", -1), nullptr);
}

} // namespace

namespace {

TEST(Utf8ToU16String, ConvertsThroughTheSlot)
{
    ov::SetVectorKernels();
    // Eight bytes in four pieces of 1, 2, 4 and 1 become five units, the stray FF ending as a
    // replacement.
    EXPECT_EQ(ov::Utf8ToU16String("a\xC3\xA9\xF0\x9F\x98\x80\xFF", 8), u"a\u00e9\U0001F600\uFFFD");
    EXPECT_EQ(ov::Utf8ToU16String("abc", 0), u"");
    EXPECT_EQ(ov::Utf8ToU16String("abc", -3), u"");
}

using PfnSwap = void (*)(char*, const char*, unsigned long);
// Null stands in the place of the sse2 kernel, so this list compares only the scalar and avx2
// forms.
auto MemcpySwapKernels() { return ov::test::Variants<PfnSwap>(ov::scalar::memcpySwap, nullptr, OV_VECTOR_KERNEL(avx2, memcpySwap)); }

TEST(ByteWriters, SwapKernelsExchangeEveryUnitAndLeaveAnOddByte)
{
    struct CCase {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string block(64, 'a');
    const CCase cases[] = {
        {"empty", "", ""},
        {"odd_tail_untouched", "abcde", "badcx"},
        {"one_vector", "0123456789abcdef0123456789ABCDEF", "1032547698badcfe1032547698BADCFE"},
        {"vector_and_tail", "0123456789abcdef0123456789ABCDEFgh", "1032547698badcfe1032547698BADCFEhg"},
    };
    for (const auto& k : MemcpySwapKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            std::string dst(c.in.size(), 'x');
            ov::test::CGuardedBuffer<char> src(c.in.data(), c.in.size());
            k.fn(dst.data(), src.begin(), (unsigned long)c.in.size());
            EXPECT_EQ(dst, c.out);
            // In place, as the readers of big-endian lines use it.
            std::string inPlace = c.in;
            // Source and destination are the same here, so a kernel must have read a unit before
            // it writes over it. The mask rounds the length down to even: of "abcde" four bytes
            // are exchanged.
            k.fn(inPlace.data(), inPlace.data(), (unsigned long)inPlace.size() & ~1ul);
            // Only the even part is compared. The odd last byte differs by design: in place it is
            // still the source's e, while the expected text has the filler x.
            EXPECT_EQ(inPlace.substr(0, c.in.size() & ~size_t(1)), c.out.substr(0, c.in.size() & ~size_t(1)));
        }
    }
}

TEST(ByteWriters, SwapVectorMatchesScalarOnRandomBytes)
{
    std::mt19937 rng(4321);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            const std::string text = ov::test::RandomBytes(rng, len + off, "abc\x00\xff\r\n");
            ov::test::CGuardedBuffer<char> buf(text.data(), text.size());
            // Both outputs start with the same filler, so at odd lengths a kernel that writes the
            // last byte differs from the scalar result unless that byte happens to be an x.
            std::string expected(len, 'x');
            ov::scalar::memcpySwap(expected.data(), buf.begin() + off, (unsigned long)len);
            for (const auto& k : MemcpySwapKernels()) {
                std::string got(len, 'x');
                k.fn(got.data(), buf.begin() + off, (unsigned long)len);
                ASSERT_EQ(got, expected) << k.name << " len " << len << " off " << off;
            }
        }
    }
}

} // namespace

