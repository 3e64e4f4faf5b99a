// Writers: NUL replacement, string replacement with its limit rules, display forms of
// control characters and the bulk copies.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CReplaceCase {
    const char* name;
    std::u16string src, find, repl;
    // Number of the occurrence, counted from 1, at which replacing stops. The rows with 0 and -1
    // replace every occurrence.
    long limit;
    // Decides what happens at the limit. Without cut the source is kept from that occurrence on,
    // so "abcab" with limit 2 gives "Xcab". With cut the output ends there: after the replacement
    // for the two-unit find strings ("XcX"), but before the occurrence for the one-unit find
    // string ("a\tb").
    bool cut;
    std::u16string out;
    // Occurrences replaced before the limit was met. The one at the limit is not counted even when
    // it is replaced, so limit 1 with cut gives "X" and 0.
    long result;
};

TEST(ReplaceAllStrW, LimitAndCut)
{
    const CReplaceCase cases[] = {
        {"all", u"abcab", u"ab", u"X", 0, false, u"XcX", 2},
        {"limit_keeps_rest", u"abcab", u"ab", u"X", 2, false, u"Xcab", 1},
        {"limit_cut_replaces_and_ends", u"abcab", u"ab", u"X", 2, true, u"XcX", 1},
        {"unit_cut_before_occurrence", u"a;b;c", u";", u"\t", 2, true, u"a\tb", 1},
        {"unit_limit_keeps_rest", u"a;b;c", u";", u"\t", 2, false, u"a\tb;c", 1},
        {"unit_all", u"a;b;c", u";", u"\t", -1, false, u"a\tb\tc", 2},
        {"limit_not_reached", u"abcab", u"ab", u"X", 5, true, u"XcX", 2},
        {"source_shorter_than_find", u"a", u"ab", u"XY", 0, false, u"a", 0},
        {"non_overlapping", u"aaaa", u"aa", u"b", 0, false, u"bb", 2},
        {"growing", u"xax", u"a", u"yyy", 0, false, u"xyyyx", 1},
        {"empty_replacement", u"abcab", u"ab", u"", 0, false, u"c", 2},
        {"first_occurrence_is_limit", u"abab", u"ab", u"X", 1, true, u"X", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The strongest growth in the table is one unit into three, so three times the source
        // length holds the output of every row.
        ov::test::CGuardedBuffer<char16_t> dst(c.src.size() * 3 + 1);
        unsigned long len = 999;
        const long r = ov::scalar::ReplaceAllStrW(dst.data(), &len, c.src.data(), c.src.size(), c.find.data(),
                                                  int(c.find.size()), c.repl.data(), int(c.repl.size()), c.limit, c.cut);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::u16string(dst.data(), len), c.out);
    }
}

TEST(ReplaceAllNullW, NulBecomesReplacement)
{
    // The explicit length keeps both NULs in the string; without it the constructor would stop
    // after the "a".
    const std::u16string src(u"a\0b\0", 4);
    char16_t dst[4];
    ov::scalar::ReplaceAllNullW(dst, src.data(), 4, u'_');
    EXPECT_EQ(std::u16string(dst, 4), u"a_b_");
}

TEST(ReplaceControlChars, FlagsSelectTheDisplayForm)
{
    struct C { const char* name; unsigned flags; char16_t in, out; };
    // The caret rows mostly add 0x40 (0x01 gives 'A', 0x0D gives 'M'), but 0x1E gives '~', not the
    // '^' of that sum. U+2028 becomes 0x200B even with no flag set.
    const C cases[] = {
        {"picture_soh", 0x100, 0x01, 0x2401}, {"picture_del", 0x100, 0x7F, 0x2421},
        {"caret_soh", 0x4, 0x01, u'A'}, {"caret_rs", 0x4, 0x1E, u'~'}, {"caret_cr", 0x4, u'\r', u'M'},
        {"caret_del", 0x4, 0x7F, u'?'}, {"lf_bit2", 0x2, u'\n', u'J'}, {"lf_pictures_only", 0x100, u'\n', u'\n'},
        {"none_soh", 0, 0x01, 0x01}, {"none_ls", 0, 0x2028, 0x200B}, {"nel", 0x100, 0x85, 0x200B},
        {"tab_kept", 0x104, u'\t', u'\t'}, {"binary_nul", 0x1, 0x3100, u'@'}, {"binary_nul_off", 0x4, 0x3100, 0x3100},
        {"c1", 0x100, 0x90, 0xFFFD}, {"c1_off", 0x2, 0x90, 0x90}, {"text", 0x104, u'x', u'x'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t out = 0;
        EXPECT_EQ(ov::scalar::ReplaceControlChars(&c.in, 1, &out, c.flags), &c.in + 1);
        EXPECT_EQ(out, c.out);
    }
    const char16_t x = u'x';
    // With no input the source pointer comes back and nothing may be written, hence the null
    // output.
    EXPECT_EQ(ov::scalar::ReplaceControlChars(&x, 0, nullptr, 0), &x);
}

// A large fill runs in pieces on the parallel loop: every byte of the range, and none
// beside it, takes the value, whatever the length and the start's alignment.
TEST(BulkCopies, LargeFillOnTheLoop)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = 8;  // as the host sets it on a machine of several cores
    const size_t piece = 0x100000;
    const size_t lengths[] = {4 * piece - 1, 4 * piece, 4 * piece + 1, 9 * piece + 12345};
    std::vector<unsigned char> buf(10 * piece + 64);
    for (size_t length : lengths) {
        for (size_t offset : {size_t(0), size_t(1), size_t(31)}) {
            SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(offset));
            // Refilled each round, so that bytes set by the round before can't be counted.
            std::fill(buf.begin(), buf.end(), 0xA5);
            EXPECT_EQ(ov::scalar::memset_parallel(buf.data() + offset, 0x3C, length), buf.data() + offset);
            // Counted over the whole buffer: a hole in the range lowers the count, a stray write
            // beside it raises it.
            EXPECT_EQ(size_t(std::count(buf.begin(), buf.end(), 0x3C)), length);
            EXPECT_EQ(buf[offset], 0x3C);
            EXPECT_EQ(buf[offset + length - 1], 0x3C);
            EXPECT_EQ(size_t(std::count(buf.begin(), buf.begin() + offset, 0xA5)), offset);
            EXPECT_EQ(buf[offset + length], 0xA5);
        }
    }
    // Reached even after a failed check, because EXPECT doesn't leave the test. A failing ASSERT
    // above would leave 8 set for later tests.
    g_nMaxThread = savedThreads;
}

TEST(BulkCopies, AsTheSystemLibrary)
{
    char buf[8] = "abcdefg";
    // The ranges overlap with the target one byte higher. Copying upwards byte by byte would
    // spread the first 'a' and give "aaaaafg".
    EXPECT_EQ(ov::scalar::memmove_parallel(buf + 1, buf, 4), buf + 1);
    EXPECT_EQ(std::string(buf), "aabcdfg");
    EXPECT_EQ(ov::scalar::memset_parallel(buf, 'z', 2), buf);
    EXPECT_EQ(std::string(buf), "zzbcdfg");
    char out[3] = {};
    EXPECT_EQ(ov::scalar::memcpy_parallel(out, "xy", 2), out);
    EXPECT_EQ(std::string(out), "xy");
}

} // namespace
