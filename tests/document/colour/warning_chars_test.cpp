// The warning-character search of a line, and its agreement with the highlight of invalid
// characters and of characters the checked code page cannot hold.

#include "tests/document/colour/special_text_support.h"
#include "tests/support/document/basic_doc_doubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::u16string Grinning = u"\xD83D\xDE00";  // U+1F600
// Each of these is a surrogate pair of two units, so Man, a joiner and Woman take units 0 to 4,
// with the joiner at 2, and whatever follows starts at unit 5.
const std::u16string Man = u"\xD83D\xDC68", Woman = u"\xD83D\xDC69";

// The document holds a bare pointer to the configuration. Members are destroyed in reverse order
// of declaration, so config must stay declared before doc to outlive it.
struct CWarnDoc {
    std::unique_ptr<CConfigCore> config;
    CEditDoubleDoc doc;

    CWarnDoc(uint8_t options, const std::u16string& line, uint32_t codePage = 0)
        : config(colourtest::SpecialConfig(0))
    {
        config->m_CustomizeInfo.m_byteCharCheck = options;
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        doc.SetLines({{line, 2}});
        // Code page 0 stands for no encoding test, in this constructor and in the tables below.
        doc.m_bCheckEncoding = codePage != 0;
        doc.m_nCheckCodePage = codePage;
    }
};

struct CFindCase {
    const char* name;
    uint8_t options;
    uint32_t codePage;
    std::u16string line;
    int64_t start;
    // In the table 1 walks forward, while 0 and -1 both walk backward. A start of -1 stands for
    // the end of the line.
    int dir;
    // The range is half open and covers a whole character, not one unit: the emoji after "ab"
    // gives 2 to 4, and a zero-width space with a combining mark after "x" gives 1 to 3.
    int64_t first, end;  // -1: not found
    bool passedEmoji;
};

TEST(FindWarningCharInLine, Table)
{
    const CFindCase cases[] = {
        {"forward_first", 0x02, 0, u"a\u200Bb\u200Bc", 0, 1, 1, 2, false},
        {"forward_from_found", 0x02, 0, u"a\u200Bb\u200Bc", 2, 1, 3, 4, false},
        {"backward", 0x02, 0, u"a\u200Bb\u200Bc", 2, 0, 1, 2, false},
        {"last_char_backward", 0x02, 0, u"a\u200Bb\u200B", -1, -1, 3, 4, false},
        {"trailing_pair_from_its_second_half", 0, 1252, u"ab" + Grinning, -1, 0, 2, 4, false},
        {"pair_forward", 0, 1252, u"ab" + Grinning + u"c", 0, 1, 2, 4, false},
        {"joiner_in_emoji_passed", 0x02, 0, Man + u"\u200D" + Woman + u"\u200B", 0, 1, 5, 6, true},
        {"joiner_in_emoji_passed_backward", 0x02, 0, u"\u200B" + Man + u"\u200D" + Woman, -1, 0, 0, 1, true},
        {"lone_joiner", 0x02, 0, u"a\u200Db", 0, 1, 1, 2, false},
        {"invisible_with_mark", 0x02, 0, u"x\u200B\u0301", 0, 1, 1, 3, false},
        {"control", 0x04, 0, u"ab\x01", 0, 1, 2, 3, false},
        {"lone_surrogate", 0x08, 0, u"a\xDE00", 0, 1, 1, 2, false},
        {"nothing", 0x3E, 0, u"plain", 0, 1, -1, -1, false},
        {"outside_line", 0x02, 0, u"a\u200B", 5, 1, -1, -1, false},
        {"empty_line", 0x02, 0, u"", -1, 1, -1, -1, false},
        {"e_acute_in_932", 0, 932, u"ab\u00e9", 0, 1, 2, 3, false},
        {"from_0080_in_65539", 0, 65539, u"a\u0085", 0, 1, 1, 2, false},
    };
    for (const CFindCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWarnDoc d(c.options, c.line, c.codePage);
        // Both points start at a value no case expects, so the check that first.y is 0 also shows
        // that the search wrote the line number.
        CPointU first{-9, -9}, end{-9, -9};
        bool passed = false;
        const bool found =
            d.doc.FindWarningCharInLine(CPointU{c.start, 0}, c.dir, c.codePage != 0, c.options != 0, first, end, passed);
        EXPECT_EQ(found, c.first >= 0);
        if (found) {
            EXPECT_EQ(first.x, c.first);
            EXPECT_EQ(end.x, c.end);
            EXPECT_EQ(first.y, 0);
        }
        // The flag is compared for searches that find nothing too: it must stay false unless a
        // joiner inside an emoji was really passed over.
        EXPECT_EQ(passed, c.passedEmoji);
    }
}

// The first search of a jump to the next unencodable character runs before the highlight
// is on: the encoding test must not wait for the highlight flag.
TEST(FindWarningCharInLine, EncodingTestWithTheHighlightOff)
{
    CWarnDoc d(0, u"ab\u00e9", 932);
    d.doc.m_bCheckEncoding = 0;
    CPointU first, end;
    bool passed = false;
    ASSERT_TRUE(d.doc.FindWarningCharInLine(CPointU{0, 0}, 1, true, false, first, end, passed));
    EXPECT_EQ(first.x, 2);
    // The same line with both tests switched off finds nothing, so the hit above comes from the
    // encoding argument alone.
    EXPECT_FALSE(d.doc.FindWarningCharInLine(CPointU{0, 0}, 1, false, false, first, end, passed));
}

// Every character the highlight marks is found by a forward walk of the search, and nothing
// else, for each option and for the encoding test.
struct CAgreeCase {
    const char* name;
    uint8_t options;
    uint32_t codePage;
};

class WarningAgreesWithHighlight : public testing::TestWithParam<CAgreeCase> {};

TEST_P(WarningAgreesWithHighlight, SamePositions)
{
    const CAgreeCase& c = GetParam();
    const std::u16string line = u"a\u200Bb\x01\t\u00e9\u6f22" + Grinning + u"\xD83D" u"x" + Man + u"\u200D" + Woman +
                                u"\u03b1\uff71\x7F\u00ad" + u"\xDE00" u"z";
    CWarnDoc d(c.options, line, c.codePage);
    // The ranges matter to options 0x10 and 0x20 only. The Greek alpha and the letters a, b, x and
    // z of the line lie inside them, the other characters outside, so either option has something
    // to mark.
    d.config->m_aCharRanges = {CCharRange(0x0370, 0x03FF, nullptr), CCharRange(0x61, 0x7A, nullptr)};

    CColorArrayInfo info;
    d.doc.CalcColorPos(&info, line.c_str(), int32_t(line.size()), 0, int32_t(line.size()), 0, 0, false, false,
                       0x010101, 0, 0, 0);
    const unsigned slot = c.codePage ? 36 : 101;
    std::string highlight;
    // One mark per unit lets a failed comparison print both strings with the differing columns in
    // view.
    for (int i = 0; i < int(line.size()); ++i)
        highlight += (info.GetPosColor(i) & 0xFF) == slot ? '^' : '.';

    std::string found(line.size(), '.');
    int64_t x = 0;
    CPointU first, end;
    bool passed = false;
    while (x < int64_t(line.size()) &&
           d.doc.FindWarningCharInLine(CPointU{x, 0}, 1, c.codePage != 0, c.codePage == 0, first, end, passed)) {
        // The next search starts at end.x, so an empty range would repeat this step for ever; the
        // assertion ends the test instead.
        ASSERT_GT(end.x, first.x);
        std::fill(found.begin() + first.x, found.begin() + end.x, '^');
        // The search looks at the character it starts on as well, so going on from the exclusive
        // end skips nothing, even between two adjacent marked characters.
        x = end.x;
    }
    EXPECT_NE(highlight.find('^'), std::string::npos);  // the line holds something to find
    EXPECT_EQ(found, highlight);
}

INSTANTIATE_TEST_SUITE_P(Options, WarningAgreesWithHighlight,
                         testing::Values(CAgreeCase{"invisible", 0x02, 0}, CAgreeCase{"control", 0x04, 0},
                                         CAgreeCase{"surrogate", 0x08, 0}, CAgreeCase{"in_range", 0x10, 0},
                                         CAgreeCase{"out_of_range", 0x20, 0}, CAgreeCase{"all", 0x3E, 0},
                                         CAgreeCase{"code_page_932", 0, 932}, CAgreeCase{"code_page_1252", 0, 1252},
                                         CAgreeCase{"code_page_50220", 0, 50220},
                                         CAgreeCase{"code_page_65540", 0, 65540}),
                         [](const testing::TestParamInfo<CAgreeCase>& info) { return std::string(info.param.name); });

}  // namespace
