// HTML and XML tag matching: the tag at a position, corresponding tags, the element around
// a position, text the colouring hides, and the look-behinds at a line's start.

#include "core/runtime/config/config_core.h"
#include "tests/support/document/structure_doubles.h"

#include <gtest/gtest.h>

namespace {

// Drives the tag functions of a CStructureDoc from fixed positions in small pieces of markup and
// compares the positions that come back. A test loads its lines into the fixture's document, then
// asks through helpers that turn output points into a pair or a string gtest can print, or calls
// the document directly where outputs or scan state matter. gtest builds a new fixture for each
// test, so no lines carry over between tests. Lines and columns count from 0, so an expected value
// can be checked by counting units in the literal.
struct CPos {
    int64_t x, y;
};

class TagTest : public ::testing::Test {
protected:
    // Lines are appended, not replaced: a second Load in the same test continues the numbering
    // after the first, which HostileMarkup relies on.
    void Load(const std::vector<std::u16string>& lines) { m_doc.AppendLines(lines); }
    /// FindCorresTag from (x, y): the tag found, or (-1, -1).
    std::pair<int64_t, int64_t> Corres(int64_t x, int64_t y, CPointU* content = nullptr)
    {
        CPointU tag, c;
        if (!m_doc.FindCorresTag(CPointU{x, y}, tag, false, c))
            return {-1, -1};
        // The content point is handed out only on success, so after a failed search the caller's
        // point keeps its former value.
        if (content)
            *content = c;
        return {tag.x, tag.y};
    }
    /// GetCurrTagBeginEnd from (x, y) as "bx,by-ex,ey name", or "none".
    std::string Element(int64_t x, int64_t y, bool timeLimit = false)
    {
        CPointU b, e;
        std::u16string name;
        if (!m_doc.GetCurrTagBeginEnd(CPointU{x, y}, b, e, timeLimit, &name))
            return "none";
        // An empty name leaves the blank before it in place, so a result for content alone ends in
        // a space, as in "6,0-10,0 ". Narrowing the name unit by unit is enough because the names
        // expected here are ASCII.
        return std::to_string(b.x) + "," + std::to_string(b.y) + "-" + std::to_string(e.x) + "," +
               std::to_string(e.y) + " " + std::string(name.begin(), name.end());
    }
    CStructureDoc m_doc;
};

TEST_F(TagTest, CurrentTag)
{
    // In the first line the opening tag takes columns 0 to 14, the closing tag starts at 16 and
    // <br/> takes 23 to 27.
    Load({u"<div class=\"a\">x</div> <br/>", u"/a", u"<" + std::u16string(78, u'n') + u">"});
    struct CCase {
        const char* name;
        int64_t x, y;
        int result;
        int64_t xOut;
        std::u16string tag;
        uint8_t kind;
    };
    // An opening tag gives 1 and moves x just past the name, to 4 for div. A closing tag gives 2
    // and moves x to its "<", at 16. On the "/" or ">" of <br/> the result is also 2, but x stays
    // put, the name is empty and kind is 1, which tells it from a closing tag. In rows with result
    // 0 the last three values are not compared.
    const CCase cases[] = {
        {"on_lt", 0, 0, 1, 4, u"div", 1},
        {"in_name", 2, 0, 1, 4, u"div", 1},
        {"on_attribute", 6, 0, 1, 4, u"div", 1},
        {"in_value", 12, 0, 1, 4, u"div", 1},
        {"on_gt", 14, 0, 1, 4, u"div", 1},
        {"text", 15, 0, 0, 15, u"", 0},
        {"closing_lt", 16, 0, 2, 16, u"div", 0},
        {"closing_name", 19, 0, 2, 16, u"div", 0},
        {"self_closing_slash", 26, 0, 2, 26, u"", 1},
        {"self_closing_gt", 27, 0, 2, 27, u"", 1},
        {"slash_at_column_0", 0, 1, 0, 0, u"", 0},
        {"name_at_column_1", 1, 1, 0, 1, u"", 0},
        {"name_of_78_units", 1, 2, 0, 1, u"", 0},
        {"missing_line", 0, 9, 0, 0, u"", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU pt{c.x, c.y};
        // The name and kind start with values no row expects, so a call that reports a tag without
        // filling them in fails.
        char16_t name[80] = u"junk";
        uint8_t kind = 9;
        EXPECT_EQ(m_doc.GetCurrTag(pt, name, kind), c.result);
        if (c.result) {
            EXPECT_EQ(pt.x, c.xOut);
            EXPECT_EQ(std::u16string(name), c.tag);
            EXPECT_EQ(kind, c.kind);
        }
    }
}

TEST_F(TagTest, CorrespondingTags)
{
    Load({u"<div>", u"  <div>a</div>", u"</div>", u"<p><br><li>x</p>", u"<div><span></span></span></div>",
          u"<DIV></div>", u"<img src=x/>"});
    CPointU content;
    EXPECT_EQ(Corres(1, 0), std::make_pair(int64_t(0), int64_t(2))) << "outer opening to outer closing";
    EXPECT_EQ(Corres(3, 1), std::make_pair(int64_t(8), int64_t(1))) << "inner pair";
    EXPECT_EQ(Corres(2, 2, &content), std::make_pair(int64_t(0), int64_t(0)));
    EXPECT_EQ(content.x, 5);
    EXPECT_EQ(content.y, 0) << "just after the opening tag's >";
    // Column 13 is in the </p> at 12. The search back has to pass <li> at 7 and <br> at 3, which
    // nothing closes, before it reaches <p> at 0.
    EXPECT_EQ(Corres(13, 3), std::make_pair(int64_t(0), int64_t(3))) << "unclosed tags passed going back";
    EXPECT_EQ(Corres(1, 3), std::make_pair(int64_t(12), int64_t(3))) << "closing tag drops unclosed ones";
    EXPECT_EQ(Corres(1, 4), std::make_pair(int64_t(-1), int64_t(-1))) << "a stray closing tag";
    EXPECT_EQ(Corres(1, 5), std::make_pair(int64_t(-1), int64_t(-1))) << "names differ in case";
    EXPECT_EQ(Corres(2, 6), std::make_pair(int64_t(10), int64_t(6))) << "self-closing: its /";
    EXPECT_EQ(Corres(11, 6), std::make_pair(int64_t(0), int64_t(6))) << "from />: its own <";
}

TEST_F(TagTest, NameLengthsOfTheScans)
{
    const std::u16string n78(78, u'n'), n79(79, u'n');
    // Each long name opens and closes on its own line, so the outer pair must still match from
    // either end with both in between.
    Load({u"<a>", u"<" + n78 + u"></" + n78 + u">", u"<" + n79 + u"></" + n79 + u">", u"</a>"});
    EXPECT_EQ(Corres(1, 0), std::make_pair(int64_t(0), int64_t(3))) << "78-unit names are passed as tags";
    CPointU content;
    EXPECT_EQ(Corres(1, 3, &content), std::make_pair(int64_t(0), int64_t(0)));
}

TEST_F(TagTest, CDataAndColouredTextAreSkipped)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_szMultiCommentBegin[0] = u'/';
    config.m_CustomizeInfo.m_szMultiCommentBegin[1] = u'*';
    m_doc.m_pConfig = &config;
    m_doc.m_pTokenizer = &TestCommentTokenizer;
    Load({u"<a><![CDATA[</a>]]>", u"/* </a> */ x", u"</a>"});
    m_doc.ReCalcComment();
    EXPECT_EQ(Corres(1, 0), std::make_pair(int64_t(0), int64_t(2)));
    CPointU content;
    EXPECT_EQ(Corres(1, 2, &content), std::make_pair(int64_t(0), int64_t(0)));
    EXPECT_EQ(content.x, 3);
    // The document belongs to the fixture and outlives the local config, so it must not keep a
    // pointer to it.
    m_doc.m_pConfig = nullptr;
    m_doc.m_pTokenizer = nullptr;
}

TEST_F(TagTest, ElementAroundThePosition)
{
    Load({u"<p><b>bold</b> <b></b> <br class=x> tail</p> end"});
    // The end point is exclusive: "bold" fills columns 6 to 9 and the end is 10, where </b>
    // starts.
    EXPECT_EQ(Element(8, 0), "6,0-10,0 ") << "content of b";
    EXPECT_EQ(Element(4, 0), "3,0-14,0 b") << "on the b opening tag: the whole element";
    EXPECT_EQ(Element(18, 0), "15,0-22,0 b") << "between the tags of an empty b";
    EXPECT_EQ(Element(28, 0), "23,0-35,0 br") << "inside a never-closed tag: the tag alone";
    EXPECT_EQ(Element(46, 0), "none") << "after the last element";
}

TEST_F(TagTest, ElementAcrossLinesWithTheTimeLimit)
{
    Load({u"<ul>", u"<li>one</li>", u"</ul>"});
    EXPECT_EQ(Element(5, 1, true), "4,1-7,1 ");
    EXPECT_EQ(Element(0, 1, true), "0,1-12,1 li");
    EXPECT_EQ(Element(2, 0), "0,0-5,2 ul");
}

// Hostile markup: a caret between two tags, a ">" inside a quoted value (no colouring to
// hide it: the tag ends there), a tag across lines, a never-closed tag at the document's end,
// a CDATA section across lines, a comment the colouring does not mark (scanned as text), a
// "/>" at the start of a line, lone surrogate halves beside names, and nesting thousands
// deep on one line and over thousands of lines.
TEST_F(TagTest, HostileMarkup)
{
    const std::u16string high(1, char16_t(0xD800)), low(1, char16_t(0xDC00));
    // n openings of name, then n closings.
    auto nested = [](const std::u16string& name, int n) {
        std::vector<std::u16string> parts(size_t(n), u"<" + name + u">");
        // resize keeps the n openings already there and fills only the added half with closings.
        parts.resize(size_t(2 * n), u"</" + name + u">");
        return parts;
    };
    std::u16string deepLine;
    for (const std::u16string& part : nested(u"d", 20000))
        deepLine += part;
    Load({u"<i></i>", u"<a href=\"x>y\">t</a>", u"<p", u" class=x>", u"</p>", u"<a><![CDATA[", u"</a>",
          u"]]></a>", u"<a><!-- </a> --></a>", u"<br", u"/>", u"<s" + high + u">" + low + u"</s>", deepLine});
    // The number of lines in the first Load, and so the index of the first line of the second. It
    // must change with that list, or the rows for the deep lines point elsewhere.
    const int64_t lines = 13;
    std::vector<std::u16string> deep = nested(u"e", 3000);
    deep.push_back(u"<u x=1>");
    Load(deep);
    struct CCase {
        const char* name;
        int64_t x, y;
        int64_t tagX, tagY;
    };
    const CCase cases[] = {
        {"caret_between_the_tags", 3, 0, 0, 0},
        {"from_the_opening_of_an_empty_element", 1, 0, 3, 0},
        {"gt_inside_quotes_ends_the_tag", 1, 1, 15, 1},
        {"closing_tag_after_quotes", 16, 1, 0, 1},
        {"tag_across_lines", 1, 2, 0, 4},
        {"back_across_lines", 0, 4, 0, 2},
        {"cdata_across_lines", 1, 5, 3, 7},
        {"back_over_cdata_across_lines", 3, 7, 0, 5},
        {"unmarked_comment_is_text", 1, 8, 8, 8},
        {"self_closing_at_a_line_start", 1, 9, 0, 10},
        {"from_its_slash_back", 0, 10, 0, 9},
        {"name_before_a_lone_high_half", 1, 11, 5, 11},
        {"back_over_a_lone_low_half", 5, 11, 0, 11},
        {"deep_on_one_line", 1, 12, 3 * 20000 + 4 * 19999, 12},
        {"deep_on_one_line_back", 3 * 20000 + 4 * 19999, 12, 0, 12},
        {"deep_over_lines", 1, lines, 0, lines + 5999},
        {"deep_over_lines_back", 0, lines + 5999, 0, lines},
        {"never_closed_at_the_end", 1, lines + 6000, -1, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corres(c.x, c.y), std::make_pair(c.tagX, c.tagY));
    }
    EXPECT_EQ(Element(3, 0), "0,0-7,0 i") << "between the tags of an empty element: the whole element";
    // The content starts at 14, after the ">" at 13, not at 11 after the quoted one.
    EXPECT_EQ(Element(14, 1), "14,1-15,1 ") << "the content after a quoted \">\"";
    EXPECT_EQ(Element(4, lines + 6000), "0,6013-7,6013 u") << "inside the never-closed tag: the tag alone";
}

TEST_F(TagTest, LookBehindsStopAtTheLineStart)
{
    // The unit before a line's text is its block header; make it read as "<" or "]" so
    // that a look-behind past the start would change the result.
    Load({u"/a>", u"]>x</q>", u"<q>"});
    m_doc.RecordAt(0)->m_pText->m_byCharFlags = u'<';
    m_doc.RecordAt(0)->m_pText->m_bySpare = 0;
    CPointU pt{0, 0};
    char16_t name[80];
    uint8_t kind = 0;
    EXPECT_EQ(m_doc.GetCurrTag(pt, name, kind), 0) << "\"/a\" at column 0 is no closing tag";

    m_doc.RecordAt(1)->m_pText->m_byCharFlags = u']';
    m_doc.RecordAt(1)->m_pText->m_bySpare = 0;
    // The scan gets an open q to look for, as if it had come back from a </q> further on.
    std::vector<std::u16string> stack{u"q"};
    uint8_t state = 0;
    bool selfClosing = false, inCData = false;
    const char16_t* tagEnd = nullptr;
    const char16_t* p = m_doc.RecordAt(1)->GetText() + 1;  // the ">" at column 1
    m_doc.SearchTagBackward(m_doc.RecordAt(1), p, stack, state, selfClosing, tagEnd, inCData);
    EXPECT_FALSE(inCData) << "\"]>\" at column 0 is not the end of a CDATA section";
    // The ">" was taken as the end of an ordinary tag, which moves the state from 0 to 1.
    EXPECT_EQ(state, 1);

    const char16_t* any = m_doc.RecordAt(1)->GetText() + 1;
    uint8_t anyState = 2;
    bool close = false, anyCData = false;
    const char16_t *closePos = nullptr, *tagStart = nullptr;
    std::u16string anyName;
    m_doc.SearchAnyTagBackward(m_doc.RecordAt(1), any, anyState, close, closePos, anyName, tagStart, anyCData);
    EXPECT_FALSE(anyCData);
    EXPECT_EQ(anyState, 0);
}

}  // namespace

namespace {

int64_t g_fakeNowMs = 0;
int64_t FakeClockMs()
{
    // Successive readings are 50 ms apart whatever the machine's speed: one reading after the
    // start 50 ms have passed, still within 60, and two readings after it 100 ms, which is over.
    return g_fakeNowMs += 50;
}

TEST_F(TagTest, TimeLimitGivesUpAsNotFound)
{
    std::vector<std::u16string> lines{u"<div>"};
    for (int i = 0; i < 300; ++i)
        lines.push_back(u"<p>x</p>");
    lines.push_back(u"</div>");
    Load(lines);
    CPointU tag, content;
    EXPECT_TRUE(m_doc.FindCorresTag(CPointU{1, 0}, tag, true, content)) << "the real clock leaves time enough";
    EXPECT_EQ(tag.y, 301);
    m_doc.m_pfnTagClockMs = FakeClockMs;
    EXPECT_FALSE(m_doc.FindCorresTag(CPointU{1, 0}, tag, true, content)) << "more than 60 ms pass by line 200";
    EXPECT_TRUE(m_doc.FindCorresTag(CPointU{1, 0}, tag, false, content)) << "no time limit without it";
    m_doc.m_pfnTagClockMs = nullptr;
}

}  // namespace
