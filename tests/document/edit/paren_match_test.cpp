// Matching brackets: bracket tables, forward and backward matches, colouring classes,
// the enclosing pair and the quiet search's time limit.

#include "core/runtime/config/config_core.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh document wired to its own configuration. The document holds only a
// pointer to the configuration, so m_config is declared first: it is built before m_doc and
// destroyed after it.
class ParenMatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults go in first, so that the settings below replace them and not the other way
        // round.
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        // With these three bits the tests match round, square and curly brackets; 0x1 alone leaves
        // only the round ones. The bits take effect through MakeParenPairs, so a change needs that
        // call again.
        m_config.m_CustomizeInfo.m_wParenPairBits = 0x7;
        m_config.MakeParenPairs();
        // Strings in double quotes and "//" line comments, as the colouring reads them.
        CCustomizeInfo& info = m_config.m_CustomizeInfo;
        info.m_bQuoteType = 3;
        // Three units are copied: two slashes and the terminating null.
        std::copy_n(u"//", 3, info.m_szNewLineComment1);
        m_config.MakeLowerDelimiters(0);
        m_doc.m_pConfig = &m_config;
    }
    // Gives 1 when the partner lies ahead, -1 when it lies behind and 0 when there is none. The
    // position is taken by value, so a start that the search moves is not seen by the caller.
    int32_t Find(CPointU pos, CPointU& result, bool enclosing = false)
    {
        return m_doc.FindCorresParen(pos, result, true, enclosing);
    }
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(ParenMatchTest, NestedPairsMatchForwardAndBackward)
{
    m_doc.AppendLines({u"((a)b)"});
    CPointU result;
    // Counting from index 0 the depth runs 1, 2, 1, 0 and reaches zero at index 5, so the inner
    // pair at 1 and 3 is stepped over.
    EXPECT_EQ(Find({0, 0}, result), 1);
    EXPECT_EQ(result.x, 5);
    EXPECT_EQ(Find({5, 0}, result), -1);
    EXPECT_EQ(result.x, 0);
    // Index 2 holds the letter a, and a position that is not on a bracket has no partner.
    EXPECT_EQ(Find({2, 0}, result), 0);
}

TEST_F(ParenMatchTest, OnlyEnabledPairsAreBrackets)
{
    m_config.m_CustomizeInfo.m_wParenPairBits = 0x1;
    m_config.MakeParenPairs();
    m_doc.AppendLines({u"[a]"});
    CPointU result;
    EXPECT_EQ(Find({0, 0}, result), 0);
    // The lookups give the partner character, not a mere yes; a bracket whose pair is switched off
    // gives 0.
    EXPECT_EQ(m_doc.IsLeftParenChar(u'('), u')');
    EXPECT_EQ(m_doc.IsLeftParenChar(u'['), 0);
    EXPECT_EQ(m_doc.IsRightParenChar(u')'), u'(');
}

TEST_F(ParenMatchTest, BracketsInStringsAndCommentsMatchOnlyTheirOwnClass)
{
    m_doc.AppendLines({u"( \")\" )", u"x // ( a )"});
    CPointU result;
    EXPECT_EQ(Find({0, 0}, result), 1);
    EXPECT_EQ(result.x, 6) << "the parenthesis inside the string is not counted";
    // Here the search starts inside the comment, at index 5, and pairs with the bracket at index 9
    // of the same comment.
    EXPECT_EQ(Find({5, 1}, result), 1);
    EXPECT_EQ(result.x, 9);
    EXPECT_EQ(result.y, 1);
}

TEST_F(ParenMatchTest, MatchesAcrossLines)
{
    m_doc.AppendLines({u"{ a", u"  [b]", u"}"});
    CPointU result;
    EXPECT_EQ(Find({0, 0}, result), 1);
    EXPECT_EQ(result.y, 2);
    EXPECT_EQ(Find({0, 2}, result), -1);
    EXPECT_EQ(result.y, 0);
    EXPECT_EQ(result.x, 0);
}

TEST_F(ParenMatchTest, EnclosingSearchGivesTheInnermostPair)
{
    m_doc.AppendLines({u"( a [ b ] c )"});
    CPointU pos{6, 0}, result;
    EXPECT_EQ(Find(pos, result), 0) << "without enclosing nothing";
    // Called on the document and not through Find, because the search writes the opening bracket's
    // place back into pos: from the letter at 6 it moves to 4, and the result is the closer at 8.
    EXPECT_EQ(m_doc.FindCorresParen(pos, result, true, true), 1);
    EXPECT_EQ(pos.x, 4);
    EXPECT_EQ(result.x, 8);
}

int64_t g_nClock = 0;
int64_t g_nClockCalls = 0;
// Every look at this clock is one millisecond later, so a time limit turns into a number of looks
// and the test does not depend on the machine's speed.
int64_t TickingClock()
{
    ++g_nClockCalls;
    return ++g_nClock;
}

TEST_F(ParenMatchTest, QuietSearchStopsAtItsTimeLimit)
{
    // An opener with no closer in 200000 lines forces the search to run on until the limit ends
    // it.
    std::vector<std::u16string> lines(1, u"(");
    lines.resize(200000, u"x");
    m_doc.AppendLines(lines);
    m_doc.m_pfnParenClockMs = TickingClock;
    g_nClockCalls = 0;
    CPointU result;
    // Running out of time gives the same 0 as finding no partner.
    EXPECT_EQ(Find({0, 0}, result), 0);
    EXPECT_LT(g_nClockCalls, 200) << "about 100 ms of a clock that moves 1 ms per look";
    EXPECT_EQ(result.y, 0);
}

}  // namespace

namespace {

/// The partner of the bracket at index at of the joined lines by plain counting; -1 none.
int64_t ReferencePartner(const std::u16string& text, size_t at)
{
    const char16_t c = text[at];
    const bool open = c == u'(';
    const char16_t same = open ? u'(' : u')', other = open ? u')' : u'(';
    int depth = 0;
    // The walk starts on the bracket itself, which brings the depth to 1, and goes right for an
    // opener, left for a closer. In "(a(b))" from index 5 the depth runs 1, 2, 1, 0 and ends at
    // index 0. The index is signed so that the leftward walk can pass below zero and stop.
    for (int64_t i = int64_t(at); i >= 0 && i < int64_t(text.size()); i += open ? 1 : -1) {
        if (text[size_t(i)] == same)
            ++depth;
        else if (text[size_t(i)] == other && --depth == 0)
            return i;
    }
    return -1;
}

}  // namespace

// Lines long enough to cross many eight-unit steps, brackets at every alignment: each
// bracket finds the partner plain counting finds, forward and backward, across lines.
TEST_F(ParenMatchTest, ScansOfLongLinesFindWhatCountingFinds)
{
    // A fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 rng(3163);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 6; ++y) {
        std::u16string line;
        const int n = int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            const unsigned r = rng() % 10;
            // One unit in ten each is an opener, a closer or a square bracket; the others are the
            // letters d to j. No quote or slash occurs, since plain counting knows nothing of
            // strings and comments.
            line += r == 0 ? u'(' : r == 1 ? u')' : r == 2 ? u'[' : char16_t(u'a' + r);
        }
        lines.push_back(line);
    }
    m_doc.AppendLines(lines);
    // The lines joined with a separator that is no bracket; positions map back by line.
    std::u16string joined;
    std::vector<CPointU> at;
    for (size_t y = 0; y < lines.size(); ++y) {
        for (size_t x = 0; x < lines[y].size(); ++x) {
            joined += lines[y][x];
            at.push_back({int64_t(x), int64_t(y)});
        }
        joined += u'\n';
        // The separator needs an entry too, or the indexes of at and joined would drift apart by
        // one per line. Its x of -1 is never expected as a partner, because the reference returns
        // brackets only.
        at.push_back({-1, int64_t(y)});
    }
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != u'(' && joined[i] != u')')
            continue;
        SCOPED_TRACE("bracket at " + std::to_string(at[i].x) + "," + std::to_string(at[i].y));
        const int64_t partner = ReferencePartner(joined, i);
        CPointU result;
        const int32_t found = Find(at[i], result);
        if (partner < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        EXPECT_EQ(found, joined[i] == u'(' ? 1 : -1);
        const CPointU& expected = at[size_t(partner)];
        const CPointU& got = result;
        EXPECT_EQ(got.x, expected.x);
        EXPECT_EQ(got.y, expected.y);
    }
}

// The one-line step of the backward search: the depth carries over from line to line, the
// index comes back at the match, 1 sends the search on to the previous line, and a start
// time sets the 100 ms limit.
TEST_F(ParenMatchTest, OneLineOfTheBackwardSearch)
{
    m_doc.AppendLines({u"a(b(c)d", std::u16string(3000, u'x') + u")"});
    // The index is an exclusive end: from 3 on the first line the bracket at 3 is not looked at,
    // and the match is the one at 1. From 7 with depth 1 the depth goes to 2 at the closer, back
    // to 1 at index 3 and to 0 at index 1.
    struct CCase {
        const char* name;
        int64_t line;
        int32_t index;
        int depth;
        ov::HRESULT result;
        int32_t indexAfter;
        int depthAfter;
    };
    const CCase cases[] = {
        {"match_over_a_nested_pair", 0, 7, 1, 0, 1, 0},
        {"depth_left_for_the_previous_line", 0, 7, 2, 1, 0, 1},
        {"deeper_still", 0, 7, 3, 1, 0, 2},
        {"index_past_the_end_is_the_end", 0, 99, 1, 0, 1, 0},
        {"match_before_the_index", 0, 3, 1, 0, 1, 0},
        {"closer_counted", 1, 3001, 1, 1, 0, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t index = c.index;
        int depth = c.depth;
        // The start time of 0 leaves the search without a limit.
        EXPECT_EQ(m_doc.SearchParenBackward(m_doc.GetStrLine(c.line), c.line, index, depth, u')', u'(', 0, 0, false), c.result);
        EXPECT_EQ(index, c.indexAfter);
        EXPECT_EQ(depth, c.depthAfter);
    }
    m_doc.m_pfnParenClockMs = TickingClock;
    // The first look gives 1001 against a start time of 1, far more than 100 ms.
    g_nClock = 1000;
    int32_t index = 3001;
    int depth = 1;
    EXPECT_EQ(m_doc.SearchParenBackward(m_doc.GetStrLine(1), 1, index, depth, u')', u'(', 0, 1, false),
              ov::HRESULT(0x80004005u))
        << "a line of 3000 units is checked at every thousand; the clock is already past the limit";
    m_doc.m_pfnParenClockMs = nullptr;
}
