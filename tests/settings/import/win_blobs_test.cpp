// The structure-text decoder and the typed-section stream parser: the layouts' edge
// cases, the committed golden files, and a seeded check of the parser against a plain
// reader of the layout.

#include "core/settings/import/win_blobs.h"

#include "core/settings/import/detail/hex_pairs.h"
#include "core/settings/import/win_lists.h"
#include "tests/support/winblob/win_blob_builder.h"
#include "tests/support/winblob/win_blob_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace ov {
namespace {

using test::CStreamBuilder;

// A golden file that can't be opened gives an empty vector and no error, so the callers notice it
// through their own check of the size or the bytes.
std::vector<uint8_t> ReadGolden(const char* name)
{
    // Binary mode matters on Windows, where text mode turns CR LF into LF and takes the byte 0x1A
    // as the end of the file.
    std::ifstream in(std::string(OV_TEST_DATA_DIR) + "/settings/winblob/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The expected bytes count for failing cases too: they are empty there, because a refused text
// must leave an empty output.
struct CDecodeCase {
    const char* name;
    std::u16string_view text;
    bool ok;
    std::vector<uint8_t> bytes;
};

TEST(DecodeIniStruct, Cases)
{
    // The last pair of a text is the sum of the bytes before it, modulo 256. In three_bytes it is
    // 1 + 2 + 3 = 6; in sum_wraps_ok 0x80 + 0x80 + 0x7F + 0x7F is 0x1FE, stored as FE. A structure
    // of no bytes still has the pair 00, so an empty text fails. The two full-width zeros of
    // wide_digit would read as that valid 00 if they passed for digits.
    const CDecodeCase cases[] = {
        {"three_bytes", u"01020306", true, {1, 2, 3}},
        {"bad_checksum", u"0102030A", false, {}},
        {"empty_structure", u"00", true, {}},
        {"empty_structure_bad_sum", u"01", false, {}},
        {"empty_text", u"", false, {}},
        {"one_digit", u"0", false, {}},
        {"odd_length", u"01020", false, {}},
        {"not_hex", u"0g00", false, {}},
        {"not_hex_in_checksum", u"01 1", false, {}},
        {"lower_and_upper", u"ffff", true, {0xff}},
        {"mixed_case", u"aBAB", true, {0xab}},
        {"ff_bad_sum", u"ff01", false, {}},
        {"sum_wraps", u"80807F7F00", false, {}},
        {"sum_wraps_ok", u"80807F7FFE", true, {0x80, 0x80, 0x7f, 0x7f}},
        {"wide_digit", u"\uFF10\uFF10", false, {}},
    };
    for (const CDecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two stale bytes go in, so a decoder that appends to the output, or returns early without
        // clearing it, fails the comparison below.
        std::vector<uint8_t> bytes = {9, 9};
        EXPECT_EQ(DecodeIniStruct(c.text.data(), c.text.size(), bytes), c.ok);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(DecodeIniStruct, RoundTripsEncodedStructures)
{
    std::mt19937 rng(7);
    // Length 0 gives a text of the checksum pair alone, and the long ones make the sum pass 255
    // many times.
    for (size_t length : {0, 1, 2, 255, 256, 6660}) {
        std::vector<uint8_t> bytes(length);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        const std::u16string text = test::EncodeIniStruct(bytes);
        std::vector<uint8_t> out;
        ASSERT_TRUE(DecodeIniStruct(text.data(), text.size(), out)) << length;
        EXPECT_EQ(out, bytes);
    }
}

// The eight-pair steps against the scalar reference: every length to 40 pairs, every
// start, and texts with one awkward unit anywhere.
TEST(DecodeIniStruct, VectorStepsMatchScalar)
{
    // Besides valid digits the list has the neighbours of the digit ranges, such as '/' and ':' on
    // either side of 0 to 9. The units 0x130 and 0x141 have the low bytes 0x30 and 0x41, which are
    // '0' and 'A', so a step that cuts units to a byte would wrongly accept them.
    static const char16_t Units[] = {u'0', u'9', u'a', u'f', u'A', u'F', u'g', u'G', u'/', u':', u'@', u'`',
                                     0x130, 0x141, 0xFF10, 0x00, 0xFF};
    std::mt19937 rng(99);
    for (size_t pairs = 0; pairs <= 40; ++pairs) {
        for (int round = 0; round < 40; ++round) {
            // One unit more than the pairs need, so that a start of 1 still leaves 2 * pairs units
            // to read.
            std::u16string text(2 * pairs + 1, u'0');
            for (char16_t& c : text)
                c = u"0123456789abcdefABCDEF"[rng() % 22];
            // Zero pairs are left out because the modulo would divide by zero. The unit can be a
            // valid digit, or sit at index 0 while the start is 1, so odd rounds don't always
            // fail; the scalar decoder decides what is right.
            if (round % 2 && pairs)
                text[rng() % (2 * pairs)] = Units[rng() % std::size(Units)];
            const size_t start = rng() % 2;
            std::vector<uint8_t> a(pairs), b(pairs);
            unsigned sumA = 0, sumB = 0;
            const bool okA = detail::DecodeHexPairsScalar(text.data() + start, pairs, a.data(), sumA);
            const bool okB = detail::DecodeHexPairs(text.data() + start, pairs, b.data(), sumB);
            ASSERT_EQ(okA, okB) << pairs << " " << round;
            // After a refusal only the two results have to agree; bytes and sums are compared for
            // accepted texts.
            if (okA) {
                ASSERT_EQ(a, b);
                ASSERT_EQ(sumA, sumB);
            }
        }
    }
}

// ---- streams

CStreamBuilder Stream(EWindowsStringForm form = EWindowsStringForm::Utf16)
{
    CStreamBuilder b;
    // The default tag of Parse below has to stay equal to this one, or the tests that rely on both
    // defaults get their streams refused.
    b.tag = 0x123400;
    b.form = form;
    return b;
}

bool Parse(const std::vector<uint8_t>& bytes, CWindowsStream& s,
           EWindowsStringForm form = EWindowsStringForm::Utf16, uint32_t tag = 0x123400)
{
    return ParseWindowsStream(s, bytes.data(), bytes.size(), tag, form);
}

struct CStreamCase {
    const char* name;
    CStreamBuilder stream;
    bool ok;
};

std::vector<CStreamCase> StreamCases()
{
    std::vector<CStreamCase> cases;
    // Each case changes a fresh builder, and the failing ones change a single thing, so there is
    // one reason for the refusal.
    auto add = [&](const char* name, bool ok, auto change) {
        CStreamBuilder b = Stream();
        change(b);
        cases.push_back({name, b, ok});
    };
    add("all_zero", true, [](CStreamBuilder&) {});
    add("byte_after_terminator", false, [](CStreamBuilder& b) { b.trailing = "x"; });
    add("terminator_1", false, [](CStreamBuilder& b) { b.terminator = 1; });
    add("other_tag", false, [](CStreamBuilder& b) { b.tag = 0x123401; });
    add("every_section", true, [](CStreamBuilder& b) {
        b.int64 = {-1, 1};
        b.int32 = {7};
        b.int16 = {65535};
        b.bytes = {1, 2, 3};
        b.strings = {u"a", u""};
        b.blobs = {"", "xyz"};
        b.fixedRecords = 2;
        b.int32Ext = {-9};
        b.flags = {true, false, true};
        b.keyed = {{5, u"k"}, {6, u""}};
        b.sixByteRecords = 3;
    });
    add("utf8_form_skipped_strings", true, [](CStreamBuilder& b) {
        b.form = EWindowsStringForm::Utf8;
        b.keyed = {{1, u"\u00e9"}};
    });
    return cases;
}

TEST(ParseWindowsStream, Cases)
{
    for (const CStreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        CWindowsStream s;
        // The form follows the builder but the tag doesn't: Parse keeps its default, which is what
        // makes other_tag a mismatch.
        EXPECT_EQ(Parse(c.stream.Build(), s, c.stream.form), c.ok);
    }
}

TEST(ParseWindowsStream, ZeroStreamIsGoldenAndReadsNothing)
{
    const std::vector<uint8_t> golden = ReadGolden("zero_stream_ff2800.bin");
    ASSERT_EQ(golden.size(), WindowsStreamMinBytes);
    CStreamBuilder b = Stream();
    b.tag = WindowsBatchListTag;
    EXPECT_EQ(b.Build(), golden);
    // The stream holds no strings, so both forms must accept the same bytes. Reading from an empty
    // list is no error: the calls give zero, an empty text or false.
    for (EWindowsStringForm form : {EWindowsStringForm::Utf8, EWindowsStringForm::Utf16}) {
        CWindowsStream s;
        ASSERT_TRUE(ParseWindowsStream(s, golden.data(), golden.size(), WindowsBatchListTag, form));
        EXPECT_EQ(s.NextInt64(), 0);
        EXPECT_EQ(s.NextInt32(), 0);
        EXPECT_EQ(s.NextInt32Ext(), 0);
        EXPECT_EQ(s.NextInt16(), 0);
        EXPECT_EQ(s.NextByte(), 0);
        EXPECT_EQ(s.NextString(), u"");
        EXPECT_FALSE(s.NextFlag());
    }
    // Each shorter prefix has to fail, from no bytes up to one byte less than the whole, since the
    // whole is already the smallest stream.
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        CWindowsStream s;
        EXPECT_FALSE(ParseWindowsStream(s, golden.data(), cut, WindowsBatchListTag, EWindowsStringForm::Utf16))
            << cut;
    }
}

TEST(ParseWindowsStream, ListsReadInTheirOwnOrder)
{
    CStreamBuilder b = Stream();
    b.int64 = {INT64_MIN, 5};
    b.int32 = {-2, 3};
    b.int32Ext = {11};
    b.int16 = {0xfffe};
    b.bytes = {200};
    b.strings = {u"one", u"\U0001F600"};
    // Nine flags take two bytes; the ninth is bit 0 of the second.
    b.flags = {false, true, false, false, false, false, false, false, true};
    const test::CBlobWriter w = b.Write();
    CWindowsStream s;
    ASSERT_TRUE(Parse(w.m_bytes, s));
    // The calls jump between the lists on purpose: each list keeps a position of its own, so the
    // second string is still waiting after numbers and flags were read in between.
    EXPECT_EQ(s.NextString(), u"one");
    EXPECT_EQ(s.m_aString[0], u"");  // moved out
    EXPECT_EQ(s.NextInt32Ext(), 11);
    EXPECT_EQ(s.NextInt32(), -2);
    EXPECT_EQ(s.NextInt64(), INT64_MIN);
    EXPECT_EQ(s.NextInt16(), 0xfffe);
    EXPECT_EQ(s.NextByte(), 200);
    // Flags 1 and 8 are set, and flag n lands in bit n of the result: 0x002 + 0x100 = 0x102. This
    // uses up all nine, so the next flag reads as false.
    EXPECT_EQ(s.NextFlagBits(9), 0x102u);
    EXPECT_FALSE(s.NextFlag());
    EXPECT_EQ(s.NextString(), u"\U0001F600");
    EXPECT_EQ(s.NextString(), u"");
    EXPECT_EQ(s.NextInt32(), 3);
    EXPECT_EQ(s.NextInt32(), 0);
    // The flags section: count 9, then exactly two bytes before the keyed-strings count.
    const auto flags = std::find_if(w.m_fields.begin(), w.m_fields.end(), [](auto& f) { return f.name == "flags"; });
    const auto keyed = std::find_if(w.m_fields.begin(), w.m_fields.end(), [](auto& f) { return f.name == "keyed"; });
    EXPECT_EQ(keyed->offset - flags->offset, 4u + 2u);
}

TEST(ParseWindowsStream, StringForms)
{
    struct CCase {
        const char* name;
        EWindowsStringForm form;
        std::vector<std::string> raw;
        std::vector<std::u16string> strings;
        int32_t forcedCount;  // written over the first string's count or length, unless 0
        bool ok;
        std::u16string first;
    };
    // Ill-formed text is no parse failure in either form: the UTF-8 byte 0xFF becomes U+FFFD, and
    // a lone UTF-16 surrogate comes through unchanged. The forced counts, one negative and one far
    // past the data, are what makes a stream invalid here.
    const CCase cases[] = {
        {"utf8_empty", EWindowsStringForm::Utf8, {""}, {}, 0, true, u""},
        {"utf8_text", EWindowsStringForm::Utf8, {"h\xc3\xa9\xf0\x9f\x98\x80"}, {}, 0, true, u"h\u00e9\U0001F600"},
        {"utf8_ill_formed_still_parses", EWindowsStringForm::Utf8, {"a\xff"}, {}, 0, true, u"a\uFFFD"},
        {"utf16_count_minus_1", EWindowsStringForm::Utf16, {}, {u"ab"}, -1, false, u""},
        {"utf16_count_one_past", EWindowsStringForm::Utf16, {}, {u"ab"}, 0x7fffffff, false, u""},
        {"utf16_lone_surrogate_kept", EWindowsStringForm::Utf16, {}, {u"\xD800"}, 0, true, u"\xD800"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamBuilder b = Stream(c.form);
        b.rawUtf8 = c.raw;
        b.strings = c.strings;
        const test::CBlobWriter w = b.Write();
        std::vector<uint8_t> bytes = w.m_bytes;
        // Zero means that the stream stays as built, so this table can't force a count of zero.
        if (c.forcedCount) {
            const auto it = std::find_if(w.m_fields.begin(), w.m_fields.end(), [](auto& f) { return f.name == "string0"; });
            bytes = test::WithField(bytes, *it, c.forcedCount);
        }
        CWindowsStream s;
        ASSERT_EQ(Parse(bytes, s, c.form), c.ok);
        if (c.ok) {
            EXPECT_EQ(s.NextString(), c.first);
        }
    }
}

// Streams with random sections, each count or length field in turn set to a value from the
// sizes list or a random one, parsed both ways.
TEST(ParseWindowsStream, AgreesWithReferenceOnDamagedStreams)
{
    std::mt19937 rng(1234);
    // Multiplied by 6, 715827883 gives 4294967298, and so does 1431655766 by 3; in 32 bits both
    // wrap to 2. A parser that compared such a product with the bytes left would take a huge count
    // for a tiny one.
    const int64_t special[] = {0, 1, 2, 0x7fffffff, 715827883, 1431655766, -1};
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        CStreamBuilder b = Stream(round % 2 ? EWindowsStringForm::Utf8 : EWindowsStringForm::Utf16);
        auto some = [&](int most) { return static_cast<size_t>(rng() % (most + 1)); };
        b.int64.resize(some(3), 5);
        b.int32.resize(some(3), -5);
        b.int16.resize(some(3), 9);
        b.bytes.resize(some(5), 4);
        for (size_t i = some(4); i > 0; --i)
            b.strings.push_back(std::u16string(some(6), u'x'));
        for (size_t i = some(2); i > 0; --i)
            b.blobs.push_back(std::string(some(9), 'b'));
        b.fixedRecords = some(1);
        b.int32Ext.resize(some(2), 3);
        b.flags.resize(some(17), true);
        for (size_t i = some(2); i > 0; --i)
            b.keyed.push_back({uint16_t(i), std::u16string(some(3), u'k')});
        b.sixByteRecords = some(2);
        const test::CBlobWriter w = b.Write();
        // One field is changed at a time, starting from the intact bytes, so damage never adds up
        // across fields.
        for (const test::CBlobField& field : w.m_fields) {
            std::vector<int64_t> values(std::begin(special), std::end(special));
            values.push_back(test::OnePastField(w.m_bytes, field));
            values.push_back(static_cast<int64_t>(rng() % 64));
            for (int64_t value : values) {
                const std::vector<uint8_t> bytes = test::WithField(w.m_bytes, field, value);
                CWindowsStream s;
                // The reference gives the expected outcome because a changed field needn't break
                // the stream: the new value may equal the old one or still fit the layout.
                const bool expected = test::IsValidStream(bytes, b.tag, b.form);
                ASSERT_EQ(Parse(bytes, s, b.form), expected) << field.name << " = " << value << " round " << round;
                ++checked;
            }
        }
    }
    // Guards against a builder that stops listing its fields, with which the loops would pass
    // without testing anything.
    EXPECT_GT(checked, 10000);
}

TEST(WindowsBlobGolden, AssociationsAndMarkers)
{
    const std::vector<uint8_t> assoc = ReadGolden("assoc_one.bin");
    // The builder is held to the committed bytes before the reader gets them, so a mistake shared
    // by builder and reader can't hide here.
    EXPECT_EQ(test::WriteAssociations({{3, u"*.txt", u"Text"}}).m_bytes, assoc);
    std::vector<CFileAssociation> associations;
    ASSERT_TRUE(ReadWindowsAssociations(assoc.data(), assoc.size(), associations));
    EXPECT_EQ(associations, (std::vector<CFileAssociation>{{u"*.txt", u"Text", 3}}));
    std::vector<uint8_t> longer = assoc;
    longer.push_back(0);
    // One extra byte refuses the whole list, and the entry left from the successful read above
    // must be gone.
    EXPECT_FALSE(ReadWindowsAssociations(longer.data(), longer.size(), associations));
    EXPECT_TRUE(associations.empty());

    const std::vector<uint8_t> marker = ReadGolden("markers_one.bin");
    EXPECT_EQ(test::WriteMarkers({{'3', 0x29, u"ab", u"T"}}).m_bytes, marker);
    std::vector<CMarkerCore> markers;
    ASSERT_TRUE(ReadWindowsMarkers(marker.data(), marker.size(), markers));
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].m_strWord, u"ab");
    EXPECT_EQ(markers[0].m_strTitle, u"T");
    EXPECT_EQ(markers[0].m_nColor, '3');
    // Written as 0x29, read as 0x09: the bit 0x20 isn't kept.
    EXPECT_EQ(markers[0].m_nFlags, 0x09);
}

}  // namespace
}  // namespace ov
