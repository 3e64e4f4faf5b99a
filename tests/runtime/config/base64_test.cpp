#include "core/runtime/config/base64.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Encode(std::string_view bytes)
{
    std::u16string out(Base64EncodedLength(static_cast<int64_t>(bytes.size())), u'?');
    const int64_t n = base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(bytes.size()), out.data(),
                                    static_cast<int64_t>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64Test, EncodesWithPadding)
{
    struct CCase { std::string_view bytes; std::u16string_view expected; };
    const CCase cases[] = {
        {"", u""}, {"a", u"YQ=="}, {"ab", u"YWI="}, {"abc", u"YWJj"},
        {"abcd", u"YWJjZA=="}, {"\xff\xfe\xfd", u"//79"}, {"\xfb\xff", u"+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(Encode(c.bytes), c.expected);
    }
}

TEST(Base64Test, EncodeNeverWritesPastItsDestination)
{
    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'#');
    const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(base64_encode(bytes, 4, out, 7), 0);  // needs 8
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(base64_encode(bytes, 4, out, 8), 8);
}

TEST(Base64Test, DecodesTextWithNoiseAndMissingPadding)
{
    struct CCase { const char* name; std::u16string_view text; uint32_t status; std::string_view bytes; };
    const CCase cases[] = {
        {"aligned", u"YWJj", 0, "abc"},
        {"space_inside", u"YW Jj", 0, "abc"},
        {"line_breaks", u"YW\r\nJj\n", 0, "abc"},
        {"one_pad_missing", u"YWJ", 0, "ab"},
        {"two_pads_missing", u"YQ", 0, "a"},
        {"padded", u"YQ==", 0, "a"},
        {"one_left_over", u"Y", 0xA000000B, ""},
        {"five_chars", u"YWJjZ", 0xA000000B, ""},
        {"empty", u"", 0, ""},
        {"binary", u"//79", 0, "\xff\xfe\xfd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(base64_decode(c.text.data(), static_cast<int64_t>(c.text.size()), bytes), c.status);
        EXPECT_EQ(AsText(bytes), c.bytes);
    }
}

TEST(Base64Test, DecodeAppendsAndStopsGroupsAtInvalidUnits)
{
    std::vector<uint8_t> bytes = {'x'};
    base64_decode2(u"YWJjYQ==", 8, bytes);
    EXPECT_EQ(AsText(bytes), "xabca");
    // '=' in the third place drops both later bytes of that group only.
    bytes.clear();
    base64_decode2(u"YW=jYWJj", 8, bytes);
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(AsText(bytes).substr(1), "abc");
}

TEST(Base64Test, RoundTripsEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t len = 0; len <= all.size(); len += 37) {
        const std::u16string text = Encode(all.substr(0, len));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(base64_decode(text.data(), static_cast<int64_t>(text.size()), bytes), 0u);
        EXPECT_EQ(AsText(bytes), all.substr(0, len));
    }
}

TEST(Base64Test, LineBreakIsNotABase64Character)
{
    EXPECT_EQ(NonBase64CharExist(u"YWJj", 4), 0);
    EXPECT_EQ(NonBase64CharExist(u"YW\nJ", 4), 1);
    EXPECT_EQ(NonBase64CharExist(u"a=b+/", 5), 0);
    EXPECT_EQ(NonBase64CharExist(u"a-b", 3), 1);
}


// The ASCII encoder of the cells gives what the byte encoder gives for the same bytes, and
// the vector ASCII test what a unit-by-unit test gives, on seeded texts of every length to
// 257 at every start offset to 31; neither writes past the encoded length.
TEST(Base64Test, AsciiUnitsEncodeAsTheirBytesOnSeededTexts)
{
    std::mt19937 rng(60317);
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset < 32; ++offset) {
            std::vector<char16_t> in(offset + n + 8, u'#');
            std::vector<uint8_t> bytes(n);
            for (size_t i = 0; i < n; ++i) {
                bytes[i] = uint8_t(rng() % 128);
                in[offset + i] = bytes[i];
            }
            // Now and then one unit above 0x7F, which the test must find wherever it is.
            const bool wide = n > 0 && rng() % 3 == 0;
            const size_t at = wide ? rng() % n : 0;
            if (wide)
                in[offset + at] = char16_t(0x80 << (rng() % 9));
            SCOPED_TRACE("length " + std::to_string(n) + " offset " + std::to_string(offset));
            const char16_t* units = in.data() + offset;
            bool naive = true;
            for (size_t i = 0; i < n; ++i)
                naive = naive && units[i] < 0x80;
            ASSERT_EQ(AllAsciiUnits(units, int64_t(n)), naive);
            if (wide)
                in[offset + at] = bytes[at];
            const std::u16string expected = Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
            std::u16string out(expected.size() + 4, u'?');
            ASSERT_EQ(Base64EncodeAsciiUnits(units, int64_t(n), out.data()), int64_t(expected.size()));
            EXPECT_EQ(out.substr(0, expected.size()), expected);
            EXPECT_EQ(out.substr(expected.size()), u"????");
        }
    }
}

void AsciiGroupsDecodeAsTheSharedDecoder(ov::EKernelSelection family);

// The group decoder of ASCII bytes answers where the shared decoder gives bytes that are
// ASCII other than 0 and declines everything else: seeded Base64 of seeded bytes (0, high
// bytes, every padding, groups cut short, now and then a unit changed to "=", a blank, a
// unit outside the alphabet or a wide unit) of every length 0 to 257, each at every start
// offset 0 to 31 of a guarded buffer; nothing read past the text and nothing written before
// its place or past its length; with the kernel table at AVX2 (the 512-bit steps, where the
// processor has them) and at SSE2 (group by group).
TEST(Base64Test, AsciiGroupsDecodeAsTheSharedDecoderOnSeededTexts)
{
    const ov::EKernelSelection before = ov::KernelSelection();
    for (const ov::EKernelSelection family : {ov::EKernelSelection::Avx2, ov::EKernelSelection::Sse2})
        AsciiGroupsDecodeAsTheSharedDecoder(family);
    ov::SetVectorKernelsUpTo(before);
}

void AsciiCellsDecodeAsTheirGroups(ov::EKernelSelection family);

// The cells decoder answers as the group decoder cell by cell: on seeded lines of 0 to 12
// cells (Base64 of ASCII words of every padding, empty cells, groups cut short, zero bytes,
// bytes above 0x7F, a MIME encoded word, blanks, wide units) with seeded runs of cells, the
// text in front of and between the cells kept; -1 exactly when some cell that is not empty is
// declined by the group decoder; nothing written past the last cell's end; with the kernel table at
// AVX2 and at SSE2.
TEST(Base64Test, AsciiCellsDecodeAsTheirGroupsOnSeededLines)
{
    const ov::EKernelSelection before = ov::KernelSelection();
    for (const ov::EKernelSelection family : {ov::EKernelSelection::Avx2, ov::EKernelSelection::Sse2})
        AsciiCellsDecodeAsTheirGroups(family);
    ov::SetVectorKernelsUpTo(before);
}

}  // namespace

namespace {

void AsciiCellsDecodeAsTheirGroups(ov::EKernelSelection family)
{
    ov::SetVectorKernelsUpTo(family);
    SCOPED_TRACE("kernel family " + std::to_string(int(family)));
    std::mt19937 rng(83021);
    const std::u16string odd[] = {u"AAAA", u"YWJjZ", u"w6k=", u"=?UTF-8?B?w6k=?=", u"YW Jj", u"\u00e9AAA", u"YQ",
                                  u"YQ=", u"%%%%"};
    for (int round = 0; round < 4000; ++round) {
        std::u16string line;
        std::vector<CBeginEnd> cells;
        const int count = int(rng() % 13);
        const bool failing = rng() % 3 == 0;
        for (int c = 0; c < count; ++c) {
            if (c)
                line += rng() % 5 == 0 ? u";;" : u",";
            std::u16string cell;
            if (failing && rng() % 4 == 0) {
                cell = odd[rng() % std::size(odd)];
            } else if (rng() % 6 != 0) {
                std::string word;
                for (unsigned k = 1 + rng() % 40; k > 0; --k)
                    word += char(0x20 + rng() % 0x5F);
                cell = Encode(word);
            }
            cells.push_back({int32_t(line.size()), int32_t(line.size() + cell.size())});
            line += cell;
        }
        if (rng() % 2)
            line += u",tail";
        const size_t from = cells.empty() ? 0 : rng() % cells.size();
        const size_t to = cells.empty() ? 0 : from + rng() % (cells.size() - from + 1);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::string(line.begin(), line.end()));
        // The reference: each cell by the group decoder.
        std::u16string want;
        bool wantAny = false, declined = false;
        int32_t at = 0;
        for (size_t c = from; c < to && !declined; ++c) {
            want.append(line, size_t(at), size_t(cells[c].m_nBegin - at));
            const size_t k = size_t(cells[c].m_nEnd - cells[c].m_nBegin);
            at = cells[c].m_nEnd;
            if (k == 0)
                continue;
            std::u16string decoded(k + 4, u'#');
            const int64_t units = Base64DecodeAsciiGroups(line.data() + cells[c].m_nBegin, int64_t(k), decoded.data());
            if (units < 0) {
                declined = true;
                break;
            }
            want += decoded.substr(0, size_t(units));
            wantAny = true;
        }
        std::u16string out(line.size() + 64, u'#');
        int32_t end = -1;
        bool any = false;
        const int64_t got =
            Base64DecodeAsciiCells(line.data(), cells.data() + from, int64_t(to - from), out.data(), end, any);
        if (declined) {
            ASSERT_EQ(got, -1);
            continue;
        }
        ASSERT_EQ(got, int64_t(want.size()));
        EXPECT_EQ(out.substr(0, want.size()), want);
        EXPECT_EQ(out.substr(size_t(at)), std::u16string(out.size() - size_t(at), u'#')) << "written past the room";
        EXPECT_EQ(end, at);
        EXPECT_EQ(any, wantAny);
    }
}

void AsciiGroupsDecodeAsTheSharedDecoder(ov::EKernelSelection family)
{
    ov::SetVectorKernelsUpTo(family);
    SCOPED_TRACE("kernel family " + std::to_string(int(family)));
    std::mt19937 rng(27449);
    const std::u16string odd = u"= -A\u00e9\u4e00*";
    for (size_t n = 0; n <= 257; ++n) {
        for (size_t offset = 0; offset < 32; ++offset) {
            // Bytes whose Base64 has the groups of n units, 0 to 2 of them padding; a length
            // that is no multiple of four cuts the last group short.
            const size_t groups = (n + 3) / 4;
            std::vector<uint8_t> bytes(groups == 0 ? 0 : groups * 3 - rng() % 3);
            const int kind = int(rng() % 4);
            for (uint8_t& b : bytes)
                b = uint8_t(kind == 0 ? rng() % 256 : kind == 1 ? rng() % 128 : 1 + rng() % 127);
            std::u16string text = Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            text.resize(n);
            if (!text.empty() && rng() % 3 == 0)
                text[rng() % text.size()] = odd[rng() % odd.size()];
            SCOPED_TRACE("length " + std::to_string(n) + " offset " + std::to_string(offset) + ": " +
                         std::string(text.begin(), text.end()));
            // "#" is outside the alphabet: a read past the text would change the answer.
            std::u16string in(offset + n + 4, u'#'), out(offset + n + 4, u'#');
            std::copy(text.begin(), text.end(), in.begin() + ptrdiff_t(offset));
            const int64_t units = Base64DecodeAsciiGroups(in.data() + offset, int64_t(n), out.data() + offset);
            EXPECT_EQ(out.substr(0, offset), std::u16string(offset, u'#'));
            std::vector<uint8_t> want;
            const bool shared = base64_decode(text.data(), int64_t(n), want) == 0;
            bool plain = shared && n % 4 == 0 && !want.empty();
            for (uint8_t b : want)
                plain = plain && b != 0 && b < 0x80;
            // The group road takes only whole groups of the alphabet with their padding.
            const size_t pads = n - text.find_last_not_of(u'=') - 1;
            for (size_t i = 0; plain && i < n - pads; ++i)
                plain = text[i] != u'=' && IsBase64Char(text[i]);
            plain = plain && pads <= 2;
            if (!plain) {
                EXPECT_EQ(units, -1);
                EXPECT_EQ(out.substr(offset + n), u"####");
                continue;
            }
            ASSERT_EQ(units, int64_t(want.size()));
            EXPECT_EQ(out.substr(offset, want.size()), std::u16string(want.begin(), want.end()));
            EXPECT_EQ(out.substr(offset + n), u"####");
        }
    }
}

} // namespace
