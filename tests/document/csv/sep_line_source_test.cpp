// The document's lines for the multi-line separator followers, and their joins as
// replacement records.

#include "core/document/csv/sep_line_source.h"
#include "core/document/str_line.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SepLineSource, FollowsDocumentLinesIntoReplaceRecords)
{
    CTestDoc doc;
    doc.AppendLines({u"a,\"b", u"", u"c\",d", u"e"}, LineEndCrLf);
    CDocLineSource source(&doc);
    ASSERT_EQ(source.LineCount(), 4);
    EXPECT_EQ(source.LineEnd(0), LineEndCrLf);
    EXPECT_EQ(source.LineEnd(3), LineEndNone);
    EXPECT_LT(source.LineEnd(4), 4);

    const char16_t* text = nullptr;
    int32_t len = 0;
    ASSERT_EQ(source.ReadLine(0, text, len), 0);
    const std::u16string first(text, size_t(len));
    EXPECT_LT(source.ReadLine(4, text, len), 0);

    std::vector<CSepJoin> joins;
    CSepRecord record{&source, 0, 10, &joins};
    int count = -1, problem = -1;
    CSepWidths widths;
    EXPECT_EQ(AdjustSepPosQuotedMultiLine(record, first.data(), first.data() + first.size(), -1, &count, u',', widths,
                                          &problem, u'"', false),
              0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(record.m_nLine, 2);
    EXPECT_EQ(widths, (CSepWidths{1, 2 + 2 + 2 + 2, 1}));
    ASSERT_EQ(joins, (std::vector<CSepJoin>{{0, 4, 2, u"\r\n\r\n"}}));

    std::vector<CReplaceInfo> list;
    CSepJoinHeap heap;
    ASSERT_EQ(AppendSepJoins(joins, list, heap), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_ptStart.x, 4);
    EXPECT_EQ(list[0].m_ptStart.y, 0);
    EXPECT_EQ(list[0].m_ptEnd.x, 0);
    EXPECT_EQ(list[0].m_ptEnd.y, 2);
    EXPECT_EQ(list[0].m_nLength, 4);
    EXPECT_EQ(std::u16string(list[0].m_pText), u"\r\n\r\n");
}

}  // namespace
