// Zone readers: records filled per line of a known break kind, the returned restart point,
// high offset bits, big-endian units, and a CR that is the zone's last unit.

#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ov::test::CGuardedBuffer;

// Two records take the lines at offsets 0 and 2, and the restart point is offset 5, the "d". That
// last line has no break, so asking for three records gives null.
TEST(ReadNextZone, FillsRecordsAndReturnsTheNextLine)
{
    const std::string text = "a\nbc\nd";
    CGuardedBuffer<char> buf(text.data(), text.size());
    const long long base = reinterpret_cast<long long>(buf.data());
    std::vector<CStrLineSm2> recs(3);
    // The records start as 0xEE bytes, so a field the reader leaves unwritten, such as the text
    // pointer or the flags expected to be 0, fails its check.
    for (auto& r : recs)
        std::memset(&r, 0xEE, sizeof r);
    unsigned maxLen = 0;
    EXPECT_EQ(ov::scalar::ReadNextZone(buf.begin(), buf.end(), recs.data(), recs.data() + 2, base, NL_LF, 2, &maxLen),
              buf.data() + 5);
    EXPECT_EQ(recs[0].m_nOffsetLow, 0u);
    EXPECT_EQ(recs[0].m_nByteLen, 1u);
    EXPECT_EQ(recs[0].m_nEndKind, 6);
    EXPECT_EQ(recs[0].m_pText, 0u);
    EXPECT_EQ(recs[0].m_wFlags, 0);
    EXPECT_EQ(recs[1].m_nOffsetLow, 2u);
    EXPECT_EQ(recs[1].m_nByteLen, 2u);
    EXPECT_EQ(maxLen, 2u);
    // A longest length carried in from an earlier zone must survive: the longest line here has 2
    // bytes.
    maxLen = 7;
    EXPECT_EQ(ov::scalar::ReadNextZone(buf.begin(), buf.end(), recs.data(), recs.data() + 3, base, NL_LF, 2, &maxLen),
              nullptr);
    EXPECT_EQ(maxLen, 7u);  // never lowered
}

// The reader looks for a CR and skips one unit after it without checking that it is an LF. The
// first CR is at 2, so the second one at 3 is skipped and the next line starts at 4.
TEST(ReadNextZone, CrLfSkipsTheUnitAfterEachCr)
{
    const std::string text = "ab\r\r\ncd\r\n";
    CGuardedBuffer<char> buf(text.data(), text.size());
    std::vector<CStrLineSm2> recs(2);
    unsigned maxLen = 0;
    const long long base = reinterpret_cast<long long>(buf.data());
    EXPECT_EQ(ov::scalar::ReadNextZone(buf.begin(), buf.end(), recs.data(), recs.data() + 2, base, NL_CRLF, 2, &maxLen),
              buf.end());
    EXPECT_EQ(recs[0].m_nByteLen, 2u);
    EXPECT_EQ(recs[0].m_nEndKind, 4);
    EXPECT_EQ(recs[1].m_nOffsetLow, 4u);  // after the second CR: "\ncd"
    EXPECT_EQ(recs[1].m_nByteLen, 3u);
}

// The skip after a CR must be done by pointer arithmetic alone, as reading that unit would fault
// here.
TEST(ReadNextZone, CrAsTheZonesLastUnitReadsNothingPastIt)
{
    const std::string text = "ab\r";
    CGuardedBuffer<char> buf(text.data(), text.size());  // the byte after the CR is unmapped
    CStrLineSm2 recs[2];
    unsigned maxLen = 0;
    const long long base = reinterpret_cast<long long>(buf.data());
    // Two records are wanted but only one line has a break, so the result is null. The record for
    // the first line is filled all the same.
    EXPECT_EQ(ov::scalar::ReadNextZone(buf.begin(), buf.end(), recs, recs + 2, base, NL_CRLF, 2, &maxLen), nullptr);
    EXPECT_EQ(recs[0].m_nByteLen, 2u);
    EXPECT_EQ(ov::scalar::ReadNextZone(buf.begin(), buf.end(), recs, recs + 1, base, NL_CRLF, 2, &maxLen),
              buf.end() + 1);  // the LF is taken unseen; the next zone starts after it
}

// The units are written with their bytes swapped, so on a little-endian host 0x0A00 is a
// big-endian LF. Lengths are in bytes: one unit gives 2.
TEST(ReadNextZone, BigEndianUnitsAndHighOffsets)
{
    const std::u16string be = {0x6100, 0x0A00, 0x000A, 0x0A00};  // "a\n" then a unit 0x000A, "\n"
    CStrLineSm2 recs[2];
    unsigned maxLen = 0;
    const char* first = reinterpret_cast<const char*>(be.data());
    // The base is set so that the first line's offset is 2^32 + 5: the low 32 bits hold 5 and the
    // part above them, 1, goes to the flags.
    const long long base = reinterpret_cast<long long>(first) - ((1LL << 32) + 5);
    EXPECT_EQ(ov::scalar::ReadNextZone(first, first + 8, recs, recs + 2, base, NL_LF, 1, &maxLen), first + 8);
    EXPECT_EQ(recs[0].m_nOffsetLow, 5u);
    EXPECT_EQ(recs[0].m_wFlags, 1);
    EXPECT_EQ(recs[0].m_nByteLen, 2u);
    EXPECT_EQ(recs[1].m_nByteLen, 2u);  // the unit 0x000A is text in big-endian
    EXPECT_EQ(maxLen, 2u);
}

// This reader hands each line, without its break, to a store callback along with the record, and
// writes the end kind itself afterwards.
TEST(ReadNextZoneNormal, StoreThenKind)
{
    const std::u16string text = u"ab\rc\r";
    CStrLine2 recs[2] = {};
    struct CSeen { std::vector<std::u16string> lines; std::vector<int> kindAtStore; } seen;
    // The lambda captures nothing, so that it converts to a plain function pointer; its state
    // comes in through ctx.
    auto store = [](void* rec, void* ctx, const char16_t* s, int n) {
        auto* st = static_cast<CSeen*>(ctx);
        st->lines.emplace_back(s, size_t(n));
        st->kindAtStore.push_back(static_cast<CStrLine2*>(rec)->m_nEndKind);
        // The 77 would still be there at the end if the reader set the kind before calling store.
        static_cast<CStrLine2*>(rec)->m_nEndKind = 77;
    };
    unsigned maxLen = 0;
    const char* first = reinterpret_cast<const char*>(text.data());
    EXPECT_EQ(ov::scalar::ReadNextZoneNormal(first, first + 10, recs, recs + 2, 0, NL_CR, 0, &seen, store, &maxLen),
              first + 10);
    EXPECT_EQ(seen.lines, (std::vector<std::u16string>{u"ab", u"c"}));
    EXPECT_EQ(recs[0].m_nEndKind, 1);  // set after store returned
    EXPECT_EQ(recs[1].m_nEndKind, 1);
    // The longest length is in bytes, while store gets units: "ab" is 2 units and 4 bytes.
    EXPECT_EQ(maxLen, 4u);
}

} // namespace
