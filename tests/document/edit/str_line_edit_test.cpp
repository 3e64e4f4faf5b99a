// One-line edits: insertion of characters and strings, replacement, deletion across the
// line end, joining, prefixes, and the marks every full edit leaves.

#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

// The string is built from the record's length, not up to a terminator, so a zero unit inside a
// line would still show up in a comparison. A record whose text pointer is null gives "<null>",
// which keeps it apart from an empty line, whose text is the shared empty block.
std::u16string Text(const CStrLine* rec)
{
    return rec->m_pText ? std::u16string(rec->GetText(), size_t(rec->GetLength())) : u"<null>";
}

class StrLineEditTest : public ::testing::Test {
protected:
    // Two lines are appended and the one before the last is returned, so the line under test has a
    // line after it and its own line end counts. Further calls add more lines to the same
    // document, and the tests then fetch record 0 again by index instead of keeping the old
    // pointer.
    CStrLine* Line(const std::u16string& text, uint8_t end = LineEndCrLf)
    {
        m_doc.AppendLines({text, u""}, end);
        return m_doc.RecordAt(m_doc.GetLineCount() - 2);
    }
    CTestDoc m_doc;
};

TEST_F(StrLineEditTest, InsertCharTakesSurrogatePairsAndGrowsInPlace)
{
    CStrLine* rec = Line(u"ab");
    int32_t pos = 1;
    rec->InsertChar(&m_doc, 0x1F600, pos, 0);
    // U+1F600 takes two UTF-16 units, so the position goes from 1 to 3 for one character.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(Text(rec), u"a\xD83D\xDE00" u"b");
    const StrStruct* block = rec->m_pText;
    rec->InsertChar(&m_doc, u'c', pos, 0);
    EXPECT_EQ(rec->m_pText, block) << "the last allocation of the arena grows in place";
    EXPECT_EQ(Text(rec), u"a\xD83D\xDE00" u"cb");

    CStrLine* empty = Line(u"");
    // An empty line points at the one shared empty block. The insertion has to give the line a
    // block of its own, because a write into the shared one would change the text of other empty
    // lines too; the last two checks look for that.
    ASSERT_EQ(empty->m_pText, &EmptyStrStruct);
    pos = 0;
    empty->InsertChar(&m_doc, u'x', pos, 2);
    EXPECT_NE(empty->m_pText, &EmptyStrStruct);
    EXPECT_EQ(EmptyStrStruct.m_nLen, 0);
    EXPECT_EQ(EmptyStrStruct.m_szText[0], 0);
}

TEST_F(StrLineEditTest, DeleteAcrossTheLineEnd)
{
    // Positions run on over the line end: with "abc" and CR LF, the text is 0 to 2, the CR is 3
    // and the LF is 4. Deleting 3..4 leaves an LF line, deleting 4..5 a CR line, and 5..6 lies
    // past both and changes nothing. The flag is expected just where the CR goes and the LF stays.
    struct CCase {
        const char* name;
        int32_t first, end;
        uint8_t kindAfter;
        bool outFlag;
        std::u16string textAfter;
    };
    const CCase cases[] = {
        {"cr_of_crlf", 3, 4, LineEndLf, true, u"abc"},
        {"lf_of_crlf", 4, 5, LineEndCr, false, u"abc"},
        {"past_the_line_end", 5, 6, LineEndCrLf, false, u"abc"},
        {"whole_text_keeps_end", 0, 3, LineEndCrLf, false, u""},
        {"middle", 1, 2, LineEndCrLf, false, u"ac"},
        {"text_and_cr", 2, 4, LineEndLf, true, u"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStrLine* rec = Line(u"abc", LineEndCrLf);
        bool out = false;
        rec->DeleteString(&m_doc, c.first, c.end, 0, &out, 0, nullptr, 0);
        EXPECT_EQ(rec->GetLineEnd(), c.kindAfter);
        EXPECT_EQ(out, c.outFlag);
        EXPECT_EQ(Text(rec), c.textAfter);
    }
}

TEST_F(StrLineEditTest, ReplacementsAndJoins)
{
    CStrLine* rec = Line(u"0123456");
    const std::u16string list[] = {u"a", u"b"};
    // Units 2 and 3 go, and "x", "y" and then the list take their place with the list's last entry
    // first, so "0123456" becomes "01", "xy", "ba", "456".
    ASSERT_EQ(rec->Replace2A(&m_doc, 2, 4, u"x", 1, u"y", 1, list, 2), ov::S_OK);
    EXPECT_EQ(Text(rec), u"01xyba456");
    ASSERT_EQ(rec->Replace(&m_doc, 0, 9, u"Z", 1), ov::S_OK);
    EXPECT_EQ(Text(rec), u"Z");
    int32_t pos = 1;
    // The length argument is 0, so nothing of "q" goes in: the call still succeeds, and neither
    // text nor position moves.
    EXPECT_EQ(rec->TryInsertString(&m_doc, u"q", 0, pos, 0, nullptr), ov::S_OK);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(Text(rec), u"Z");

    CStrLine* other = Line(u"tail", LineEndCr);
    rec = m_doc.RecordAt(0);
    rec->Concat(&m_doc, other);
    EXPECT_EQ(Text(rec), u"Ztail");
    EXPECT_EQ(rec->GetLineEnd(), LineEndCr);

    CStrLine* join = Line(u"xyz", LineEndLf);
    rec = m_doc.RecordAt(0);
    // The end 99 lies past the text, so all after "Z" goes. The joined line then supplies its text
    // from unit 1 on, "yz", together with its LF end.
    EXPECT_EQ(rec->DeleteString(&m_doc, 1, 99, 0, nullptr, 0, join, 1), 1);
    EXPECT_EQ(Text(rec), u"Zyz");
    EXPECT_EQ(rec->GetLineEnd(), LineEndLf);

    m_doc.m_strPrefix = u"> ";
    rec->InsertPrefix(&m_doc);
    EXPECT_EQ(Text(rec), u"> Zyz");
}

TEST_F(StrLineEditTest, CellEndsMoveWithInsertedAndDeletedText)
{
    CStrLine* rec = Line(u"aa,bb,cc");
    m_doc.m_bCsvCellMode = 1;
    m_doc.m_aCellEnd = {{1, 0, 3, 5}, {2, 0, 6, 8}, {1, 1, 3, 5}};
    int32_t pos = 3;
    ASSERT_EQ(rec->TryInsertString(&m_doc, u"XY", 2, pos, 0, nullptr), ov::S_OK);
    EXPECT_EQ(m_doc.m_aCellEnd[0].m_nStart, 3) << "a start at the position stays";
    EXPECT_EQ(m_doc.m_aCellEnd[0].m_nEnd, 7);
    EXPECT_EQ(m_doc.m_aCellEnd[1].m_nStart, 8);
    EXPECT_EQ(m_doc.m_aCellEnd[2].m_nEnd, 5) << "another line's cells stay";
    rec->DeleteString(&m_doc, 3, 5, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(m_doc.m_aCellEnd[1].m_nStart, 6);
    rec->DeleteString(&m_doc, 0, 1, 0, nullptr, 1, nullptr, 0);
    EXPECT_EQ(m_doc.m_aCellEnd[1].m_nStart, 6) << "option bit 0 leaves cell ends alone";
}

TEST_F(StrLineEditTest, AFullEditOfAStoredLineMarksItEdited)
{
    CTempTestFile file("first\r\nsecond\n");
    ASSERT_EQ(LoadLinesInPlace(m_doc, file.Path(), 65001), ov::S_OK);
    CStrLine* rec = m_doc.GetStrLine(0);
    ASSERT_NE(rec, nullptr);
    EXPECT_NE(rec->m_cbStored, 0u);
    EXPECT_EQ(m_doc.m_bFileOrderIntact.load(), 1);
    int32_t pos = 5;
    // The line loaded from the file has a stored byte count. Once it is edited, its text no longer
    // matches those bytes, so the count drops to 0, the record stops referring to the file, and
    // the document's lines no longer count as being in file order.
    rec->InsertChar(&m_doc, u'!', pos, 0);
    EXPECT_EQ(Text(rec), u"first!");
    EXPECT_EQ(rec->m_cbStored, 0u);
    EXPECT_FALSE(rec->InSourceFile());
    EXPECT_TRUE(rec->m_wFlags & LineFlag::Held);
    EXPECT_TRUE(rec->m_wFlags & LineFlag::Changed);
    EXPECT_EQ(m_doc.m_bFileOrderIntact.load(), 0);
}

TEST_F(StrLineEditTest, LoadingStoredBytesByCodePage)
{
    // Byte strings with zero bytes are built with an explicit length, since a plain literal would
    // end at the first zero. A single byte is half a UTF-16 unit and gives an empty line, and a
    // shift sequence on its own gives no characters. In the hex case each byte becomes two digits
    // and a space.
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        std::u16string text;
    };
    const CCase cases[] = {
        {"utf16_one_byte_is_empty", std::string("\x41", 1), 65537, u""},
        {"utf16le", std::string("h\0i\0", 4), 65537, u"hi"},
        {"utf16be", std::string("\0h\0i", 4), 65538, u"hi"},
        {"hex_four_bytes", std::string("\x00\x1F\xA0\xFF", 4), 65540, u"00 1F A0 FF "},
        {"utf8", "\xC3\xA9t\xC3\xA9", 65001, u"\u00E9t\u00E9"},
        {"empty_byte_line", "", 1252, u""},
        {"shift_sequence_only", "\x1B(B", 50220, u""},
        {"hz", "a~{VP~}", 52936, u"a\u4E2D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nFileCodePage = c.codePage;
        CStrLine rec{};
        ASSERT_EQ(rec.LoadSub(&doc, c.bytes.data(), uint32_t(c.bytes.size())), ov::S_OK);
        EXPECT_EQ(Text(&rec), c.text);
        EXPECT_FALSE(rec.m_wFlags & LineFlag::Held) << "loaded text is a cache of the stored copy";
    }
    // A conversion that fails is the load's failure, never an empty line.
    CTestDoc doc;
    doc.m_nFileCodePage = 12345;
    CStrLine rec{};
    EXPECT_TRUE(ov::Failed(rec.LoadSub(&doc, "abc", 3)));
    // The text pointer stays null after the failed load, so the failure can be told from a line
    // that is really empty.
    EXPECT_EQ(rec.m_pText, nullptr);
}

}  // namespace
