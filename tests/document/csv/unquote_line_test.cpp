// The line rebuilt with its cells unquoted, and the cells' positions in it.

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class UnquoteLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_SVArray;
        g_SVArray.push_back(CSV(u"quote", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        m_nQuote = uint8_t(g_SVArray.size());
        g_SVArray.push_back(CSV(u"plain", -1, u"::", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        m_nPlain = uint8_t(g_SVArray.size());
        g_SVArray.push_back(CSV(u"escape", -1, u"|", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, 0));
        m_nEscape = uint8_t(g_SVArray.size());
    }
    void TearDown() override { g_SVArray = m_saved; }

    std::string Rebuild(const std::u16string& line, uint32_t kind, std::vector<CBeginEnd>& pos, int32_t& count,
                        int64_t y = 0)
    {
        CLineBuf buf;
        count = m_doc.GetColumnPosArrayUnquote(line.data(), int32_t(line.size()), y, kind, pos, buf);
        if (count == 0)
            return {};
        const std::u16string out(buf.m_p);
        return std::string(out.begin(), out.end());
    }

    std::vector<CSV> m_saved;
    uint8_t m_nQuote = 0, m_nPlain = 0, m_nEscape = 0;
    CTestDoc m_doc;
};

std::string Show(const std::vector<CBeginEnd>& cells)
{
    std::string out;
    for (const CBeginEnd& c : cells)
        out += "{" + std::to_string(c.m_nBegin) + "," + std::to_string(c.m_nEnd) + "}";
    return out;
}

}  // namespace

TEST_F(UnquoteLineTest, CellsOfEveryKind)
{
    struct CCase { const char* name; uint8_t* mode; std::u16string line; uint32_t kind; std::string text;
                   std::string cells; };
    const CCase cases[] = {
        {"quoted", &m_nQuote, u"\"a,b\",\"c\"\"d\",e", 0, "a,b,c\"d,e", "{0,3}{4,7}{8,9}"},
        {"with_separators", &m_nQuote, u"\"a,b\",\"c\"\"d\",e", 2, "a,b,c\"d,e", "{0,4}{4,8}{8,9}"},
        {"dropped_text_stays_raw", &m_nQuote, u"\"ab\"x,y", 0, "\"ab\"x,y", "{0,5}{6,7}"},
        {"plain_strips_one_pair", &m_nPlain, u"\"a\"::b", 0, "a::b", "{0,1}{3,4}"},
        {"escape", &m_nEscape, u"a\\|b|c", 0, "a|b|c", "{0,3}{4,5}"},
        {"empty_line", &m_nQuote, u"", 0, "", "{0,0}"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc.m_nCsvMode = *c.mode;
        std::vector<CBeginEnd> pos;
        int32_t count = 0;
        EXPECT_EQ(Rebuild(c.line, c.kind, pos, count), c.text);
        EXPECT_EQ(count, int32_t(pos.size()));
        EXPECT_EQ(Show(pos), c.cells);
    }
    m_doc.m_nCsvMode = 0;
    std::vector<CBeginEnd> pos;
    int32_t count = -1;
    Rebuild(u"a,b", 0, pos, count);
    EXPECT_EQ(count, 0) << "no mode";
    EXPECT_TRUE(pos.empty());
}

TEST_F(UnquoteLineTest, EditedCellsKeepTheirEnds)
{
    m_doc.m_nCsvMode = m_nQuote;
    m_doc.m_bCsvCellMode = 1;
    m_doc.m_aCellEnd = {{0, 3, 0, 3}};
    std::vector<CBeginEnd> pos;
    int32_t count = 0;
    EXPECT_EQ(Rebuild(u"a,b,c", 0, pos, count, 3), "a,b,c");
    EXPECT_EQ(Show(pos), "{0,3}{4,5}");
    pos.clear();
    EXPECT_EQ(Rebuild(u"a,b,c", 0, pos, count, 2), "a,b,c");
    EXPECT_EQ(Show(pos), "{0,1}{2,3}{4,5}") << "another line";
    m_doc.m_bCsvCellMode = 0;
    m_doc.m_aCellEnd.clear();
}
