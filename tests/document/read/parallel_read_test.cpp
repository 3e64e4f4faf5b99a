// The parallel read of known-size buffers through the read driver: parallel equals
// sequential over seeded files (encodings, text stores, 1 to 15 threads, 64-byte parts,
// windows, the empty last line, portions); forged part counts and the serial re-read; out
// of memory in one part; the cutter's edge cases; the rate that sizes the next buffer; the
// hexadecimal layout; stop and progress from another thread.

#include "tests/document/read/read_test_util.h"

#include "core/document/read/parallel_read.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/open_file_harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

using ov::S_OK;

/// What the wrapped cutter does and saw.
struct CScan {
    bool cut = true;          ///< false: nothing is cut, so the sequential reader reads all
    uint64_t window = 0;      ///< > 0: the mapped range is stepped in windows of this size
    int forgePart = -1;       ///< part whose count the first cut forges
    int forgeDelta = 0;
    bool forgeTotal = true;   ///< the buffer's line count is forged along with it
    int calls = 0;
    int firstParts = 0;
    int maxParts = 0;
    int maxPieces = 0;  ///< the finer pieces the parts were cut into
    std::vector<uint8_t> kinds;
    bool sawNul = false;
};

ov::HRESULT ScanWrapper(CMyFile* file, CThreadReadData* data, void* context)
{
    auto& s = *static_cast<CScan*>(context);
    if (!s.cut)
        return S_OK;
    if (s.window && s.calls == 0 && file->m_nStorage == StorageMappedWhole && !file->m_bWindowed &&
        uint64_t(file->m_pDataEnd - file->m_pRead) > s.window) {
        file->m_bWindowed = file->m_bFirstWindow = 1;
        file->m_nViewSize = s.window;
        file->m_pDataEnd = file->m_pRead + s.window;
    }
    const ov::HRESULT status = ScanNewLines(file, data);
    const int parts = int(file->m_vThreadFile.size());
    if (s.calls == 0)
        s.firstParts = parts;
    s.maxParts = std::max(s.maxParts, parts);
    s.maxPieces = std::max(s.maxPieces, int(file->m_vThreadPieces.size()));
    s.kinds.push_back(file->m_nNLType);
    s.sawNul |= file->m_bContainNull != 0;
    if (s.calls == 0 && s.forgePart >= 0 && s.forgePart < parts) {
        file->m_vThreadFile[size_t(s.forgePart)].nLines += s.forgeDelta;
        if (s.forgeTotal)
            file->m_nNumOfNL += s.forgeDelta;
    }
    ++s.calls;
    return status;
}

struct CDriverOptions {
    uint32_t lastLineOptions = 0;
};

int64_t Driver(CTestDoc& doc, CThreadReadData& data, void* context)
{
    if (context)
        data.m_nLastLineOptions = static_cast<CDriverOptions*>(context)->lastLineOptions;
    doc.m_pReadData = &data;
    const int64_t result = doc.ThreadReadFileToArray2();
    doc.m_pReadData = nullptr;
    return result;
}

/// What a read left in the document.
struct CDocSeen {
    int64_t result = 0;
    std::vector<CLineSeen> lines;
    std::vector<uint64_t> viewLines;
    int64_t viewLineCount = 0;
    int32_t longest = 0;
    int64_t readEnd = 0;
    int notFileBytes = 0;
    bool checkChars = false;
    std::vector<std::string> messages;
    /// Records the parallel read noted as stored with no line marks, and how many of those
    /// carry a mark all the same (the open's clear of the marks skips them).
    int64_t bornClean = 0;
    int64_t markedBornClean = 0;
    bool operator==(const CDocSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CDocSeen& d)
{
    os << "result " << d.result << ", " << d.lines.size() << " lines, view lines " << d.viewLineCount
       << ", longest " << d.longest << ", read end " << d.readEnd << ", lossy " << d.notFileBytes << ", check "
       << d.checkChars << "\n";
    for (size_t i = 0; i < d.lines.size() && i < 40; ++i)
        os << "  " << i << ": " << d.lines[i] << " view " << (i < d.viewLines.size() ? d.viewLines[i] : 0) << "\n";
    return os;
}

struct CSetup {
    uint8_t openMode = 2;      ///< 2 in memory, 1 left in the file
    int threads = 4;
    uint64_t partBytes = 64;
    uint64_t window = 0;
    uint32_t lastLineOptions = 0;
    int64_t start = 0;
    int64_t end = -1;
    uint64_t pieceBytes = 0;  ///< least bytes of a piece the workers share (0: the default)
};

/// The two reads field by field, naming the first line that differs.
void ExpectSameSeen(const CDocSeen& got, const CDocSeen& want)
{
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.lines.size(), want.lines.size());
    for (size_t i = 0; i < std::min(got.lines.size(), want.lines.size()); ++i) {
        if (got.lines[i] != want.lines[i] || got.viewLines[i] != want.viewLines[i]) {
            ADD_FAILURE() << "line " << i << ": " << got.lines[i] << " view " << got.viewLines[i] << ", want "
                          << want.lines[i] << " view " << want.viewLines[i];
            break;
        }
    }
    EXPECT_EQ(got.viewLineCount, want.viewLineCount);
    EXPECT_EQ(got.longest, want.longest);
    EXPECT_EQ(got.readEnd, want.readEnd);
    EXPECT_EQ(got.notFileBytes, want.notFileBytes);
    EXPECT_EQ(got.checkChars, want.checkChars);
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_TRUE(got.messages.empty()) << got.messages.front();
    EXPECT_EQ(got.markedBornClean, 0) << "a record noted as born clean carries a line mark";
    EXPECT_EQ(want.bornClean, 0) << "the sequential read notes no records";
}

class CParallelReadTest : public CSourceFileTest {
protected:
    void TearDown() override
    {
        g_bUseTempFileRead = false;
        g_nThreadsUsed.store(0);
        CSourceFileTest::TearDown();
    }

    /// Reads the file into doc; the cutter through scan.
    int64_t ReadInto(CTestDoc& doc, const CSetup& s, CScan& scan, uint32_t codePage)
    {
        Prepare(doc, s, scan);
        return Run(doc, s, codePage);
    }

    void Prepare(CTestDoc& doc, const CSetup& s, CScan& scan)
    {
        m_tuning = CParallelReadTuning();
        m_tuning.m_nPartBytes = s.partBytes;
        m_tuning.m_nThreads = s.threads;
        m_tuning.m_nReadAheadBytes = s.window;
        m_tuning.m_nPieceBytes = s.pieceBytes;
        m_tuning.m_pfnPartStart = m_pfnPartStart;
        m_tuning.m_pfnPartFailed = m_pfnPartFailed;
        m_tuning.m_pContext = m_pPartContext;
        doc.m_pParallelReadTuning = &m_tuning;
        m_seams = CReadWorkerSeams();
        m_seams.m_pfnScanNewLines = &ScanWrapper;
        m_seams.m_pContext = &scan;
        doc.m_pReadSeams = &m_seams;
        doc.m_nOpenMode = s.openMode;
        g_bUseTempFileRead = s.openMode == 1;
        doc.m_nReadStart = s.start;
        doc.m_nReadEnd = s.end;
        m_harness = std::make_unique<COpenFileHarness>(doc);
    }

    int64_t Run(CTestDoc& doc, const CSetup& s, uint32_t codePage)
    {
        (void)doc;
        CDriverOptions options{s.lastLineOptions};
        const int64_t result = m_harness->OpenFile(m_file->Path(), codePage, s.start, s.end, &Driver, &options);
        EXPECT_EQ(g_nThreadsUsed.load(), 0) << "the read gave its threads back";
        return result;
    }

    CDocSeen Read(const CSetup& s, CScan& scan, uint32_t codePage)
    {
        CTestDoc doc;
        CDocSeen seen;
        seen.result = ReadInto(doc, s, scan, codePage);
        seen.lines = LinesOf(doc);
        for (int64_t i = 0; i < doc.GetLineCount(); ++i)
            seen.viewLines.push_back(doc.m_aLines.m_bSmall ? 0 : doc.RecordAt(i)->GetViewLine());
        seen.viewLineCount = doc.m_nViewLines.load();
        seen.longest = doc.m_nLongestLine;
        seen.readEnd = doc.m_nReadEnd;
        seen.notFileBytes = doc.m_bTextNotFileBytes;
        seen.checkChars = doc.m_bCheckChars;
        seen.messages = doc.m_prompt.m_asked;
        const int64_t cleanEnd = std::min(doc.m_nBornCleanEnd, doc.GetLineCount());
        seen.bornClean = std::max<int64_t>(cleanEnd - doc.m_nBornCleanFirst, 0);
        for (int64_t i = doc.m_nBornCleanFirst; i < cleanEnd; ++i) {
            const CStrLine* rec = doc.RecordAt(i);
            if ((rec->m_wFlags & LineFlag::Changed) || (rec->m_byFlags & LINE_CHANGED_BEFORE))
                ++seen.markedBornClean;
        }
        return seen;
    }

    /// The parallel read of bytes and a forced sequential read of the same file.
    /// The parallel read of bytes and a forced sequential read of the same file; the most
    /// pieces the cutter made (0: the parts were read whole).
    int ExpectSame(const std::string& bytes, uint32_t codePage, const CSetup& s, bool expectParts = true)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        CScan parallel;
        parallel.window = s.window;
        const CDocSeen got = Read(s, parallel, codePage);
        CScan serial;
        serial.cut = false;
        CSetup plain = s;
        plain.window = 0;
        const CDocSeen want = Read(plain, serial, codePage);
        ExpectSameSeen(got, want);
        if (::testing::Test::HasFailure() && getenv("OV_DUMP"))
            std::cerr << got << want;
        if (expectParts && s.start == 0 && s.end == -1 && bytes.size() > 3 * s.partBytes && s.threads > 1) {
            EXPECT_GT(parallel.maxParts, 1) << "the buffer was cut into parts";
        }
        m_nBornClean += got.bornClean;
        return parallel.maxPieces;
    }

    std::unique_ptr<CTempTestFile> m_file;
    /// Records the parallel reads of ExpectSame noted as born clean, all together.
    int64_t m_nBornClean = 0;
    std::unique_ptr<COpenFileHarness> m_harness;
    CParallelReadTuning m_tuning;
    CReadWorkerSeams m_seams;
    void (*m_pfnPartStart)(int32_t, void*) = nullptr;
    void (*m_pfnPartFailed)(int32_t, int32_t, void*) = nullptr;
    void* m_pPartContext = nullptr;
};

/// Seeded text of an encoding: lines of 0 to 30 characters with one line-end kind.
struct CTextMaker {
    std::mt19937 rng;
    uint32_t codePage;

    std::string Char()
    {
        const int pick = int(rng() % 10);
        switch (codePage) {
        case 65001: {
            static const char* const chars[] = {"a", "b", "z", " ", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                                "q", "0", "\xCC\x81"};
            return chars[pick];
        }
        case 932: {
            static const char* const chars[] = {"a", "b", "\x82\xA0", "\xB1", "\x93\xFA", " ", "x", "y", "9", "\x81\x5C"};
            return chars[pick];
        }
        default: {
            static const char* const chars[] = {"a", "b", "\xE9", " ", "c", "\xFC", "d", "e", "f", "g"};
            return chars[pick];
        }
        }
    }
    std::u16string Unit()
    {
        static const char16_t chars[] = {u'a', u'b', u' ', 0x00E9, 0x65E5, 0x0301, u'z', 0xD83D, u'0', u'x'};
        const int pick = int(rng() % 10);
        if (chars[pick] == 0xD83D)
            return u"\xD83D\xDE00";
        return std::u16string(1, chars[pick]);
    }
    /// The file's bytes for lines lines ending in kind (0 CR LF, 1 CR, 2 LF).
    std::string File(int lines, int kind, bool finalBreak)
    {
        const bool wide = codePage == 65537 || codePage == 65538;
        std::u16string wideText;
        std::string text;
        const char* brk = kind == 0 ? "\r\n" : kind == 1 ? "\r" : "\n";
        for (int i = 0; i < lines; ++i) {
            const int n = int(rng() % 31);
            for (int c = 0; c < n; ++c) {
                if (wide)
                    wideText += Unit();
                else
                    text += Char();
            }
            if (i + 1 < lines || finalBreak) {
                text += brk;
                for (const char* p = brk; *p; ++p)
                    wideText += char16_t(*p);
            }
        }
        return wide ? Utf16Bytes(wideText, codePage == 65538) : text;
    }
};

TEST_F(CParallelReadTest, ParallelEqualsSequential)
{
    const uint32_t pages[] = {65001, 65537, 65538, 932, 1252};
    std::mt19937 rng(20261218);
    int round = 0;
    for (uint32_t cp : pages) {
        CTextMaker maker{std::mt19937(cp), cp};
        for (int i = 0; i < 24; ++i, ++round) {
            CSetup s;
            s.threads = 1 + round % 15;
            s.openMode = i % 3 == 2 ? 1 : 2;
            s.lastLineOptions = i % 4 == 1 ? 1 : 0;
            const int kind = int(rng() % 3);
            const bool finalBreak = i % 2 == 0;
            const int lines = i < 2 ? i : 1 + int(rng() % 120);
            const std::string bytes = maker.File(lines, kind, finalBreak);
            SCOPED_TRACE("code page " + std::to_string(cp) + " round " + std::to_string(i) + " threads " +
                         std::to_string(s.threads) + " mode " + std::to_string(s.openMode) + " kind " +
                         std::to_string(kind) + " bytes " + std::to_string(bytes.size()));
            ExpectSame(bytes, cp, s);
        }
    }
    EXPECT_GT(m_nBornClean, 0) << "the parallel reads noted the records they stored";
}

// Lines of characters of more than one byte read into memory take only the heap their
// units need: each line's text block follows the one before it in its part without a gap
// (the bytes that gave fewer units go back to the heap), so a block's end is where the
// next line of the part starts, in UTF-8, 932 and 1252 alike, on one worker and many.
TEST_F(CParallelReadTest, LinesReadIntoMemoryTakeOnlyTheHeapTheirUnitsNeed)
{
    for (uint32_t cp : {65001u, 932u, 1252u}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE("code page " + std::to_string(cp) + " threads " + std::to_string(threads));
            CTextMaker maker{std::mt19937(cp + 7), cp};
            m_file = std::make_unique<CTempTestFile>(maker.File(400, 2, true));
            CSetup s;
            s.threads = threads;
            s.partBytes = 512;
            CScan scan;
            CTestDoc doc;
            ASSERT_GE(ReadInto(doc, s, scan, cp), 0);
            int64_t touching = 0, multiByte = 0;
            for (int64_t y = 0; y + 1 < doc.GetLineCount(); ++y) {
                const StrStruct* a = doc.RecordAt(y)->m_pText;
                const StrStruct* b = doc.RecordAt(y + 1)->m_pText;
                if (!a || !b || a == &EmptyStrStruct || b == &EmptyStrStruct)
                    continue;
                const char* const aEnd = reinterpret_cast<const char*>(a) + StrStructBytes(a->m_nLen);
                const char* const bBegin = reinterpret_cast<const char*>(b);
                // Parts and heap blocks start apart; within a part the next text starts at
                // the end of this one, never after a gap of fewer bytes than a page.
                if (bBegin > aEnd - StrStructBytes(a->m_nLen) && bBegin < aEnd + 4096) {
                    EXPECT_EQ(bBegin, aEnd) << "line " << y;
                    ++touching;
                }
                for (int32_t i = 0; i < a->m_nLen; ++i)
                    if (a->Text()[i] >= 0x80) {
                        ++multiByte;
                        break;
                    }
            }
            EXPECT_GT(touching, 200);
            EXPECT_GT(multiByte, 100);
        }
    }
}

TEST_F(CParallelReadTest, WindowsPortionsAndMixedLineEnds)
{
    std::mt19937 rng(7);
    for (uint32_t cp : {65001u, 65537u, 65538u}) {
        CTextMaker maker{std::mt19937(cp + 1), cp};
        for (int i = 0; i < 12; ++i) {
            const int kind = i % 3;
            std::string bytes = maker.File(60 + int(rng() % 100), kind, i % 2 == 0);
            if (i % 4 == 3)
                bytes += maker.File(40, (kind + 1) % 3, true);  // another line end from here on
            CSetup s;
            s.threads = 2 + i % 14;
            s.openMode = i % 2 ? 1 : 2;
            s.window = 2 * (20 + rng() % 300);
            s.lastLineOptions = i % 5 == 0;
            SCOPED_TRACE("windows cp " + std::to_string(cp) + " round " + std::to_string(i) + " window " +
                         std::to_string(s.window));
            ExpectSame(bytes, cp, s, false);
            s.window = 0;
            s.start = int64_t(bytes.size() / 3) & ~int64_t(1);
            s.end = int64_t(bytes.size() * 2 / 3);
            SCOPED_TRACE("portion");
            ExpectSame(bytes, cp, s, false);
        }
    }
}

TEST_F(CParallelReadTest, CrLfSplitAcrossWindows)
{
    // Each window ends between a CR and its LF.
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += std::string(size_t(i % 7), char('a' + i % 26)) + "\r\n";
    for (uint64_t window : {2u, 8u, 10u, 64u, 100u}) {
        SCOPED_TRACE(window);
        CSetup s;
        s.window = window;
        ExpectSame(bytes, 65001, s, false);
    }
}

TEST_F(CParallelReadTest, LossyAndComplexTextIsNotedAsTheByteReadersNoteIt)
{
    std::string utf8;
    for (int i = 0; i < 60; ++i)
        utf8 += i == 41 ? std::string("bad \xFF byte\n") : std::string("line ") + std::to_string(i) + "\n";
    CSetup s;
    ExpectSame(utf8, 65001, s);
    std::string accents;
    for (int i = 0; i < 60; ++i)
        accents += i == 50 ? std::string("e\xCC\x81\n") : std::string("plain text\n");
    ExpectSame(accents, 65001, s);
    std::string cp1252;
    for (int i = 0; i < 60; ++i)
        cp1252 += i == 30 ? std::string("undefined \x81 byte\n") : std::string("caf\xE9\n");
    ExpectSame(cp1252, 1252, s);
}

// A line of one part a save in the page writes as other bytes (a character with two codes,
// UTF-7 in another form) is noted as the byte readers note it; a file that comes back as it
// is is not.
TEST_F(CParallelReadTest, TextASaveWritesOtherwiseIsNotedAsTheByteReadersNoteIt)
{
    struct CCase {
        uint32_t codePage;
        const char* line;  // line 41 of 60
        bool rewritten;
    };
    const CCase cases[] = {
        {932, "\x87\x9A", true}, {932, "\xFA\x4A", true}, {932, "\x82\xA0", false},
        {950, "\xA2\xCC", true}, {950, "\xA4\x51", false},
        {65000, "+AGE-", true}, {65000, "a+AH4-b", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.line);
        std::string bytes;
        for (int i = 0; i < 60; ++i)
            bytes += i == 41 ? std::string(c.line) + "\n" : std::string("line ") + std::to_string(i) + "\n";
        CSetup s;
        ExpectSame(bytes, c.codePage, s, false);
        CScan scan;
        const CDocSeen got = Read(s, scan, c.codePage);
        EXPECT_EQ((got.notFileBytes & ReadLossRewritten) != 0, c.rewritten);
    }
}

// A character from U+0300 on in a part asks for the full measure also when its lines are
// left in the file (measured from it later, as the same text in memory would be).
TEST_F(CParallelReadTest, ComplexCharactersAreNotedInEveryOpenMode)
{
    struct CCase {
        const char* name;
        const char* odd;
        bool flag;
    };
    const CCase cases[] = {
        {"latin_only", "caf\xC3\xA9\n", false},
        {"combining_mark", "e\xCC\x81\n", true},
        {"wide", "\xE6\x97\xA5\n", true},
        {"surrogate_pair", "\xF0\x9F\x98\x80\n", true},
    };
    for (const CCase& c : cases)
        for (uint8_t mode : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            std::string bytes;
            for (int i = 0; i < 60; ++i)
                bytes += i == 50 ? std::string(c.odd) : std::string("plain text\n");
            CSetup s;
            s.openMode = mode;
            ExpectSame(bytes, 65001, s);
            CScan scan;
            EXPECT_EQ(Read(s, scan, 65001).checkChars, c.flag);
        }
}

TEST_F(CParallelReadTest, LongPartsOfShortAndLongLinesWithBadBytes)
{
    // Parts of several hundred KiB: UTF-8 is checked span by span as lines are stored, and
    // line ends are found in blocks of 64 bytes. Lines of every length around a block, lines
    // longer than a span, and bytes that are not UTF-8 in the first span and in a span after valid ones.
    std::mt19937 rng(1218);
    auto line = [&](size_t n) {
        static const char* const chars[] = {"a", "b", " ", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "x", "7"};
        std::string text;
        while (text.size() < n)
            text += chars[rng() % 8];
        return text;
    };
    for (const int kind : {0, 1, 2}) {
        const char* brk = kind == 0 ? "\r\n" : kind == 1 ? "\r" : "\n";
        std::string bytes;
        for (int i = 0; bytes.size() < 1500000; ++i) {
            const size_t n = i % 997 == 500 ? 150000 + rng() % 90000 : i % 13 == 0 ? 60 + rng() % 140 : rng() % 70;
            bytes += line(n);
            if (i == 3 || i == 12000)
                bytes += "\xFF";
            bytes += brk;
        }
        bytes += line(100);  // a last line without a line end
        for (const uint8_t mode : {uint8_t(1), uint8_t(2)}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " mode " + std::to_string(mode));
            CSetup s;
            s.openMode = mode;
            s.threads = 4;
            ExpectSame(bytes, 65001, s);
        }
    }
}

// Parts cut into pieces that the part workers take as each finishes: every line, view line,
// note and message is the sequential read's, in both open modes, for the byte pages read a
// piece of lines at a time and the page decoded across lines, with a bad byte and a combining
// mark in a late piece, windows that carry a line end into the next buffer, and workers fewer
// than the pieces.
TEST_F(CParallelReadTest, PiecesSharedByTheWorkersReadAsOnePass)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        uint64_t window;
        int threads;
    };
    const CCase cases[] = {
        {"utf8", 65001, 0, 4},          {"utf8_windows", 65001, 9000, 3}, {"utf8_two_workers", 65001, 0, 2},
        {"single_byte", 1252, 0, 4},    {"double_byte", 932, 0, 5},       {"single_byte_windows", 1252, 7000, 4},
    };
    for (const CCase& c : cases) {
        CTextMaker maker{std::mt19937(c.codePage + c.threads), c.codePage};
        for (const int kind : {0, 1, 2}) {
            std::string bytes = maker.File(1500, kind, kind != 1);
            const size_t late = bytes.size() * 3 / 4;
            const size_t at = bytes.find(kind == 2 ? '\n' : '\r', late);
            bytes.insert(at, c.codePage == 65001 ? "\xFF e\xCC\x81" : c.codePage == 1252 ? "\x81" : "\x85");
            for (const uint8_t mode : {uint8_t(1), uint8_t(2)}) {
                SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(kind) + " mode " + std::to_string(mode));
                CSetup s;
                s.openMode = mode;
                s.threads = c.threads;
                s.partBytes = 256;
                s.pieceBytes = 512;
                s.window = c.window;
                EXPECT_GT(ExpectSame(bytes, c.codePage, s), c.threads) << "the parts were cut into pieces";
            }
        }
    }
}

// A forged count of a part no longer matches its pieces: the parts are read whole, find the
// count wrong, and the open is repeated sequentially, as without pieces.
TEST_F(CParallelReadTest, ForgedPartCountWithPiecesRereadsSequentially)
{
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    CScan serial;
    serial.cut = false;
    CSetup s;
    s.partBytes = 256;
    s.pieceBytes = 512;
    const CDocSeen want = Read(s, serial, 65001);
    for (const bool total : {true, false}) {
        SCOPED_TRACE(total);
        CScan scan;
        scan.forgePart = 1;
        scan.forgeDelta = 1;
        scan.forgeTotal = total;
        CTestDoc doc;
        EXPECT_EQ(ReadInto(doc, s, scan, 65001), int64_t(bytes.size()));
        EXPECT_GT(scan.maxPieces, scan.maxParts);
        EXPECT_EQ(m_harness->m_nDriverCalls, 2) << "the open was repeated";
        EXPECT_EQ(LinesOf(doc), want.lines);
    }
}

// Running out of memory in one piece stops the pieces not yet taken and fails the open.
TEST_F(CParallelReadTest, OutOfMemoryInOnePieceStopsTheRest)
{
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += "some line of text " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    struct CPieceLog {
        std::atomic<int> started{0};
        std::atomic<bool> failed{false};
    } log;
    m_pPartContext = &log;
    // A piece after the failing one starts only once the read was asked to stop (at most
    // 30 s), so the other worker cannot read every piece left before the stop is set.
    m_pfnPartStart = [](int32_t piece, void* context) {
        auto* log = static_cast<CPieceLog*>(context);
        log->started.fetch_add(1);
        if (piece == 2)
            ov::RaiseNoMemory();
        for (int i = 0; piece > 2 && !log->failed.load() && i < 30000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    m_pfnPartFailed = [](int32_t, int32_t, void* context) { static_cast<CPieceLog*>(context)->failed.store(true); };
    for (uint8_t mode : {uint8_t(2), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        log.started = 0;
        log.failed = false;
        CSetup s;
        s.threads = 2;
        s.openMode = mode;
        s.partBytes = 256;
        s.pieceBytes = 512;
        CScan scan;
        CTestDoc doc;
        EXPECT_EQ(ReadInto(doc, s, scan, 65001), -1);
        EXPECT_GT(scan.maxPieces, 8);
        EXPECT_LT(log.started.load(), scan.maxPieces) << "the pieces left were not read";
        EXPECT_EQ(m_harness->m_nDriverCalls, 1);
        EXPECT_EQ(doc.GetLineCount(), 0);
    }
}

TEST_F(CParallelReadTest, ForgedPartCountRereadsSequentiallyWithoutMessage)
{
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    CScan serial;
    serial.cut = false;
    CSetup s;
    const CDocSeen want = Read(s, serial, 65001);
    struct CCase {
        const char* name;
        int delta;
        bool total;
    };
    const CCase cases[] = {
        {"count_too_large", 1, true}, {"count_too_small", -1, true}, {"counts_do_not_add_up", 2, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScan scan;
        scan.forgePart = 1;
        scan.forgeDelta = c.delta;
        scan.forgeTotal = c.total;
        CTestDoc doc;
        const int64_t result = ReadInto(doc, s, scan, 65001);
        EXPECT_EQ(result, int64_t(bytes.size()));
        EXPECT_EQ(m_harness->m_nDriverCalls, 2) << "the open was repeated";
        EXPECT_EQ(scan.calls, 1) << "the repeat reads sequentially";
        EXPECT_TRUE(doc.m_prompt.m_asked.empty());
        EXPECT_EQ(LinesOf(doc), want.lines);
        EXPECT_EQ(doc.m_nLongestLine, want.longest);
    }
}

TEST_F(CParallelReadTest, OutOfMemoryInOnePartStopsEveryPart)
{
    std::string bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "some line of text " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    struct CPartLog {
        std::atomic<int> started{0};
    } log;
    m_pPartContext = &log;
    m_pfnPartStart = [](int32_t part, void* context) {
        static_cast<CPartLog*>(context)->started.fetch_add(1);
        if (part == 1)
            ov::RaiseNoMemory();
    };
    for (uint8_t mode : {uint8_t(2), uint8_t(1)}) {
        SCOPED_TRACE(int(mode));
        CSetup s;
        s.threads = 8;
        s.openMode = mode;
        CScan scan;
        CTestDoc doc;
        EXPECT_EQ(ReadInto(doc, s, scan, 65001), -1);
        EXPECT_GT(scan.firstParts, 2);
        EXPECT_EQ(m_harness->m_nDriverCalls, 1) << "no sequential repeat after running out of memory";
        EXPECT_EQ(doc.GetLineCount(), 0);
        const std::vector<std::string> memoryMessage = {"ErrorCode " + std::to_string(int32_t(0x8007000Eu)) +
                                                        " style 16"};
        // Small records (the text left in the file) ask the document instead of a message.
        EXPECT_EQ(doc.m_prompt.m_asked, mode == 2 ? memoryMessage : std::vector<std::string>{});
    }
}

TEST_F(CParallelReadTest, CutterEdgeCases)
{
    auto lines = [](size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += std::string(99, 'x') + "\n";
        text.resize(bytes);
        return text;
    };
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        int maxThread;
        int used;
        int parts;
        uint8_t kind;
        bool nul;
    };
    const CCase cases[] = {
        {"600_KiB_8_free", lines(600 * 1024), 65001, 8, 0, 3, NL_LF, false},
        {"600_KiB_2_free", lines(600 * 1024), 65001, 8, 6, 2, NL_LF, false},
        {"600_KiB_none_free_still_one", lines(600 * 1024), 65001, 8, 9, 1, NL_LF, false},
        {"100_KiB", lines(100 * 1024), 65001, 8, 0, 1, NL_LF, false},
        {"no_line_end", std::string(5000, 'a'), 65001, 8, 0, 1, NL_NONE, false},
        {"nul_byte", std::string("one\ntw\0o\nthree\n", 15), 1252, 8, 0, 0, NL_NULL, true},
        {"nul_is_a_character_in_65539", std::string("one\ntw\0o\nthree\n", 15), 65539, 8, 0, 1, NL_LF, false},
        {"crlf", "a\r\nb\r\nc", 65001, 8, 0, 1, NL_CRLF, false},
        {"mixed", "a\r\nb\nc", 65001, 8, 0, 0, NL_INVALID, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& bytes = c.bytes;
        m_file = std::make_unique<CTempTestFile>(bytes);
        g_nMaxThread = c.maxThread;
        CScan scan;
        CTestDoc doc;
        g_nThreadsUsed.store(c.used);
        // The default part size and g_nMaxThread.
        m_tuning = CParallelReadTuning();
        doc.m_pParallelReadTuning = &m_tuning;
        m_seams = CReadWorkerSeams();
        m_seams.m_pfnScanNewLines = &ScanWrapper;
        m_seams.m_pContext = &scan;
        doc.m_pReadSeams = &m_seams;
        doc.m_nOpenMode = 2;
        COpenFileHarness harness(doc);
        EXPECT_EQ(harness.OpenFile(m_file->Path(), c.codePage, 0, -1, &Driver, nullptr), int64_t(bytes.size()));
        EXPECT_EQ(g_nThreadsUsed.load(), c.used);
        g_nThreadsUsed.store(0);
        ASSERT_GE(scan.calls, 1);
        EXPECT_EQ(scan.firstParts, c.parts);
        EXPECT_EQ(scan.kinds.front(), c.kind);
        EXPECT_EQ(scan.sawNul, c.nul);
        CScan serial;
        serial.cut = false;
        const CDocSeen want = Read(CSetup(), serial, c.codePage);
        EXPECT_EQ(LinesOf(doc), want.lines);
    }
}

TEST_F(CParallelReadTest, PortionsAreNeverCut)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "row " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    CScan scan;
    CSetup s;
    s.start = 40;
    CDocSeen got = Read(s, scan, 65001);
    EXPECT_GT(got.result, 0);
    EXPECT_EQ(scan.maxParts, 0);
}

TEST_F(CParallelReadTest, EmptyLastLineOfAdvancedOpen)
{
    CSetup s;
    s.lastLineOptions = 1;
    s.threads = 3;
    std::string bytes;
    for (int i = 0; i < 30; ++i)
        bytes += "text " + std::to_string(i) + (i < 29 ? "\n" : "");
    m_file = std::make_unique<CTempTestFile>(bytes);
    CScan scan;
    const CDocSeen got = Read(s, scan, 65001);
    ASSERT_EQ(got.lines.size(), 31u);
    EXPECT_EQ(got.lines[29], (CLineSeen{u"text 29", 0}));
    EXPECT_EQ(got.lines[30], (CLineSeen{u"", 0}));
    EXPECT_EQ(got.viewLines[30], 30u);
    EXPECT_GT(scan.maxParts, 1);
}

class CCalcEstimatedTimeTest : public ::testing::Test {
protected:
    static int64_t Now() { return s_nNow; }
    void SetUp() override
    {
        m_data.reset(ov::NewReadData());
        m_tuning.m_pfnNowMs = &Now;
        m_doc.m_pParallelReadTuning = &m_tuning;
        m_doc.m_pReadData = m_data.get();
        m_data->m_nStartTime = 0;
        m_data->m_nEstTime = 0;
    }
    void TearDown() override { m_doc.m_pReadData = nullptr; }
    static inline int64_t s_nNow = 0;
    CReadDataPtr m_data;
    CParallelReadTuning m_tuning;
    CTestDoc m_doc;
};

TEST_F(CCalcEstimatedTimeTest, TwoSecondsOfTheMeasuredRateIn64KiBSteps)
{
    struct CCase {
        const char* name;
        uint64_t bytesRead;
        int64_t now;
        uint64_t argument;
        uint64_t expected;
    };
    const CCase cases[] = {
        {"10_MiB_in_a_second", 10 << 20, 1000, 1 << 26, 20971520},
        {"5_MiB_in_a_second", 5 << 20, 1000, 1 << 26, 10485760},
        {"cut_to_64_KiB_steps", 100000, 1000, 1 << 26, 196608},
        {"nothing_read", 0, 1000, 12345, 12345},
        {"no_time_passed", 1 << 20, 0, 777, 777},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_data->m_nEstTime = 0;
        m_data->m_nReadBytes.store(c.bytesRead);
        s_nNow = c.now;
        EXPECT_EQ(m_doc.CalcEstimatedTime(c.argument), c.expected);
    }
    // A second call in the same millisecond as a sample gives its argument back.
    m_data->m_nEstTime = 0;
    m_data->m_nReadBytes.store(10 << 20);
    s_nNow = 1000;
    EXPECT_EQ(m_doc.CalcEstimatedTime(1 << 26), 20971520u);
    EXPECT_EQ(m_doc.CalcEstimatedTime(1 << 26), uint64_t(1) << 26);
    // A stop gives the argument back.
    s_nNow = 2000;
    m_data->RequestStop();
    EXPECT_EQ(m_doc.CalcEstimatedTime(99), 99u);
}

TEST(HexLayout, RowsPlacedWithoutReadingTheFile)
{
    CStrLineArray array;
    array.FreeAllChunks();
    array.m_bSmall = 1;
    ASSERT_TRUE(array.Grow());
    CTestDoc doc;
    // 100 bytes in rows of 32: 4 rows, the last of 4 bytes.
    ASSERT_EQ(doc.SetLineCountFixed(&array, 100, 32), S_OK);
    ASSERT_EQ(array.m_nCount, 4);
    for (int64_t i = 0; i < 4; ++i) {
        const auto* rec = reinterpret_cast<const CStrLine*>(array.RecordAt(i));
        EXPECT_EQ(rec->GetStoredPos(), uint64_t(i) * 32);
        EXPECT_EQ(rec->m_cbStored, i < 3 ? 32u : 4u);
        EXPECT_TRUE(rec->InSourceFile());
        EXPECT_EQ(rec->m_pText, nullptr);
    }
    ASSERT_EQ(doc.SetLineCountFixed(&array, 96, 32), S_OK);
    EXPECT_EQ(array.m_nCount, 3) << "no short last row";
    EXPECT_EQ(reinterpret_cast<const CStrLine*>(array.RecordAt(2))->m_cbStored, 32u);
}

TEST(HexLayout, PositionsAbove4GiBKeepTheFlagWordsOtherBits)
{
    CStrLineArray array;
    array.FreeAllChunks();
    array.m_bSmall = 1;
    ASSERT_TRUE(array.Grow());
    array.SetCount(8);
    array.UpdateEnd();
    for (int64_t i = 0; i < 8; ++i) {
        auto* rec = reinterpret_cast<CStrLine*>(array.RecordAt(i));
        std::memset(rec, 0, SmallRecordBytes);
        rec->m_wFlags = 0xA000;
    }
    const uint32_t row = 1u << 30;
    ASSERT_EQ(AssignArrayHex2(&array, row), S_OK);
    for (int64_t i = 0; i < 8; ++i) {
        const auto* rec = reinterpret_cast<const CStrLine*>(array.RecordAt(i));
        EXPECT_EQ(rec->GetStoredPos(), uint64_t(i) << 30);
        EXPECT_EQ(rec->m_wFlags & 0xF000, 0xA000);
    }
}

TEST(HexLayout, PositionsReaching2To44AreRefusedNotWrapped)
{
    CStrLineArray array;
    array.FreeAllChunks();
    array.m_bSmall = 1;
    ASSERT_TRUE(array.Grow());
    CTestDoc doc;
    const uint32_t row = 1u << 31;
    // 8,193 rows: the last would start at 2^44.
    EXPECT_EQ(doc.SetLineCountFixed(&array, (uint64_t(1) << 44) + 1, row), E_LINES_TOO_LARGE);
    EXPECT_EQ(array.m_nCount, 0) << "nothing changed";
    ASSERT_EQ(doc.SetLineCountFixed(&array, uint64_t(1) << 44, row), S_OK);
    EXPECT_EQ(array.m_nCount, 8192);
    EXPECT_EQ(reinterpret_cast<const CStrLine*>(array.RecordAt(8191))->GetStoredPos(), uint64_t(8191) << 31);
}

TEST_F(CParallelReadTest, HexViewFileLeftInTheFile)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += char(i == 7 ? 0x0A : i == 8 ? 0x0D : i);
    m_file = std::make_unique<CTempTestFile>(bytes);
    CTestDoc doc;
    doc.m_nHexBytesPerLine = 32;
    CScan scan;
    CSetup s;
    s.openMode = 1;
    ASSERT_EQ(ReadInto(doc, s, scan, 65540), 100);
    ASSERT_EQ(doc.GetLineCount(), 4);
    EXPECT_EQ(doc.TextOf(3).size(), 12u);
    EXPECT_EQ(doc.TextOf(0).substr(21, 6), u"0A 0D ") << "line-end bytes are digits, not line ends";
    EXPECT_EQ(doc.m_nLongestLine, 96) << "three units a byte";
}

TEST_F(CParallelReadTest, ProgressAndStopFromAnotherThread)
{
    // 200 MiB of 100-byte lines, left in the file, read in 4 MiB windows.
    const uint64_t size = uint64_t(200) << 20;
    std::string bytes;
    bytes.reserve(size);
    const std::string line = std::string(99, 'x') + "\n";
    while (bytes.size() + line.size() <= size)
        bytes += line;
    m_file = std::make_unique<CTempTestFile>(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    CTestDoc doc;
    CScan scan;
    CSetup s;
    s.openMode = 1;
    s.threads = 8;
    s.partBytes = 262144;
    s.window = uint64_t(4) << 20;
    scan.window = s.window;
    Prepare(doc, s, scan);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> seenRead{0};
    std::atomic<bool> monotonic{true};
    std::thread watcher([&] {
        uint64_t last = 0;
        while (!done.load()) {
            uint64_t read = 0, total = 0;
            m_harness->GetReadProgress(read, total);
            if (read < last)
                monotonic.store(false);
            last = std::max(last, read);
            if (total && read > (uint64_t(20) << 20) && read < total) {
                seenRead.store(read);
                m_harness->RequestStopReading();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int64_t result = Run(doc, s, 65001);
    done.store(true);
    watcher.join();
    EXPECT_TRUE(monotonic.load());
    ASSERT_EQ(result, int64_t(size / 100 * 100));
    if (seenRead.load() == 0)
        GTEST_SKIP() << "the read ended before the watcher saw it run";
    // The lines kept are whole lines from the start, and the range ends after them.
    const int64_t lines = doc.GetLineCount();
    ASSERT_GT(lines, 0);
    ASSERT_NE(doc.m_nReadEnd, -1) << "a stopped read keeps only the part it read";
    for (int64_t i = 0; i < lines; i += std::max<int64_t>(lines / 97, 1)) {
        const auto* rec = doc.RecordAt(i);
        EXPECT_EQ(rec->GetStoredPos(), uint64_t(i) * 100);
        EXPECT_EQ(rec->m_cbStored, 99u);
    }
    // As the sequential readers keep it: the last kept line with its line end.
    EXPECT_EQ(doc.m_nReadEnd, lines * 100);
}

}  // namespace

namespace {

std::vector<uint8_t> CommentStatesOf(CTestDoc& doc)
{
    std::vector<uint8_t> states;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        states.push_back(doc.RecordAt(i)->GetCommentState(&doc));
    return states;
}

TEST_F(CParallelReadTest, CommentStatesFollowTheLinesBeforeThem)
{
    std::string bytes;
    for (int i = 0; i < 120; ++i)
        bytes += i % 17 == 3 ? "code /* opens\n" : i % 17 == 9 ? "still */ closed\n" : "line " + std::to_string(i) + "\n";
    m_file = std::make_unique<CTempTestFile>(bytes);
    CSetup s;
    s.threads = 6;
    CScan scan;
    CTestDoc parallel;
    parallel.m_pTokenizer = &TestCommentTokenizer;
    ASSERT_EQ(ReadInto(parallel, s, scan, 65001), int64_t(bytes.size()));
    EXPECT_GT(scan.maxParts, 1);
    CScan serial;
    serial.cut = false;
    CTestDoc sequential;
    sequential.m_pTokenizer = &TestCommentTokenizer;
    ASSERT_EQ(ReadInto(sequential, s, serial, 65001), int64_t(bytes.size()));
    const std::vector<uint8_t> states = CommentStatesOf(parallel);
    EXPECT_EQ(states, CommentStatesOf(sequential));
    EXPECT_NE(std::count(states.begin(), states.end(), 0), int64_t(states.size())) << "some lines are in a comment";
}

TEST_F(CParallelReadTest, FilteredLinesKeptInMemoryCarryTheCommentState)
{
    m_file = std::make_unique<CTempTestFile>("keep /* open\ndrop\nkeep inside\nkeep */ closed\ndrop\nkeep after\n");
    CTestDoc doc;
    doc.m_pTokenizer = &TestCommentTokenizer;
    doc.SetOpenFilter(u"keep", 0);
    CScan scan;
    ASSERT_GT(ReadInto(doc, CSetup(), scan, 65001), 0);
    ASSERT_EQ(doc.GetLineCount(), 4);
    const std::vector<uint8_t> states = CommentStatesOf(doc);
    EXPECT_EQ(states[0], 0);
    EXPECT_NE(states[1], 0) << "inside the comment the first kept line opened";
    EXPECT_NE(states[2], 0);
    EXPECT_EQ(states[3], 0);
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(doc.RecordAt(i)->GetViewLine(), uint64_t(i));
}

}  // namespace

namespace {

class CCheckedReadTest : public CSourceFileTest {
protected:
    /// A read of the file into doc with the check for characters that do not convert:
    /// parallel (the cutter and one call of the parallel read) or sequential.
    void ReadChecked(CTestDoc& doc, const char16_t* path, uint32_t codePage, bool parallel, bool small = false)
    {
        if (small) {
            doc.m_aLines.FreeAllChunks();
            doc.m_aLines.m_bSmall = 1;
            ASSERT_TRUE(doc.m_aLines.Grow());
            doc.m_aLines.UpdateEnd();
        }
        CMyFile& file = doc.m_File;
        ReleaseMyFile(file);
        file.m_pDoc = &doc;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cpOut = 0;
        ASSERT_EQ(Open(file, path, start, end, codePage, cpOut, 0, 2), S_OK);
        ASSERT_TRUE(file.m_bUnicode ? file.ReadFirstBufferW() : file.ReadFirstBuffer());
        CReadDataPtr data(ov::NewReadData());
        data->m_pDoc = &doc;
        data->m_pArray = &doc.m_aLines;
        data->m_pFile = &file;
        data->m_nCodePage = codePage;
        data->m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
        data->m_bCheckInvalid = 1;
        doc.m_nFileCodePage = doc.m_nCodePage = codePage;
        const ov::CMultiByte* map = ov::g_MultiByteMap.Set(file.m_bUnicode ? 65001 : codePage);
        data->m_cpMap[0] = doc.m_cpTable[0] = map->m_pMap;
        data->m_cpMap[1] = doc.m_cpTable[1] = map->m_pInvalid;
        data->m_bSingleByte = map->m_bSingleByte;
        data->m_bAsciiSafe = map->m_bAsciiSafe;
        doc.m_bSingleByteCP = map->m_bSingleByte;
        doc.m_bAsciiSafeCP = map->m_bAsciiSafe;
        doc.m_pReadData = data.get();
        doc.m_pParallelReadTuning = &m_tuning;
        m_tuning.m_nPartBytes = 4096;
        m_tuning.m_nThreads = 4;
        if (parallel) {
            ASSERT_EQ(ScanNewLines(&file, data.get()), S_OK);
            ASSERT_GE(file.m_vThreadFile.size(), 2u);
            ASSERT_EQ(doc.m_aLines.Reserve(uint64_t(file.m_nNumOfNL) + 1), S_OK);
            EXPECT_EQ(doc.ThreadReadFileToArray_SizeKnown1(data.get(), &doc.m_aLines, &file, true), S_OK);
        } else {
            EXPECT_EQ(doc.ThreadReadFileToArraySub0(data.get(), &doc.m_aLines, &file), S_OK);
        }
        doc.m_pReadData = nullptr;
        file.EndRead(0);
    }
    CParallelReadTuning m_tuning;
};

TEST_F(CCheckedReadTest, FirstCharacterThatDoesNotConvertIsFoundAsTheByteReadersFindIt)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        int lines;
        int badLine;
        std::string bad;
        const char* lineEnd;
    };
    const CCase cases[] = {
        // Parts above one check span (16 MiB), CR LF ends.
        {"utf8_long_parts", 65001, 700000, 650001, "caf\xC3\xA9 \xE9t\xC3\xA9", "\r\n"},
        {"utf8", 65001, 3000, 1777, "ok \xC3\xA9 then \xFF", "\n"},
    };
    g_nMaxThread = 4;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        bytes.reserve(size_t(c.lines) * 64);
        for (int i = 0; i < c.lines; ++i)
            bytes += (i == c.badLine ? c.bad : "line number " + std::to_string(i) + " of the file") + c.lineEnd;
        CTempTestFile file(bytes);
        CTestDoc parallel, sequential;
        ReadChecked(parallel, file.Path(), c.codePage, true);
        ReadChecked(sequential, file.Path(), c.codePage, false);
        EXPECT_EQ(parallel.m_nInvalidLine, c.badLine);
        EXPECT_EQ(parallel.m_nInvalidLine, sequential.m_nInvalidLine);
        EXPECT_EQ(parallel.m_nInvalidPos, sequential.m_nInvalidPos);
        EXPECT_EQ(parallel.m_bInvalidFound, 1);
        EXPECT_EQ(parallel.m_bTextNotFileBytes, sequential.m_bTextNotFileBytes);
        EXPECT_EQ(parallel.GetLineCount(), sequential.GetLineCount());
        EXPECT_EQ(parallel.TextOf(c.badLine), sequential.TextOf(c.badLine));
    }
}

}  // namespace

namespace {

TEST(LineCheck, EveryRecordHasItsTextAndAnEmptyRangeAnswersTrue)
{
    CTestDoc doc;
    doc.AppendLines({u"one", u"two", u"three"});
    EXPECT_TRUE(doc.VerifyAllFlags(0, -1));
    EXPECT_TRUE(doc.VerifyAllFlags(1, 1));
    doc.RecordAt(1)->m_pText = nullptr;
    EXPECT_FALSE(doc.VerifyAllFlags(0, -1));
    EXPECT_TRUE(doc.VerifyAllFlags(2, 3));
    EXPECT_TRUE(doc.VerifyAllFlags(1, 1));
}

}  // namespace

namespace {

TEST_F(CCheckedReadTest, SmallRecordsInMemory)
{
    CTextMaker maker{std::mt19937(99), 65001};
    for (uint32_t cp : {65001u, 65537u}) {
        SCOPED_TRACE(cp);
        maker.codePage = cp;
        CTempTestFile file(maker.File(400, 2, false));
        CTestDoc parallel, sequential;
        ReadChecked(parallel, file.Path(), cp, true, true);
        ReadChecked(sequential, file.Path(), cp, false, true);
        ASSERT_EQ(parallel.m_aLines.m_bSmall, 1);
        // Small records keep no view lines of their own: only the texts and kinds count.
        EXPECT_EQ(LinesOf(parallel), LinesOf(sequential));
        EXPECT_EQ(parallel.m_nLongestLine, sequential.m_nLongestLine);
    }
}

}  // namespace
