// The wide and converting writers over file-backed documents: byte-exact copies, swapped
// and converted saves, edited lines, line-end rules, bookmarks, the temporary line file,
// lossy characters, write failures and cancellation.

#include "core/document/save/save_writers.h"

#include "core/runtime/platform/files.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// UTF-16 of ASCII text in either byte order.
std::string Wide(const std::string& ascii, bool bigEndian)
{
    std::string s;
    for (char c : ascii) {
        s += bigEndian ? '\0' : c;
        s += bigEndian ? c : '\0';
    }
    return s;
}

struct CSaveRun {
    bool ok = false;
    std::string bytes;
    uint64_t nLossy = 0;
    int64_t yLossy = -1, xLossy = -1;
};

enum class EFamily { Dispatch, Convert };

// Saves lines [first, end) of doc in codePage through the wide dispatcher (same encoding
// when the file's code page is the target) or the converting writer.
CSaveRun Save(CDocCore& doc, uint32_t codePage, uint8_t newlineMode = 0, bool bookmarkedOnly = false,
              CDocProgress* progress = nullptr, int64_t first = 0, int64_t end = -1,
              EFamily family = EFamily::Dispatch)
{
    CTempTestFile out("");
    CMyFileWrite writer;
    CSaveRun run;
    if (writer.Open(out.Path(), true, false) != 0)
        return run;
    CSaveBuf buf;
    const CNewlineTable& table = NewlineTableOf(codePage);
    if (end < 0)
        end = doc.GetLineCount();
    const bool same = doc.m_nFileCodePage == codePage;
    if (family == EFamily::Dispatch)
        run.ok = OnSaveDocument_Wide(&doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage,
                                     nullptr, table.m_apBytes, table.m_anLen, progress, false, false);
    else
        run.ok = OnSaveDocument_Convert(&doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage,
                                        nullptr, table.m_apBytes, table.m_anLen, progress, false, false);
    run.nLossy = writer.m_nLossyChars;
    run.yLossy = writer.m_yFirstLossy;
    run.xLossy = writer.m_xFirstLossy;
    writer.Close();
    run.bytes = ReadAll(out.m_path);
    return run;
}

// Lines "ab" CRLF, "" LF, "cde" CR, "f" (none).
const std::string LineText = "ab\r\n\ncde\rf";

TEST(SaveWritersWide, UnchangedLittleEndianFileIsReproducedByteForByte)
{
    const std::string file = Wide(LineText, false);
    CTempTestFile source(file);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), 4);
    const CSaveRun run = Save(doc, 65537);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, file);
}

TEST(SaveWritersWide, UnchangedFileAfterItsSignatureIsReproduced)
{
    const std::string body = Wide(LineText, false);
    CTempTestFile source("\xFF\xFE" + body);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    // The reader leaves the signature out of the first line.
    CStrLine* first = doc.RecordAt(0);
    first->SetStoredPos(2);
    first->m_cbStored -= 2;
    const CSaveRun run = Save(doc, 65537);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, body);
}

struct CConvertCase {
    const char* name;
    uint32_t fileCodePage;
    std::string file;
    uint32_t target;
    std::string expected;
};

TEST(SaveWritersWide, ConvertingBetweenCodePages)
{
    const CConvertCase cases[] = {
        {"1252_to_utf16le", 1252, "\xE9\r\nx", 65537, Wide("\xE9\r\nx", false)},
        {"utf16be_to_1252", 65538, Wide("a\xE9\nb", true), 1252, "a\xE9\nb"},
        {"utf8_to_utf16be", 65001, "h\xC3\xA9\r\n", 65538, std::string("\0h\0\xE9\0\r\0\n", 8)},
        {"hex_rows_to_utf8", 65540, "AB", 65001, "41 42 "},
        {"utf16le_to_65539", 65537, Wide("ab\n", false), 65539, "ab\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile source(c.file);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), c.fileCodePage), ov::S_OK);
        const CSaveRun run = Save(doc, c.target, 0, false, nullptr, 0, -1, EFamily::Convert);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.bytes, c.expected);
    }
}

TEST(SaveWritersWide, LittleEndianSavedAsBigEndianIsConverted)
{
    CTempTestFile source(Wide(LineText, false));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    const CSaveRun run = Save(doc, 65538);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, Wide(LineText, true));
    // Newline mode 1: every line with an end gets CRLF, the last line none.
    const CSaveRun crlf = Save(doc, 65538, 1);
    EXPECT_EQ(crlf.bytes, Wide("ab\r\n\r\ncde\r\nf", true));
}

TEST(SaveWritersWide, EditedLinesAreEncodedAndOthersCopied)
{
    CTempTestFile source(Wide(LineText, true));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65538), ov::S_OK);
    CStrLine* rec = doc.GetStrLine(2);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->m_pText, nullptr);
    rec->m_pText->m_szText[1] = u'X';
    rec->MarkEdited(&doc);
    const CSaveRun run = Save(doc, 65538);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, Wide("ab\r\n\ncXe\rf", true));
    EXPECT_TRUE(doc.RecordAt(0)->InSourceFile());
}

TEST(SaveWritersWide, LineEndRulesAndBookmarkedOnly)
{
    CTempTestFile source(Wide("a\r\nb\r\nc\r\nd\r\ne", false));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    doc.RecordAt(1)->SetLineEnd(LineEndNone);
    // A kind-3 line that is not the last keeps no line end, whatever the mode.
    EXPECT_EQ(Save(doc, 65537, 1).bytes, Wide("a\r\nbc\r\nd\r\ne", false));
    EXPECT_EQ(Save(doc, 65537, 3).bytes, Wide("a\nbc\nd\ne", false));
    // The last line of the document gets no line end, a range's last line does.
    EXPECT_EQ(Save(doc, 65537, 0, false, nullptr, 2, 4).bytes, Wide("c\r\nd\r\n", false));
    doc.RecordAt(2)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(4)->m_byFlags |= LINE_BOOKMARK;
    EXPECT_EQ(Save(doc, 65537, 0, true).bytes, Wide("c\r\ne", false));
    EXPECT_EQ(Save(doc, 65001, 0, true).bytes, "c\r\ne");
}

TEST(SaveWritersWide, HexTargetTurnsDigitsIntoBytesWithoutLineEnds)
{
    CTempTestFile source(Wide("41 42\r\nzz0a\r\n7", false));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    const CSaveRun run = Save(doc, 65540);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, std::string("\x41\x42\x0A\x07", 4));
}

TEST(SaveWritersWide, TemporaryLineFileTextIsWrittenInTheTargetOrder)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        std::string line(size_t(i % 11 + 1), char('a' + i % 26));
        lines.push_back(std::u16string(line.begin(), line.end()));
        expected += line + (i + 1 < 400 ? "\n" : "");
    }
    doc.AppendLines(lines, LineEndLf);
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    doc.m_nFileCodePage = 65538;
    EXPECT_EQ(Save(doc, 65538).bytes, Wide(expected, true));
    EXPECT_EQ(Save(doc, 65537).bytes, Wide(expected, false));
}

TEST(SaveWritersWide, ConvertingToAByteCodePageCountsLossyCharacters)
{
    CTempTestFile source("ok\r\nx\xE4\xB8\xAD" "y\r\n\xC3\xA9");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65001), ov::S_OK);
    const CSaveRun run = Save(doc, 1252, 0, false, nullptr, 0, -1, EFamily::Convert);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, "ok\r\nx?y\r\n\xE9");
    EXPECT_EQ(run.nLossy, 1u);
    EXPECT_EQ(run.yLossy, 1);
    EXPECT_EQ(run.xLossy, 1);
}

TEST(SaveWritersWide, FailuresEndTheWriter)
{
    CTempTestFile source(Wide(LineText, false));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    uint32_t codePage = 65537;
    const CNewlineTable& table = NewlineTableOf(codePage);
    CSaveBuf buf;
    CMyFileWrite writer;
    EXPECT_FALSE(OnSaveDocument_Wide(&doc, 0, 4, true, 4, false, buf, writer, codePage, nullptr, table.m_apBytes,
                                     table.m_anLen, nullptr, false, false));
    // A full disk on the first write of the buffer.
    CTempTestFile out("");
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Pwrite, 1, ENOSPC, true);
    writer.SetBufferBytes(4);
    ASSERT_EQ(writer.Open(out.Path(), true, false), 0);
    EXPECT_FALSE(OnSaveDocument_Wide(&doc, 0, 4, true, 0, false, buf, writer, codePage, nullptr, table.m_apBytes,
                                     table.m_anLen, nullptr, false, false));
    EXPECT_EQ(writer.m_hr, ov::E_DISK_FULL);
    EXPECT_EQ(writer.Close(), -1);
    // Source bytes that cannot be read any more.
    CloseMyFile(doc.m_File);
    EXPECT_FALSE(Save(doc, 65537).ok);
}

class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t, bool) override
    {
        ++m_nReports;
        m_nLastPos = pos;
        return false;
    }
    int m_nReports = 0;
};

TEST(SaveWritersWide, CancellingAtTheFirstReportStopsTheWriter)
{
    const int lines = 150000;
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += i + 1 < lines ? "x\n" : "x";
    CTempTestFile source(Wide(text, false));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65537), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), lines);
    CCancellingProgress progress;
    progress.Start(100000, lines, 0, false);
    const CSaveRun run = Save(doc, 65537, 0, false, &progress);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(progress.m_nReports, 1);
    EXPECT_EQ(progress.m_nItems, 100000);
    EXPECT_EQ(progress.m_nLastPos, 100000);
    EXPECT_EQ(run.bytes.size(), size_t(100000) * 4);
}

}  // namespace
