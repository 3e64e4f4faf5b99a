// The two resets before a document is loaded again: the release queue emptied without
// releasing, and the source file closed, once or twice, opened or not.

#include "core/document/sort/sort_doc.h"
#include "tests/document/read/source_file_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(DocListReset, TheReleaseQueueEmptiesAndKeepsItsLinesAndCapacity)
{
    CTestDoc doc;
    AppendTestLines(doc, {u"a", u"b", u"c"});
    doc.m_anReleasePending = {0, 2, 1};
    const size_t capacity = doc.m_anReleasePending.capacity();
    ClearDocListLocked(doc);
    EXPECT_TRUE(doc.m_anReleasePending.empty());
    EXPECT_EQ(doc.m_anReleasePending.capacity(), capacity);
    EXPECT_EQ(doc.TextOf(0), u"a");
    EXPECT_EQ(doc.TextOf(2), u"c");
}

TEST_F(CSourceFileTest, CloseOfANeverOpenedFileAndASecondCloseChangeNothingElse)
{
    const int64_t before = g_nMemoryUsed.load();
    CMyFile never;
    CloseMyFile(never);
    EXPECT_FALSE(never.IsOpen());
    EXPECT_EQ(g_nMemoryUsed.load(), before);

    CTempTestFile path("one\ntwo\nthree\n");
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), ov::S_OK);
    // A read end limited below the size stays across the close.
    file.m_nRangeEnd = 5;
    CloseMyFile(file);
    CloseMyFile(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.m_nRangeEnd, 5u);
    EXPECT_EQ(file.m_nMemoryCharged, 0u);
    EXPECT_EQ(g_nMemoryUsed.load(), before);
    ReleaseMyFile(file);

    // A read end equal to the file's size becomes "no limit".
    CMyFile whole;
    ASSERT_EQ(Open(whole, path.Path(), start, end, 65001, cp), ov::S_OK);
    ASSERT_GT(whole.m_nFileSize, 0u);
    whole.m_nRangeEnd = whole.m_nFileSize;
    CloseMyFile(whole);
    EXPECT_EQ(whole.m_nRangeEnd, ~uint64_t(0));
    ReleaseMyFile(whole);
}

}  // namespace
