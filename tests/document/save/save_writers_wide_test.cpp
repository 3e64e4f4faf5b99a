// The wide and converting writers over file-backed documents: byte-exact copies, swapped
// and converted saves, edited lines, line-end rules, bookmarks, the temporary line file,
// lossy characters, write failures and cancellation.

#include "core/document/save/save_writers.h"

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/files.h"
#include "tests/document/save/failure_inside_a_run.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

// Sizes of the file writer (0: its defaults).
struct CWriterSizes {
    uint32_t bufferBytes = 0;
    uint64_t parallelMin = CMyFileWrite::DefaultParallelBytes;
    uint64_t chunk = 0;
};

// Saves lines [first, end) of doc in codePage through the wide dispatcher (same encoding
// when the file's code page is the target) or the converting writer.
CSaveRun Save(CDocCore& doc, uint32_t codePage, uint8_t newlineMode = 0, bool bookmarkedOnly = false,
              CDocProgress* progress = nullptr, int64_t first = 0, int64_t end = -1,
              EFamily family = EFamily::Dispatch, const CWriterSizes& sizes = {})
{
    CTempTestFile out("");
    CMyFileWrite writer;
    writer.SetBufferBytes(sizes.bufferBytes);
    writer.SetParallelBytes(sizes.parallelMin, sizes.chunk);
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

// UTF-16 files opened by the reader with their lines left in the file (a signature at the
// start included) and saved in their own byte order: untouched lines lying back to back go
// out as runs. The text holds U+0D0A and U+0A0D, whose bytes are a CR and an LF in either
// order, so a line end found or checked at an odd byte would show.
class SaveWritersWideRuns : public testing::Test {
protected:
    enum class EEnds { CrLf, Cr, Lf, Mixed };

    void SetUp() override
    {
        m_nThreads = g_nMaxThread;
        m_bTempFileRead = g_bUseTempFileRead;
    }
    void TearDown() override
    {
        g_nMaxThread = m_nThreads;
        g_bUseTempFileRead = m_bTempFileRead;
    }

    // 300 lines with the given line ends; no empty line follows a CR whose line ends in LF
    // (the two would read as one CR LF).
    void MakeLines(EEnds ends)
    {
        const char16_t* const mixed[] = {u"\r\n", u"\n", u"\r", u"\n"};
        m_lines.clear();
        m_ends.clear();
        for (int i = 0; i < 300; ++i) {
            const char16_t* end = ends == EEnds::CrLf ? u"\r\n"
                                  : ends == EEnds::Cr ? u"\r"
                                  : ends == EEnds::Lf ? u"\n"
                                                      : mixed[i % 4];
            const bool afterCr = i > 0 && m_ends.back() == u"\r";
            const bool empty = i % 9 == 4 && !(afterCr && end[0] == u'\n');
            std::u16string line;
            if (!empty) {
                line = u"line " + std::u16string(size_t(i % 13 + 1), char16_t(u'a' + i % 26));
                if (i % 5 == 0)
                    line += u"\u0d0a\u4e2d\u0a0d";
            }
            m_lines.push_back(line);
            m_ends.push_back(end);
        }
    }

    // The lines with their ends (or every end as sameEnd) as UTF-16 in the byte order, the
    // last line's end only with finalEnd.
    std::string Bytes(bool bigEndian, bool finalEnd, const char16_t* sameEnd = nullptr) const
    {
        std::u16string text;
        for (size_t i = 0; i < m_lines.size(); ++i)
            text += m_lines[i] + (i + 1 < m_lines.size() || finalEnd ? sameEnd ? sameEnd : m_ends[i] : u"");
        std::string bytes;
        for (const char16_t unit : text) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    }

    // The file opened by the reader with its lines read in place.
    static std::unique_ptr<CBasicDoc> OpenInPlace(const CTempTestFile& file, uint32_t codePage)
    {
        auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        doc->NewDocument(0);
        g_bUseTempFileRead = true;
        const int64_t read = doc->OpenFile(file.Path(), codePage, 1, 0, uint64_t(-1));
        g_bUseTempFileRead = false;
        if (read < 0 || !doc->ReadsLinesInPlace())
            return nullptr;
        return doc;
    }

    int m_nThreads = 1;
    bool m_bTempFileRead = false;
    std::vector<std::u16string> m_lines, m_ends;
};

// Inserts text at the start of line y, as an edit does.
void EditLineStart(CDocCore& doc, int64_t y, const std::u16string& text)
{
    CStrLine* rec = doc.GetStrLine(y);
    ASSERT_NE(rec, nullptr);
    int32_t pos = 0;
    ASSERT_EQ(rec->TryInsertString(&doc, text.data(), int32_t(text.size()), pos, y, nullptr), ov::S_OK);
    rec->MarkEdited(&doc);
}

// Each case saves the file read in place with runs written by one positioned vector write
// each (a parallel threshold of one byte): the bytes must be the file's after its signature
// with the change made, and the count of those writes tells how many runs there were.
TEST_F(SaveWritersWideRuns, RunsGiveTheFileBytesAndBreakAtEachChange)
{
    enum class EChange { None, EditFirst, EditMiddle, EditLast, OtherEnd, NoEnd, SmallBlocks };
    const struct {
        const char* name;
        EChange change;
        uint64_t runs;  // vector writes with whole-file chunks
    } cases[] = {
        {"unedited", EChange::None, 1},
        {"edit of the first line", EChange::EditFirst, 1},
        // The edited line is encoded between two runs.
        {"edit in the middle", EChange::EditMiddle, 2},
        {"edit of the last line of text", EChange::EditLast, 1},
        // Line 150's record gets another line end: CR for LF or LF for CR (same length; the
        // bytes differ) or LF for CR LF (shorter): the run ends there, the end comes from
        // the table.
        {"another line end", EChange::OtherEnd, 2},
        // Line 150 loses its line end: the next line no longer follows it.
        {"no line end", EChange::NoEnd, 2},
        // 4 KiB blocks of the source window: runs stop at each block end.
        {"small blocks", EChange::SmallBlocks, 0},
    };
    struct CFile {
        EEnds ends;
        bool bigEndian, bom, finalEnd;
    };
    std::vector<CFile> files;
    for (const EEnds ends : {EEnds::CrLf, EEnds::Cr, EEnds::Lf, EEnds::Mixed}) {
        for (const bool bigEndian : {false, true}) {
            for (const bool bom : {false, true}) {
                files.push_back({ends, bigEndian, bom, false});
                files.push_back({ends, bigEndian, bom, true});
            }
        }
    }
    for (const CFile& f : files) {
        MakeLines(f.ends);
        const uint32_t codePage = f.bigEndian ? 65538 : 65537;
        const std::string body = Bytes(f.bigEndian, f.finalEnd);
        const std::string signature = f.bom ? (f.bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        CTempTestFile file(signature + body);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", ends " << int(f.ends) << (f.bigEndian ? ", BE" : ", LE")
                                            << (f.bom ? ", signature" : "") << (f.finalEnd ? ", final end" : ""));
            MakeLines(f.ends);
            const std::unique_ptr<CBasicDoc> doc = OpenInPlace(file, codePage);
            ASSERT_NE(doc, nullptr);
            ASSERT_EQ(doc->GetLineCount(), int64_t(m_lines.size()) + (f.finalEnd ? 1 : 0));
            ASSERT_EQ(doc->RecordAt(0)->GetStoredPos(), signature.size());
            const int64_t lastText = int64_t(m_lines.size()) - 1;
            switch (c.change) {
            case EChange::None: break;
            case EChange::EditFirst:
            case EChange::EditMiddle:
            case EChange::EditLast: {
                const int64_t y = c.change == EChange::EditFirst ? 0 : c.change == EChange::EditMiddle ? 150 : lastText;
                EditLineStart(*doc, y, u"\u00e9\u0d0a");
                m_lines[size_t(y)].insert(0, u"\u00e9\u0d0a");
                break;
            }
            case EChange::OtherEnd: {
                const uint8_t own = doc->RecordAt(150)->GetLineEnd();
                const uint8_t other = own == LineEndLf ? LineEndCr : LineEndLf;
                doc->RecordAt(150)->SetLineEnd(other);
                m_ends[150] = other == LineEndCr ? u"\r" : u"\n";
                break;
            }
            case EChange::NoEnd:
                doc->RecordAt(150)->SetLineEnd(LineEndNone);
                m_ends[150] = u"";
                break;
            case EChange::SmallBlocks: doc->m_File.SetBlockShiftForTest(12); break;
            }
            g_nMaxThread = 2;
            CWriteFaultInjector counts;
            const CSaveRun run =
                Save(*doc, codePage, 0, false, nullptr, 0, -1, EFamily::Dispatch, {0, 1, 1 << 20});
            EXPECT_TRUE(run.ok);
            EXPECT_TRUE(run.bytes == Bytes(f.bigEndian, f.finalEnd));
            if (c.change == EChange::SmallBlocks)
                EXPECT_GE(counts.Calls(EWriteCall::Pwritev), body.size() / 4096);
            else
                EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), c.runs);
        }
    }
}

// Newline mode 3 and the bookmark filter take no runs (no vector writes) and write what they
// did line by line; a range ending before the last line keeps its last line end.
TEST_F(SaveWritersWideRuns, NewlineModeBookmarksAndRangesWriteWhatTheyDid)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "BE" : "LE");
        MakeLines(EEnds::Mixed);
        const uint32_t codePage = bigEndian ? 65538 : 65537;
        const std::string source = Bytes(bigEndian, true);
        CTempTestFile file((bigEndian ? "\xFE\xFF" : "\xFF\xFE") + source);
        const std::unique_ptr<CBasicDoc> doc = OpenInPlace(file, codePage);
        ASSERT_NE(doc, nullptr);
        g_nMaxThread = 2;
        const CWriterSizes parallel = {0, 1, 1 << 20};
        {
            CWriteFaultInjector counts;
            const CSaveRun run = Save(*doc, codePage, 3, false, nullptr, 0, -1, EFamily::Dispatch, parallel);
            EXPECT_TRUE(run.ok);
            EXPECT_TRUE(run.bytes == Bytes(bigEndian, true, u"\n"));
            EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 0u);
        }
        {
            // Lines [10, 20): the bytes between the starts of lines 10 and 20 (after the
            // signature of 2 bytes).
            const size_t from = size_t(doc->RecordAt(10)->GetStoredPos()) - 2;
            const size_t to = size_t(doc->RecordAt(20)->GetStoredPos()) - 2;
            CWriteFaultInjector counts;
            const CSaveRun run = Save(*doc, codePage, 0, false, nullptr, 10, 20, EFamily::Dispatch, parallel);
            EXPECT_TRUE(run.bytes == source.substr(from, to - from));
            EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 1u);
        }
        for (int64_t y = 0; y < doc->GetLineCount(); ++y)
            doc->RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
        CWriteFaultInjector counts;
        const CSaveRun run = Save(*doc, codePage, 0, true, nullptr, 0, -1, EFamily::Dispatch, parallel);
        EXPECT_TRUE(run.bytes == source);
        EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 0u);
    }
}

// A write failing inside a run ends the walk at once with the failure kept by the writer;
// nothing after it reaches the file.
TEST_F(SaveWritersWideRuns, FailureInsideARunStopsTheWalk)
{
    MakeLines(EEnds::CrLf);
    const std::string source = Bytes(false, true);
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel chunks" : "buffered");
        CTempTestFile file(source);
        const std::unique_ptr<CBasicDoc> doc = OpenInPlace(file, 65537);
        ASSERT_NE(doc, nullptr);
        g_nMaxThread = parallel ? 2 : 1;
        ExpectAFailureInsideARunStopsTheWalk(parallel, source.size(), [&](CMyFileWrite& writer) {
            CSaveBuf buf;
            const CNewlineTable& table = NewlineTableOf(65537);
            return WriteLinesWide(doc.get(), 0, doc->GetLineCount(), buf, writer, 65537, nullptr, table.m_apBytes,
                                  table.m_anLen, nullptr, false, 0);
        });
    }
}

}  // namespace
