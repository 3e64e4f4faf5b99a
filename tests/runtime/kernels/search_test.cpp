// Finders, substring searches and counters: case tables per behaviour, and every vector
// kernel against its scalar kernel over random texts in guarded buffers.

#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using ov::test::CGuardedBuffer;
using ov::test::Variants;

using PfnStrW = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, int);
using PfnStrWic = const char16_t* (*)(const char16_t*, const char16_t*, const char16_t*, int, const char16_t*);
using PfnStrA = const char* (*)(const char*, const char*, const char*, int);
using PfnStrAic = const char* (*)(const char*, const char*, const char*, int, const char*);
using PfnChrA = const char* (*)(const char*, char, unsigned long);
using PfnChrW = const char16_t* (*)(const char16_t*, char16_t, unsigned long);
using PfnCountA = unsigned (*)(const char*, const char*, char);
using PfnCountW = unsigned (*)(const char16_t*, const char16_t*, char16_t);
using PfnOutside = const char16_t* (*)(const char16_t*, const char16_t*, char16_t, char16_t);
using PfnMask2W = uint64_t (*)(const char16_t*, const char16_t*, char16_t, char16_t, uint64_t&);

// These lists put the scalar kernel and its vector forms behind one function type, so that a test
// can loop over them. The loops call fn without a null check, so an entry with a null kernel must
// not come out of Variants.
auto WmemstrKernels() { return Variants<PfnStrW>(ov::scalar::wmemstr, OV_VECTOR_KERNEL(sse2, wmemstr), OV_VECTOR_KERNEL(avx2, wmemstr)); }
auto WmemstrIcKernels() { return Variants<PfnStrWic>(ov::scalar::wmemstr_ic, OV_VECTOR_KERNEL(sse2, wmemstr_ic), OV_VECTOR_KERNEL(avx2, wmemstr_ic)); }
auto MemstrKernels() { return Variants<PfnStrA>(ov::scalar::memstr_sbcs, OV_VECTOR_KERNEL(sse2, memstr_sbcs), OV_VECTOR_KERNEL(avx2, memstr_sbcs)); }
auto MemstrIcKernels() { return Variants<PfnStrAic>(ov::scalar::memstr_sbcs_ic, OV_VECTOR_KERNEL(sse2, memstr_sbcs_ic), OV_VECTOR_KERNEL(avx2, memstr_sbcs_ic)); }
auto MemchrKernels() { return Variants<PfnChrA>(ov::scalar::memchr_fast, OV_VECTOR_KERNEL(sse2, memchr_fast), OV_VECTOR_KERNEL(avx2, memchr_fast)); }
// The AVX2 table holds the SSE2 kernel.
auto WmemchrKernels() { return Variants<PfnChrW>(ov::scalar::wmemchr_fast, OV_VECTOR_KERNEL(sse2, wmemchr_fast), nullptr); }
auto CountAKernels() { return Variants<PfnCountA>(ov::scalar::CountCharA, OV_VECTOR_KERNEL(sse2, CountCharA), OV_VECTOR_KERNEL(avx2, CountCharA)); }
auto Mask2WKernels() { return Variants<PfnMask2W>(ov::scalar::MatchMask2W, OV_VECTOR_KERNEL(sse2, MatchMask2W), OV_VECTOR_KERNEL(avx2, MatchMask2W)); }
auto OutsideKernels() { return Variants<PfnOutside>(ov::scalar::NextOutsideRange, OV_VECTOR_KERNEL(sse2, NextOutsideRange), OV_VECTOR_KERNEL(avx2, NextOutsideRange)); }
auto CountWKernels() { return Variants<PfnCountW>(ov::scalar::CountCharW, OV_VECTOR_KERNEL(sse2, CountCharW), OV_VECTOR_KERNEL(avx2, CountCharW)); }

// Turns a result into an index, with -1 for not found, so that one expected number serves byte and
// unit texts. Null is tested first because subtracting from it would give a meaningless distance.
long At(const char16_t* r, const char16_t* base) { return r ? r - base : -1; }
long At(const char* r, const char* base) { return r ? r - base : -1; }

TEST(Wmemstr, LeftmostMatchAndEnds)
{
    struct C { const char* name; std::u16string text, pat; long at; };
    // In "abxbaxbabab" the start at 0 has the right first and last unit ('a' and, three further,
    // 'b') but fails in between, so the search must go on to 7. In the row of twenty 'a' the
    // starts from 0 to 17 begin with "aa" and then miss the 'b'; 18 is the first that fits.
    const C cases[] = {
        {"ends_at_last", u"xxab", u"ab", 2},
        {"too_short", u"a", u"ab", -1},
        {"shared_first_and_last", u"abxbaxbabab", u"abab", 7},
        {"overlapping_candidates", std::u16string(20, u'a') + u"b", u"aab", 18},
        {"one_unit", u"xyz", u"z", 2},
        {"empty_text", u"", u"a", -1},
        {"match_after_block", std::u16string(40, u'x') + u"needle", u"needle", 40},
    };
    for (const auto& k : WmemstrKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "/" + c.name);
            // The buffer is given the text's units without a terminator, so the search has to stop
            // by the end pointer alone.
            CGuardedBuffer<char16_t> buf(c.text.data(), c.text.size());
            EXPECT_EQ(At(k.fn(buf.begin(), buf.end(), c.pat.data(), int(c.pat.size())), buf.begin()), c.at);
            EXPECT_EQ(ov::scalar::wmemstr_bool(buf.begin(), buf.end(), c.pat.data(), int(c.pat.size())), c.at >= 0);
        }
    }
}

TEST(Wmemstr, IgnoreCaseTakesEitherFormPerPosition)
{
    for (const auto& k : WmemstrIcKernels()) {
        SCOPED_TRACE(k.name);
        // The match at 1 mixes the two forms: 'a' and 'c' come from the first, 'B' from the
        // second.
        const std::u16string text = u"xaBcaxc";
        EXPECT_EQ(At(k.fn(text.data(), text.data() + text.size(), u"abc", 3, u"ABC"), text.data()), 1);
        // First and last unit fit, but 'X' is in neither form at its position, so checking the
        // ends alone would report a false match.
        const std::u16string miss = u"aXc";
        EXPECT_EQ(k.fn(miss.data(), miss.data() + 3, u"abc", 3, u"ABC"), nullptr);
    }
    const std::u16string t = u"aBc";
    EXPECT_TRUE(ov::scalar::wmemstr_bool_ic(t.data(), t.data() + 3, u"abc", 3, u"ABC"));
}

TEST(Wmemstr, LineBreakTolerantMatchLength)
{
    // len is the length matched in the text, which can differ from the pattern's: "a\nb" has three
    // units but covers four in "a\r\nb". Without a match it is 0.
    struct C { const char* name; std::u16string text; long at; int len; };
    // In the last row the text ends on the '\r', so looking for a following '\n' must not go past
    // the end.
    const C cases[] = {
        {"crlf", u"a\r\nb", 0, 4},
        {"cr", u"a\rb", 0, 3},
        {"lf", u"xa\nb", 1, 3},
        {"no_break", u"ab", -1, 0},
        {"cr_at_end", u"a\r", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGuardedBuffer<char16_t> buf(c.text.data(), c.text.size());
        // No row expects 99, so a search that leaves the length unwritten fails, on a miss as
        // well. It is set again before each call, or the value of the previous search could pass
        // for a result.
        int len = 99;
        EXPECT_EQ(At(ov::scalar::wmemstr_lf(buf.begin(), buf.end(), u"a\nb", 3, len), buf.begin()), c.at);
        EXPECT_EQ(len, c.len);
        len = 99;
        EXPECT_EQ(At(ov::scalar::wmemstr_lf_ic(buf.begin(), buf.end(), u"A\nB", 3, u"a\nb", len), buf.begin()), c.at);
        EXPECT_EQ(len, c.len);
        // The rows hold ASCII only, so narrowing unit by unit keeps positions and lengths, and the
        // same expected values serve the byte searches.
        std::string bytes(c.text.begin(), c.text.end());
        CGuardedBuffer<char> bbuf(bytes.data(), bytes.size());
        len = 99;
        EXPECT_EQ(At(ov::scalar::memstr_lf_sbcs(bbuf.begin(), bbuf.end(), "a\nb", 3, len), bbuf.begin()), c.at);
        EXPECT_EQ(len, c.len);
        len = 99;
        // Each of the two forms mixes upper and lower case here, so neither may be taken as the
        // all-lower or all-upper one.
        EXPECT_EQ(At(ov::scalar::memstr_lf_ic_sbcs(bbuf.begin(), bbuf.end(), "A\nb", 3, "a\nB", len), bbuf.begin()), c.at);
    }
    int len = 5;
    const std::u16string_view ab = u"ab";
    // An empty pattern counts as not found, and the length is still written: the 5 becomes 0.
    EXPECT_EQ(ov::scalar::wmemstr_lf(ab.data(), ab.data() + 2, u"a", 0, len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST(CountAndSkip, NonOverlappingOccurrences)
{
    const std::u16string a4 = u"aaaa";
    // The scan resumes behind a match: the hits are at 0 and 2. Moving on by one unit would count
    // 3.
    EXPECT_EQ(ov::scalar::CountStrW(a4.data(), a4.data() + 4, u"aa", 2), 2u);
    EXPECT_EQ(ov::scalar::CountStrW(a4.data(), a4.data() + 4, u"aaaaa", 5), 0u);
    const std::u16string_view mixed = u"aAbA";
    EXPECT_EQ(ov::scalar::CountStrW_ic(mixed.data(), mixed.data() + 4, u"a", 1, u"A"), 3u);
    const char8_t* t8 = u8"abABab";
    EXPECT_EQ(ov::scalar::CountStr8(t8, t8 + 6, u8"ab", 2), 2u);
    // The pairs at 0, 2 and 4 all count here, while the case-keeping call above passes over "AB"
    // at 2.
    EXPECT_EQ(ov::scalar::CountStr8_ic(t8, t8 + 6, u8"ab", 2, u8"AB"), 3u);

    const std::u16string xyz = u"x;y;z";
    const char16_t* end = xyz.data() + xyz.size();
    // The result points just behind the last occurrence skipped. The second ';' is at index 3, so
    // the result is 4, the start of the third field.
    EXPECT_EQ(ov::scalar::SkipStrCountW(xyz.data(), end, u";", 1, 2), xyz.data() + 4);
    // Too few occurrences give null, not the end of the text, so a caller can tell a missing field
    // from an empty last one.
    EXPECT_EQ(ov::scalar::SkipStrCountW(xyz.data(), end, u";", 1, 3), nullptr);
    // Skipping nothing yields the start itself, whereas a negative pattern length, as in the next
    // call, yields null.
    EXPECT_EQ(ov::scalar::SkipStrCountW(xyz.data(), end, u";", 1, 0), xyz.data());
    EXPECT_EQ(ov::scalar::SkipStrCountW(xyz.data(), end, u";", -1, 1), nullptr);
}

TEST(UnitFinders, TableOfCases)
{
    const std::u16string line = u"a,b,c";
    // The count goes in and out: each comma found lowers it. The text has two, so 3 comes back as
    // 1 along with null.
    long n = 3;
    EXPECT_EQ(ov::scalar::wmemchr_times(line.data(), u',', line.size(), n), nullptr);
    EXPECT_EQ(n, 1);  // one comma still missing
    n = 2;
    // The commas are at 1 and 3; the result is the position behind the second one.
    EXPECT_EQ(ov::scalar::wmemchr_times(line.data(), u',', line.size(), n), line.data() + 4);
    // A count of 0 gives null here, unlike SkipStrCountW, which returns the start for it.
    n = 0;
    EXPECT_EQ(ov::scalar::wmemchr_times(line.data(), u',', line.size(), n), nullptr);

    EXPECT_EQ(ov::scalar::memrchr2X("abcabc", 'a', 'b', 0), nullptr);
    const char* s = "abcabc";
    // The last 'a' is at 3 and the last 'b' at 4; the later of the two wins, whatever the order of
    // the arguments.
    EXPECT_EQ(ov::scalar::memrchr2X(s, 'a', 'b', 6), s + 4);
    EXPECT_EQ(ov::scalar::wmemrchr2X(line.data(), u'a', u'b', 5), line.data() + 2);
    EXPECT_EQ(ov::scalar::memchr2(s, s + 6, 'c', 'b'), s + 1);
    EXPECT_EQ(ov::scalar::wmemchr2(line.data(), line.data() + 5, u'c', u'x'), line.data() + 4);
    // Looks for the single character or the whole two-character string, whichever comes first.
    // There is no 'x', and "ca" starts at 2.
    EXPECT_EQ(ov::scalar::memchr1str1(s, s + 6, 'x', "ca", 2), s + 2);
    // The 'c' at 2 is followed by 'a', so half of the string is not enough for a hit.
    EXPECT_EQ(ov::scalar::memchr1str1(s, s + 6, 'x', "cx", 2), nullptr);
    EXPECT_EQ(ov::scalar::wmemchr1str1(line.data(), line.data() + 5, u'c', u"b,", 2), line.data() + 2);
    // Null means that no unit lies outside the range. In the next call the ',' at 1 lies below 'a'
    // and is the first one outside.
    EXPECT_EQ(ov::scalar::NextOutsideRange(line.data(), line.data() + 5, u',', u'd'), nullptr);
    EXPECT_EQ(ov::scalar::NextOutsideRange(line.data(), line.data() + 5, u'a', u'c'), line.data() + 1);

    const std::u16string comb = u"ab\u0301", tab = u"a\tb", both = u"\t\u4e00";
    // The result is a set of bits, not a position. U+0301 gives 2, and a tab gives 0 here but 8
    // from FindCombiningTab.
    EXPECT_EQ(ov::scalar::FindCombining(comb.data(), comb.data() + 3), 2);
    EXPECT_EQ(ov::scalar::FindCombining(tab.data(), tab.data() + 3), 0);
    EXPECT_EQ(ov::scalar::FindCombiningTab(tab.data(), tab.data() + 3), 8);
    // Both findings are joined: 8 for the tab and 2 for U+4E00 make 10, so the scan must not end
    // at the tab.
    EXPECT_EQ(ov::scalar::FindCombiningTab(both.data(), both.data() + 2), 10);
    EXPECT_EQ(ov::scalar::FindCombiningTab(line.data(), line.data() + 5), 0);
}

TEST(UnitFinders, VectorMatchesScalarOnRandomTexts)
{
    // The fixed seed yields the same texts on each run, so a reported failure can be repeated.
    std::mt19937 rng(41);
    for (size_t len = 0; len <= 257; ++len) {
        // The start moves through 0, 3, up to 30, so the kernels meet many alignments. The random
        // text in front of the start can hold the wanted character too, and a kernel that takes it
        // in gives a wrong result.
        for (size_t off = 0; off < 32; off += 3) {
            const std::string text = ov::test::RandomBytes(rng, len + off, len % 2 ? "abcdefghij" : "ab\xff");
            // Odd lengths draw from "abcdefghij" and even ones from "ab\xff", so some of these
            // characters can't occur in the text, and the not-found path is run as well.
            const char ch = "acj\xff"[rng() % 4];
            CGuardedBuffer<char> buf(text.data(), text.size());
            const char* p = buf.data() + off;
            const char* e1 = ov::scalar::memchr_fast(p, ch, len);
            const unsigned c1 = ov::scalar::CountCharA(p, p + len, ch);
            for (const auto& k : MemchrKernels())
                ASSERT_EQ(k.fn(p, ch, len), e1) << k.name << " len " << len;
            for (const auto& k : CountAKernels())
                ASSERT_EQ(k.fn(p, p + len, ch), c1) << k.name << " len " << len;

            std::u16string w(text.begin(), text.end());
            for (auto& u : w)
                u = u == 0xFF ? 0x3042 : u;
            const char16_t wch = ch == '\xff' ? u'\u3042' : char16_t(ch);
            CGuardedBuffer<char16_t> wbuf(w.data(), w.size());
            const char16_t* q = wbuf.data() + off;
            const char16_t* e2 = ov::scalar::wmemchr_fast(q, wch, len);
            const unsigned c2 = ov::scalar::CountCharW(q, q + len, wch);
            for (const auto& k : WmemchrKernels())
                ASSERT_EQ(k.fn(q, wch, len), e2) << k.name << " len " << len;
            for (const auto& k : CountWKernels())
                ASSERT_EQ(k.fn(q, q + len, wch), c2) << k.name << " len " << len;
            // Ranges as the separator layout asks them, around the units the text holds.
            const char16_t ranges[][2] = {{0, 160}, {0, 128}, {u'a', u'c'}, {wch, char16_t(wch + 1)}, {5, 5}};
            for (const auto& r : ranges) {
                const char16_t* e3 = ov::scalar::NextOutsideRange(q, q + len, r[0], r[1]);
                for (const auto& k : OutsideKernels())
                    ASSERT_EQ(k.fn(q, q + len, r[0], r[1]), e3) << k.name << " len " << len << " low " << int(r[0]);
            }
        }
    }
}

TEST(CountChar, LaneCountersDoNotOverflow)
{
    // More than 255 blocks of bytes and 65,535 blocks of units, all equal to the unit.
    const std::string a(16 * 300 + 5, 'z');
    // 16 * 300 + 5 is 4805 bytes, or 300 blocks of 16 and a tail of 5. A one-byte counter wraps to
    // 0 at its 256th hit, so a kernel has to add its lanes up before that.
    for (const auto& k : CountAKernels())
        EXPECT_EQ(k.fn(a.data(), a.data() + a.size(), 'z'), a.size()) << k.name;
    // 1,048,579 units make 65,536 blocks of 16 and a tail of 3, one block more than a 16-bit
    // counter can count when every unit matches.
    const std::u16string w(16 * 65536 + 3, u'z');
    for (const auto& k : CountWKernels())
        EXPECT_EQ(k.fn(w.data(), w.data() + w.size(), u'z'), w.size()) << k.name;
}

// Every substring kernel against its scalar kernel, and the case-keeping ones against a
// plain find, for the pattern over text[off, off + len) in guarded buffers; the
// case-ignoring forms take the pattern with every letter's case swapped as the other form.
void ExpectSubstringKernelsAgree(const std::string& text, size_t off, const std::string& pat)
{
    const size_t len = text.size() - off;
    const int patLen = int(pat.size());
    std::string alt = pat;
    // Characters that are not letters stay the same in both forms: "aB." becomes "Ab.".
    for (auto& c : alt)
        c = char(c >= 'a' && c <= 'z' ? c - 0x20 : c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    // This search shares no code with the kernels. The scalar kernel is checked against it first
    // and then serves as the reference, so an error common to all kernels still shows. It keeps
    // case, so the case-ignoring kernels are compared with their scalar form only.
    const size_t found = std::string_view(text).substr(off).find(pat);
    const long want = found == std::string_view::npos ? -1 : long(found);
    CGuardedBuffer<char> buf(text.data(), text.size());
    // Pattern and other form get buffers of their own length, so reading past the pattern's end is
    // tested like reading past the text's.
    CGuardedBuffer<char> pbuf(pat.data(), pat.size()), abuf(alt.data(), alt.size());
    const char* p = buf.data() + off;
    const char* e = ov::scalar::memstr_sbcs(p, p + len, pbuf.data(), patLen);
    const char* eic = ov::scalar::memstr_sbcs_ic(p, p + len, pbuf.data(), patLen, abuf.data());
    // A failing ASSERT leaves this function but not its caller; the callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop at the first bad text.
    ASSERT_EQ(At(e, p), want) << "scalar len " << len << " pattern " << patLen;
    for (const auto& k : MemstrKernels())
        ASSERT_EQ(k.fn(p, p + len, pbuf.data(), patLen), e) << k.name << " len " << len << " pattern " << patLen;
    for (const auto& k : MemstrIcKernels())
        ASSERT_EQ(k.fn(p, p + len, pbuf.data(), patLen, abuf.data()), eic) << k.name << " len " << len << " pattern " << patLen;

    // The callers pass ASCII, so widening keeps positions and the expected index holds for the
    // unit kernels too.
    std::u16string w(text.begin(), text.end()), wp(pat.begin(), pat.end()), wa(alt.begin(), alt.end());
    CGuardedBuffer<char16_t> wbuf(w.data(), w.size());
    CGuardedBuffer<char16_t> wpbuf(wp.data(), wp.size()), wabuf(wa.data(), wa.size());
    const char16_t* q = wbuf.data() + off;
    const char16_t* we = ov::scalar::wmemstr(q, q + len, wpbuf.data(), patLen);
    const char16_t* weic = ov::scalar::wmemstr_ic(q, q + len, wpbuf.data(), patLen, wabuf.data());
    ASSERT_EQ(At(we, q), want) << "scalar units len " << len << " pattern " << patLen;
    for (const auto& k : WmemstrKernels())
        ASSERT_EQ(k.fn(q, q + len, wpbuf.data(), patLen), we) << k.name << " len " << len << " pattern " << patLen;
    for (const auto& k : WmemstrIcKernels())
        ASSERT_EQ(k.fn(q, q + len, wpbuf.data(), patLen, wabuf.data()), weic) << k.name << " len " << len << " pattern " << patLen;
}

TEST(Substring, VectorMatchesScalarOnRandomTexts)
{
    std::mt19937 rng(43);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 5) {
            const std::string text = ov::test::RandomBytes(rng, len + off, "abAB");
            // The pattern is lower case while the text mixes both, so the case-ignoring search can
            // hit earlier than the case-keeping one. Lengths run from 1 to 6, so the shortest
            // texts can't hold the pattern.
            const std::string pat = ov::test::RandomBytes(rng, 1 + rng() % 6, "ab");
            ASSERT_NO_FATAL_FAILURE(ExpectSubstringKernelsAgree(text, off, pat));
        }
    }
}

// Sparse texts: mostly one filler unit, the pattern's units now and then, and in some rows
// the pattern (or its other case form) planted whole, so that long runs of blocks without
// a candidate start are passed over and patterns reach past two blocks.
TEST(Substring, VectorMatchesScalarOnSparseTexts)
{
    std::mt19937 rng(171);
    for (size_t len = 0; len <= 257; ++len) {
        for (size_t off = 0; off < 32; off += 7) {
            const size_t patLen = 1 + rng() % 70;
            std::string pat = ov::test::RandomBytes(rng, patLen, "abAB");
            // The filler is not in the pattern's alphabet, so it can't start or continue a match.
            std::string text(len + off, '.');
            const unsigned sprinkle = 1 + rng() % 40;
            // Integer division turns the 1 to 40 into 0 to 5 chances in 64 per character: 7 or
            // less leaves plain filler, 40 replaces about one in thirteen.
            for (auto& c : text)
                if (rng() % 64 < sprinkle / 8)
                    c = pat[rng() % patLen];
            // The length test must come before the position is drawn, since len - patLen + 1 would
            // wrap for a longer pattern. With equal lengths the one position left is off itself.
            if (rng() % 2 && patLen <= len) {
                std::string planted = pat;
                // Flipping 0x20 swaps the case of a letter, so this copy is a hit for the
                // case-ignoring kernels but not, by itself, for the others.
                if (rng() % 2)
                    for (auto& c : planted)
                        c = char(c ^ 0x20);
                text.replace(off + rng() % (len - patLen + 1), patLen, planted);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectSubstringKernelsAgree(text, off, pat));
        }
    }
}

} // namespace

// Bit i stands for unit i. The mask of the first character is returned, that of the second goes
// out through the reference.
TEST(MatchMask2W, BitsOfTheFirst64Units)
{
    struct CCase { const char* name; std::u16string text; uint64_t a, b; };
    std::u16string long70(70, u'x');
    long70[0] = u',';
    long70[63] = u'"';
    long70[64] = u',';  // beyond the 64 units
    // In ",\",x\"" the commas are at 0 and 2 (0b101) and the quotes at 1 and 4 (0b10010). The
    // lane_edges row puts its pairs at 7 and 8 and at 15 and 16, across the borders of 8 and 16
    // units.
    const CCase cases[] = {
        {"empty", u"", 0, 0},
        {"both", u",\",x\"", 0b101, 0b10010},
        {"none", u"abcdefghijklmnopq", 0, 0},
        {"lane_edges", u"xxxxxxx,,xxxxxx\"\"x", 0b110000000, uint64_t(0b11) << 15},
        {"cut_at_64", long70, 1, uint64_t(1) << 63},
    };
    for (const auto& c : cases) {
        for (const auto& k : Mask2WKernels()) {
            SCOPED_TRACE(std::string(c.name) + " " + k.name);
            CGuardedBuffer<char16_t> buf(c.text.data(), c.text.size());
            // Preset with bits that must vanish: the kernel has to assign the second mask, not
            // merge into it, and the empty text expects 0.
            uint64_t b = 7;
            EXPECT_EQ(k.fn(buf.data(), buf.data() + c.text.size(), u',', u'"', b), c.a);
            EXPECT_EQ(b, c.b);
        }
    }
}

TEST(MatchMask2W, VectorMatchesScalar)
{
    std::mt19937 rng(43);
    // Lengths up to 80 go past the 64 units a mask can describe, so the cut is compared too, along
    // with short tails.
    for (size_t len = 0; len <= 80; ++len) {
        for (size_t off = 0; off < 32; off += 3) {
            std::u16string w(len + off, u'a');
            for (auto& u : w)
                u = u",\"a\u3042"[rng() % 4];
            CGuardedBuffer<char16_t> buf(w.data(), w.size());
            // Commas and quotes before this start must leave no bits, and bit 0 belongs to the
            // unit here whatever its alignment.
            const char16_t* q = buf.data() + off;
            uint64_t b1 = 0;
            const uint64_t a1 = ov::scalar::MatchMask2W(q, q + len, u',', u'"', b1);
            for (const auto& k : Mask2WKernels()) {
                uint64_t b2 = 0;
                ASSERT_EQ(k.fn(q, q + len, u',', u'"', b2), a1) << k.name << " len " << len;
                ASSERT_EQ(b2, b1) << k.name << " len " << len;
            }
        }
    }
}
