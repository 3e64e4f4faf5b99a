// The UTF-16 reader workers through the choice of reader: every byte order, text store,
// record size and data access over one table of line shapes, NUL handling of streamed
// data and cut lines, a CR LF split by a refill, progress publishing and store failures.

#include "tests/document/read/read_test_util.h"

#include "core/document/read/read_text.h"
#include "core/runtime/lines/temp_file_store.h"

#include <random>

namespace {

using ov::S_OK;

struct CReaderSetup {
    bool bigEndian;
    uint8_t textStore;
    bool small;
    bool streamed;
    std::string Name() const
    {
        return std::string(bigEndian ? "be" : "le") + "_store" + std::to_string(textStore) + (small ? "_small" : "_full") +
               (streamed ? "_streamed" : "_whole");
    }
};

std::vector<CReaderSetup> AllSetups()
{
    std::vector<CReaderSetup> setups;
    for (bool be : {false, true})
        for (bool streamed : {false, true}) {
            setups.push_back({be, 0, false, streamed});
            setups.push_back({be, 0, true, streamed});
            setups.push_back({be, 1, true, streamed});
            setups.push_back({be, 2, true, streamed});
        }
    return setups;
}

struct CReadOptions {
    uint64_t maxLineBytes = 0;
    uint32_t lastLineOptions = 0;
    uint32_t breakLongLines = 0;
    uint64_t rangeEnd = ~uint64_t(0);
    bool stopBefore = false;
    bool firstScreen = false;
    /// The bytes of one streamed buffer (0: the default 64 MiB).
    uint64_t streamBytes = 0;
};

class CUtf16ReaderTest : public CSourceFileTest {
protected:
    /// Reads bytes into m_doc through the reader the choice picks; the status.
    ov::HRESULT Read(const std::string& bytes, const CReaderSetup& s, const CReadOptions& o = {})
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        std::unique_ptr<CMapSeam> seam;
        if (s.streamed) {
            seam = std::make_unique<CMapSeam>(-1);
            g_HostSettings.m_nMemoryThreshold = 101;
            g_nMaxMemoryFile = 0;
        } else {
            g_HostSettings.m_nMemoryThreshold = m_nThreshold;
            g_nMaxMemoryFile = m_nMaxFile;
        }
        m_doc.RemoveAll(true);
        if (s.small) {
            m_doc.m_aLines.FreeAllChunks();
            m_doc.m_aLines.m_bSmall = 1;
            m_doc.m_aLines.Grow();
            m_doc.m_aLines.UpdateEnd();
        }
        CMyFile& file = m_doc.m_File;
        ReleaseMyFile(file);
        file.m_pDoc = &m_doc;
        uint64_t start = 0, end = o.rangeEnd;
        uint32_t cp = 0;
        const uint32_t asked = s.bigEndian ? 65538 : 65537;
        EXPECT_EQ(Open(file, m_file->Path(), start, end, asked, cp, 0, 2, nullptr, 0), S_OK);
        if (o.streamBytes)
            file.m_nStreamBytes = o.streamBytes;
        if (o.maxLineBytes)
            file.m_nMaxLineBytes = o.maxLineBytes;
        EXPECT_TRUE(file.ReadFirstBufferW());
        if (!bytes.empty()) {
            EXPECT_EQ(file.m_nStorage == StorageStreamed, s.streamed);
        }
        m_data.reset(ov::NewReadData());
        CThreadReadData& data = *m_data;
        data.m_pDoc = &m_doc;
        data.m_pArray = &m_doc.m_aLines;
        data.m_pFile = &file;
        data.m_nTextStore = s.textStore;
        data.m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
        data.m_nReadBytes.store(file.m_nBomSize);
        data.m_nLastLineOptions = o.lastLineOptions;
        data.m_nBreakLongLines = o.breakLongLines;
        data.m_bFirstScreen = o.firstScreen;
        if (o.stopBefore)
            data.RequestStop();
        m_doc.m_pReadData = &data;
        m_doc.m_nFileCodePage = asked;
        m_doc.m_byDefReturnType = LineEndLf;
        m_doc.m_TempLineFile.Close();
        if (s.textStore == 2) {
            EXPECT_TRUE(m_doc.m_TempLineFile.Open());
        }
        const ov::HRESULT status = m_doc.ThreadReadFileToArraySub0(&data, &m_doc.m_aLines, &file);
        m_doc.m_pReadData = nullptr;
        return status;
    }

    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    CReadDataPtr m_data;
};

struct CShapeCase {
    const char* name;
    std::u16string text;
    uint64_t maxLineBytes;
    uint32_t lastLineOptions;
    uint32_t breakLongLines;
    std::vector<CLineSeen> expected;
};

TEST_F(CUtf16ReaderTest, LineShapesInEveryByteOrderStoreAndAccess)
{
    const std::u16string nul(1, u'\0');
    const CShapeCase cases[] = {
        {"empty_range_one_empty_record", u"", 0, 0, 0, {{u"", 0}}},
        {"ends_with_line_end_empty_last", u"ab\ncd\n", 0, 0, 0, {{u"ab", 2}, {u"cd", 2}, {u"", 0}}},
        {"last_line_without_end", u"ab\r\ncd", 0, 0, 0, {{u"ab", 0}, {u"cd", 0}}},
        {"cr_as_last_unit", u"ab\r", 0, 0, 0, {{u"ab", 1}, {u"", 0}}},
        {"mixed_line_ends", u"a\rb\nc\r\nd", 0, 0, 0, {{u"a", 1}, {u"b", 2}, {u"c", 0}, {u"d", 0}}},
        {"cr_cr_lf", u"a\r\r\nb", 0, 0, 0, {{u"a", 1}, {u"", 0}, {u"b", 0}}},
        {"unit_0d0a_is_ordinary", u"x\u0D0Ay\u0A0Dz", 0, 0, 0, {{u"x\u0D0Ay\u0A0Dz", 0}}},
        {"nul_becomes_space", u"a" + nul + u"b\ncd", 0, 0, 0, {{u"a b", 2}, {u"cd", 0}}},
        {"line_of_max_bytes_not_cut", u"abcd\nxy", 8, 0, 0, {{u"abcd", 2}, {u"xy", 0}}},
        {"long_line_cut_in_pieces", u"abcdefghij\nxy", 8, 0, 0, {{u"abcd", 3}, {u"efgh", 3}, {u"ij", 2}, {u"xy", 0}}},
        {"pieces_take_default_end", u"abcdefghij\nxy", 8, 0, 1, {{u"abcd", 2}, {u"efgh", 2}, {u"ij", 2}, {u"xy", 0}}},
        {"nul_in_later_piece", u"abcdef" + nul + u"h\n", 8, 0, 0, {{u"abcd", 3}, {u"ef h", 2}, {u"", 0}}},
        {"nul_in_first_piece_only", u"a" + nul + u"cdefgh\n", 8, 0, 0, {{u"a cd", 3}, {u"efgh", 2}, {u"", 0}}},
        {"last_line_option_adds_empty", u"ab\ncd", 0, 1, 0, {{u"ab", 2}, {u"cd", 0}, {u"", 0}}},
        {"last_line_option_after_line_end", u"ab\n", 0, 1, 0, {{u"ab", 2}, {u"", 0}}},
        {"unit_long_rest_cut", u"abcdefghi", 8, 0, 0, {{u"abcd", 3}, {u"efgh", 3}, {u"i", 0}}},
    };
    for (const CReaderSetup& s : AllSetups()) {
        for (const CShapeCase& c : cases) {
            SCOPED_TRACE(s.Name() + " " + c.name);
            const std::string bytes = Utf16Bytes(c.text, s.bigEndian);
            ASSERT_EQ(Read(bytes, s, {c.maxLineBytes, c.lastLineOptions, c.breakLongLines}), S_OK);
            EXPECT_EQ(LinesOf(m_doc), c.expected);
            EXPECT_EQ(m_data->m_nReadBytes.load(), bytes.size());
            EXPECT_EQ(m_doc.m_nViewLines.load(), m_doc.GetLineCount());
            // Text store 1 leaves the lines without NUL in the file and copies the others.
            if (s.textStore != 1)
                continue;
            for (int64_t i = 0; i < m_doc.GetLineCount(); ++i) {
                const bool copied = c.expected[size_t(i)].text.find(u' ') != std::u16string::npos;
                EXPECT_EQ(m_doc.RecordAt(i)->InSourceFile(), !copied)
                    << "line " << i;
            }
        }
    }
}

// A range that ends inside a line ends at the last line end read: the range end is
// lowered and the last record is empty.
TEST_F(CUtf16ReaderTest, RangeEndingInsideALineGivesItBack)
{
    for (const CReaderSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CReadOptions options;
        options.rangeEnd = 10;  // "ab\ncd" of "ab\ncdef\ngh"
        ASSERT_EQ(Read(Utf16Bytes(u"ab\ncdef\ngh", s.bigEndian), s, options), S_OK);
        const std::vector<CLineSeen> expected = {{u"ab", 2}, {u"", 0}};
        EXPECT_EQ(LinesOf(m_doc), expected);
        EXPECT_EQ(m_doc.m_File.m_nRangeEnd, 6u);
        EXPECT_EQ(m_data->m_nReadBytes.load(), 6u);
    }
}

// A stop already asked still lets the reader store one line and ends the range after it;
// the first-screen pass stops after its first MiB, and a shorter range ends as usual with
// the pass marked finished.
TEST_F(CUtf16ReaderTest, StopAndFirstScreenEnds)
{
    std::u16string big;
    for (int i = 0; i < 40000; ++i)
        big += u"twenty-two units line\n";  // 44 bytes a line, 1,760,000 bytes
    for (const CReaderSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CReadOptions stop;
        stop.stopBefore = true;
        ASSERT_EQ(Read(Utf16Bytes(u"ab\r\ncd\nef", s.bigEndian), s, stop), S_OK);
        EXPECT_EQ(m_doc.GetLineCount(), 1);
        EXPECT_EQ(m_doc.m_File.m_nRangeEnd, 8u) << "range start plus the bytes read";

        CReadOptions first;
        first.firstScreen = true;
        ASSERT_EQ(Read(Utf16Bytes(big, s.bigEndian), s, first), S_OK);
        const int64_t linesAtFirstMiB = (0x100000 + 43) / 44;
        EXPECT_EQ(m_doc.GetLineCount(), linesAtFirstMiB);
        EXPECT_EQ(m_data->m_nFirstScreenLines, uint64_t(linesAtFirstMiB));
        EXPECT_FALSE(m_data->m_bFinished);
        EXPECT_EQ(m_doc.m_nViewLines.load(), linesAtFirstMiB);

        ASSERT_EQ(Read(Utf16Bytes(u"short\nrange", s.bigEndian), s, first), S_OK);
        EXPECT_EQ(m_doc.GetLineCount(), 2);
        EXPECT_TRUE(m_data->m_bFinished);
    }
}

// NUL units that only a later refill brings, also in the second piece of a cut line, are
// stored as spaces by every streamed reader.
TEST_F(CUtf16ReaderTest, StreamedNulAfterTheFirstBufferBecomesSpace)
{
    const size_t firstUnits = size_t(1) << 25;  // one 64 MiB buffer
    std::u16string text(firstUnits + 8000, u'a');
    for (size_t i = 999; i < text.size(); i += 1000)
        text[i] = u'\n';
    // A line cut at 4,096 bytes that starts in the first buffer; its second piece holds a
    // NUL that only the refill brings.
    const size_t lineStart = firstUnits - 1024;
    for (size_t i = lineStart - 1000; i < lineStart + 3000; ++i)
        text[i] = u'b';
    text[lineStart - 1] = u'\n';
    text[lineStart + 2500] = u'\0';
    text[lineStart + 3000] = u'\n';
    text[firstUnits + 5000] = u'\0';
    for (bool be : {false, true}) {
        for (uint8_t store : {0, 2}) {
            const CReaderSetup s{be, store, store != 0, true};
            SCOPED_TRACE(s.Name());
            ASSERT_EQ(Read(Utf16Bytes(text, be), s, {4096, 0, 0}), S_OK);
            const std::vector<CLineSeen> lines = LinesOf(m_doc);
            size_t nulLeft = 0, spaces = 0;
            for (const CLineSeen& line : lines) {
                nulLeft += std::count(line.text.begin(), line.text.end(), u'\0');
                spaces += std::count(line.text.begin(), line.text.end(), u' ');
            }
            EXPECT_EQ(nulLeft, 0u);
            EXPECT_EQ(spaces, 2u);
            EXPECT_TRUE(m_doc.m_File.m_bFileHasNull);
        }
    }
}

// A CR that ends a streamed 64 MiB buffer and its LF at the start of the next make one
// CR LF line end, in both byte orders and every text store.
TEST_F(CUtf16ReaderTest, CrLfSplitByAStreamedRefill)
{
    const size_t firstUnits = size_t(1) << 25;
    std::u16string text(firstUnits + 8, u'x');
    for (size_t i = 999; i < firstUnits - 2; i += 1000)
        text[i] = u'\n';
    text[firstUnits - 1] = u'\r';
    text[firstUnits] = u'\n';
    const size_t lastLf = text.rfind(u'\n', firstUnits - 2);
    for (bool be : {false, true}) {
        for (uint8_t store : {0, 1, 2}) {
            const CReaderSetup s{be, store, store != 0, true};
            SCOPED_TRACE(s.Name());
            ASSERT_EQ(Read(Utf16Bytes(text, be), s), S_OK);
            const int64_t n = m_doc.GetLineCount();
            ASSERT_EQ(n, int64_t(firstUnits / 1000) + 2);
            CStrLine* split = m_doc.RecordAt(n - 2);
            EXPECT_EQ(split->GetLineEnd(), LineEndCrLf);
            EXPECT_EQ(m_doc.TextOf(n - 2).size(), firstUnits - 1 - (lastLf + 1));
            EXPECT_EQ(m_doc.TextOf(n - 1), std::u16string(7, u'x'));
        }
    }
}

// Seeded text of short lines with CR LF, CR and LF ends streamed through buffers of a few
// units, so that CR LF pairs fall across buffer ends, also where the line began at the
// buffer's start: the records, the pieces of a cut line joined, are the lines the text
// holds with their line ends (a CR LF split by a buffer's end is one line end, as in the
// byte readers), in both byte orders and every text store.
TEST_F(CUtf16ReaderTest, CrLfAcrossTinyStreamedBuffersIsOneLineEnd)
{
    static const char16_t* const Ends[] = {u"\r\n", u"\r", u"\n"};
    std::mt19937 rng(5101);
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        std::u16string text;
        const int lines = 1 + int(rng() % 6);
        for (int i = 0; i < lines; ++i)
            text += std::u16string(rng() % 9, char16_t(u'a' + i)) + Ends[rng() % 3];
        // The lines by the rule: CR then LF is one line end, else CR and LF each end a line.
        std::vector<CLineSeen> want(1, CLineSeen{u"", 0});
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != u'\r' && text[i] != u'\n') {
                want.back().text += text[i];
                continue;
            }
            const bool pair = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            want.back().kind = pair ? LineEndCrLf : text[i] == u'\r' ? LineEndCr : LineEndLf;
            i += pair;
            want.push_back({u"", 0});
        }
        for (const uint64_t streamBytes : {8u, 10u, 12u, 14u, 16u, 18u}) {
            for (const CReaderSetup& s : AllSetups()) {
                if (!s.streamed)
                    continue;
                SCOPED_TRACE(s.Name() + ", round " + std::to_string(round) + ", buffers of " +
                             std::to_string(streamBytes) + " bytes");
                ASSERT_EQ(Read(Utf16Bytes(text, s.bigEndian), s, {.streamBytes = streamBytes}), S_OK);
                std::vector<CLineSeen> got(1, CLineSeen{u"", 0});
                for (int64_t y = 0; y < m_doc.GetLineCount(); ++y) {
                    got.back().text += m_doc.TextOf(y);
                    const int kind = m_doc.RecordAt(y)->GetLineEnd();
                    if (kind != LineEndNone && y + 1 < m_doc.GetLineCount()) {
                        got.back().kind = kind;
                        got.push_back({u"", 0});
                    }
                }
                EXPECT_EQ(got, want);
            }
        }
    }
}

// Every reader publishes the lines read while it runs, also with text store 0 and small
// records; the check-characters flag follows the units stored.
TEST_F(CUtf16ReaderTest, PublishesLinesAndNotesComplexUnits)
{
    struct CCase {
        const char* name;
        std::u16string text;
        bool checkChars;
    };
    const CCase cases[] = {
        {"latin_only", u"caf\u00E9\nna\u00EFve", false},
        {"combining_mark", u"cafe\u0301\nx", true},
        {"surrogate_pair", u"a\nb\U0001F600", true},
    };
    for (const CReaderSetup& s : AllSetups()) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(s.Name() + " " + c.name);
            m_doc.m_bCheckChars = false;
            ASSERT_EQ(Read(Utf16Bytes(c.text, s.bigEndian), s), S_OK);
            EXPECT_EQ(m_doc.m_bCheckChars, c.checkChars);
            EXPECT_EQ(m_doc.m_nViewLines.load(), 2);
        }
    }
}

// The temporary line file refusing a line ends the read with a failure instead of a
// record without text.
TEST_F(CUtf16ReaderTest, TemporaryStoreFailureEndsTheRead)
{
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"line-" + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "be" : "le");
        m_doc.m_TempLineFile.SetGeometryForTest(12, 4);
        m_doc.m_TempLineFile.m_pfnWriteFile = [](ov::FileHandle, const void*, uint64_t) { return false; };
        const ov::HRESULT status = Read(Utf16Bytes(text, be), {be, 2, true, false});
        EXPECT_TRUE(ov::Failed(status));
        EXPECT_LT(m_doc.GetLineCount(), 2000);
        m_doc.m_TempLineFile.m_pfnWriteFile = nullptr;
        m_doc.m_TempLineFile.Close();
    }
}

}  // namespace
