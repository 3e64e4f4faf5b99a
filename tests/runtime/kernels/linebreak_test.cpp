// Line-break finders, counters and kind checkers: case tables run against every kernel of a
// slot, and seeded differential runs over lengths 0..257 and start offsets 0..31.

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using ov::test::CGuardedBuffer;
using ov::test::Variants;

using PfnNextA = const char* (*)(const char*, const char*);
using PfnNextW = const char16_t* (*)(const char16_t*, const char16_t*);
using PfnNextNulA = const char* (*)(const char*, const char*, const char*&);
using PfnCheckA = CCrLfType (*)(const char*, const char*, long, std::vector<CThreadFile>*, int);
using PfnEachA = uint32_t (*)(const char*, const char*, char, uint32_t*, uint32_t, const char**);

// Each of these functions lists the kernels that one check runs over, the scalar one first. The
// function type is given explicitly because OV_VECTOR_KERNEL becomes nullptr on other processors,
// and no type can be deduced from that. Variants drops null entries, and the AVX2 entry where the
// processor cannot run it.
auto NextCrLfAKernels() { return Variants<PfnNextA>(ov::scalar::NextCrLfA, OV_VECTOR_KERNEL(sse2, NextCrLfA), OV_VECTOR_KERNEL(avx2, NextCrLfA)); }
auto NextCrLfWKernels() { return Variants<PfnNextW>(ov::scalar::NextCrLfW, OV_VECTOR_KERNEL(sse2, NextCrLfW), OV_VECTOR_KERNEL(avx2, NextCrLfW)); }
auto NextCrLfNullAKernels() { return Variants<PfnNextNulA>(ov::scalar::NextCrLfNullA, OV_VECTOR_KERNEL(sse2, NextCrLfNullA), OV_VECTOR_KERNEL(avx2, NextCrLfNullA)); }
// The arguments are the range, the byte to find, the array for the offsets, its capacity, and the
// place where the kernel stores how far it searched. The return value is the number of offsets
// written.
auto FindEachAKernels() { return Variants<PfnEachA>(ov::scalar::FindEachA, OV_VECTOR_KERNEL(sse2, FindEachA), OV_VECTOR_KERNEL(avx2, FindEachA)); }
auto CheckNullCrLfTypeAKernels() { return Variants<PfnCheckA>(ov::scalar::CheckNullCrLfTypeA, OV_VECTOR_KERNEL(sse2, CheckNullCrLfTypeA), OV_VECTOR_KERNEL(avx2, CheckNullCrLfTypeA)); }
// Has the same signature as the plain check, so both can be held to the same kind, count and
// parts. What it adds is the bUtf8 flag of each part.
auto CheckNullCrLfTypeUtf8AKernels() { return Variants<PfnCheckA>(ov::scalar::CheckNullCrLfTypeUtf8A, OV_VECTOR_KERNEL(sse2, CheckNullCrLfTypeUtf8A), OV_VECTOR_KERNEL(avx2, CheckNullCrLfTypeUtf8A)); }

// ---- finders ----

struct CFindCase {
    // One text with the place of its first break. The byte test uses the text as it is and the
    // 16-bit test widens it, so an offset counts bytes in one and units in the other.
    const char* name;
    std::string text;
    long nExpected;  // offset of the break, -1 for none
};

// The long texts put the break on both sides of the 16-byte and 32-byte steps: 31 letters and a CR
// fill a 32-byte block exactly, and 40 letters move the LF into the next one. In the last case
// 0x8D and 0x8A equal CR and LF in their low seven bits, so a compare that drops the top bit would
// stop at 0 instead of 4.
const CFindCase FindCases[] = {
    {"empty", "", -1},
    {"no_break", "abcdef", -1},
    {"lf_first", "\nabc", 0},
    {"cr_of_crlf", "ab\r\ncd", 2},
    {"cr_last_unit", "abc\r", 3},
    {"break_after_block", std::string(16, 'x') + "\n", 16},
    {"break_at_block_end", std::string(31, 'x') + "\r", 31},
    {"break_in_second_ymm", std::string(40, 'x') + "\n" + std::string(40, 'y'), 40},
    {"high_bytes_not_breaks", "\x8d\x8a\xca\xcd\n", 4},
};

TEST(NextCrLf, FindsFirstBreakUnitA)
{
    for (const auto& k : NextCrLfAKernels()) {
        for (const auto& c : FindCases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            // The copy ends directly at an inaccessible page, so a kernel that reads even one byte
            // past the range faults instead of passing by luck.
            CGuardedBuffer<char> buf(c.text.data(), c.text.size());
            const char* r = k.fn(buf.begin(), buf.end());
            // The kernels return null for no break, which is mapped to the table's -1. For the
            // empty text this also requires null rather than the end pointer.
            EXPECT_EQ(r ? r - buf.begin() : -1, c.nExpected);
        }
    }
}

TEST(NextCrLf, FindsFirstBreakUnitW)
{
    for (const auto& k : NextCrLfWKernels()) {
        for (const auto& c : FindCases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            std::u16string w(c.text.begin(), c.text.end());
            // Moves the high bytes to units whose upper byte is 0x0D. Where char is signed, 0x8D
            // is first widened to 0xFF8D; the cast takes the low byte back and the result is
            // 0x0D8D. Such a unit contains the value of a CR in one byte but is no break. ASCII
            // units stay unchanged.
            for (auto& u : w)
                u = char16_t(static_cast<unsigned char>(u)) | (u >= 0x80 ? 0x0D00 : 0);
            CGuardedBuffer<char16_t> buf(w.data(), w.size());
            const char16_t* r = k.fn(buf.begin(), buf.end());
            EXPECT_EQ(r ? r - buf.begin() : -1, c.nExpected);
        }
    }
}

TEST(NextCrLf, BigEndianFindsSwappedUnits)
{
    // The same units read in two byte orders. To the big-endian finder 0x0A00 is the LF, so it
    // passes 0x000A and 0x000D and stops at index 4, while the native finder stops at index 1.
    const std::u16string text = {u'a', 0x000A, 0x000D, u'b', 0x0A00, u'c'};
    EXPECT_EQ(ov::scalar::NextCrLfW_BE(text.data(), text.data() + text.size()), text.data() + 4);
    EXPECT_EQ(ov::scalar::NextCrLfW(text.data(), text.data() + text.size()), text.data() + 1);
    // For a swapped CR LF pair the result is the CR, as with the native finders.
    const std::u16string be = {u'a', 0x0D00, 0x0A00};
    EXPECT_EQ(ov::scalar::NextCrLfW_BE(be.data(), be.data() + be.size()), be.data() + 1);
}

// The third argument is both input and output: a null pointer is replaced by the first NUL in
// front of the break, and a pointer that is already set is kept. A caller can thus go from line to
// line with one variable and end with the first NUL of the whole text.
TEST(NextCrLfNull, RecordsFirstNulBeforeBreakOnly)
{
    for (const auto& k : NextCrLfNullAKernels()) {
        SCOPED_TRACE(k.name);
        // The length is given because the text contains NULs. Its bytes are a, b, NUL, c, LF, d,
        // NUL, so one NUL lies before the break at 4 and one after it at 6.
        const std::string text("ab\0c\nd\0", 7);
        CGuardedBuffer<char> buf(text.data(), text.size());
        const char* nul = nullptr;
        EXPECT_EQ(k.fn(buf.begin(), buf.end(), nul), buf.begin() + 4);
        // The NUL at 6 must not be reported, since it lies behind the break where this call stops.
        EXPECT_EQ(nul, buf.begin() + 2);
        const char* preset = buf.begin() + 5;
        EXPECT_EQ(k.fn(buf.begin(), buf.end(), preset), buf.begin() + 4);
        EXPECT_EQ(preset, buf.begin() + 5);  // a set value is never changed
        nul = nullptr;
        EXPECT_EQ(k.fn(buf.begin() + 5, buf.end(), nul), nullptr);
        EXPECT_EQ(nul, buf.begin() + 6);  // without a break the whole range is covered
        nul = nullptr;
        // An empty range has neither a break nor a NUL, and the variable must stay null.
        EXPECT_EQ(k.fn(buf.end(), buf.end(), nul), nullptr);
        EXPECT_EQ(nul, nullptr);
    }
    const std::u16string w = {u'a', u'b', 0, u'c', 0x0A, u'd'};
    const char16_t* nulW = nullptr;
    EXPECT_EQ(ov::scalar::NextCrLfNullW(w.data(), w.data() + w.size(), nulW), w.data() + 4);
    EXPECT_EQ(nulW, w.data() + 2);
    // A zero unit is the same in both byte orders, while the LF is 0x0A00 here. The 0x000A at the
    // end is ordinary text to this finder.
    const std::u16string wbe = {u'a', 0, 0x0A00, 0x000A};
    nulW = nullptr;
    EXPECT_EQ(ov::scalar::NextCrLfNullW_BE(wbe.data(), wbe.data() + wbe.size(), nulW), wbe.data() + 2);
    EXPECT_EQ(nulW, wbe.data() + 1);
}

// Every finder kernel agrees with the scalar one on random texts at every length and offset,
// in buffers that end (or start) at an inaccessible page.
TEST(NextCrLf, VectorMatchesScalarOnRandomTexts)
{
    // The fixed seed gives the same texts in each run of a build, so the length and offset in a
    // failure message are enough to find the case again.
    std::mt19937 rng(1234);
    // The NUL is appended as a string of its own, and the explicit length covers the twelve bytes
    // of the literal.
    const std::string alphabet = std::string("abcdefgh\r\n\x80\xca", 12) + std::string(1, '\0');
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            // Two lengths out of three use letters alone, so a kernel has to run its full steps
            // and its tail up to the end or to the one break planted below. With the full alphabet
            // a break usually comes within the first few bytes, which would leave the later steps
            // untried.
            std::string text = ov::test::RandomBytes(rng, len + off, len % 3 ? "abcdefghijkl" : alphabet);
            // The test of len comes first because the remainder by zero below would be undefined.
            // The break goes behind off, inside the searched range.
            if (len && rng() % 2)
                text[off + rng() % len] = rng() % 2 ? '\r' : '\n';
            // AtEnd catches reads behind the range. AtStart catches reads in front of it when off
            // is 0, and because that buffer begins on a page boundary, off is then also the exact
            // misalignment of the first byte within 32 bytes.
            for (auto place : {CGuardedBuffer<char>::AtEnd, CGuardedBuffer<char>::AtStart}) {
                CGuardedBuffer<char> buf(text.data(), text.size(), place);
                const char* first = buf.begin() + off;
                // The scalar results are taken from the same buffer, so pointers can be compared
                // directly without turning them into offsets.
                const char* expected = ov::scalar::NextCrLfA(first, buf.end());
                const char* nulExpected = nullptr;
                const char* brExpected = ov::scalar::NextCrLfNullA(first, buf.end(), nulExpected);
                for (const auto& k : NextCrLfAKernels())
                    ASSERT_EQ(k.fn(first, buf.end()), expected) << k.name << " len " << len << " off " << off;
                for (const auto& k : NextCrLfNullAKernels()) {
                    const char* nul = nullptr;
                    ASSERT_EQ(k.fn(first, buf.end(), nul), brExpected) << k.name << " len " << len;
                    ASSERT_EQ(nul, nulExpected) << k.name << " len " << len << " off " << off;
                }
            }
            // Widening keeps the breaks and NULs as units of the same value. A byte from 0x80 up
            // becomes a unit that is no break, whether char is signed or not.
            std::u16string w(text.begin(), text.end());
            CGuardedBuffer<char16_t> wbuf(w.data(), w.size());
            const char16_t* wexp = ov::scalar::NextCrLfW(wbuf.begin() + off, wbuf.end());
            for (const auto& k : NextCrLfWKernels())
                ASSERT_EQ(k.fn(wbuf.begin() + off, wbuf.end()), wexp) << k.name << " len " << len;
        }
    }
}

// ---- every match ----

// The offsets of every match, taken capacity at a time from where each call stopped.
std::vector<uint32_t> FindAllInBatches(PfnEachA fn, const char* first, const char* last, char ch, uint32_t capacity)
{
    // Walks a range the way a caller with a small array does, and checks the resume pointer at
    // each step. The capacity must be at least 1, since a full batch is recognised by its last
    // entry. Example for CR in "\ra\rb\rc" with capacity 2: the first call gives 0 and 2 and
    // resumes at 3, the second gives 1 relative to 3, so 4 is stored.
    std::vector<uint32_t> all;
    std::vector<uint32_t> batch(capacity);
    // An empty range makes no call at all and gives an empty list.
    for (const char* p = first; p < last;) {
        const char* resume = nullptr;
        const uint32_t n = fn(p, last, ch, batch.data(), capacity, &resume);
        EXPECT_LE(n, capacity);
        // Each call has to move forward, even one that finds nothing, or the walk would not end.
        EXPECT_GT(resume, p);
        EXPECT_LE(resume, last);
        // The kernel's offsets count from the start of its own call, so the distance already
        // covered is added.
        for (uint32_t k = 0; k < n; ++k)
            all.push_back(uint32_t(p - first) + batch[k]);
        // A full batch stops directly behind its last match and leaves the rest unsearched; a
        // shorter one proves that the range was searched to its end. A kernel that resumed later
        // after a full batch would lose the matches in between.
        if (n == capacity)
            EXPECT_EQ(resume, p + batch[n - 1] + 1);
        else
            EXPECT_EQ(resume, last);
        p = resume;
    }
    return all;
}

// One search for CR. The expected offsets are those of a single call, so there are never more of
// them than capacity.
struct CEachCase {
    const char* name;
    std::string text;
    uint32_t capacity;
    std::vector<uint32_t> offsets;
    long nResume;  // offset of the first byte not searched
};

// A full array ends the search even if the text goes on: with capacity 2, "\ra\rb\rc" gives 0 and
// 2 and resumes at 3, in front of the third CR. In capacity_inside_step ten of 64 adjacent matches
// are taken, so a kernel that tests many bytes at once must still stop after the tenth.
const CEachCase EachCases[] = {
    {"empty", "", 4, {}, 0},
    {"none", "abcdef", 4, {}, 6},
    {"every_byte", "\r\r\r", 4, {0, 1, 2}, 3},
    {"capacity_ends_search", "\ra\rb\rc", 2, {0, 2}, 3},
    {"capacity_at_last_match", "a\rb\r", 2, {1, 3}, 4},
    {"second_vector", std::string(40, 'x') + "\r" + std::string(30, 'y') + "\r", 8, {40, 71}, 72},
    {"full_step_then_tail", std::string(64, '\r') + "ab\r", 100, [] {
         // Builds 0 to 63 for the 64 leading CRs and then 66, the CR behind "ab". The 67 bytes
         // leave a tail of three after a 64-byte step.
         std::vector<uint32_t> v;
         for (uint32_t i = 0; i < 64; ++i)
             v.push_back(i);
         v.push_back(66);
         return v;
     }(), 67},
    {"capacity_inside_step", std::string(64, '\r'), 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
    {"high_bytes_never_match", "\x8d\xcd\r", 4, {2}, 3},
};

TEST(FindEachA, OffsetsAndResume)
{
    for (const auto& k : FindEachAKernels()) {
        for (const auto& c : EachCases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            CGuardedBuffer<char> buf(c.text.data(), c.text.size());
            // Entries the kernel does not write keep a value that no offset here has, so a count
            // that is too high shows up in the comparison.
            std::vector<uint32_t> offsets(c.capacity, 0xFFFFFFFFu);
            const char* resume = nullptr;
            const uint32_t n = k.fn(buf.begin(), buf.end(), '\r', offsets.data(), c.capacity, &resume);
            offsets.resize(n);
            EXPECT_EQ(offsets, c.offsets);
            // The pointer starts as null, so a kernel must store it for the empty text too, where
            // it equals the start.
            EXPECT_EQ(resume - buf.begin(), c.nResume);
        }
    }
}

// Every kernel gives the scalar one's offsets and resume point on random texts at every length
// and offset, for capacities around a vector step, and a walk in batches finds every match.
TEST(FindEachA, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(4096);
    // Besides the smallest arrays, the values lie one below, at and one above 32 and 64, where a
    // full array coincides with the end of a vector step or just misses it.
    const uint32_t capacities[] = {1, 2, 31, 32, 33, 63, 64, 65, 256};
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            // The first alphabet makes about every fourth byte an LF, which fills small arrays
            // quickly. The second has one LF in 27 characters, so whole steps pass without a
            // match.
            const std::string text = ov::test::RandomBytes(rng, len + off, rng() % 2 ? "ab\r\n" : "abcdefghijklmnopqrstuvwxyz\n");
            for (auto place : {CGuardedBuffer<char>::AtEnd, CGuardedBuffer<char>::AtStart}) {
                CGuardedBuffer<char> buf(text.data(), text.size(), place);
                const char* first = buf.begin() + off;
                const uint32_t capacity = capacities[rng() % std::size(capacities)];
                std::vector<uint32_t> expected(capacity);
                const char* expResume = nullptr;
                const uint32_t expN = ov::scalar::FindEachA(first, buf.end(), '\n', expected.data(), capacity, &expResume);
                expected.resize(expN);
                // The reference for the walks comes from the scalar kernel with the same capacity,
                // so the vector walks have to produce the same list.
                const std::vector<uint32_t> all = FindAllInBatches(ov::scalar::FindEachA, first, buf.end(), '\n', capacity);
                for (const auto& k : FindEachAKernels()) {
                    std::vector<uint32_t> got(capacity);
                    const char* resume = nullptr;
                    // The call is evaluated before resize changes the vector, so the kernel writes
                    // into the full capacity and the result is then cut to the number found.
                    got.resize(k.fn(first, buf.end(), '\n', got.data(), capacity, &resume));
                    ASSERT_EQ(got, expected) << k.name << " len " << len << " off " << off << " capacity " << capacity;
                    ASSERT_EQ(resume, expResume) << k.name << " len " << len << " off " << off;
                    ASSERT_EQ(FindAllInBatches(k.fn, first, buf.end(), '\n', capacity), all) << k.name << " len " << len;
                }
                // A plain byte loop gives the number of matches without using any kernel. It
                // catches an error that the scalar and the vector kernels would share.
                size_t count = 0;
                for (const char* p = first; p < buf.end(); ++p)
                    count += *p == '\n';
                ASSERT_EQ(all.size(), count);
            }
        }
    }
}

// ---- counters ----

TEST(CountNL, CountsEachBreakOnce)
{
    // A CR LF pair counts once, and a CR without a following LF counts by itself: "\r\r\n" is a
    // lone CR and a pair, so 2. In crlf_at_block_edge the CR is byte 63 and its LF byte 64, so a
    // counter that works in 64-byte blocks has to carry the CR over; the LF at 65 is then a break
    // of its own.
    struct C { const char* name; std::string text; long n; };
    const C cases[] = {
        {"empty", "", 0},
        {"crlf_once", "a\r\nb", 1},
        {"lone_cr_and_lf", "a\rb\nc", 2},
        {"cr_last_unit", "ab\r", 1},
        {"cr_cr_lf", "\r\r\n", 2},
        {"crlf_across_block", std::string(64, 'x') + "\r\n" + std::string(64, 'y') + "\r", 2},
        {"crlf_at_block_edge", std::string(63, 'x') + "\r\n" + "\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char> buf(c.text.data(), c.text.size());
        EXPECT_EQ(ov::scalar::CountNLA(buf.begin(), buf.end()), c.n);
        // The texts are plain ASCII, so widening keeps each value and both counters must give the
        // same number.
        std::u16string w(c.text.begin(), c.text.end());
        CGuardedBuffer<char16_t> wbuf(w.data(), w.size());
        EXPECT_EQ(ov::scalar::CountNLW(wbuf.begin(), wbuf.end()), c.n);
    }
}

TEST(CountLinesCheckMax, KindAndCount)
{
    // n counts lines, not breaks, so the empty text has one line and "a\r" has two. nLfOnly is the
    // count when a lone CR is ordinary text: "a\rb\nc" has three lines, but two if only the LF
    // separates them.
    struct C { const char* name; std::u16string text; long n; unsigned char kind; long nLfOnly; };
    const C cases[] = {
        {"empty", u"", 1, NL_NONE, 1},
        {"crlf", u"a\r\nb", 2, NL_CRLF, 2},
        {"mixed", u"a\rb\nc", 3, NL_INVALID, 2},
        {"no_break", u"abc", 1, NL_NONE, 1},
        {"cr_last_is_lone_cr", u"a\r", 2, NL_CR, 1},
        {"lf_only_ignores_cr", u"a\rb", 2, NL_CR, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char16_t> buf(c.text.data(), c.text.size());
        unsigned char kind = 77;
        std::atomic<bool> split{false};
        // The expected count is n although the third argument is true: this kernel has to count
        // lone CRs here as well, as the case "a\rb" with its 2 lines shows. The calls of the
        // parallel form below do follow the flag.
        EXPECT_EQ(ov::scalar::CountLinesCheckMaxType(buf.begin(), buf.end(), true, &split, &kind), c.n);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(ov::scalar::CountLinesCheckMax_parallel(buf.begin(), buf.end(), false, &split), c.n);
        EXPECT_EQ(ov::scalar::CountLinesCheckMax_parallel(buf.begin(), buf.end(), true, &split), c.nLfOnly);
        // One flag serves the three calls. None of these short lines reaches the limit, so none of
        // the calls may set it.
        EXPECT_FALSE(split.load());
    }
}

// Lines longer than the limit are cut; the cut is a forced break of kind 3.
TEST(CountLinesCheckMax, CutsLinesAtTheLimit)
{
    const long max = MaxLineUnits;
    // One buffer of max + 2 letters serves every case; len chooses how much of it is counted.
    std::u16string text(max + 2, u'x');
    struct C { const char* name; long len; long lfAt; long n; bool split; unsigned char kind; };
    // A line of exactly max units is not cut when the text ends there. With an LF at index max,
    // the first max units are cut off, the LF then ends an empty line, and one letter remains: 3
    // lines whose forced and real breaks mix into NL_INVALID. With the LF at max - 1 the line ends
    // within the limit and nothing is cut.
    const C cases[] = {
        {"exactly_max_ends_text", max, -1, 1, false, NL_NONE},
        {"max_plus_one", max + 1, -1, 2, true, NL_FORCED},
        {"max_then_lf_then_one", max + 2, max, 3, true, NL_INVALID},
        {"lf_just_inside_window", max + 2, max - 1, 2, false, NL_LF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the LF that the previous case planted.
        std::fill(text.begin(), text.end(), u'x');
        if (c.lfAt >= 0)
            text[c.lfAt] = u'\n';
        std::atomic<bool> split{false};
        EXPECT_EQ(ov::scalar::CountLinesCheckMax_parallel(text.data(), text.data() + c.len, false, &split), c.n);
        EXPECT_EQ(split.load(), c.split);
        // The flag is cleared between the calls because the first may have set it, and the second
        // has to set it by itself.
        split = false;
        unsigned char kind = 0;
        EXPECT_EQ(ov::scalar::CountLinesCheckMaxType(text.data(), text.data() + c.len, false, &split, &kind), c.n);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(split.load(), c.split);
    }
}

// ---- kind checkers ----

struct CKindCase {
    // One text for the kind checkers, with the longest line allowed. The count is the number of
    // breaks, so "abc" has 0. How a rejected text is counted depends on the checker, which is why
    // the two tables that use this type do not agree on it.
    const char* name;
    std::string text;
    long maxLineLen;
    unsigned char kind;
    int64_t count;
};

TEST(CheckCrLfTypeA, KindsAndLimits)
{
    // A mix of kinds gives NL_INVALID with count 0, but a line over the limit gives it with -1.
    // The last line is measured too: "ab\ncde" fails at limit 2 because of "cde". Without any
    // break the limit does not apply, so "abcde" stays NL_NONE. A NUL is ordinary text to this
    // checker.
    const CKindCase cases[] = {
        {"crlf", "a\r\nb\r\n", 100, NL_CRLF, 2},
        {"lf_then_crlf", "a\nb\r\n", 100, NL_INVALID, 0},
        {"cr_last", "a\r", 100, NL_CR, 1},
        {"crlf_then_cr_last", "a\r\nb\r", 100, NL_INVALID, 0},
        {"no_break", "abc", 100, NL_NONE, 0},
        {"line_too_long", "abc\n", 2, NL_INVALID, -1},
        {"last_line_too_long", "ab\ncde", 2, NL_INVALID, -1},
        {"long_without_break", "abcde", 2, NL_NONE, 0},
        {"nul_is_text", std::string("a\0\nb\n", 5), 100, NL_LF, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char> buf(c.text.data(), c.text.size());
        // The vector starts with three entries and four parts are requested, yet one entry for the
        // whole text is expected: the checker replaces old contents and does not split here.
        std::vector<CThreadFile> parts(3);
        CCrLfType r = ov::scalar::CheckCrLfTypeA(buf.begin(), buf.end(), c.maxLineLen, &parts, 4);
        EXPECT_EQ(r.m_nKind, c.kind);
        EXPECT_EQ(r.m_nCount, c.count);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].pStart, buf.begin());
        EXPECT_EQ(parts[0].pEnd, buf.end());
        EXPECT_EQ(parts[0].nLines, c.count);
        EXPECT_FALSE(parts[0].bAscii);
    }
    // A null range leaves no part at all, so the old entries must be removed as well.
    std::vector<CThreadFile> parts(2);
    CCrLfType r = ov::scalar::CheckCrLfTypeA(nullptr, nullptr, 10, &parts, 1);
    EXPECT_EQ(r.m_nKind, NL_NONE);
    EXPECT_TRUE(parts.empty());
}

// NL_NULL wins over every other finding: the NUL is reported after a mix of kinds and also after a
// line that is too long, so the check may not stop at the first reason for NL_INVALID. Rejected
// texts have count 0 here. The last line without a break is not measured: "a\nbcdef" passes at
// limit 3.
const CKindCase NullKindCases[] = {
    {"nul_before_break", std::string("a\0b\nc\n", 6), 100, NL_NULL, 0},
    {"lf", "a\nb", 100, NL_LF, 1},
    {"crlf", "a\r\nb\r\n", 100, NL_CRLF, 2},
    {"crlf_then_cr_last", "a\r\nb\r", 100, NL_INVALID, 0},
    {"cr_only_last", "ab\r", 100, NL_CR, 1},
    {"cr_mode_cr_last", "a\rb\r", 100, NL_CR, 2},
    {"no_break", "abc", 100, NL_NONE, 0},
    {"nul_no_break", std::string("a\0c", 3), 100, NL_NULL, 0},
    {"mixed", "a\nb\rc", 100, NL_INVALID, 0},
    {"mixed_then_nul", std::string("a\nb\rc\0", 6), 100, NL_NULL, 0},
    {"nul_in_later_line", std::string("a\nb\0\n", 5), 100, NL_NULL, 0},
    {"first_line_too_long", "abcd\nx\n", 3, NL_INVALID, 0},
    {"too_long_then_nul_far_after", "abcd\nx\ny\nzz" + std::string(1, '\0'), 3, NL_NULL, 0},
    {"later_line_too_long", "a\nbcdef\n", 3, NL_INVALID, 0},
    {"last_line_unchecked", "a\nbcdef", 3, NL_LF, 1},
};

TEST(CheckNullCrLfType, KindsOfBytesAndUnits)
{
    for (const auto& c : NullKindCases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char> buf(c.text.data(), c.text.size());
        for (const auto& k : CheckNullCrLfTypeAKernels()) {
            SCOPED_TRACE(k.name);
            std::vector<CThreadFile> parts;
            CCrLfType r = k.fn(buf.begin(), buf.end(), c.maxLineLen, &parts, 1);
            EXPECT_EQ(r.m_nKind, c.kind);
            EXPECT_EQ(r.m_nCount, c.count);
            ASSERT_EQ(parts.size(), 1u);
        }
        // The texts of this table are ASCII, so the 16-bit form has the same kinds, limits and
        // counts in units as the byte form has in bytes.
        std::u16string w(c.text.begin(), c.text.end());
        CGuardedBuffer<char16_t> wbuf(w.data(), w.size());
        std::vector<CThreadFile> parts;
        CCrLfType r = ov::scalar::CheckNullCrLfTypeW(wbuf.begin(), wbuf.end(), c.maxLineLen, &parts, 4);
        EXPECT_EQ(r.m_nKind, c.kind);
        EXPECT_EQ(r.m_nCount, c.count);
        ASSERT_EQ(parts.size(), 1u);
        // The part records hold byte pointers for both text widths, so the end of the units is
        // cast before the comparison.
        EXPECT_EQ(parts[0].pEnd, reinterpret_cast<const char*>(wbuf.end()));
        // Swaps the two bytes of each unit, so LF becomes 0x0A00. The guarded buffer holds its own
        // copy and is not affected.
        for (auto& u : w)
            u = char16_t((u << 8) | (u >> 8));
        r = ov::scalar::CheckNullCrLfTypeW_BE(w.data(), w.data() + w.size(), c.maxLineLen, &parts, 4);
        EXPECT_EQ(r.m_nKind, c.kind);
        EXPECT_EQ(r.m_nCount, c.count);
    }
}

TEST(CheckNullCrLfTypeA, AsciiFlag)
{
    struct C { const char* name; std::string text; bool ascii; };
    // The flag belongs to a part with one valid kind of break. "abc" is ASCII but has no break,
    // and "a\nb\r\nc" mixes two kinds, so neither is flagged.
    const C cases[] = {
        {"ascii_lf", "a\nb", true},
        {"utf8_letter", "\xc3\xa9\n", false},
        {"no_break_never_flagged", "abc", false},
        {"mixed_not_flagged", "a\nb\r\nc", false},
    };
    for (const auto& k : CheckNullCrLfTypeAKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            CGuardedBuffer<char> buf(c.text.data(), c.text.size());
            std::vector<CThreadFile> parts;
            k.fn(buf.begin(), buf.end(), 100, &parts, 1);
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0].bAscii, c.ascii);
        }
    }
}

// Split into parts, no part starts at the LF of a CR LF pair, and the merged result equals
// the single-pass one.
TEST(CheckNullCrLfTypeA, PartsNeverCutCrLfAndMergeToSinglePass)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += i % 3 ? "ab\r\n" : "xyz\r\n";
    // The 16 lines have 70 bytes and are cut to 64, which leaves "ab\r" at the end. The next
    // statement turns that into "a\r\n"; with the lone CR the text would have two kinds of break
    // and no longer be NL_CRLF.
    text.resize(64);
    text[62] = '\r', text[63] = '\n';
    for (const auto& k : CheckNullCrLfTypeAKernels()) {
        SCOPED_TRACE(k.name);
        CGuardedBuffer<char> buf(text.data(), text.size());
        std::vector<CThreadFile> one, four;
        CCrLfType r1 = k.fn(buf.begin(), buf.end(), 1000, &one, 1);
        CCrLfType r4 = k.fn(buf.begin(), buf.end(), 1000, &four, 4);
        EXPECT_EQ(r1.m_nKind, NL_CRLF);
        EXPECT_EQ(r4.m_nKind, r1.m_nKind);
        EXPECT_EQ(r4.m_nCount, r1.m_nCount);
        ASSERT_EQ(four.size(), 4u);
        EXPECT_EQ(four.front().pStart, buf.begin());
        EXPECT_EQ(four.back().pEnd, buf.end());
        long sum = 0;
        for (size_t i = 0; i < four.size(); ++i) {
            if (i) {
                // The parts join without gap or overlap, so no break is lost or counted twice.
                EXPECT_EQ(four[i].pStart, four[i - 1].pEnd);
                // A later part begins on the CR of a pair. The whole pair then belongs to that
                // part, and the part in front ends with the letters of the line.
                EXPECT_EQ(*four[i].pStart, '\r');
            }
            EXPECT_TRUE(four[i].bAscii);
            sum += four[i].nLines;
        }
        // The line counts of the parts add up to the single-pass total, which holds only if no
        // pair is divided between two parts.
        EXPECT_EQ(sum, r1.m_nCount);
    }
}

TEST(CheckNullCrLfTypeA, NulInAnyPartWinsOverMixedKinds)
{
    // The first lines mix LF and CR LF, and the NUL comes near the end. With four parts, a merge
    // that settled on the mixed kinds of the earlier text would miss it.
    std::string text = std::string(40, 'a') + "\n" + std::string(40, 'b') + "\r\n" + std::string(40, 'c') + "\n";
    text += std::string(40, 'd') + std::string(1, '\0') + "\n";
    for (const auto& k : CheckNullCrLfTypeAKernels()) {
        SCOPED_TRACE(k.name);
        CGuardedBuffer<char> buf(text.data(), text.size());
        std::vector<CThreadFile> parts;
        CCrLfType r = k.fn(buf.begin(), buf.end(), 1000, &parts, 4);
        EXPECT_EQ(r.m_nKind, NL_NULL);
        EXPECT_EQ(r.m_nCount, 0);
        // Leaves out the last three bytes, which are a 'd', the NUL and the LF. What remains is
        // the same mix without a NUL, so NL_INVALID is expected.
        r = k.fn(buf.begin(), buf.end() - 3, 1000, &parts, 4);
        EXPECT_EQ(r.m_nKind, NL_INVALID);
        EXPECT_EQ(r.m_nCount, 0);
    }
}

TEST(CheckNullCrLfTypeA, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(99);
    // The four alphabets lead to LF text, texts with mixed breaks, CR text and long lines with an
    // occasional high byte, so each kind and the cleared ASCII flag can occur.
    const char* alphabets[] = {"abcdefgh\n", "abcdefgh\r\n", "ab\r", "abcdefghijklmnopqrstuvwxyz\r\n\x80"};
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 3) {
            std::string text = ov::test::RandomBytes(rng, len + off, alphabets[rng() % 4]);
            if (len && rng() % 8 == 0)
                text[off + rng() % len] = '\0';
            CGuardedBuffer<char> buf(text.data(), text.size());
            // A limit of 1000 is out of reach for ranges of at most 257 bytes, so half of the
            // texts test kinds and counts alone. The other half has limits from 0 to 39, where
            // long lines are common.
            const long maxLen = rng() % 2 ? 1000 : long(rng() % 40);
            const int nParts = 1 + int(rng() % 5);
            std::vector<CThreadFile> expParts;
            CCrLfType exp = ov::scalar::CheckNullCrLfTypeA(buf.begin() + off, buf.end(), maxLen, &expParts, nParts);
            for (const auto& k : CheckNullCrLfTypeAKernels()) {
                std::vector<CThreadFile> parts;
                CCrLfType r = k.fn(buf.begin() + off, buf.end(), maxLen, &parts, nParts);
                ASSERT_EQ(r.m_nKind, exp.m_nKind) << k.name << " len " << len << " off " << off;
                ASSERT_EQ(r.m_nCount, exp.m_nCount) << k.name << " len " << len;
                // The sizes are compared first and end the test if they differ, since the loop
                // below indexes both vectors.
                ASSERT_EQ(parts.size(), expParts.size());
                for (size_t i = 0; i < parts.size(); ++i) {
                    ASSERT_EQ(parts[i].pEnd, expParts[i].pEnd);
                    ASSERT_EQ(parts[i].nLines, expParts[i].nLines);
                    ASSERT_EQ(parts[i].bAscii, expParts[i].bAscii) << k.name << " len " << len;
                }
            }
        }
    }
}

// Long texts whose lines come near the line limit: the vector steps stop for the scalar
// check exactly where the scalar kernel decides, at every limit around a step's width.
TEST(CheckNullCrLfTypeA, VectorMatchesScalarAtLimitsNearTheLineLengths)
{
    std::mt19937 rng(2027);
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (int round = 0; round < 400; ++round) {
        // The rounds take the three kinds of line end in turn, so each kind meets many different
        // line lengths and limits.
        const char* end = ends[round % 3];
        std::string text;
        const size_t lines = 2 + rng() % 40;
        for (size_t i = 0; i < lines; ++i)
            text += std::string(rng() % 150, char('a' + rng() % 26)) + end;
        // In about a quarter of the rounds one byte is overwritten, either with an LF that may add
        // a second kind of break or with a byte that clears the ASCII flag of its part.
        if (rng() % 4 == 0)
            text[rng() % text.size()] = rng() % 2 ? '\n' : '\x80';
        CGuardedBuffer<char> buf(text.data(), text.size());
        // Limits run from 40 to 159 while the lines have 0 to 149 letters, so some texts pass,
        // some fail by a few bytes, and some limits are above all the lines.
        const long maxLen = 40 + long(rng() % 120);
        const int nParts = 1 + int(rng() % 3);
        std::vector<CThreadFile> expParts;
        const CCrLfType exp = ov::scalar::CheckNullCrLfTypeA(buf.begin(), buf.end(), maxLen, &expParts, nParts);
        for (const auto& k : CheckNullCrLfTypeAKernels()) {
            std::vector<CThreadFile> parts;
            const CCrLfType r = k.fn(buf.begin(), buf.end(), maxLen, &parts, nParts);
            ASSERT_EQ(r.m_nKind, exp.m_nKind) << k.name << " round " << round << " limit " << maxLen;
            ASSERT_EQ(r.m_nCount, exp.m_nCount) << k.name << " round " << round;
            ASSERT_EQ(parts.size(), expParts.size());
            for (size_t i = 0; i < parts.size(); ++i) {
                ASSERT_EQ(parts[i].pEnd, expParts[i].pEnd);
                ASSERT_EQ(parts[i].nLines, expParts[i].nLines) << k.name << " round " << round;
                ASSERT_EQ(parts[i].bAscii, expParts[i].bAscii) << k.name << " round " << round;
            }
        }
    }
}

// ---- the count that also tests UTF-8 ----

// Every kernel of the UTF-8 count gives the plain count's kind, count and parts, and flags a
// part of kind 0..2 as UTF-8 exactly when the scalar UTF-8 check takes its bytes.
void ExpectUtf8CountAsReference(const char* first, const char* last, long maxLen, int nParts, const std::string& where)
{
    // A failed ASSERT leaves this function but not the calling test, which goes on with its next
    // text. The string in where names that text in the message.
    std::vector<CThreadFile> expParts;
    const CCrLfType exp = ov::scalar::CheckNullCrLfTypeA(first, last, maxLen, &expParts, nParts);
    for (const auto& k : CheckNullCrLfTypeUtf8AKernels()) {
        SCOPED_TRACE(std::string(k.name) + " " + where);
        std::vector<CThreadFile> parts;
        const CCrLfType r = k.fn(first, last, maxLen, &parts, nParts);
        ASSERT_EQ(r.m_nKind, exp.m_nKind);
        ASSERT_EQ(r.m_nCount, exp.m_nCount);
        ASSERT_EQ(parts.size(), expParts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            ASSERT_EQ(parts[i].pStart, expParts[i].pStart);
            ASSERT_EQ(parts[i].pEnd, expParts[i].pEnd);
            ASSERT_EQ(parts[i].nLines, expParts[i].nLines);
            ASSERT_EQ(parts[i].bAscii, expParts[i].bAscii);
            // The part's own kind is that of the part checked alone.
            std::vector<CThreadFile> alone;
            // The merged result does not tell the kind of a single part: a text can be mixed
            // although each of its parts has one kind. The part is therefore checked again by
            // itself, with the same limit, to know whether it may carry the flag.
            const CCrLfType own = ov::scalar::CheckNullCrLfTypeA(parts[i].pStart, parts[i].pEnd, maxLen, &alone, 1);
            // The kinds up to NL_LF are those with one valid sort of break. For the others the
            // flag must be false even if the bytes are valid UTF-8, and && then skips the byte
            // check.
            const bool utf8 = own.m_nKind <= NL_LF &&
                              ov::scalar::CheckUtf8(parts[i].pStart, long(parts[i].pEnd - parts[i].pStart), nullptr) != 0;
            ASSERT_EQ(parts[i].bUtf8, utf8) << "part " << i;
        }
    }
}

TEST(CheckNullCrLfTypeUtf8A, Utf8FlagCases)
{
    struct C { const char* name; std::string text; bool utf8; };
    // ASCII text counts as UTF-8. The false cases are sequences cut by an LF or by the end, C0 AF
    // as a two-byte form of a one-byte character, ED A0 80 for the surrogate D800, and F4 90 80 80
    // for 0x110000, one above the last code point. The last two cases are valid bytes in a part
    // without one single kind of break.
    const C cases[] = {
        {"ascii", "a\nb", true},
        {"two_three_four_bytes", "\xc3\xa9\n\xe2\x82\xac\n\xf0\x9f\x98\x80\n", true},
        {"lead_cut_by_line_end", "\xc3\n", false},
        {"lead_at_the_end", "a\n\xe2\x82", false},
        {"overlong", "\xc0\xaf\n", false},
        {"surrogate", "\xed\xa0\x80\n", false},
        {"above_the_last_code_point", "\xf4\x90\x80\x80\n", false},
        {"lone_continuation", "a\n\x80", false},
        {"no_break_never_flagged", "\xc3\xa9", false},
        {"mixed_kinds_never_flagged", "a\nb\r\nc", false},
    };
    for (const auto& k : CheckNullCrLfTypeUtf8AKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            CGuardedBuffer<char> buf(c.text.data(), c.text.size());
            std::vector<CThreadFile> parts;
            k.fn(buf.begin(), buf.end(), 100, &parts, 1);
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0].bUtf8, c.utf8);
        }
    }
}

// Short seeded texts of every length up to 257 at every start offset, with characters of one
// to four bytes, ill-formed pieces, NUL and every line-end kind.
TEST(CheckNullCrLfTypeUtf8A, MatchesReferenceOnShortSeededTexts)
{
    std::mt19937 rng(331);
    // The bytes are drawn one by one, so a multi-byte character is whole only where its bytes
    // happen to follow each other. Most texts with high bytes are therefore ill-formed, often
    // right at a line end or at the end of the range.
    const char* alphabets[] = {"ab\n\xc3\xa9", "ab\r\n\xe2\x82\xac", "a\r\xf0\x9f\x98\x80", "ab\n\x80\xbf\xc0\xf5\xed\xa0"};
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 5) {
            std::string text = ov::test::RandomBytes(rng, len + off, alphabets[rng() % 4]);
            if (len && rng() % 16 == 0)
                text[off + rng() % len] = '\0';
            CGuardedBuffer<char> buf(text.data(), text.size());
            const long maxLen = rng() % 2 ? 1000 : long(rng() % 40);
            ExpectUtf8CountAsReference(buf.begin() + off, buf.end(), maxLen, 1 + int(rng() % 5),
                                       "len " + std::to_string(len) + " off " + std::to_string(off));
        }
    }
}

// Long texts of whole characters where the vector kernels test blocks ahead of the count:
// a character of two to four bytes, or an ill-formed run, at every offset around the
// boundaries of the blocks, and seeded corruptions anywhere.
TEST(CheckNullCrLfTypeUtf8A, MatchesReferenceAcrossBlockBoundaries)
{
    // The first three entries are whole characters of two, three and four bytes. The last two are
    // ill-formed: continuation bytes without a lead, and a four-byte character without its last
    // byte.
    const std::string chars[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x80\x80\x80\x80", "\xf0\x9f\x98"};
    std::mt19937 rng(16384);
    for (size_t block : {size_t(1) << 14, size_t(2) << 14, size_t(3) << 14}) {
        for (const std::string& ch : chars) {
            // Moves the piece from the boundary itself to five bytes before it. A four-byte
            // character with back 2 at block 16384 covers bytes 16382 to 16385, so each side of
            // the boundary has half of it.
            for (size_t back = 0; back <= 5; ++back) {
                std::string text;
                while (text.size() < block + 300)
                    text += std::string(20 + rng() % 60, 'x') + "\n";
                // Overwrites as many bytes as it inserts, so the text keeps its length. It may
                // remove one LF; two lines of at most 79 letters then join, which is still far
                // below the limit of 1000.
                text.replace(block - back, ch.size(), ch);
                CGuardedBuffer<char> buf(text.data(), text.size());
                ExpectUtf8CountAsReference(buf.begin(), buf.end(), 1000, 1,
                                           "block " + std::to_string(block) + " back " + std::to_string(back));
            }
        }
    }
    for (int round = 0; round < 24; ++round) {
        std::string text;
        const char* end = round % 3 == 0 ? "\n" : round % 3 == 1 ? "\r\n" : "\r";
        // Takes only the first three entries of chars, so the text is valid until the bytes below
        // are changed.
        while (text.size() < (size_t(5) << 14))
            text += std::string(rng() % 80, 'a') + chars[rng() % 3] + end;
        // Rounds with 0 cuts keep a valid text, so the flag must also be seen as true. The others
        // place one to three random bytes from 0x80 to 0xFF anywhere, which may hit a line end as
        // well.
        const int cuts = round % 4;
        for (int c = 0; c < cuts; ++c)
            text[rng() % text.size()] = char(0x80 + rng() % 0x80);
        CGuardedBuffer<char> buf(text.data(), text.size());
        // Every fifth round uses a limit of 60, which lines of up to 79 letters and a character
        // can exceed. The number of parts goes from 1 to 6.
        ExpectUtf8CountAsReference(buf.begin(), buf.end(), round % 5 == 0 ? 60 : 1000, 1 + round % 6,
                                   "round " + std::to_string(round));
    }
}

// ---- the table ----

TEST(KernelTable, LineBreakSlotsAfterSelection)
{
    ov::SetVectorKernels();
    ASSERT_NE(::NextCrLfA, nullptr);
    EXPECT_NE(::CountLinesCheckMax, nullptr);
    // The two slots must hold different kernels. They are compared as plain addresses, whatever
    // their function types are.
    EXPECT_NE(reinterpret_cast<void*>(::CountLinesCheckMax),
              reinterpret_cast<void*>(::CountLinesCheckMax_parallel));
    const char text[] = "ab\ncd";
    EXPECT_EQ(::NextCrLfA(text, text + 5), text + 2);
}

} // namespace

namespace {

// Parts of several MiB: the kind, the count and every part's line count equal one pass over
// the text, also when a line over the limit, a NUL or another line end sits inside a part,
// away from the parts' ends.
TEST(CheckNullCrLfTypeA, PartsCheckedInPiecesEqualOnePass)
{
    std::mt19937 rng(1218);
    // Three texts with the same line lengths: LF, CR LF, and LF with only ASCII letters. At 26 MiB
    // each of two parts has about 13 MiB, and the changes below are placed by offset to fall
    // inside a part.
    std::string lf, crlf, ascii;
    while (lf.size() < (26u << 20)) {
        const std::string line = ov::test::RandomBytes(rng, rng() % 120, "abcdefgh \xc3\xa9");
        lf += line + "\n";
        crlf += line + "\r\n";
        ascii += std::string(line.size(), 'x') + "\n";
    }
    struct CCase {
        const char* name;
        std::string text;
        unsigned char kind;
    };
    // The replacement runs from 3 MiB to 6 MiB and has the same size as what it replaces. The
    // limit of 1000 is broken in the middle of the first part, far from both of its ends.
    std::string tooLong = lf;  // a line of 3 MiB inside the first part
    tooLong.replace(3u << 20, 3u << 20, std::string(3u << 20, 'y'));
    std::string nul = lf;  // mixed line ends early, a NUL late in the same part
    // The CR near 5 MiB already makes the kinds mixed, and the NUL follows at 10 MiB, still in the
    // first of two parts. The expected NL_NULL requires that the part is searched on after the mix
    // is known.
    nul[(5u << 20) + size_t(rng() % 1000)] = '\r';
    nul[(10u << 20)] = '\0';
    std::string mixed = crlf;  // a lone LF in a later piece
    // Finds a pair at or behind 8 MiB and removes its CR, which leaves one LF in a text of CR LF.
    const size_t at = crlf.find("\r\n", 8u << 20);
    mixed.erase(at, 1);
    const CCase cases[] = {{"lf", lf, NL_LF},          {"crlf", crlf, NL_CRLF}, {"ascii", ascii, NL_LF},
                           {"too_long", tooLong, NL_INVALID}, {"nul", nul, NL_NULL}, {"mixed", mixed, NL_INVALID}};
    for (const CCase& c : cases) {
        for (const auto& k : CheckNullCrLfTypeAKernels()) {
            SCOPED_TRACE(std::string(c.name) + " " + k.name);
            const char* first = c.text.data();
            const char* last = first + c.text.size();
            std::vector<CThreadFile> one, two;
            const CCrLfType r1 = k.fn(first, last, 1000, &one, 1);
            const CCrLfType r2 = k.fn(first, last, 1000, &two, 2);
            EXPECT_EQ(r1.m_nKind, c.kind);
            EXPECT_EQ(r2.m_nKind, r1.m_nKind);
            EXPECT_EQ(r2.m_nCount, r1.m_nCount);
            // A rejected text has no line counts to compare, so the check of the parts is done for
            // the valid kinds alone.
            if (c.kind > NL_LF)
                continue;
            ASSERT_EQ(two.size(), 2u);
            for (const CThreadFile& part : two) {
                // Counts each part again with the plain counter over just that part's bytes, so a
                // break credited to the wrong part is found even if the total is right.
                EXPECT_EQ(part.nLines, ov::scalar::CountNLA(part.pStart, part.pEnd));
                EXPECT_EQ(part.bAscii, c.text == ascii);
            }
        }
    }
}

// Many parts run in parallel: the merged result and the part records equal the scalar
// kernel's, and the total equals the single-pass count.
TEST(CheckNullCrLfTypeA, ManyPartsInParallel)
{
    std::mt19937 rng(77);
    std::string text;
    while (text.size() < (1u << 20))
        text += ov::test::RandomBytes(rng, rng() % 120, "abcdefgh \xc3\xa9") + "\r\n";
    for (const auto& k : CheckNullCrLfTypeAKernels()) {
        SCOPED_TRACE(k.name);
        std::vector<CThreadFile> one, many;
        const CCrLfType r1 = k.fn(text.data(), text.data() + text.size(), 1000, &one, 1);
        const CCrLfType rn = k.fn(text.data(), text.data() + text.size(), 1000, &many, 15);
        EXPECT_EQ(r1.m_nKind, NL_CRLF);
        EXPECT_EQ(rn.m_nKind, NL_CRLF);
        EXPECT_EQ(rn.m_nCount, r1.m_nCount);
        // The plain counter knows nothing of kinds, limits or parts, so it confirms the total
        // independently of the check itself.
        EXPECT_EQ(r1.m_nCount, ov::scalar::CountNLA(text.data(), text.data() + text.size()));
        ASSERT_EQ(many.size(), 15u);
        int64_t sum = 0;
        for (const auto& p : many)
            sum += p.nLines;
        EXPECT_EQ(sum, r1.m_nCount);
    }
}

} // namespace

#include "core/runtime/platform/map_fault_guard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A mapped file that shrinks under the check: parts that fault on worker threads make the
// caller's own guarded access fail instead of ending the process.
TEST(CheckNullCrLfTypeA, FaultInAPartReachesTheCallersGuard)
{
    // mkstemp replaces the six X in place, so it needs the writable data of the string.
    std::string path = testing::TempDir() + "ov_crlf_XXXXXX";
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // The name is removed at once. The open descriptor keeps the file usable, and nothing stays in
    // the directory even if the test ends early.
    unlink(path.c_str());
    // An eighth of 4 MiB is 524288 bytes. The file is later cut to 7 * 524288 + 65536 = 3735552
    // bytes, so the start of the last eighth can still be read and the 458752 bytes behind the cut
    // cannot.
    const size_t size = size_t(4) << 20;
    std::string text;
    while (text.size() < size)
        text += "0123456789abcdefghijklmnopqrstuvwxyz\n";
    text.resize(size);
    ASSERT_EQ(write(fd, text.data(), size), ssize_t(size));
    // The mapping keeps its full length when the file is shortened afterwards. An access to a page
    // wholly behind the new end raises a signal instead of returning data.
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    const char* first = static_cast<const char*>(map);
    // The split points (near each eighth) stay readable; the last part runs past the end.
    ASSERT_EQ(ftruncate(fd, off_t(size / 8 * 7 + 65536)), 0);
    for (const auto& k : CheckNullCrLfTypeAKernels()) {
        SCOPED_TRACE(k.name);
        std::vector<CThreadFile> parts;
        auto run = [&] { k.fn(first, first + size, 1000, &parts, 8); };
        // False means that the guarded access failed. The fault may occur on another thread than
        // the one that set up the guard, so the kernel has to bring it back to the caller.
        EXPECT_FALSE(ov::GuardedMapAccess(run));
        // With a single part the same range is read in one pass, and the guard must report the
        // fault in this case too.
        auto single = [&] { k.fn(first, first + size, 1000, &parts, 1); };
        EXPECT_FALSE(ov::GuardedMapAccess(single));
    }
    munmap(map, size);
    close(fd);
}

// ---- UTF-16 finders of both byte orders and their NUL-recording forms ----

using PfnNextNulW = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*&);
// The null SSE2 entry is left out by Variants, so these three lists hold the scalar kernel and,
// where the processor can run it, the AVX2 one.
auto NextCrLfWBEKernels() { return Variants<PfnNextW>(ov::scalar::NextCrLfW_BE, nullptr, OV_VECTOR_KERNEL(avx2, NextCrLfW_BE)); }
auto NextCrLfNullWKernels() { return Variants<PfnNextNulW>(ov::scalar::NextCrLfNullW, nullptr, OV_VECTOR_KERNEL(avx2, NextCrLfNullW)); }
auto NextCrLfNullWBEKernels() { return Variants<PfnNextNulW>(ov::scalar::NextCrLfNullW_BE, nullptr, OV_VECTOR_KERNEL(avx2, NextCrLfNullW_BE)); }

// Units in the file's order: big-endian cases swap every unit.
std::u16string InOrder(std::u16string text, bool bigEndian)
{
    // Takes its own copy of the text, so the caller's stays in native order. Swapping changes
    // 0x000A to 0x0A00 but moves no unit, so the expected offsets hold for both orders.
    if (bigEndian)
        for (auto& u : text)
            u = char16_t((u >> 8) | (u << 8));
    return text;
}

TEST(NextCrLfNullW, FindsBreakAndFirstNulInBothOrders)
{
    struct CCase {
        const char* name;
        std::u16string text;
        long brk;  // -1 none
        long nul;  // -1 none
    };
    // The NUL is a string of its own because adding a literal copies it only up to its first zero
    // unit.
    const std::u16string z(1, u'\0');
    // A 32-byte vector holds 16 units, so offsets 17, 18 and 20 lie in the second one. In
    // break_before_nul the NUL at 3 must stay unreported. The units 0x0D00, 0x0A00 and 0x0A0D
    // contain the bytes of CR and LF but are text in native order; after the swap the same holds
    // for the big-endian finder.
    const CCase cases[] = {
        {"empty", u"", -1, -1},
        {"nul_before_break", u"ab" + z + u"c\nd" + z, 4, 2},
        {"break_before_nul", u"a\rb" + z, 1, -1},
        {"nul_without_break", std::u16string(20, u'x') + z + u"y", -1, 20},
        {"break_in_second_vector", std::u16string(17, u'x') + u"\r\n", 17, -1},
        {"nul_in_second_vector_then_break", std::u16string(18, u'x') + z + std::u16string(20, u'y') + u"\n", 39, 18},
        {"swapped_units_are_text", u"\u0D00\u0A00\u0A0D" + z + u"\n", 4, 3},
    };
    for (bool be : {false, true}) {
        for (const auto& k : be ? NextCrLfNullWBEKernels() : NextCrLfNullWKernels()) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(be ? "be/" : "le/") + k.name + "/" + c.name);
                const std::u16string units = InOrder(c.text, be);
                CGuardedBuffer<char16_t> buf(units.data(), units.size());
                const char16_t* nul = nullptr;
                const char16_t* r = k.fn(buf.begin(), buf.end(), nul);
                EXPECT_EQ(r ? r - buf.begin() : -1, c.brk);
                EXPECT_EQ(nul ? nul - buf.begin() : -1, c.nul);
            }
        }
        // The plain big-endian finder is tried in the big-endian pass only, with its break in the
        // second vector.
        for (const auto& k : NextCrLfWBEKernels()) {
            if (!be)
                continue;
            const std::u16string units = InOrder(std::u16string(20, u'x') + u"\n", true);
            CGuardedBuffer<char16_t> buf(units.data(), units.size());
            EXPECT_EQ(k.fn(buf.begin(), buf.end()), buf.begin() + 20) << k.name;
        }
    }
}

TEST(NextCrLfNullW, VectorMatchesScalarOnRandomUnits)
{
    std::mt19937 rng(5678);
    // Besides the real breaks it contains their swapped forms, so each unit that ends a line in
    // one byte order is text in the other. 0x0D0A is a break in neither.
    const std::u16string alphabet = {u'a', u'b', 0x000D, 0x000A, 0x0D00, 0x0A00, 0x0D0A, 0, u'c', u'd', u'e'};
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            // For two lengths out of three there is no break and no NUL in either order, so the
            // kernels must run to the end of the range and return null. Other lengths stop early
            // in most texts.
            const std::u16string text = ov::test::RandomUnits(rng, len + off, len % 3 ? u"abcdefgh\u0D0A" : alphabet);
            for (auto place : {CGuardedBuffer<char16_t>::AtEnd, CGuardedBuffer<char16_t>::AtStart}) {
                CGuardedBuffer<char16_t> buf(text.data(), text.size(), place);
                const char16_t* first = buf.begin() + off;
                const char16_t* be = ov::scalar::NextCrLfW_BE(first, buf.end());
                for (const auto& k : NextCrLfWBEKernels())
                    ASSERT_EQ(k.fn(first, buf.end()), be) << k.name << " len " << len << " off " << off;
                // Both orders read the same random units, and the scalar finder of each order
                // gives its own expected break and NUL.
                for (bool bigEndian : {false, true}) {
                    const char16_t* nulExpected = nullptr;
                    const char16_t* brExpected = bigEndian ? ov::scalar::NextCrLfNullW_BE(first, buf.end(), nulExpected)
                                                           : ov::scalar::NextCrLfNullW(first, buf.end(), nulExpected);
                    for (const auto& k : bigEndian ? NextCrLfNullWBEKernels() : NextCrLfNullWKernels()) {
                        const char16_t* nul = nullptr;
                        ASSERT_EQ(k.fn(first, buf.end(), nul), brExpected) << k.name << " len " << len << " off " << off;
                        ASSERT_EQ(nul, nulExpected) << k.name << " len " << len << " off " << off;
                    }
                }
            }
        }
    }
}

} // namespace

