// Addresses in number ranges: recognition at a position, the text forms, the block
// arithmetic at every prefix length, and seeded round trips of values and blocks.

#include "core/search/address_text.h"

#include "core/runtime/psort/address_parse.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

// high is widened before the shift, because shifting a 64-bit value by 64 is undefined.
NumRangeIPv6Value V6(uint64_t high, uint64_t low)
{
    return NumRangeIPv6Value(high) << 64 | low;
}

// Eight groups of four digits with seven colons make 39 units, so 48 leaves room for the
// terminator, where the returned string ends.
std::u16string Format6(NumRangeIPv6Value v)
{
    char16_t buffer[48];
    EXPECT_TRUE(NumRangeFormatIPv6(buffer, 48, v));
    return buffer;
}

TEST(AddressText, RecognitionTable)
{
    struct CCase {
        const char16_t* text;
        int kind;
        size_t length;
    };
    const CCase cases[] = {
        {u"1.2.3.4", 2, 7},           {u"1.2.3.4 x", 2, 7},         {u"01.2.3.4", 0, 0},
        {u"256.1.1.1", 0, 0},         {u"1.2.3", 0, 0},             {u"1.2.3.4.5", 0, 0},
        {u"1.2.3.456", 0, 0},         {u"2001:db8::1", 23, 11},     {u"::1", 23, 3},
        {u"1:2:3:4:5:6:7:8", 23, 15}, {u"2001:0db8::1", 0, 0},      {u"1:2:3", 0, 0},
        {u"1:::2", 0, 0},             {u"1::2::3", 0, 0},           {u"12345::1", 0, 0},
        {u"::", 0, 0},                {u"::ffff:10.0.0.1", 23, 9},  {u"fe80::1]", 23, 7},
        {u"1:2:3:4:5:6:7:8:9", 0, 0}, {u"", 0, 0},
        // A run of 40 units or more is no address, not its first 39 units.
        {u"1:2:3:4:5:6:7::aaaa:bbbb:cccc:dddd:eeee:f", 0, 0},
    };
    for (const CCase& c : cases) {
        const std::u16string text = c.text;
        // kind starts at -1, so a refusal has to store 0 itself. It must also return the start of
        // the text, which gives length 0.
        int kind = -1;
        const char16_t* end = NumRangeParseValue(text.data(), text.data() + text.size(), kind);
        EXPECT_EQ(kind, c.kind) << Narrow(text);
        EXPECT_EQ(size_t(end - text.data()), c.length) << Narrow(text);
    }
}

TEST(AddressText, TextForms)
{
    struct CCase {
        NumRangeIPv6Value value;
        const char* text;
    };
    // The longest run of zero groups becomes "::", so groups 1,0,0,1,0,0,0,1 give "1:0:0:1::1",
    // and the lone zeros in "1:0:2:0:3::4" stay written. The last 32 bits turn dotted after ffff,
    // 5efe or nothing but zeros; with the seventh group zero as well they stay hex, as in "::100".
    const CCase cases[] = {
        {V6(0x20010db800000000ull, 1), "2001:db8::1"},
        {V6(0, 1), "::1"},
        {V6(0, 0), "::"},
        {V6(0x0001000000000000ull, 0), "1::"},
        {V6(0x0001000000000001ull, 1), "1:0:0:1::1"},
        {V6(0, 0x0000ffff0a000001ull), "::ffff:10.0.0.1"},
        {V6(0, 0x000000000a000001ull), "::10.0.0.1"},
        {V6(0xfe80000000000000ull, 0x00005efe0a000001ull), "fe80::5efe:10.0.0.1"},
        {V6(0x0001000200030004ull, 0x0005000600070008ull), "1:2:3:4:5:6:7:8"},
        {V6(0x0001000000020000ull, 0x0003000000000004ull), "1:0:2:0:3::4"},
        {V6(0x0001000000000002ull, 0x0000000000000003ull), "1:0:0:2::3"},
        {V6(0xffffffffffffffffull, 0xffffffffffffffffull), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {V6(0, 0x0000000000000100ull), "::100"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Narrow(Format6(c.value)), c.text);
    char16_t v4[16];
    ASSERT_TRUE(NumRangeFormatIPv4(v4, 16, 0x0A00FF01u));
    EXPECT_EQ(Narrow(v4), "10.0.255.1");
    // A text that does not fit leaves the buffer empty; capacity 0 writes nothing.
    char16_t small[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_FALSE(NumRangeFormatIPv4(small, 8, 0x0A00FF01u));
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[1], u'#');
    EXPECT_TRUE(NumRangeFormatIPv4(small, 8, 0x01020304u));
    EXPECT_EQ(Narrow(small), "1.2.3.4");
    small[0] = u'#';
    EXPECT_FALSE(NumRangeFormatIPv6(small, 0, 0));
    EXPECT_EQ(small[0], u'#');
    EXPECT_FALSE(NumRangeFormatIPv6(small, 3, V6(0, 1)));  // "::1" needs 4 units
    EXPECT_EQ(small[0], 0);
}

TEST(AddressText, BlocksAtEveryPrefixLength)
{
    const uint32_t v4 = 0xC0A8817Fu;  // 192.168.129.127
    for (int length = 0; length <= 32; ++length) {
        const uint32_t lo = NumRangeNetworkIPv4(v4, length), hi = NumRangeBroadcastIPv4(v4, length);
        const uint64_t size = uint64_t(hi) - lo + 1;
        EXPECT_EQ(size, uint64_t(1) << (32 - length)) << length;
        EXPECT_EQ(NumRangeBlockIPv4(lo, hi), length);
    }
    const NumRangeIPv6Value v6 = V6(0x20010db812345678ull, 0x9abcdef012345678ull);
    // The size is not checked here, as the /0 block has 2^128 addresses, too many for a 128-bit
    // count. The block must give its length back and contain the address instead.
    for (int length = 0; length <= 128; ++length) {
        const NumRangeIPv6Value lo = NumRangeNetworkIPv6(v6, length), hi = NumRangeBroadcastIPv6(v6, length);
        EXPECT_EQ(NumRangeBlockIPv6(lo, hi), length) << length;
        EXPECT_TRUE(lo <= v6 && v6 <= hi);
    }
    EXPECT_EQ(NumRangeBlockIPv4(0x0A000000u, 0x0A0000FFu), 24);
    EXPECT_EQ(NumRangeBlockIPv4(0x0A000005u, 0x0A000005u), 32);
    EXPECT_EQ(NumRangeBlockIPv4(0, UINT32_MAX), 0);
    EXPECT_EQ(NumRangeBlockIPv4(0x0A000001u, 0x0A0000FFu), -1);
    EXPECT_EQ(NumRangeBlockIPv4(0x0A000080u, 0x0A00017Fu), -1);  // straddles two blocks of 256: no prefix
    EXPECT_EQ(NumRangeBlockIPv4(5, 4), -1);
    EXPECT_EQ(NumRangeBlockIPv6(0, ~NumRangeIPv6Value(0)), 0);
    // The block text comes whole or not at all: "10.0.0.0/24" never reads as 10.0.0.0.
    char16_t buffer[16];
    // Eleven units and the terminator fill 12 exactly, so 11 is too few. The third call has room
    // enough and fails because its range is no block.
    EXPECT_TRUE(NumRangeFormatBlockIPv4(buffer, 12, 0x0A000000u, 0x0A0000FFu));
    EXPECT_EQ(Narrow(buffer), "10.0.0.0/24");
    EXPECT_FALSE(NumRangeFormatBlockIPv4(buffer, 11, 0x0A000000u, 0x0A0000FFu));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(NumRangeFormatBlockIPv4(buffer, 16, 0x0A000001u, 0x0A0000FFu));
    EXPECT_EQ(buffer[0], 0);
}

TEST(AddressText, SeededValuesFormatAndReadBack)
{
    std::mt19937_64 rng(20261229);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t v4 = uint32_t(rng());
        char16_t text[48];
        ASSERT_TRUE(NumRangeFormatIPv4(text, 48, v4));
        const size_t n = std::char_traits<char16_t>::length(text);
        int kind = 0;
        ASSERT_EQ(NumRangeParseValue(text, text + n, kind), text + n) << Narrow(text);
        ASSERT_EQ(kind, NumRangeAddressIPv4);
        const char16_t* p = text;
        uint32_t back = 0;
        ASSERT_TRUE(ParseIPv4Text(&p, text + n, &back));
        ASSERT_EQ(back, v4);
        // Zero groups are common in real addresses: mask some out.
        uint64_t high = rng(), low = rng();
        const uint64_t zeroHigh = rng(), zeroLow = rng();
        // Bits 0 to 3 of each mask pick the groups to clear: a zeroHigh ending in binary 0101
        // clears bits 0-15 and 32-47 of high. About half of the groups become zero, in runs of
        // varying length.
        for (int g = 0; g < 4; ++g) {
            if (zeroHigh >> g & 1)
                high &= ~(uint64_t(0xFFFF) << (16 * g));
            if (zeroLow >> g & 1)
                low &= ~(uint64_t(0xFFFF) << (16 * g));
        }
        const std::u16string six = Format6(V6(high, low));
        kind = 0;
        const char16_t* end = NumRangeParseValue(six.data(), six.data() + six.size(), kind);
        uint64_t h = 0, l = 0;
        // The unspecified address "::" and dotted tails are not recognised whole.
        if (six != u"::" && six.find(u'.') == std::u16string::npos) {
            ASSERT_EQ(kind, NumRangeAddressIPv6) << Narrow(six);
            ASSERT_EQ(end, six.data() + six.size()) << Narrow(six);
            ASSERT_TRUE(ParseIpAddress(six.c_str(), h, l)) << Narrow(six);
            ASSERT_EQ(h, high);
            ASSERT_EQ(l, low);
        }
    }
}

TEST(AddressText, SeededBlocksGiveAMaskTextThatParsesBack)
{
    std::mt19937_64 rng(7);
    int bracketed = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool v6 = i % 2 == 1;
        // The first four rounds pin the ends: /0 for IPv4 and IPv6, then /32 and /128. Later
        // rounds draw from 0 to 32 or 0 to 128, both ends included.
        const int length = i < 4 ? (i < 2 ? 0 : (v6 ? 128 : 32)) : int(rng() % (v6 ? 129 : 33));
        char16_t address[48], lower[48], upper[48];
        if (v6) {
            // The mask clears the second group and the OR sets the lowest bit of the first, so the
            // address never starts with a zero group. Its network under a short prefix still can.
            const NumRangeIPv6Value v = V6((rng() & 0xFFFF0000FFFFFFFFull) | 0x1000000000000ull, rng());
            ASSERT_TRUE(NumRangeFormatIPv6(address, 48, v));
            ASSERT_TRUE(NumRangeFormatIPv6(lower, 48, NumRangeNetworkIPv6(v, length)));
            ASSERT_TRUE(NumRangeFormatIPv6(upper, 48, NumRangeBroadcastIPv6(v, length)));
        } else {
            const uint32_t v = uint32_t(rng());
            ASSERT_TRUE(NumRangeFormatIPv4(address, 48, v));
            ASSERT_TRUE(NumRangeFormatIPv4(lower, 48, NumRangeNetworkIPv4(v, length)));
            ASSERT_TRUE(NumRangeFormatIPv4(upper, 48, NumRangeBroadcastIPv4(v, length)));
        }
        // The prefix-length form gives the network and broadcast texts.
        const std::string lengthText = std::to_string(length);
        const std::u16string block = std::u16string(address) + u"/" + std::u16string(lengthText.begin(), lengthText.end());
        CNumRange byLength;
        char16_t lowerText[80], upperText[80], maskText[80];
        ASSERT_EQ(byLength.ParseStringChars(block.c_str(), u'.', 0, lowerText, 80, upperText, 80, maskText, 80,
                                            nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
                  2)
            << Narrow(block);
        EXPECT_EQ(Narrow(lowerText), Narrow(lower));
        EXPECT_EQ(Narrow(upperText), Narrow(upper));
        EXPECT_EQ(Narrow(maskText), Narrow(block));
        // The bracketed range of the same block gives a mask text that parses back to it
        // ("::" is no bound a range can be written with).
        const std::u16string text = u"[" + std::u16string(lower) + u"," + std::u16string(upper) + u"]";
        // Dots are ordinary in IPv4, so only IPv6 ranges are left out for them. No IPv4 round is
        // skipped, since its lowest bound reads 0.0.0.0.
        if (std::u16string(lower) == u"::" || (v6 && text.find(u'.') != std::u16string::npos))
            continue;
        ++bracketed;
        CNumRange range;
        char16_t mask[80];
        ASSERT_EQ(range.ParseStringChars(text.c_str(), u'.', 0, nullptr, 0, nullptr, 0, mask, 80, nullptr, 0,
                                         nullptr, 0, nullptr, 0, nullptr, 0),
                  1)
            << Narrow(text);
        CNumRange again;
        ASSERT_EQ(again.ParseStringChars(mask, u'.', 0, 0), 2) << Narrow(mask) << " from " << Narrow(text);
        // The mask text, the bracketed range and the prefix form must all lead to one block. Both
        // families' fields are compared in each round, so those of the family not in use must
        // agree too.
        for (const CNumRange* r : {&range, &byLength}) {
            EXPECT_EQ(again.m_nIPv4Min, r->m_nIPv4Min);
            EXPECT_EQ(again.m_nIPv4Max, r->m_nIPv4Max);
            EXPECT_EQ(again.m_nIPv6MinHi, r->m_nIPv6MinHi);
            EXPECT_EQ(again.m_nIPv6MinLo, r->m_nIPv6MinLo);
            EXPECT_EQ(again.m_nIPv6MaxHi, r->m_nIPv6MaxHi);
            EXPECT_EQ(again.m_nIPv6MaxLo, r->m_nIPv6MaxLo);
        }
    }
    // Keeps the skip above from emptying the test: all 1500 IPv4 rounds count, so more than 1000
    // of the 1500 IPv6 rounds must get through as well.
    EXPECT_GT(bracketed, 2500);
}

}  // namespace
