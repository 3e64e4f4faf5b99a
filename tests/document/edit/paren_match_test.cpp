// Matching brackets: bracket tables, forward and backward matches, colouring classes,
// the enclosing pair and the quiet search's time limit.

#include "core/runtime/config/config_core.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

class ParenMatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_wParenPairBits = 0x7;
        m_config.MakeParenPairs();
        m_doc.m_pConfig = &m_config;
    }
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
    EXPECT_EQ(Find({0, 0}, result), 1);
    EXPECT_EQ(result.x, 5);
    EXPECT_EQ(Find({5, 0}, result), -1);
    EXPECT_EQ(result.x, 0);
    EXPECT_EQ(Find({2, 0}, result), 0);
}

TEST_F(ParenMatchTest, OnlyEnabledPairsAreBrackets)
{
    m_config.m_CustomizeInfo.m_wParenPairBits = 0x1;
    m_config.MakeParenPairs();
    m_doc.AppendLines({u"[a]"});
    CPointU result;
    EXPECT_EQ(Find({0, 0}, result), 0);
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
    EXPECT_EQ(m_doc.FindCorresParen(pos, result, true, true), 1);
    EXPECT_EQ(pos.x, 4);
    EXPECT_EQ(result.x, 8);
}

int64_t g_nClock = 0;
int64_t g_nClockCalls = 0;
int64_t TickingClock()
{
    ++g_nClockCalls;
    return ++g_nClock;
}

TEST_F(ParenMatchTest, QuietSearchStopsAtItsTimeLimit)
{
    std::vector<std::u16string> lines(1, u"(");
    lines.resize(200000, u"x");
    m_doc.AppendLines(lines);
    m_doc.m_pfnParenClockMs = TickingClock;
    g_nClockCalls = 0;
    CPointU result;
    EXPECT_EQ(Find({0, 0}, result), 0);
    EXPECT_LT(g_nClockCalls, 200) << "about 100 ms of a clock that moves 1 ms per look";
    EXPECT_EQ(result.y, 0);
}

}  // namespace
