// Runs of text recognised by its form: addresses, colour values, character references,
// universal character names, tab marks, characters the checked code page cannot hold, invalid
// characters, tag links and line comments, through CalcColorPos.

#include "core/document/colour/special_text.h"
#include "core/runtime/psort/address_parse.h"
#include "core/search/tag_pos.h"
#include "tests/document/colour/special_text_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::Mask;

// Colours one line at a time in a small document and compares the result, position by position,
// with a mask showing where a given slot number lands in the low byte of each word. The
// parameterised suites share one row type and one mask builder, and each suite reads its own slot.
// Later tests set link, encoding, character-check or tag fields before colouring, because those
// decide which pass draws. A few tests call ParseIPv4, GetTagPos or CalcLineComment directly to
// check returned pointers and lengths. Masks count UTF-16 units, so a surrogate pair takes two
// characters.
struct CRunCase {
    const char* name;
    std::u16string line;
    std::string mask;  // '^' where the pass's slot lands
};

// GoogleTest appends the returned string to the test's name, so within one suite the row names
// must be unique, not empty, and made of ASCII letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<CRunCase>& info)
{
    return info.param.name;
}

// Together these bits make 0x798, which SpecialConfig stores in m_nAS. Every form suite runs with
// all of them on, so a refused row shows that its slot stays away even while the other forms are
// being recognised.
constexpr uint32_t AllForms = 0x08 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400;

// Builds a new document for each call, so no visited link or option carries over between rows. The
// mask starts at the first position of call, not at the start of the line.
std::string MaskOf(uint32_t flags, const std::u16string& line, unsigned slot, CCall call = {})
{
    CColourDoc d(colourtest::SpecialConfig(flags));
    return Mask(Colour(d.doc, line, call), slot);
}

class IPv4Runs : public testing::TestWithParam<CRunCase> {};
TEST_P(IPv4Runs, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 83), GetParam().mask);
}
INSTANTIATE_TEST_SUITE_P(Table, IPv4Runs,
                         testing::Values(CRunCase{"all_ones", u"255.255.255.255", "^^^^^^^^^^^^^^^"},
                                         CRunCase{"in_text", u"at 10.0.0.1, ok", "...^^^^^^^^...."},
                                         CRunCase{"part_over_255", u"256.1.1.1", "........."},
                                         CRunCase{"fifth_part", u"1.2.3.4.5", "........."},
                                         CRunCase{"leading_zero", u"01.2.3.4", "........"},
                                         CRunCase{"after_letter", u"x10.0.0.1", "........."},
                                         CRunCase{"followed_by_letter", u"1.2.3.4x", "........"},
                                         CRunCase{"zero_parts", u"0.0.0.0", "^^^^^^^"}),
                         CaseName);

class IPv6Runs : public testing::TestWithParam<CRunCase> {};
TEST_P(IPv6Runs, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 85), GetParam().mask);
}
// A group has at most four digits and no leading zero, so 0db8 spoils its whole address. Fewer
// than eight groups need exactly one double colon, which is what keeps the clock time 10:30:00
// out.
INSTANTIATE_TEST_SUITE_P(Table, IPv6Runs,
                         testing::Values(CRunCase{"loopback", u"::1", "^^^"},
                                         CRunCase{"link_local", u"ip fe80::1 up", "...^^^^^^^..."},
                                         CRunCase{"leading_zero_group", u"2001:0db8::1", "............"},
                                         CRunCase{"eight_groups", u"1:2:3:4:5:6:7:8", "^^^^^^^^^^^^^^^"},
                                         CRunCase{"capitals", u"FE80::A", "^^^^^^^"},
                                         CRunCase{"clock_time", u"10:30:00", "........"},
                                         CRunCase{"two_double_colons", u"1::2::3", "......."},
                                         CRunCase{"triple_colon", u"1:::2", "....."},
                                         CRunCase{"five_digit_group", u"12345::1", "........"}),
                         CaseName);

class HexColourRuns : public testing::TestWithParam<CRunCase> {};
TEST_P(HexColourRuns, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 87), GetParam().mask);
}
// Only three or six digits count: #ffff is refused whole instead of colouring #fff and leaving one
// digit over. The run ends at the last digit, so the semicolon after #fff stays plain.
INSTANTIATE_TEST_SUITE_P(Table, HexColourRuns,
                         testing::Values(CRunCase{"three", u"c: #fff;", "...^^^^."},
                                         CRunCase{"six", u"#a0b1c2", "^^^^^^^"},
                                         CRunCase{"capitals", u"#A0B1C2", "^^^^^^^"},
                                         CRunCase{"four", u"#ffff", "....."},
                                         CRunCase{"char_ref", u"&#123;", "......"},
                                         CRunCase{"after_letter", u"a#fff", "....."},
                                         CRunCase{"not_hex", u"#ggg", "...."}),
                         CaseName);

class RgbColourRuns : public testing::TestWithParam<CRunCase> {};
TEST_P(RgbColourRuns, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 88), GetParam().mask);
}
// The run reaches from the name through the closing parenthesis, blanks included: in the first row
// that is 15 units, and the semicolon is left out. The name fixes the number of values, three for
// rgb and four for rgba, and either mismatch refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, RgbColourRuns,
    testing::Values(CRunCase{"spaces", u"rgb(255, 0, 10);", "^^^^^^^^^^^^^^^."},
                    CRunCase{"rgba", u"rgba(1,2,3,0.5)", "^^^^^^^^^^^^^^^"},
                    CRunCase{"rgba_bare_fraction", u"rgba(1,2,3,.5)", "^^^^^^^^^^^^^^"},
                    CRunCase{"rgba_one", u"rgba(1,2,3,1)", "^^^^^^^^^^^^^"},
                    CRunCase{"capitals", u"RGB(1,2,3)", "^^^^^^^^^^"},
                    CRunCase{"over_255", u"rgb(256,0,0)", "............"},
                    CRunCase{"leading_zero", u"rgb(01,2,3)", "..........."},
                    CRunCase{"rgb_with_alpha", u"rgb(1,2,3,0.5)", ".............."},
                    CRunCase{"rgba_without_alpha", u"rgba(1,2,3)", "..........."},
                    CRunCase{"after_letter", u"xrgb(1,2,3)", "..........."}),
    CaseName);

class HtmlRefRuns : public testing::TestWithParam<CRunCase> {};
TEST_P(HtmlRefRuns, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 45), GetParam().mask);
}
// In the row named reopened, the first ampersand leads to nothing, yet the scan still finds the
// reference that begins at index 3. The too_long line has 2 + 30 + 1 = 33 units, which is where
// the length of its mask comes from.
INSTANTIATE_TEST_SUITE_P(Table, HtmlRefRuns,
                         testing::Values(CRunCase{"hex", u"&#x41;", "^^^^^^"},
                                         CRunCase{"decimal", u"a&#65;b", ".^^^^^."},
                                         CRunCase{"named", u"&amp;", "^^^^^"},
                                         CRunCase{"capital_x", u"&#X41;", "......"},
                                         CRunCase{"unknown_name", u"&zzz;", "....."},
                                         CRunCase{"one_char", u"&#;", "..."},
                                         CRunCase{"reopened", u"&x &lt;", "...^^^^"},
                                         CRunCase{"too_long", u"&#" + std::u16string(30, u'1') + u";",
                                                  std::string(33, '.')}),
                         CaseName);

class UcnRuns : public testing::TestWithParam<CRunCase> {};
TEST_P(UcnRuns, Mask)
{
    EXPECT_EQ(MaskOf(AllForms, GetParam().line, 46), GetParam().mask);
}
// The digit count is fixed by the prefix: four after a small u, eight after a capital U, two after
// a bare percent sign. In a%41b the run therefore stops after 41, although b is a hex digit too.
INSTANTIATE_TEST_SUITE_P(Table, UcnRuns,
                         testing::Values(CRunCase{"backslash_u", u"\\u00e9", "^^^^^^"},
                                         CRunCase{"percent_pair", u"a%41b", ".^^^."},
                                         CRunCase{"short", u"\\u12", "...."},
                                         CRunCase{"backslash_big_u", u"\\U0001F600", "^^^^^^^^^^"},
                                         CRunCase{"percent_u", u"%u00E9", "^^^^^^"},
                                         CRunCase{"percent_one_digit", u"%4g", "..."}),
                         CaseName);

// Each line here has a form that its suite colours under AllForms, so an all-dots mask with flags
// 0 shows that the flag, not the text, switches the pass.
TEST(SpecialText, PassesAreOffWithoutTheirFlags)
{
    for (const auto& [line, slot] : std::vector<std::pair<std::u16string, unsigned>>{
             {u"1.2.3.4", 83}, {u"::1", 85}, {u"#fff", 87}, {u"rgb(1,2,3)", 88}, {u"&amp;", 45}, {u"%41", 46}}) {
        EXPECT_EQ(MaskOf(0, line, slot), std::string(line.size(), '.'));
    }
}

// The stored address is fe80::1 while the line has FE80::1, so the match must disregard case. A
// visited address moves from slot 83 to 84, or from 85 to 86.
TEST(SpecialText, VisitedAddressTakesTheVisitedSlot)
{
    CColourDoc d(colourtest::SpecialConfig(AllForms));
    d.doc.m_aVisitedLinks.insert(u"10.0.0.1");
    d.doc.m_aVisitedLinks.insert(u"fe80::1");
    EXPECT_EQ(Mask(Colour(d.doc, u"10.0.0.1 FE80::1"), 84), "^^^^^^^^........");
    EXPECT_EQ(Mask(Colour(d.doc, u"10.0.0.1 FE80::1"), 86), ".........^^^^^^^");
    d.config->m_CustomizeInfo.m_bRememberVisitedLinks = false;
    EXPECT_EQ(Mask(Colour(d.doc, u"10.0.0.1"), 83), "^^^^^^^^");
}

// A range that starts inside an address still colours it: the look-back reaches its start.
TEST(SpecialText, RangeStartingInsideAnAddress)
{
    const std::u16string line = u"host 192.168.100.200 up";
    CCall call;
    // The address covers indexes 5 to 19, so index 12 is the dot before 100. Read from there, the
    // text is no address; the eight marks for 12 to 19 appear only if the scan goes back to index
    // 5.
    call.first = 12;
    CColourDoc d(colourtest::SpecialConfig(AllForms));
    EXPECT_EQ(Mask(Colour(d.doc, line, call), 83), "^^^^^^^^...");
}

// Mode 1 marks the tabs at indexes 1 and 5, mode 2 also the space at index 3, and the default call
// marks nothing. The link flags are 0 throughout, so tab marks do not depend on them.
TEST(SpecialText, TabMarks)
{
    CCall tabs;
    tabs.tabMode = 1;
    EXPECT_EQ(MaskOf(0, u"a\tb c\t", 24, tabs), ".^...^");
    CCall both;
    both.tabMode = 2;
    EXPECT_EQ(MaskOf(0, u"a\tb c\t", 24, both), ".^.^.^");
    EXPECT_EQ(MaskOf(0, u"a\tb c\t", 24), "......");
}

TEST(ParseIPv4, RefusesLeadingZerosAndAFifthPart)
{
    struct {
        const char16_t* text;
        int consumed;  // -1: refused
    } cases[] = {{u"1.2.3.4", 7}, {u"1.2.3.4:80", 7}, {u"01.2.3.4", -1}, {u"1.2.3.04", -1},
                 {u"1.2.3.4.5", -1}, {u"1.2.3.4.", -1}, {u"1.2.3", -1}, {u"0.10.100.255", 12}};
    for (const auto& c : cases) {
        const std::u16string s = c.text;
        const char16_t* p = s.data();
        const bool ok = ParseIPv4(&p, s.data() + s.size());
        EXPECT_EQ(ok ? int(p - s.data()) : -1, c.consumed) << std::string(s.begin(), s.end());
        if (!ok) {
            // A refusal must leave the caller's pointer where it was, so that another form can be
            // tried from the same place.
            EXPECT_EQ(p, s.data());
        }
    }
}

// ---- characters the code page cannot hold ----------------------------------------------------

std::string EncodingMask(uint32_t codePage, const std::u16string& line)
{
    // With link flags 0 the address and colour forms stay off and cannot take positions from slot
    // 36.
    CColourDoc d(colourtest::SpecialConfig(0));
    d.doc.m_bCheckEncoding = 1;
    d.doc.m_nCheckCodePage = codePage;
    return Mask(Colour(d.doc, line), 36);
}

// 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
// DE00. Masks over this string thus need two characters.
const std::u16string Grinning = u"\xD83D\xDE00";  // U+1F600

// A character the code page lacks is marked in all its units, so the emoji under 1252 gives two
// marks, while a surrogate without its partner is marked even under UTF-8. Under 65540 the digits,
// the letters a and F and the space pass, but z and the hyphen do not.
TEST(CalcUnicode, CodePageTable)
{
    // The literal with the lone surrogate is split in two because a hex escape takes every hex
    // digit that follows: unsplit, the b would become part of the escape.
    struct {
        const char* name;
        uint32_t cp;
        std::u16string line;
        std::string mask;
    } cases[] = {
        {"e_acute_in_932", 932, u"caf\u00e9", "...^"},
        {"kanji_in_932", 932, u"\u6f22a", ".."},
        {"halfwidth_kana_in_50220", 50220, u"a\uff71\u3042", ".^."},
        {"hex_only_65540", 65540, u"0aFz -", "...^.^"},
        {"from_0100_in_65539", 65539, u"\u00e9\u0100\u3100", ".^."},
        {"emoji_in_utf8", 65001, u"a" + Grinning + u"b", "...."},
        {"emoji_in_gb18030", 54936, Grinning, ".."},
        {"emoji_in_utf16", 1200, Grinning, ".."},
        {"lone_surrogate_in_utf8", 65001, u"a\xD83D" u"b", ".^."},
        {"emoji_in_1252", 1252, u"x" + Grinning, ".^^"},
        {"euro_in_1252", 1252, u"\u20ac\u0101", ".^"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodingMask(c.cp, c.line), c.mask);
    }
}

// Code page 932 cannot hold this character, so a mark would show if either condition alone were
// enough. Both the flag and a code page other than 0 are needed.
TEST(CalcUnicode, OffWithoutTheCheckFlagOrCodePage)
{
    CColourDoc d(colourtest::SpecialConfig(0));
    d.doc.m_nCheckCodePage = 932;
    EXPECT_EQ(Mask(Colour(d.doc, u"\u00e9"), 36), ".");
    d.doc.m_bCheckEncoding = 1;
    d.doc.m_nCheckCodePage = 0;
    EXPECT_EQ(Mask(Colour(d.doc, u"\u00e9"), 36), ".");
}

// ---- invalid characters ----------------------------------------------------------------------

std::string InvalidMask(uint8_t options, const std::u16string& line, std::vector<CCharRange> ranges = {})
{
    auto config = colourtest::SpecialConfig(0);
    // Options and ranges have to be set before the configuration is moved into the document, since
    // config is empty after that.
    config->m_CustomizeInfo.m_byteCharCheck = options;
    config->m_aCharRanges = std::move(ranges);
    CColourDoc d(std::move(config));
    return Mask(Colour(d.doc, line), 101);
}

const std::u16string Man = u"\xD83D\xDC68", Woman = u"\xD83D\xDC69";

// In these rows 0x02 governs invisible characters, 0x04 control characters and 0x08 unpaired
// surrogates. A joiner is accepted between two emoji but marked between letters, and a combining
// mark that follows an invisible character is marked along with it. Tabs and line ends are never
// taken for control characters.
TEST(CalcInvalid, OptionTable)
{
    struct {
        const char* name;
        uint8_t options;
        std::u16string line;
        std::string mask;
    } cases[] = {
        {"zero_width_space", 0x02, u"a\u200Bb", ".^."},
        {"tab_never", 0x02 | 0x04, u"a\tb", "..."},
        {"zwsp_needs_option", 0x04, u"a\u200Bb", "..."},
        {"control", 0x04, u"a\x01\x7F\x85", ".^^^"},
        {"line_ends_not_control", 0x04, u"\r\n", ".."},
        {"lone_high_surrogate", 0x08, u"a\xD83D" u"b", ".^."},
        {"lone_low_surrogate", 0x08, u"a\xDE00" u"b", ".^."},
        {"valid_pair", 0x08, Grinning, ".."},
        {"joiner_between_emoji", 0x02, Man + u"\u200D" + Woman, "....."},
        {"lone_joiner", 0x02, u"a\u200Db", ".^."},
        {"invisible_with_mark", 0x02, u"\u200B\u0301x", "^^."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvalidMask(c.options, c.line), c.mask);
    }
}

TEST(CalcInvalid, CharacterRanges)
{
    const std::vector<CCharRange> greek{CCharRange(0x0370, 0x03FF, nullptr)};
    // Option 0x10 marks what lies in a range and 0x20 what lies outside all of them, so alpha,
    // U+03B1, is marked by the first and its two Latin neighbours by the second.
    EXPECT_EQ(InvalidMask(0x10, u"a\u03b1b", greek), ".^.");
    EXPECT_EQ(InvalidMask(0x20, u"a\u03b1b", greek), "^.^");
    // Inside wins over outside; no ranges flag nothing outside.
    EXPECT_EQ(InvalidMask(0x30, u"a\u03b1b", greek), ".^.");
    EXPECT_EQ(InvalidMask(0x20, u"a\u03b1b"), "...");
    // A pair is one code point.
    const std::vector<CCharRange> emoji{CCharRange(0x1F600, 0x1F64F, nullptr)};
    // U+1F600 is the first code point of the range, so the lower bound counts as inside. Neither
    // half of the pair lies in the range by itself.
    EXPECT_EQ(InvalidMask(0x10, u"x" + Grinning, emoji), ".^^");
}

// ---- tag links and line comments -------------------------------------------------------------

TEST(GetTagPos, Table)
{
    // The coloured range is the tag from its trimmed start; the comma form and a position
    // without the colon after it hold no tag, and a parenthesised text before the colon is a
    // name without a line.
    struct {
        // The length includes the closing colon: src/a.c(12): has 7 + 4 + 1 = 12 units. Line
        // numbers are zero-based, so the 12 in the text is expected as 11.
        const char16_t* line;
        int32_t start, length;
        int64_t lineNo;
    } cases[] = {
        {u"src/a.c(12): x", 0, 12, 11},          {u"  b(f).c(3,4): y", 0, 0, 0},
        {u"c:\\x.h(7:2): z", 0, 12, 6},        {u"c:\\x.h(7:2) z", 0, 0, 0},
        {u"no tag here", 0, 0, 0},              {u"(12): no name", 0, 5, TagNoNumber},
        {u"a.c(x)", 0, 0, 0},                   {u" > b.c(3): y", 3, 7, 2},
    };
    for (const auto& c : cases) {
        const std::u16string s = c.line;
        const char16_t *start = nullptr, *lineStart = nullptr, *columnStart = nullptr, *nameEnd = nullptr;
        EXPECT_EQ(GetTagPos(s.data(), s.data() + s.size(), &start, &lineStart, &columnStart, &nameEnd, true, TagLineKind::Text), c.length)
            << std::string(s.begin(), s.end());
        // Holds even for the row with 7:2, where the text does give a column.
        EXPECT_EQ(columnStart, nullptr);
        if (c.length) {
            EXPECT_EQ(start - s.data(), c.start);
            CTagJump jump;
            // An assertion that ends the test, because jump holds a usable line number only after
            // a successful parse.
            ASSERT_TRUE(ParseTagJumpLine(s.c_str(), true, TagLineKind::Text, jump));
            EXPECT_EQ(jump.m_nLine, c.lineNo);
        }
    }
}

TEST(CalcTagLink, ColoursTheTagOfAResultLine)
{
    CColourDoc d(colourtest::SpecialConfig(0));
    d.doc.m_bTagLink = 1;
    d.doc.m_bGrepOutput = true;
    EXPECT_EQ(Mask(Colour(d.doc, u"a.c(1): x"), 7), "^^^^^^^..");
    // The key is the whole tag with its colon. The next line spells the file with a capital A and
    // still matches, so case is disregarded here as well.
    d.doc.m_aVisitedLinks.insert(u"a.c(1):");
    EXPECT_EQ(Mask(Colour(d.doc, u"A.c(1): x"), 77), "^^^^^^^..");
    // A range starting after the tag draws nothing of it.
    CCall late;
    late.first = 8;
    // The name changes to b.c because a.c(1): is now visited and would draw in slot 77, which
    // would leave slot 7 empty for the wrong reason.
    EXPECT_EQ(Mask(Colour(d.doc, u"b.c(1): x", late), 7), ".");
    d.doc.m_bTagLink = 0;
    EXPECT_EQ(Mask(Colour(d.doc, u"b.c(1): x"), 7), ".........");
    // Outside a results document a compiler line's own file is the link, not the span up to
    // the position it mentions.
    d.doc.m_bTagLink = 1;
    d.doc.m_bGrepOutput = false;
    EXPECT_EQ(Mask(Colour(d.doc, u"a.c:4: see b.c(7): here"), 7), "^^^^^^.................");
}

TEST(CalcLineComment, EarlierDelimiterWins)
{
    auto config = colourtest::SpecialConfig(0);
    // Has to happen before config is moved. The copy writes the single unit and adds no terminator
    // of its own.
    std::u16string(u"#").copy(config->m_aSlots[0].m_szLowerComment2, 1);
    CColourDoc d(std::move(config));
    CColorArrayInfo info;
    const std::u16string line = u"x # y // z";
    // The colour array must cover the positions before CalcLineComment is called, since the result
    // is read back from it below.
    ASSERT_TRUE(d.doc.AllocColorArrayInfo(&info, 0, int32_t(line.size()), 1));
    const char16_t* hit = d.doc.CalcLineComment(&info, line.c_str(), line.c_str(), line.c_str() + line.size(), 0);
    ASSERT_NE(hit, nullptr);
    // The # at index 2 comes before the // at index 6, so the comment starts at 2 and slot 10
    // fills the remaining eight positions.
    EXPECT_EQ(hit - line.c_str(), 2);
    std::string mask;
    for (int i = 0; i < int(line.size()); ++i)
        mask += (info.GetPosColor(i) & 0xFF) == 10 ? '^' : '.';
    EXPECT_EQ(mask, "..^^^^^^^^");
    // With the end moved to index 2 the # lies just outside the text, so there is no delimiter to
    // find and the result is null.
    EXPECT_EQ(d.doc.CalcLineComment(&info, line.c_str(), line.c_str(), line.c_str() + 2, 0), nullptr);
}

}  // namespace
