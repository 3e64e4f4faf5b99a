// Queries of a line in memory, the comment-tokenizer queries, bookmarks, form feeds, and
// the mark that records still follow the source file's order.

#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The records a test queries live in m_doc, so a hook or counter set on the document stays in
// force for the lines added later in the same test.
class StrLineQueryTest : public ::testing::Test {
protected:
    // The empty string after the text gives the wanted record a line ending and makes it the last
    // but one: "ab" on a new document gives two records, and index 2 - 2 = 0 is "ab". The pointer
    // goes into the document's records, so finish with it before the next call appends more.
    CStrLine* Line(const std::u16string& text, uint8_t end = LineEndLf)
    {
        m_doc.AppendLines({text, u""}, end);
        return m_doc.RecordAt(m_doc.GetLineCount() - 2);
    }
    CTestDoc m_doc;
};

TEST_F(StrLineQueryTest, TextQueries)
{
    // The literal is split because b is a hex digit and would join the escape before it. Units 1
    // and 2 form one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Asked at unit 2, the
    // query gives the low half alone.
    CStrLine* pair = Line(u"a\xD83D\xDE00" u"b\xD83D");
    EXPECT_EQ(pair->WatchChar(1), 0x1F600u);
    EXPECT_EQ(pair->WatchChar(2), 0xDE00u);
    EXPECT_EQ(pair->WatchChar(4), 0xD83Du) << "a lone high surrogate at the end";
    EXPECT_EQ(pair->WatchChar(5), 0u);
    EXPECT_EQ(pair->WatchChar(-1), 0u);

    // The explicit length 5 keeps the zero character and "cd" in the line; both answers stop at
    // the zero.
    CStrLine* nul = Line(std::u16string(u"ab\0cd", 5), LineEndCrLf);
    EXPECT_EQ(nul->GetStringWithCrLf(false), u"ab\r\n");
    EXPECT_EQ(nul->GetStringWithCrLf(true), u"ab");

    // The indent is units 0 to 2 and x is unit 3. IsSpace(3) is still true and IsSpace(4) false,
    // so the answer follows the units before the position, not the one at it.
    CStrLine* indent = Line(u" \t\x3000x ");
    EXPECT_EQ(indent->GetIndentLogicalLen(), 3);
    EXPECT_EQ(indent->GetIndentString(1), u"\t\x3000");
    EXPECT_TRUE(indent->IsSpace(0));
    EXPECT_TRUE(indent->IsSpace(3));
    EXPECT_FALSE(indent->IsSpace(4));

    CStrLine* ideographic = Line(u"\x3000\x3000");
    EXPECT_TRUE(ideographic->SpaceOnly());
    EXPECT_FALSE(ideographic->IsSpaceLine(&m_doc, CStrLine::UnknownLine)) << "only tabs and spaces count there";
    EXPECT_TRUE(Line(u"")->SpaceOnly());
}

TEST_F(StrLineQueryTest, CommentAwareQueries)
{
    m_doc.m_pTokenizer = &TestCommentTokenizer;
    struct CCase {
        const char* name;
        std::u16string text;
        uint8_t startState;
        char16_t lastChar;
        bool spaceLine;
    };
    // Two rows are easy to guess wrong: a line that starts inside a block comment is a space line
    // even with y behind the comment, and a line that ends in an open comment has no last
    // character even with code before it.
    const CCase cases[] = {
        {"plain", u"x = 1;  ", 0, u';', false},
        {"all_comment", u"// note", 0, 0, true},
        {"blank", u" \t ", 0, 0, true},
        {"starts_inside_block_comment", u"still */ y", 0x10, u'y', true},
        {"rest_of_block_open", u"code /* open", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStrLine* rec = Line(c.text);
        // The tokenizer state at the start of the line sits from bit 48 up, so 0x10 becomes
        // 0x0010000000000000; the assignment zeroes the other bits.
        rec->m_qwWrap = uint64_t(c.startState) << 48;
        EXPECT_EQ(rec->GetLastChar(&m_doc, CStrLine::UnknownLine), c.lastChar);
        EXPECT_EQ(rec->IsSpaceLine(&m_doc, CStrLine::UnknownLine), c.spaceLine);
    }
    // The caller owns the returned array and frees it with delete[]. An empty line still gets one
    // readable byte.
    CStrLine* empty = Line(u"");
    std::unique_ptr<uint8_t[]> attrs(empty->GetAttrArray(&m_doc, 0, -1, CStrLine::UnknownLine));
    EXPECT_EQ(attrs[0], 0);
    // The text has 10 units, with c at 4, and index 10 is read too: the array is one byte longer
    // than the text.
    CStrLine* mixed = Line(u"ab/*cd*/ef");
    attrs.reset(mixed->GetAttrArray(&m_doc, 0, -1, CStrLine::UnknownLine));
    EXPECT_EQ(attrs[0], 0);
    EXPECT_EQ(attrs[4], 0x10) << "inside the comment";
    EXPECT_EQ(attrs[10], 0) << "the last byte";
}

TEST_F(StrLineQueryTest, BookmarksFormFeedsAndPreview)
{
    CStrLine* rec = Line(u"\x0C");
    rec->ThreadSafeBookmarkSet(&m_doc);
    rec->ThreadSafeBookmarkSet(&m_doc);
    EXPECT_EQ(m_doc.m_nBookmarks.load(), 1);
    EXPECT_EQ(rec->FindFormFeed(&m_doc), 1);
    EXPECT_EQ(Line(u"ab\x0C")->FindFormFeed(&m_doc), 2);
    EXPECT_EQ(Line(u"")->FindFormFeed(&m_doc), 0);

    // These are 16-bit units, low byte first: a form feed, a, a line feed. The length is given
    // because the zero bytes would end the string early.
    CTempTestFile file(std::string("\x0C\0a\0\n\0", 6));
    CTestDoc wide;
    ASSERT_EQ(LoadLinesInPlace(wide, file.Path(), 65537), ov::S_OK);
    EXPECT_EQ(wide.RecordAt(0)->FindFormFeed(&wide), 1) << "read from the source file";

    m_doc.m_pfnHideMarkdown = HideMarkdownStringNone;
    CLineBuf buf;
    int32_t len = 0;
    CStrLine* md = Line(u"# title");
    const char16_t* preview = md->GetPreviewString(&m_doc, buf, 0, len);
    EXPECT_EQ(std::u16string(preview, size_t(len)), u"# title");
}

TEST(FileOrderIntact, ClearedByEditsAndRecordChanges)
{
    struct CCase {
        const char* name;
        std::function<void(CTestDoc&)> change;
    };
    const CCase cases[] = {
        {"mark_edited", [](CTestDoc& d) { d.RecordAt(0)->MarkEdited(&d); }},
        {"insert_record", [](CTestDoc& d) { d.m_aLines.InsertAt(1); }},
        {"remove_records", [](CTestDoc& d) { d.m_aLines.DeleteRange(0, 1); }},
        {"move_records", [](CTestDoc& d) { d.m_aLines.MoveLineSlots(0, 1, 1); }},
    };
    // Each change gets a freshly loaded document, since the mark has to be 1 before it for the 0
    // after it to mean anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file("a\nb\nc\n");
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
        ASSERT_EQ(doc.m_bFileOrderIntact.load(), 1);
        c.change(doc);
        EXPECT_EQ(doc.m_bFileOrderIntact.load(), 0);
    }
    CTempTestFile file("a\nb\n");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    EXPECT_EQ(doc.m_bFileOrderIntact.load(), 1) << "the switch keeps the order";
}

}  // namespace

// The end of the last line of the narrowed range or the document, its length counted in
// UTF-16 units also for a line read in place from a UTF-8 file.
TEST(BottomLine, EndOfTheLastLineOfTheRange)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        int64_t restrictBottom;
        int64_t x, y;
    };
    const CCase cases[] = {
        {"document", {u"ab", u"cdef", u"g"}, -1, 1, 2},
        {"narrowed", {u"ab", u"cdef", u"g"}, 2, 4, 1},
        {"narrowed_past_the_lines", {u"ab"}, 5, 0, 4},
        {"narrowed_to_nothing", {u"ab"}, 0, 0, -1},
        {"no_lines", {}, -1, 0, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        if (!c.lines.empty())
            doc.AppendLines(c.lines);
        doc.m_nRestrictBottom = c.restrictBottom;
        const CPointU end = doc.GetBottomLine();
        EXPECT_EQ(end.x, c.x);
        EXPECT_EQ(end.y, c.y);
    }
    CTestDoc doc;
    // The last line has 2 + 1 + 3 + 4 = 10 bytes but 1 + 1 + 1 + 2 = 5 units, as the emoji takes a
    // surrogate pair.
    CTempTestFile file("x\n\xc3\xa9t\xe2\x82\xac\xf0\x9f\x98\x80");  // "x", then e-acute, t, euro, an emoji
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    const CPointU end = doc.GetBottomLine();
    EXPECT_EQ(end.y, 1);
    EXPECT_EQ(end.x, 5) << "counted in units, not bytes";
}
