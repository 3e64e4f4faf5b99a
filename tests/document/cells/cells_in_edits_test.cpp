// Separated-values cells seen from the edits and position rules around them: line
// breaks kept inside a cell on insertion, and a position on a hidden line that keeps
// its column.

#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

namespace {

class CellsInEditsTest : public ::testing::Test {
protected:
    void SetUp() override { m_nPlain = m_modes.Add(u",", true, false); }
    CTestModes m_modes;
    uint8_t m_nPlain = 0;
    CCsvLayoutDoc m_doc;
};

TEST_F(CellsInEditsTest, KeepInCellInsertsLineBreaksAsText)
{
    m_doc.AppendLines({u"x,y"});
    m_doc.m_nCsvMode = m_nPlain;
    CPointU pos{2, 0};
    EXPECT_EQ(m_doc.InsertStringLogical(pos, u"a\nb", false, false, false, 0x1000000, 0, CDocCore::CInsertOptions{}),
              0);
    EXPECT_EQ(m_doc.GetLineCount(), 1);
    EXPECT_EQ(m_doc.TextOf(0), u"x,a\nby");
    EXPECT_EQ(pos.x, 5);
    EXPECT_EQ(m_doc.LogicalToColumn(CPointU{5, 0}), 1) << "the line break is text of cell 1";
}

TEST_F(CellsInEditsTest, HiddenLineKeepsTheColumn)
{
    m_doc.AppendLines({u"a,b,c", u"a,b,c", u"xx,yy,zz"});
    m_doc.m_nCsvMode = m_nPlain;
    m_doc.m_bCsvCellMode = 1;
    SetFilterInForce(m_doc, true);
    m_doc.m_nViewLines = 2;
    m_doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    const CPointU pos = m_doc.AdjustLogicalPos(CPointU{4, 1}, false);
    EXPECT_EQ(pos.y, 2);
    EXPECT_EQ(pos.x, 6) << "column 2 of the next shown line";
    m_doc.m_bCsvCellMode = 0;
    EXPECT_EQ(m_doc.AdjustLogicalPos(CPointU{4, 1}, false).x, 0) << "outside cell mode the hidden line's x goes";
}

}  // namespace
