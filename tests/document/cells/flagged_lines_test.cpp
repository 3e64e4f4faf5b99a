// Compaction of flagged lines (small and full records, with bookmarks, with a
// multi-selection) and the flagging of a range.

#include "core/runtime/lines/sel.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

// Checks how a document drops lines chosen by a byte array or by a range. Fill writes lines whose
// text is their own starting number, so after a removal Lines shows which ones survived and in
// what order. The tests then compare the removed count, the bookmark count and the selections with
// values worked out by hand. FlagToDeleteLines is checked apart: it marks records and counts them,
// and removes nothing.
std::vector<std::u16string> Lines(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

// The record size is chosen before the append, while the document has no lines yet.
void Fill(CTestDoc& doc, int n, bool small)
{
    doc.m_aLines.m_bSmall = small;
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(std::u16string(1, char16_t(u'0' + i)));
    doc.AppendLines(lines);
}

TEST(FlaggedLines, CompactionKeepsTheOrderAndCountsBookmarks)
{
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "full");
        CTestDoc doc;
        Fill(doc, 10, small);
        doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
        doc.RecordAt(5)->m_byFlags |= LINE_BOOKMARK;
        doc.m_nBookmarks = 2;
        uint8_t flags[10] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        EXPECT_EQ(doc.DeleteLinesBoolArray(0, 10, flags, nullptr), 3);
        EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"2", u"3", u"4", u"5", u"6", u"7", u"8"}));
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    }
}

TEST(FlaggedLines, RangeInTheMiddleMovesTheLinesAfterIt)
{
    CTestDoc doc;
    Fill(doc, 8, false);
    uint8_t flags[4] = {0, 1, 1, 0};  // lines 2..5: drop 3 and 4
    EXPECT_EQ(doc.DeleteLinesBoolArray(2, 6, flags, nullptr), 2);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"0", u"1", u"2", u"5", u"6", u"7"}));
    uint8_t none[3] = {};
    EXPECT_EQ(doc.DeleteLinesBoolArray(0, 3, none, nullptr), 0);
    EXPECT_EQ(doc.GetLineCount(), 6);
}

TEST(FlaggedLines, SelectionsFollowTheSurvivingLines)
{
    CTestDoc doc;
    Fill(doc, 10, false);
    std::vector<CSel> sels = {{8, 8, 8, 0, 1, 1, 0}, {5, 5, 5, 0, 1, 1, 0}, {5, 5, 5, 0, 0, 0, 0},
                              {2, 2, 2, 0, 1, 1, 0}};
    std::vector<uint8_t> flags(10, 0);
    flags[5] = 1;
    EXPECT_EQ(doc.DeleteLinesBoolArray(0, 0, flags.data(), &sels), 1);
    EXPECT_EQ(sels[0].m_nStartLine, 7);
    EXPECT_EQ(sels[0].m_nCaretLine, 7);
    EXPECT_EQ(sels[1].m_nStartLine, -1);
    EXPECT_EQ(sels[2].m_nEndLine, -1) << "every selection of a deleted line";
    EXPECT_EQ(sels[3].m_nStartLine, 2);
    EXPECT_EQ(doc.GetLineCount(), 9);
    EXPECT_EQ(doc.TextOf(5), u"6");
    EXPECT_EQ(doc.TextOf(7), u"8");
}

TEST(FlaggedLines, FlaggingMarksAndCounts)
{
    for (bool small : {false, true}) {
        CTestDoc doc;
        Fill(doc, 5, small);
        doc.FlagToDeleteLines(1, 4);
        EXPECT_EQ(doc.m_nFlaggedLines, 3);
        for (int64_t y = 0; y < 5; ++y)
            EXPECT_EQ((doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK) != 0, y >= 1 && y < 4) << y;
        doc.FlagToDeleteLines(4, 99);
        EXPECT_EQ(doc.m_nFlaggedLines, 4);
    }
}

}  // namespace
