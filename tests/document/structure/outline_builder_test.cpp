// The outline builder: levels and items per outline type, titles, steps cut by the time
// limit, and the refusal to go on after the text changed.

#include "core/document/structure/outline_builder.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using ov::COutlineBuilder;

// Runs COutlineBuilder over small in-memory documents and compares the levels stored in the lines,
// and the items the builder collects, with values worked out by hand or by std::regex.
// COutlineFixture owns the configuration, document, builder and hooks; its Build starts afresh
// through Reset and runs to the last line. Tests of continued builds call Reset once and then Run
// repeatedly, because Reset throws the progress away. CItem is a comparable copy of a builder
// item, and RunCases applies one check to a table of documents.
struct CItem {
    int64_t line;
    int level;
    std::u16string title;
    bool operator==(const CItem&) const = default;
};

// Used by gtest when a comparison fails. The title appears only as its length, so two items that
// differ in text alone can print the same.
std::ostream& operator<<(std::ostream& os, const CItem& i)
{
    return os << "(" << i.line << ", " << i.level << ", len " << i.title.size() << ")";
}

/// A document with one configuration, a builder and its hooks.
class COutlineFixture {
public:
    COutlineFixture(uint8_t type, const std::vector<std::u16string>& lines)
    {
        m_config.m_OutlineProp.m_byteIndentType = type;
        m_config.m_OutlineProp.m_bComments = 0;
        // With both limits at 32 the deepest level a line stores is 31, while an item may still
        // carry 32.
        m_config.m_OutlineProp.m_nBarMaxLevel = 32;
        m_config.m_OutlineProp.m_nGuideMaxLevel = 32;
        // Fixes the column arithmetic of the tables: a tab and two spaces are 4 + 2 = 6 columns.
        m_config.m_CustomizeInfo.m_nTabSpace = 4;
        // The document keeps a pointer to m_config, so a test may change f.m_config after
        // construction and the next Build works with the new values.
        m_doc.m_pConfig = &m_config;
        m_doc.AppendLines(lines);
    }
    // The slots hold raw pointers that the builder's user must free, so a test that deletes one
    // itself has to null the slot as well.
    ~COutlineFixture()
    {
        for (CRegex* r : m_builder.m_apRegex)
            DeleteRegexHost(r);
    }
    void AddRule(const std::u16string& match, const std::u16string& replace = u"", bool regex = false)
    {
        m_config.m_OutlineProp.m_aRules.push_back({match, replace, uint8_t(regex)});
    }
    /// The caller's reset: compiles the regular-expression entries into the slots.
    void Reset()
    {
        m_builder.Reset(m_doc);
        for (CRegex* r : m_builder.m_apRegex)
            DeleteRegexHost(r);
        m_builder.m_apRegex.clear();
        // One slot is pushed for each rule, null for a plain one, so that slot i always belongs to
        // rule i. Skipping plain rules would pair later expressions with the wrong entries.
        for (const COutlineRule& rule : m_config.m_OutlineProp.m_aRules)
            m_builder.m_apRegex.push_back(rule.m_bRegex ? NewRegexHost(ovFindReplaceCase, rule.m_sMatch.c_str(),
                                                                       nullptr, false)
                                                        : nullptr);
    }
    // Returns the status of Run, 0 when the build got to the end. A test that needs to go on from
    // a half-finished build, or to alter a slot by hand, must call Run directly, since the Reset
    // in here would undo both.
    uint32_t Build(bool guides = true, bool noTimeLimit = true)
    {
        Reset();
        return m_builder.Run(m_doc, m_hooks, true, guides, m_doc.GetLineCount(), noTimeLimit);
    }
    // Reads what was stored in the lines, after the guide limit was applied. Items() reads the
    // builder's own list, so the two can differ for the same block: 31 here against 32 there.
    std::vector<int> Levels() const
    {
        std::vector<int> levels;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            levels.push_back(m_doc.GetOutlineLevel(y));
        return levels;
    }
    std::vector<CItem> Items() const
    {
        std::vector<CItem> items;
        for (const ov::COutlineItem& i : m_builder.m_aItems)
            items.push_back({i.m_nLine, i.m_nLevel, i.m_szText});
        return items;
    }

    // Declared before m_doc, which points at it: members are destroyed in reverse order, so the
    // configuration outlives the document.
    CConfigCore m_config;
    CStructureDoc m_doc;
    COutlineBuilder m_builder;
    CTestOutlineHooks m_hooks;
};

struct CTypeCase {
    const char* name;
    uint8_t type;
    std::vector<std::u16string> lines;
    std::vector<int> levels;
    std::vector<CItem> items;
};

// Suits only outline types that work without rules, as a case has no field for them.
void RunCases(const std::vector<CTypeCase>& cases)
{
    for (const CTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        COutlineFixture f(c.type, c.lines);
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Levels(), c.levels);
        EXPECT_EQ(f.Items(), c.items);
    }
}

// Type 1 counts columns and type 5 counts tabs, so a tab and two spaces give 6 and 1. An item
// appears where the level rises, and going back to a shallower line adds none. Empty lines wait
// for the next line with text: before an indent of 4 both take 4, while at the end of the document
// nothing follows and they keep 0.
TEST(OutlineBuilder, IndentationTypes)
{
    RunCases({
        {"spaces_tab_and_spaces", 1, {u"a", u"\t  x"}, {0, 6}, {{0, 6, u"a"}}},
        {"tabs_tab_and_spaces", 5, {u"a", u"\t  x"}, {0, 1}, {{0, 1, u"a"}}},
        {"blanks_only_line", 1, {u"a", u"   "}, {0, 3}, {{0, 3, u"a"}}},
        {"empty_run_takes_next_level", 1, {u"a", u"", u"", u"    b"}, {0, 4, 4, 4}, {{0, 4, u"a"}}},
        {"trailing_empty_lines_unwritten", 1, {u"a", u"  b", u"", u""}, {0, 2, 0, 0}, {{0, 2, u"a"}}},
        {"deeper_and_back", 1, {u"a", u" b", u"  c", u"d"}, {0, 1, 2, 0}, {{0, 1, u"a"}, {1, 2, u"b"}}},
        // A line beginning with U+0000 has text: its own level, never the next line's (its
        // title, a string that ends at the first U+0000, is empty).
        {"nul_first_line_is_not_empty", 1, {u"a", std::u16string(u"\0x", 2), u"    b"}, {0, 0, 4}, {{1, 4, u""}}},
    });
}

// Type 0 counts braces, type 3 square brackets. A line that starts with the opening brace already
// has the inner level, and its heading is the nearest line above with text; with the brace at the
// line's end, that line is its own heading and stays outside. The closing line keeps the inner
// level. Three closes at level 0 leave 0, not -3, so the next opening gives 1.
TEST(OutlineBuilder, BraceTypes)
{
    RunCases({
        {"heading_above_brace", 0, {u"void f()", u"{", u"x;", u"}"}, {0, 1, 1, 1}, {{0, 1, u"void f()"}}},
        {"brace_at_line_end", 0, {u"if (a) {", u"x;", u"}"}, {0, 1, 1}, {{0, 1, u"if (a) {"}}},
        {"never_negative", 0, {u"}}}", u"{", u"x"}, {0, 1, 1}, {{0, 1, u"}}}"}}},
        {"brackets_ignore_braces", 3, {u"a", u"{", u"[", u"]"}, {0, 0, 1, 1}, {{1, 1, u"{"}}},
        {"blank_lines_join_the_block", 0, {u"f()", u"", u"{", u"}"}, {0, 1, 1, 1}, {{0, 1, u"f()"}}},
        {"nul_first_line_is_no_blank_line", 0, {u"f()", std::u16string(u"\0x", 2), u"{", u"}"}, {0, 0, 1, 1},
         {{1, 1, u""}}},
    });
}

TEST(OutlineBuilder, BracesCarryTheLimitedDepth)
{
    // Without the limit the depth would be 3 after the third opening and 2 after the close. Held
    // to 2 it ends at 1, which is how the last check tells the two apart.
    COutlineFixture f(0, {u"a {", u"b {", u"c {", u"}", u"x"});
    f.m_config.m_OutlineProp.m_nBarMaxLevel = 2;
    f.Build(false);
    EXPECT_EQ(f.m_builder.m_aItems.size(), 2u);
    EXPECT_EQ(f.m_builder.m_nPrevLevel, 1) << "2 carried, then the close brings it to 1";
}

TEST(OutlineBuilder, CommentLinesWithGuides)
{
    COutlineFixture f(1, {u"// a", u"// b", u"// c"});
    f.m_config.m_OutlineProp.m_bComments = 1;
    // The first comment line stays at level 0 and serves as the heading of the two below it.
    f.m_hooks.m_comments = {0, 1, 2};
    f.Build();
    EXPECT_EQ(f.Levels(), (std::vector<int>{0, 31, 31})) << "32 stored as the guide limit less one";
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 32, u"// a"}}));

    // The item's own level is 32, not the stored 31, so lowering the bar limit by one is enough to
    // drop it.
    f.m_config.m_OutlineProp.m_nBarMaxLevel = 31;
    f.Build();
    EXPECT_TRUE(f.Items().empty()) << "deeper than the bar's limit";
}

TEST(OutlineBuilder, CustomPlainEntries)
{
    const std::vector<std::u16string> lines = {u"text", u"## B", u"#B", u"more"};
    COutlineFixture f(2, lines);
    // A rule's place in the list is its level: "#" is 1 and "##" is 2. "## B" begins with both and
    // must come out as 2. The empty third rule matches no line.
    f.AddRule(u"#");
    f.AddRule(u"##");
    f.AddRule(u"");
    f.Build();
    // "## B" arrives while level 0 is in force and keeps 0 rather than rising to 2 - 1; "#B" falls
    // from 2 to 0, and the text after it gets 1.
    EXPECT_EQ(f.Levels(), (std::vector<int>{0, 0, 0, 1})) << "a level-1 heading after a level 2 gets 1 - 1";
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{1, 2, u"## B"}, {2, 1, u"#B"}}));

    // Hiding the match also removes the blank behind it, so "## B" becomes "B" and not " B".
    f.m_config.m_OutlineProp.m_bHideMatchedString = 1;
    f.Build();
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{1, 2, u"B"}, {2, 1, u"B"}}));
}

TEST(OutlineBuilder, CustomRegularExpressions)
{
    // An expression has to take the whole line. "Chapter 12 intro" only begins with a match, and
    // the third line holds the pattern's own characters, which the expression does not match but a
    // plain comparison does.
    COutlineFixture f(2, {u"Chapter 12", u"Chapter 12 intro", u"Chapter \\d+"});
    f.AddRule(u"Chapter \\d+", u"", true);
    f.Build();
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"Chapter 12"}}));

    // A slot left null (the pattern did not compile) is compared as plain text.
    f.Reset();
    // Deleted and then set to null, or the fixture's destructor would delete it a second time. Run
    // is called directly below because Build would compile the slot again.
    DeleteRegexHost(f.m_builder.m_apRegex[0]);
    f.m_builder.m_apRegex[0] = nullptr;
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, false, 3, true), 0u);
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{2, 1, u"Chapter \\d+"}}));
}

TEST(OutlineBuilder, CustomReplacementTitles)
{
    COutlineFixture f(2, {u"Chapter 12: Start", u"plain"});
    f.m_config.m_OutlineProp.m_bHideMatchedString = 1;
    // The groups are put into the template: \2 is "Start" and \1 is "12", giving "Start (12)".
    f.AddRule(u"Chapter (\\d+): (.*)", u"\\2 (\\1)", true);
    f.Build();
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"Start (12)"}}));
    f.m_hooks.m_bFailReplace = true;
    f.Build();
    EXPECT_TRUE(f.Items().empty()) << "a failed replacement is no match";
}

TEST(OutlineBuilder, CustomBeginEnd)
{
    // The first rule is the begin token, the second the end token. The tokens of a line are set
    // off against each other: "} else {" closes one and opens one, so level 0 stays 0 after it and
    // the last "}" cannot go lower. The line still yields an item because it has a begin token.
    // Titles are the matched text, not the whole line.
    COutlineFixture f(4, {u"a {", u"b", u"}", u"} else {", u"}"});
    f.AddRule(u"{");
    f.AddRule(u"}");
    f.Build();
    EXPECT_EQ(f.Levels(), (std::vector<int>{0, 1, 1, 0, 0})) << "begin and end lines keep the outer and inner level";
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"{"}, {3, 1, u"{"}}));

    // Type 4 needs both tokens. With one rule the build fails before it takes the first line, so
    // the current line is still 0.
    COutlineFixture shortList(4, {u"a"});
    shortList.AddRule(u"{");
    EXPECT_EQ(shortList.Build(), ov::OutlineFailed);
    EXPECT_EQ(shortList.m_builder.m_nCurLine, 0);
}

TEST(OutlineBuilder, CustomBeginEndRegexWithReplacement)
{
    COutlineFixture f(4, {u"begin alpha", u"x", u"end"});
    f.m_config.m_OutlineProp.m_bHideMatchedString = 1;
    f.AddRule(u"begin (\\w+)", u"[\\1]", true);
    f.AddRule(u"end", u"", true);
    f.Build();
    EXPECT_EQ(f.Levels(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"[alpha]"}}));
}

TEST(OutlineBuilder, TitlesAreCutAndTrimmed)
{
    // 300 units, more than a title holds. The tab at index 10 moves to index 8 once the two
    // leading blanks are gone, and must be a space by then.
    std::u16string longLine = u" \t" + std::u16string(298, u'x');
    longLine[10] = u'\t';
    COutlineFixture f(2, {longLine});
    // Matches because rules are compared with the raw line, indentation included; trimming touches
    // only the title.
    f.AddRule(u" ");
    f.Build();
    ASSERT_EQ(f.Items().size(), 1u);
    const std::u16string title = f.Items()[0].title;
    EXPECT_EQ(title.size(), 257u) << "259 units copied, two leading blanks dropped";
    EXPECT_EQ(title.find(u'\t'), std::u16string::npos);
    EXPECT_EQ(title[8], u' ');

}

TEST(OutlineBuilder, TrimLineDropsTheIndentAndTurnsTabsIntoSpaces)
{
    struct CCase {
        const char* name;
        std::u16string text, want;
    } cases[] = {
        {"leading_blanks_and_inner_tab", u"\t  a\tb", u"a b"},
        {"blanks_only", u" \t \t", u""},
        {"empty", u"", u""},
        {"nothing_to_do", u"ab c", u"ab c"},
        {"trailing_tab", u"a\t", u"a "},
        {"two_inner_tabs", u" x\t\ty", u"x  y"},
    };
    for (const CCase& c : cases) {
        // TrimLine works in place and finds the end by the terminator, so it needs a writable copy
        // with a zero at the end. Each inner tab becomes exactly one space, with no filling up to
        // a tab stop.
        std::vector<char16_t> buffer(c.text.begin(), c.text.end());
        buffer.push_back(0);
        EXPECT_EQ(ov::COutlineItem::TrimLine(buffer.data()), buffer.data()) << c.name << ": the same buffer";
        EXPECT_EQ(std::u16string(buffer.data()), c.want) << c.name;
    }
}

TEST(OutlineBuilder, StopLineAndFinishedBuild)
{
    COutlineFixture f(1, {u"a", u"  b"});
    f.Reset();
    // The stop line is exclusive: 0 does nothing, 2 handles both lines. A further call at the end
    // answers 0 again and must not add the item twice.
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, 0, true), 0u);
    EXPECT_EQ(f.m_builder.m_nCurLine, 0);
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, 2, true), 0u);
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, 2, true), 0u) << "again after the end";
    EXPECT_EQ(f.m_builder.m_aItems.size(), 1u);
}

TEST(OutlineBuilder, LineNotInMemoryFails)
{
    COutlineFixture f(1, {u"a", u"b", u"c"});
    f.m_doc.RecordAt(1)->m_pText = nullptr;
    EXPECT_EQ(f.Build(), ov::OutlineFailed);
    EXPECT_EQ(f.m_builder.m_nCurLine, 1);
    f.m_doc.RecordAt(1)->m_pText = &EmptyStrStruct;
}

std::vector<std::u16string> IndentedLines(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(std::u16string(size_t((i * 7) % 13 == 0 ? 0 : (i % 5) * 2), u' ') + u"x");
    return lines;
}

TEST(OutlineBuilder, StepsEqualOneCall)
{
    const std::vector<std::u16string> lines = IndentedLines(50000);
    COutlineFixture whole(1, lines);
    EXPECT_EQ(whole.Build(), 0u);

    COutlineFixture stepped(1, lines);
    // The time is always up, so each Run ends at the first point where it asks. Three pending
    // steps fit one question per 16384 lines: 50000 / 16384 is a little over 3.
    stepped.m_hooks.m_timeUp = [] { return true; };
    // Called once, outside the loop: each later Run goes on from m_nCurLine and the levels carried
    // so far.
    stepped.Reset();
    uint32_t status = 0;
    int steps = 0;
    while ((status = stepped.m_builder.Run(stepped.m_doc, stepped.m_hooks, true, true, 50000, false)) ==
           ov::OutlinePending) {
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(stepped.m_builder.m_nCurLine, 16383);
        }
    }
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(stepped.Levels(), whole.Levels());
    EXPECT_EQ(stepped.Items(), whole.Items());
}

TEST(OutlineBuilder, ChangedTextStopsTheNextStep)
{
    COutlineFixture f(1, IndentedLines(40000));
    f.m_hooks.m_timeUp = [] { return true; };
    f.Reset();
    ASSERT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, 40000, false), ov::OutlinePending);
    const size_t items = f.m_builder.m_aItems.size();
    const std::vector<int> levels = f.Levels();

    f.m_doc.m_aLines.DeleteRange(5, 10);
    // Read again because the deletion itself shifts the levels of the lines behind it; only what
    // Run might write afterwards is in question.
    const std::vector<int> levelsAfterDelete = f.Levels();
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, f.m_doc.GetLineCount(), false), ov::OutlineStale);
    EXPECT_EQ(f.Levels(), levelsAfterDelete) << "no level is written";
    EXPECT_EQ(f.m_builder.m_aItems.size(), items);
    EXPECT_EQ(f.m_builder.m_nCurLine, 16383);

    // An edit inside a line also counts as a change.
    f.Reset();
    ASSERT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, 40000, false), ov::OutlinePending);
    f.m_doc.RecordAt(20000)->MarkEdited(&f.m_doc);
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, true, true, f.m_doc.GetLineCount(), false), ov::OutlineStale);
    (void)levels;
}

// Hostile rules and text: rules with empty match strings, expressions whose matches are
// empty (they end, counting every empty match once), an end anchor as the begin token,
// surrogate pairs and lone halves in rules and lines, an indentation of 260 columns and
// brackets nested 300 deep (written as the deepest level the guides store, never wrapped
// round to a shallow one).
TEST(OutlineBuilder, HostileRulesAndText)
{
    const std::u16string smile = u"\U0001F600";
    const std::u16string high(1, char16_t(0xD800)), low(1, char16_t(0xDC00));
    {
        COutlineFixture f(2, {u"a", u"", u"#x"});
        f.AddRule(u"");
        f.AddRule(u"", u"", true);
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_TRUE(f.Items().empty()) << "empty match strings never match";
        EXPECT_EQ(f.Levels(), (std::vector<int>{0, 0, 0}));
    }
    {
        // The match must cover the line: "aa" and the empty line qualify, "b" gives only an empty
        // match before it, and in the last line the lone half is left over.
        COutlineFixture f(2, {u"aa", u"", u"b", u"a" + high});
        f.AddRule(u"a*", u"", true);
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"aa"}, {1, 1, u""}}))
            << "an expression matching the empty string makes the empty line a heading";
    }
    {
        // q* matches empty before each of the three units, so the first line adds 3 and the
        // second, lone half included, 3 more: 0, 3, 6. Each line still gives a single item,
        // however many begin tokens it has.
        COutlineFixture f(4, {u"abc", u"x" + low + u"y", u"next"});
        f.AddRule(u"q*", u"", true);
        f.AddRule(u"zz");
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Levels(), (std::vector<int>{0, 3, 6})) << "one begin token per empty match";
        EXPECT_EQ(f.Items().size(), 3u);
    }
    {
        COutlineFixture f(4, {u"abc", u"x"});
        f.AddRule(u"$", u"", true);
        f.AddRule(u"zz");
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Levels(), (std::vector<int>{0, 1}));
        EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u""}, {1, 2, u""}}));
    }
    {
        // The emoji is the pair D83D DE00, so the rule made of the lone half D800 cannot match its
        // first unit; only the third line reaches level 2.
        COutlineFixture f(2, {smile + u" title", smile, high + u"x", u"plain"});
        f.AddRule(smile);
        f.AddRule(high);
        f.m_config.m_OutlineProp.m_bHideMatchedString = 1;
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"title"}, {1, 1, u""}, {2, 2, u"x"}}));
    }
    // 260 columns are stored as 31 but give no item, being deeper than the bar limit of 32.
    RunCases({
        {"indentation_of_260_columns", 1, {u"a", std::u16string(260, u' ') + u"b"}, {0, 31}, {}},
        {"lone_halves_after_the_indent", 1, {u"a", u"  " + high, u"    " + low}, {0, 2, 4},
         {{0, 2, u"a"}, {1, 4, high}}},
    });
    std::vector<std::u16string> nested(300, u"[");
    COutlineFixture f(3, nested);
    f.Reset();
    EXPECT_EQ(f.m_builder.Run(f.m_doc, f.m_hooks, false, true, 300, true), 0u);
    const std::vector<int> levels = f.Levels();
    for (int64_t y = 30; y < 300; ++y) {
        EXPECT_EQ(levels[size_t(y)], 31) << "line " << y << " at depth " << y + 1;
    }
}

TEST(OutlineBuilder, LongLineTitleStaysInTheScratchBuffer)
{
    // A title source far longer than the title: only the title's units are copied.
    const std::u16string huge(1 << 20, u'y');
    COutlineFixture f(2, {u"#" + huge});
    f.AddRule(u"#");
    f.m_config.m_OutlineProp.m_bHideMatchedString = 1;
    f.Build();
    ASSERT_EQ(f.Items().size(), 1u);
    // The full 259 units remain here, as there are no leading blanks to drop after the hidden "#".
    EXPECT_EQ(f.Items()[0].title, std::u16string(259, u'y'));
}

}  // namespace

// Rules' expressions over lines longer than the engine's window (lowered to 64 units): the
// begin and end tokens of a line are counted as one search of the whole line counts them
// (std::regex over the line), at, across and past the window's edges; a whole-line rule
// past the window is no heading for an expression with a bound (its match is shorter than
// the line); an expression without a bound stops the build before that line in words.
TEST(OutlineBuilder, RulesOverLinesLongerThanTheEnginesWindow)
{
    constexpr int64_t Window = 64;
    // A fixed seed makes the same lines on every run.
    std::mt19937 rng(64);
    const std::string alphabet = "{}abx ";
    for (const int64_t len : {Window - 1, Window, Window + 1, 2 * Window + 3, 5 * Window + 7}) {
        SCOPED_TRACE("a line of " + std::to_string(len));
        std::string line(size_t(len), 'x');
        for (char& c : line)
            c = alphabet[rng() % alphabet.size()];
        // Puts a begin token across each window edge: units 62 to 64 over the edge at 64, and 127
        // to 129 over the one at 128. Lines too short for a token are left as they are.
        for (const int64_t at : {Window - 2, 2 * Window - 1})
            if (at + 3 <= len)
                line.replace(size_t(at), 3, "{ab");
        const std::regex begin("\\{[ab]{1,2}"), end("\\}x?");
        auto count = [&](const std::regex& re) {
            return std::distance(std::sregex_iterator(line.begin(), line.end(), re), std::sregex_iterator());
        };
        // Begins less ends, held at 0 as in the builder, because the line starts at level 0.
        const int64_t depth = std::max<int64_t>(count(begin) - count(end), 0);
        const std::u16string wide(line.begin(), line.end());
        COutlineFixture f(4, {wide, u"next"});
        f.AddRule(u"\\{[ab]{1,2}", u"", true);
        f.AddRule(u"\\}x?", u"", true);
        const ov::test::CRegexWindowGuard window(Window);
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Levels()[1], int(depth)) << "the level after the line";
        EXPECT_EQ(f.Items().size(), count(begin) > 0 ? 1u : 0u);
    }
    const std::u16string longLine(size_t(3 * Window), u'a');
    {
        COutlineFixture f(2, {u"aaa", longLine, u"aa"});
        f.AddRule(u"a{1,5}", u"", true);
        const ov::test::CRegexWindowGuard window(Window);
        EXPECT_EQ(f.Build(), 0u);
        EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"aaa"}, {2, 1, u"aa"}})) << "the long line is no heading";
    }
    COutlineFixture f(2, {u"aaa", longLine, u"aa"});
    // With no bound a match might take all 192 units, which a window of 64 cannot decide. The
    // build reports this instead of guessing, and keeps the item found before.
    f.AddRule(u"a+", u"", true);
    const ov::test::CRegexWindowGuard window(Window);
    EXPECT_EQ(f.Build(), ov::OutlineLineTooLong);
    EXPECT_EQ(f.m_builder.m_nCurLine, 1) << "stopped before the long line";
    EXPECT_EQ(f.Items(), (std::vector<CItem>{{0, 1, u"aaa"}}));
}
