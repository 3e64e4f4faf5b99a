// The same-encoding writers of byte and hexadecimal files: byte-exact copies of untouched
// lines, edited lines encoded, references, the temporary line file, line-end rules and
// cancellation.

#include "core/document/save/save_writers.h"

#include "core/runtime/platform/files.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::u16string& path)
{
    std::ifstream in(ov::posix::PathToUtf8(path.c_str()), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct CRun {
    bool ok = false;
    std::string bytes;
};

// Saves lines [first, end) of doc in codePage through the dispatcher the driver picks for a
// file-backed document.
CRun Save(CDocCore& doc, uint32_t codePage, uint8_t newlineMode = 0, bool bookmarkedOnly = false,
          IMLangConvertCharset* conv = nullptr, int64_t first = 0, int64_t end = -1,
          CDocProgress* progress = nullptr)
{
    CTempTestFile out("");
    CMyFileWrite writer;
    CRun run;
    if (writer.Open(out.Path(), true, false) != 0)
        return run;
    CSaveBuf buf;
    const CNewlineTable& table = NewlineTableOf(codePage);
    if (end < 0)
        end = doc.GetLineCount();
    const bool same = doc.m_nFileCodePage == codePage;
    auto dispatch = codePage == 65540 ? OnSaveDocument_Hex : conv ? OnSaveDocument_Charset : OnSaveDocument_CodePage;
    run.ok = dispatch(&doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage, conv,
                      table.m_apBytes, table.m_anLen, progress, false, false);
    writer.Close();
    run.bytes = ReadAll(out.m_path);
    return run;
}

// Inserts text at column x of line y, as an edit does.
void EditLine(CTestDoc& doc, int64_t y, int32_t x, const std::u16string& text)
{
    CStrLine* rec = doc.GetStrLine(y);
    ASSERT_NE(rec, nullptr);
    int32_t pos = x;
    ASSERT_EQ(rec->TryInsertString(&doc, text.data(), int32_t(text.size()), pos, y, nullptr), ov::S_OK);
    rec->MarkEdited(&doc);
}

// Unedited documents come back byte for byte in every byte code page, whatever their line
// ends, with or without a final line end, bad sequences included.
TEST(SaveWritersSame, UneditedFilesAreReproducedByteForByte)
{
    const struct {
        uint32_t codePage;
        const char* bytes;
    } cases[] = {
        {65001, "ab\r\ncd\ref\ngh"},
        {65001, "caf\xC3\xA9\r\n\xFF\xFE bad\n\n"},
        {1252, "\xE9t\xE9\r\n\r\nx\r"},
        {932, "\x82\xA0\x82\xA2\n\x5C\r\n"},
        {65539, "\x01\x02\x80\xFF\r\nz"},
        {28591, "plain\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(std::string(c.bytes)));
        CTempTestFile source(c.bytes);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), c.codePage), ov::S_OK);
        const CRun run = Save(doc, c.codePage);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.bytes, c.bytes);
    }
}

TEST(SaveWritersSame, EditedLineIsEncodedAndTheRestCopied)
{
    CTempTestFile source("one\r\n\xE9t\xE9\r\nthree");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 1252), ov::S_OK);
    EditLine(doc, 1, 1, u"\u00fc");
    const CRun run = Save(doc, 1252);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, "one\r\n\xE9\xFCt\xE9\r\nthree");
    EXPECT_TRUE(doc.RecordAt(0)->InSourceFile());

    // A character the page lacks becomes a reference through the record.
    EditLine(doc, 0, 0, u"\u4e2d");
    IMLangConvertCharset record;
    InitConvertCharset(record, 1252, false);
    EXPECT_EQ(Save(doc, 1252, 0, false, &record).bytes, "&#20013;one\r\n\xE9\xFCt\xE9\r\nthree");
}

TEST(SaveWritersSame, HexRowsAreCopiedOrDecodedWithoutLineEnds)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += char(i * 7);
    CTempTestFile source(bytes);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65540, 16), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(Save(doc, 65540).bytes, bytes);
    // An edited row is decoded from its digits: "AB " put before row 1 adds the byte AB.
    EditLine(doc, 1, 0, u"AB ");
    std::string expected = bytes;
    expected.insert(16, "\xAB");
    EXPECT_EQ(Save(doc, 65540).bytes, expected);
}

TEST(SaveWritersSame, TemporaryLineFileTextIsEncoded)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        lines.push_back(u"l\u00e9" + std::u16string(size_t(i % 5), u'x'));
        expected += "l\xE9" + std::string(size_t(i % 5), 'x') + (i + 1 < 300 ? "\r\n" : "");
    }
    doc.AppendLines(lines, LineEndCrLf);
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    doc.m_nFileCodePage = 1252;
    EXPECT_EQ(Save(doc, 1252).bytes, expected);
}

TEST(SaveWritersSame, LineEndRulesRangesAndBookmarks)
{
    CTempTestFile source("a\r\nb\r\nc\r\n\r\nd\r\n");  // the last line is empty
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65001), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), 6);
    EXPECT_EQ(Save(doc, 65001).bytes, "a\r\nb\r\nc\r\n\r\nd\r\n");
    EXPECT_EQ(Save(doc, 65001, 3).bytes, "a\nb\nc\n\nd\n");
    doc.RecordAt(1)->SetLineEnd(LineEndNone);
    EXPECT_EQ(Save(doc, 65001, 2).bytes, "a\rbc\r\rd\r");
    // A range's last line keeps its line end; the document's last line never has one.
    EXPECT_EQ(Save(doc, 65001, 0, false, nullptr, 2, 4).bytes, "c\r\n\r\n");
    doc.RecordAt(2)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(4)->m_byFlags |= LINE_BOOKMARK;
    EXPECT_EQ(Save(doc, 65001, 0, true).bytes, "c\r\nd\r\n");
    // A newline mode above 3 is refused.
    EXPECT_FALSE(Save(doc, 65001, 4).ok);
}

class CCancelAtFirstReport : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        return false;
    }
};

TEST(SaveWritersSame, CancelledReportStopsWithTheLinesWrittenSoFar)
{
    std::string text;
    for (int i = 0; i < 150000; ++i)
        text += "line\n";
    CTempTestFile source(text);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65001), ov::S_OK);
    CCancelAtFirstReport progress;
    progress.Start(100000, doc.GetLineCount(), 0, false);
    progress.m_nLastTime = -1000000;
    const CRun run = Save(doc, 65001, 0, false, nullptr, 0, -1, &progress);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.bytes.size(), 100000u * 5);
}

}  // namespace
