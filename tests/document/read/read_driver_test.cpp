// The read driver through the document object's open: text stores by open mode, the
// first-screen pass threshold, stops, reads cut short, unreadable first buffers, memory
// failures by record size, the serial retry, and the reader choice for byte encodings.

#include "tests/document/read/read_test_util.h"

#include "core/document/read/read_workers.h"
#include "tests/support/document/open_file_harness.h"

#include <sys/mman.h>

namespace {

using ov::S_OK;

// The doubles return this number for a missed count, together with m_bRetrySerial and an all-ones
// m_nTotalBytes. The filter tests expect the same number and total after a refused message, so the
// status alone does not tell a retry from a refusal.
constexpr ov::HRESULT E_RETRY_SERIAL = static_cast<ov::HRESULT>(0xA0000033u);

/// A document that records the read's hooks and can be scripted.
class CReadDoc : public CTestDoc {
public:
    // Can close the file and still answer yes. The read then goes on with a file that is gone,
    // which is how UnreadableFirstBufferFails gets a first buffer that cannot be filled.
    bool PromptOddSizeUtf16(const char16_t*) override
    {
        m_events.push_back("OddSize");
        if (m_bCloseOnOddSize)
            CloseMyFile(m_File);
        return m_bAcceptOddSize;
    }
    bool OnReadOutOfMemory(ov::HRESULT status, const char16_t*) override
    {
        m_events.push_back("OutOfMemory " + std::to_string(status));
        return false;
    }
    // Stands in for the size-known reader and stores no line. A test that lets it return S_OK can
    // check the order of passes, but must not expect any text in the array.
    ov::HRESULT ThreadReadFileToArray_SizeKnown1(CThreadReadData* data, CStrLineArray*, CMyFile*, bool last) override
    {
        m_events.push_back(std::string("SizeKnown last=") + (last ? "1" : "0"));
        if (m_bStopInSizeKnown)
            data->RequestStop();
        // The decrement happens on each call, so a value of 1 fails the first call and lets the
        // second one through. The counter goes below zero after that, which still reads as no
        // retry.
        if (m_nSizeKnownRetries-- > 0) {
            data->m_bRetrySerial = 1;
            data->m_nTotalBytes.store(~uint64_t(0));
            return E_RETRY_SERIAL;
        }
        return S_OK;
    }
    void OnReadFirstLines(CThreadReadData* data) override
    {
        m_events.push_back("FirstLines");
        if (m_bStopAtFirstLines)
            data->RequestStop();
    }
    bool m_bStopAtFirstLines = false;
    bool m_bStopInSizeKnown = false;
    bool m_bAcceptOddSize = true;
    bool m_bCloseOnOddSize = false;
    int m_nSizeKnownRetries = 0;
    // Hooks in the order they ran. Tests compare the whole list, so a hook that runs twice or out
    // of turn fails them as well as one that is missing.
    std::vector<std::string> m_events;
};

/// Script of the byte-reader double: what each call does.
struct CByteScript {
    // One entry is added per call, in step with firstScreen, so the same index in both lists
    // describes the same call.
    std::vector<int> dispatchers;
    std::vector<bool> firstScreen;
    /// Fraction of the range the calls read in all (1: all of it).
    double readShare = 1.0;
    // Must stay zero for a read that succeeds, because the double tests it as a truth value. Any
    // other status is returned once the second line is stored.
    ov::HRESULT failWith = S_OK;
    // Despite the name, the request is repeated at the end of each successful call. A first-screen
    // call asks for the stop before it returns, and a full pass asks after it has stored its
    // lines.
    bool stopAfterFirstCall = false;
    bool scanSettles = false;
};

// The reference byte reader: LF-only lines widened byte by byte into the heap, up to the
// scripted share of the range.
ov::HRESULT ReadBytesDouble(int number, CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                            void* context)
{
    auto& script = *static_cast<CByteScript*>(context);
    script.dispatchers.push_back(number);
    script.firstScreen.push_back(data->m_bFirstScreen != 0);
    // The first-screen call stores nothing and leaves m_pRead where it was, so the full pass that
    // follows starts at the same byte and no line is read twice.
    if (data->m_bFirstScreen) {
        data->m_nFirstScreenLines = uint64_t(array->m_nCount);
        if (script.stopAfterFirstCall)
            data->RequestStop();
        return S_OK;
    }
    const uint64_t total = data->m_nTotalBytes.load();
    // The product is cut to whole bytes: a share of 0.5 of 23 bytes gives 11.5, so the pass covers
    // 11.
    const uint64_t upTo = uint64_t(double(total) * script.readShare);
    // The range may be larger than the bytes now in memory, so the end is held to m_pDataEnd to
    // keep the search inside the buffer.
    const char* end = file->m_pData + std::min<uint64_t>(upTo, uint64_t(file->m_pDataEnd - file->m_pData));
    const char* p = file->m_pRead;
    int lines = 0;
    // The comparison includes end so that a range closing with a line feed still yields the empty
    // line after it. For "alpha\nbeta\n" p reaches end after two lines and the loop runs once
    // more, which makes three.
    while (p <= end) {
        const char* lf = std::find(p, end, '\n');
        if (!array->InsertRange(array->m_nCount, 1))
            return ov::E_OUTOFMEMORY;
        auto* rec = reinterpret_cast<CStrLine*>(array->RecordAt(array->m_nCount - 1));
        // When no line feed is found, lf equals end and the line has no break of its own. It gets
        // LineEndCrLf as its kind, so a kind of CR LF here does not mean that those bytes were in
        // the file.
        rec->SetLineEnd(lf < end ? LineEndLf : LineEndCrLf);
        if (ov::Failed(rec->StoreWideText(doc, p, int32_t(lf - p), 1252, true, nullptr, nullptr)))
            return ov::E_OUTOFMEMORY;
        ++lines;
        // The failure comes with two records already in the array. The driver therefore has
        // something to clear, and a count of 0 after the open proves that it did.
        if (script.failWith && lines == 2)
            return script.failWith;
        // Leaves before p could be moved past the end of the range.
        if (lf == end)
            break;
        p = lf + 1;
    }
    file->m_pRead = end;
    // Counted from m_pData rather than from where this call began. StopsAndShortReads sees the
    // same number again as the document's range end, 11 in the half-read cases.
    data->m_nReadBytes.store(uint64_t(end - file->m_pData));
    if (script.stopAfterFirstCall)
        data->RequestStop();
    return S_OK;
}

// Either leaves the file's fields alone or reports two LF line ends and no null. The report is
// fixed and does not look at the data, so a test that sets scanSettles has to supply a file with
// two line feeds if the count matters to it.
ov::HRESULT ScanDouble(CMyFile* file, CThreadReadData*, void* context)
{
    auto& script = *static_cast<CByteScript*>(context);
    if (script.scanSettles) {
        file->m_bContainNull = 0;
        file->m_nNumOfNL = 2;
        file->m_nNLType = 2;
    }
    return S_OK;
}

class CReadDriverTest : public CSourceFileTest {
protected:
    // The global is put back here and not at the end of a test body, because a failed ASSERT
    // leaves the body early while TearDown still runs.
    void TearDown() override
    {
        g_bUseTempFileRead = false;
        CSourceFileTest::TearDown();
    }

    // Attaches the read data only for the length of the call. The reference comes from the
    // harness, so the document must not keep a pointer to it afterwards.
    static int64_t Driver(CTestDoc& doc, CThreadReadData& data, void*)
    {
        doc.m_pReadData = &data;
        const int64_t result = doc.ThreadReadFileToArray2();
        doc.m_pReadData = nullptr;
        return result;
    }

    // The temporary file is held by the fixture and outlives the open. That matters for documents
    // whose lines stay in the file, since their text is fetched after Open has returned.
    int64_t Open(CReadDoc& doc, const std::string& bytes, uint32_t codePage, uint8_t mode = 0,
                 CByteScript* script = nullptr)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        return OpenPath(doc, m_file->Path(), codePage, mode, script);
    }

    // Sets the seams, mode and range on every open, so a test can call it in a loop without
    // settings from the round before. A start of 0 with an end of -1 asks for the whole file.
    int64_t OpenPath(CReadDoc& doc, const char16_t* path, uint32_t codePage, uint8_t mode, CByteScript* script)
    {
        m_seams.m_pfnReadBytes = &ReadBytesDouble;
        m_seams.m_pfnScanNewLines = &ScanDouble;
        // Without a script the fixture's default one is used. It keeps collecting calls over all
        // opens of a test, so tests that look at the calls pass their own.
        m_seams.m_pContext = script ? script : &m_defaultScript;
        doc.m_pReadSeams = &m_seams;
        doc.m_nOpenMode = mode;
        doc.m_nReadStart = 0;
        doc.m_nReadEnd = -1;
        m_harness = std::make_unique<COpenFileHarness>(doc);
        return m_harness->OpenFile(path, codePage, 0, -1, &Driver);
    }

    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<COpenFileHarness> m_harness;
    CReadWorkerSeams m_seams;
    CByteScript m_defaultScript;
};

TEST_F(CReadDriverTest, Utf16FileIntoEachTextStore)
{
    struct CCase {
        const char* name;
        uint8_t openMode;
        bool keepInFile;
        uint8_t textStore;
        bool small;
    };
    // Mode 1 covers two stores, and g_bUseTempFileRead picks between them: off gives the temporary
    // file, on leaves the text in the source file. Both use small records, while mode 2 uses full
    // ones.
    const CCase cases[] = {
        {"in_memory", 2, false, 0, false},
        {"temporary_store", 1, false, 2, true},
        {"left_in_file", 1, true, 1, true},
    };
    for (bool be : {false, true}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(be ? "be " : "le ") + c.name);
            g_bUseTempFileRead = c.keepInFile;
            CReadDoc doc;
            const std::string bytes = (be ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) +
                                      Utf16Bytes(u"one\r\ntwo\nthree", be);
            // The page passed in is 65001 with two higher bits set, yet the document must end up
            // with 65537 or 65538. The byte order mark in the data decides which. The return value
            // counts the mark too: 2 + 14 * 2 = 30 bytes.
            EXPECT_EQ(Open(doc, bytes, 65001 | (3u << 17), c.openMode), int64_t(bytes.size()));
            const std::vector<CLineSeen> expected = {{u"one", 0}, {u"two", 2}, {u"three", 0}};
            EXPECT_EQ(LinesOf(doc), expected);
            EXPECT_EQ(doc.m_aLines.m_bSmall != 0, c.small);
            EXPECT_EQ(doc.m_nCodePage, be ? 65538u : 65537u);
            EXPECT_TRUE(doc.m_bSignature);
            // After a complete read the end stays -1 and is not replaced by the size. A real
            // offset here means that the read ended early.
            EXPECT_EQ(doc.m_nReadEnd, -1);
            EXPECT_EQ(doc.m_nFileSizeAtOpen, bytes.size());
            EXPECT_EQ(doc.m_nKeptSize, bytes.size());
            EXPECT_EQ(doc.m_nViewLines.load(), 3);
            EXPECT_TRUE(doc.m_prompt.m_asked.empty());
            // This tells only the temporary store apart. Stores 0 and 1 both answer false and
            // differ in the m_bSmall check above.
            EXPECT_EQ(doc.UsesTempFile(), c.textStore == 2);
        }
    }
}

// A first buffer that cannot be read is a failure: no lines, the error shown, -1; never a
// success that leaves an empty document a save would write over the file.
TEST_F(CReadDriverTest, UnreadableFirstBufferFails)
{
    CReadDoc doc;
    doc.m_bCloseOnOddSize = true;
    // Seven UTF-16 units are 14 bytes, and the extra "x" makes 15, which triggers the odd-size
    // question.
    EXPECT_EQ(Open(doc, Utf16Bytes(u"abc\ndef", false) + "x", 65537), -1);
    EXPECT_EQ(doc.m_events, std::vector<std::string>{"OddSize"});
    EXPECT_EQ(doc.GetLineCount(), 0);
    // Has to be an ASSERT, because the next line indexes the first message.
    ASSERT_EQ(doc.m_prompt.m_asked.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test. The status in the
    // message is left open.
    EXPECT_EQ(doc.m_prompt.m_asked[0].rfind("ErrorCode ", 0), 0u) << doc.m_prompt.m_asked[0];
}

TEST_F(CReadDriverTest, OddSizeRefusedReturnsAtOnce)
{
    CReadDoc doc;
    doc.m_bAcceptOddSize = false;
    EXPECT_EQ(Open(doc, Utf16Bytes(u"ab", false) + "x", 65537), -1);
    EXPECT_EQ(doc.GetLineCount(), 0);
    // The refusal was the answer to a question, so no error message may follow it.
    EXPECT_TRUE(doc.m_prompt.m_asked.empty());
}

// A marked UTF-16 file of odd size shorter than the detection's head (a cut log) is still
// UTF-16 when the open detects: the read asks about the odd byte and shows the text.
TEST_F(CReadDriverTest, AMarkedUtf16FileOfOddSizeIsDetectedAsUtf16)
{
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "be" : "le");
        CReadDoc doc;
        const std::string bytes =
            (be ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + Utf16Bytes(u"one\ntwo", be) + "x";
        // Only a positive result is required, so this test does not settle whether the odd last
        // byte counts as read. The line check below shows that it reaches no line.
        EXPECT_GT(Open(doc, bytes, 65001 | (3u << 17)), 0);
        EXPECT_EQ(doc.m_events, std::vector<std::string>{"OddSize"});
        EXPECT_EQ(doc.m_nCodePage, be ? 65538u : 65537u);
        EXPECT_TRUE(doc.m_bSignature);
        const std::vector<CLineSeen> expected = {{u"one", 2}, {u"two", 0}};
        EXPECT_EQ(LinesOf(doc), expected);
    }
}

TEST_F(CReadDriverTest, StopsAndShortReads)
{
    struct CCase {
        const char* name;
        bool stopBefore;
        bool stopAfterFirstCall;
        double readShare;
        int64_t lines;
        std::vector<std::string> asked;
        int64_t readEnd;  // -1: the file's end
    };
    const std::string bytes = "alpha\nbeta\ngamma\ndelta\n";  // 23 bytes
    // Half of the 23 bytes is 11, exactly "alpha\nbeta\n", hence two lines and the empty one after
    // them. The last two cases keep the same lines and the same end. They differ only in the stop
    // request, which alone decides whether the short read is reported.
    const CCase cases[] = {
        {"whole", false, false, 1.0, 5, {}, -1},
        {"stop_before_start", true, false, 1.0, 0, {}, 0},
        {"stop_during_the_read", false, true, 0.5, 3, {}, 11},
        {"cut_short_without_stop", false, false, 0.5, 3, {"Message 1348 style 16"}, 11},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReadDoc doc;
        CByteScript script;
        script.readShare = c.readShare;
        script.stopAfterFirstCall = c.stopAfterFirstCall;
        m_file = std::make_unique<CTempTestFile>(bytes);
        m_harness.reset();
        COpenFileHarness probe(doc);
        int64_t result;
        if (c.stopBefore) {
            // A stop asked before the open starts, through a harness of its own.
            m_seams.m_pfnReadBytes = &ReadBytesDouble;
            doc.m_pReadSeams = &m_seams;
            m_seams.m_pContext = &script;
            doc.m_nReadStart = 0;
            doc.m_nReadEnd = -1;
            // The request must come before OpenFile and on the same harness, which is why this
            // case cannot go through OpenPath: that builds a new harness for each open.
            probe.RequestStopReading();
            result = probe.OpenFile(m_file->Path(), 1252, 0, -1, &Driver);
        } else {
            result = OpenPath(doc, m_file->Path(), 1252, 0, &script);
        }
        // The result is the size of the range as opened, 23, even when nothing was read. How far
        // the read got shows only in m_nReadEnd.
        EXPECT_EQ(result, int64_t(bytes.size()));
        EXPECT_EQ(doc.GetLineCount(), c.lines);
        EXPECT_EQ(doc.m_prompt.m_asked, c.asked);
        EXPECT_EQ(doc.m_nReadEnd, c.readEnd);
        if (c.stopBefore) {
            EXPECT_TRUE(script.dispatchers.empty()) << "no pass runs after a stop";
        }
    }
}

TEST_F(CReadDriverTest, MemoryFailureBySizeOfRecords)
{
    struct CCase {
        const char* name;
        uint8_t openMode;
        ov::HRESULT status;
        std::vector<std::string> events;
        std::vector<std::string> asked;
    };
    const std::string oom = std::to_string(ov::E_OUTOFMEMORY);
    const std::string tooLarge = std::to_string(E_LINES_TOO_LARGE);
    // Two things decide the route. With small records, both memory statuses go to the document's
    // hook and no message is shown. With full records, or with a status that is not about memory,
    // the error is shown and the hook is not called.
    const CCase cases[] = {
        {"full_records_show_the_error", 2, ov::E_OUTOFMEMORY, {}, {"ErrorCode " + oom + " style 16"}},
        {"small_records_ask_the_document", 1, ov::E_OUTOFMEMORY, {"OutOfMemory " + oom}, {}},
        {"array_too_large_small", 1, E_LINES_TOO_LARGE, {"OutOfMemory " + tooLarge}, {}},
        {"other_failure_small_shows", 1, ov::E_ACCESSDENIED, {}, {"ErrorCode " + std::to_string(ov::E_ACCESSDENIED) + " style 16"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReadDoc doc;
        CByteScript script;
        script.failWith = c.status;
        EXPECT_EQ(Open(doc, "a\nb\nc\nd\n", 1252, c.openMode, &script), -1);
        EXPECT_EQ(doc.GetLineCount(), 0) << "a failed read leaves no lines";
        EXPECT_EQ(doc.m_events, c.events);
        EXPECT_EQ(doc.m_prompt.m_asked, c.asked);
        EXPECT_FALSE(doc.m_File.IsOpen());
    }
}

// A size-known piece that missed its counted line ends empties the document without a
// message and the open reads the file again serially, once.
TEST_F(CReadDriverTest, SerialRetryAfterAMissedCount)
{
    CReadDoc doc;
    doc.m_nSizeKnownRetries = 1;
    CByteScript script;
    // A settled scan is what sends the first driver call to the size-known reader. Without it the
    // bytes would go straight to the serial reader and nothing would be retried.
    script.scanSettles = true;
    const std::string bytes = "ab\ncd\nef";
    EXPECT_EQ(Open(doc, bytes, 1252, 2, &script), int64_t(bytes.size()));
    // The first call ends in the retry status. The second reads "ab", "cd" and "ef" through the
    // byte double, which is where the three lines come from.
    EXPECT_EQ(m_harness->m_nDriverCalls, 2);
    EXPECT_EQ(doc.m_events, std::vector<std::string>{"SizeKnown last=1"}) << "the retry scans nothing";
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_TRUE(doc.m_prompt.m_asked.empty());
}

// Files above 100 MiB get a first-screen pass; one of exactly 100 MiB does not.
TEST_F(CReadDriverTest, FirstScreenPassAbove100MiB)
{
    // The sizes are 100 * 1024 * 1024 and one byte more, so a change of the comparison from above
    // to at least fails the first round.
    for (uint64_t size : {uint64_t(104857600), uint64_t(104857601)}) {
        SCOPED_TRACE(size);
        CReadDoc doc;
        CByteScript script;
        m_file = std::make_unique<CTempTestFile>("x\n");
        // The size is larger than the two bytes written, so this call extends the file instead of
        // cutting it.
        Truncate(m_file->Path(), size);
        EXPECT_EQ(OpenPath(doc, m_file->Path(), 1252, 2, &script), int64_t(size));
        // The order matters: the first-screen call has to come before the full one, and the full
        // pass runs for both sizes.
        const std::vector<bool> expected = size > 104857600 ? std::vector<bool>{true, false} : std::vector<bool>{false};
        EXPECT_EQ(script.firstScreen, expected);
    }
}

// A temporary line file that refuses a line fails the read and leaves no lines, so a
// save cannot write a document that lost text.
TEST_F(CReadDriverTest, TemporaryStoreFailureFailsTheRead)
{
    std::u16string text;
    // Each line is 5 + 3 = 8 units, or 16 bytes, so 1,024 lines fill the 16 KiB exactly. With
    // 2,000 lines the refused write is certain to be reached.
    for (int i = 0; i < 2000; ++i)
        text += u"line-" + std::u16string(3, char16_t(u'a' + i % 26)) + u"\n";
    CReadDoc doc;
    doc.m_TempLineFile.SetGeometryForTest(12, 4);  // 16 KiB cached: the 1,025th line needs a write
    // Set before the open, since the writes it refuses happen while the file is being read.
    doc.m_TempLineFile.m_pfnWriteFile = [](ov::FileHandle, const void*, uint64_t) { return false; };
    EXPECT_EQ(Open(doc, Utf16Bytes(text, false), 65537, 1), -1);
    EXPECT_EQ(doc.GetLineCount(), 0);
    ASSERT_EQ(doc.m_prompt.m_asked.size(), 1u);
    EXPECT_EQ(doc.m_prompt.m_asked[0].rfind("ErrorCode ", 0), 0u) << doc.m_prompt.m_asked[0];
    doc.m_TempLineFile.m_pfnWriteFile = nullptr;
}

// A stop during the UTF-16 streaming pass keeps the lines read, shows nothing and ends the
// document's range at the bytes read.
TEST_F(CReadDriverTest, StopDuringTheStreamingPassKeepsLines)
{
    std::u16string text;
    // A line is 22 + 1 + 2 = 25 units, or 50 bytes, and the whole text is 2,000,000 bytes. Equal
    // lengths allow the stop position to be checked by multiplication below. Changing the words
    // means changing the 50 as well.
    for (int i = 0; i < 40000; ++i)
        text += u"a line of some length " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\r\n";
    const std::string bytes = Utf16Bytes(text, true);
    CReadDoc doc;
    // The stop is asked from the first-lines hook, so it arrives while the pass is under way and
    // some lines are already stored.
    doc.m_bStopAtFirstLines = true;
    EXPECT_EQ(Open(doc, bytes, 65538, 2), int64_t(bytes.size()));
    // The exact stopping point is left open. The two bounds only require that the hook came after
    // a good number of lines and that the rest was not read.
    EXPECT_GT(doc.GetLineCount(), 1000);
    EXPECT_LT(doc.GetLineCount(), 40000);
    EXPECT_TRUE(doc.m_prompt.m_asked.empty());
    // Guards the cast below: an end of -1 would turn into a huge unsigned number.
    ASSERT_GT(doc.m_nReadEnd, 0);
    // The text has no byte order mark, so offsets start at 0 and the end is simply lines times 50.
    // A half line, or an extra empty one after the stop, would break the equality.
    EXPECT_EQ(uint64_t(doc.m_nReadEnd), uint64_t(doc.GetLineCount()) * 50) << "whole lines of 50 bytes";
    EXPECT_EQ(doc.m_nKeptSize, uint64_t(doc.m_nReadEnd));
}

// A stop in the first-screen pass or in the size-known passes ends the read there: no
// later pass runs, nothing is shown, and the read counts the range as opened.
TEST_F(CReadDriverTest, StopInTheFirstScreenOrSizeKnownPass)
{
    struct CCase {
        const char* name;
        uint64_t size;
        bool stopInFirstScreen;
        bool stopInSizeKnown;
        std::vector<bool> readerCalls;  // first-screen flag of each reader call
        std::vector<std::string> events;
    };
    // In the first case the double stops inside the first-screen call, and the FirstLines hook
    // still runs after it. In the second the scan settles the count, the size-known double stops,
    // and the byte reader is never called.
    const CCase cases[] = {
        {"first_screen", 104857601, true, false, {true}, {"FirstLines"}},
        {"size_known", 4096, false, true, {}, {"SizeKnown last=1"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReadDoc doc;
        doc.m_bStopInSizeKnown = c.stopInSizeKnown;
        CByteScript script;
        script.stopAfterFirstCall = c.stopInFirstScreen;
        script.scanSettles = c.stopInSizeKnown;
        m_file = std::make_unique<CTempTestFile>("ab\ncd\n");
        Truncate(m_file->Path(), c.size);
        EXPECT_EQ(OpenPath(doc, m_file->Path(), 1252, 0, &script), int64_t(c.size));
        EXPECT_EQ(script.firstScreen, c.readerCalls);
        EXPECT_EQ(doc.m_events, c.events);
        EXPECT_TRUE(doc.m_prompt.m_asked.empty());
        // Neither double counts any bytes before it stops, so the end is 0 although the open
        // returns the full size.
        EXPECT_EQ(doc.m_nReadEnd, 0) << "the range ends where the read stopped";
    }
}

// The choice of plain byte reader by the check, the code page's kind and the text store
// (any store above 2 counts as 0), and a filtered read going to the filtered reader.
TEST(ReaderChoice, ByteDispatchersAndFilter)
{
    struct CCase {
        uint8_t check;
        bool singleByte;
        uint8_t store;
        int expected;
    };
    // The number is 1, plus 6 unless the check is 1, plus 3 for a code page that is not
    // single-byte, plus 0, 1 or 2 for store 2, 1 or anything else. For {2, false, 1} that is 1 + 6
    // + 3 + 1 = 11, so a check of 2 counts like 0.
    const CCase cases[] = {
        {1, true, 2, 1}, {1, true, 1, 2}, {1, true, 0, 3}, {1, false, 2, 4}, {1, false, 1, 5}, {1, false, 0, 6},
        {0, true, 2, 7}, {0, true, 1, 8}, {0, true, 0, 9}, {0, false, 2, 10}, {2, false, 1, 11}, {0, false, 3, 12},
    };
    CByteScript script;
    CReadWorkerSeams seams;
    seams.m_pfnReadBytes = &ReadBytesDouble;
    seams.m_pContext = &script;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.expected);
        CTestDoc doc;
        doc.m_pReadSeams = &seams;
        doc.m_bSingleByteCP = c.singleByte;
        CReadDataPtr data(ov::NewReadData());
        data->m_nTextStore = c.store;
        data->m_bCheckInvalid = c.check;
        data->m_bFirstScreen = 1;  // the double then only records
        CMyFile file;
        script.dispatchers.clear();
        EXPECT_EQ(doc.ThreadReadFileToArraySub0(data.get(), &doc.m_aLines, &file), S_OK);
        EXPECT_EQ(script.dispatchers, std::vector<int>{c.expected});
        // A find length above zero turns the same read data into a filtered read, so the two calls
        // of a round differ in the filter and in the range, which is emptied below.
        data->m_nFindLen = 3;
        data->m_pFind = const_cast<char16_t*>(u"abc");
        data->m_bFindCase = 1;
        // No file is open behind this object. The empty range lets the filtered reader finish
        // without needing any data.
        file.m_nRangeEnd = 0;  // an empty range
        script.dispatchers.clear();
        EXPECT_EQ(doc.ThreadReadFileToArraySub0(data.get(), &doc.m_aLines, &file), S_OK);
        EXPECT_TRUE(script.dispatchers.empty()) << "a filtered read takes the filtered reader";
        EXPECT_EQ(doc.GetLineCount(), 0);
    }
}

TEST(ReaderChoice, HexadecimalReadersByStoreAndAccess)
{
    struct CCase {
        uint8_t store;
        uint8_t storage;
        uint8_t expectedStore;
        bool expectedStreamed;
    };
    // Files mapped or read whole take the plain reader, and streamed files and partial views take
    // the streamed one. Store 5 comes out as 0, so an unknown store falls back to memory here as
    // well.
    const CCase cases[] = {
        {0, StorageMappedWhole, 0, false}, {0, StorageStreamed, 0, true}, {1, StorageReadWhole, 1, false},
        {2, StoragePartialViews, 2, true}, {5, StorageMappedWhole, 0, false},
    };
    // Static because the seam is a plain function pointer: a lambda that captured a local vector
    // would not convert to one. It lives on between cases and is therefore cleared in each round.
    static std::vector<CHexReaderChoice> seen;
    CReadWorkerSeams seams;
    seams.m_pfnReadHex = [](CHexReaderChoice choice, CDocCore*, CThreadReadData*, CStrLineArray*, CMyFile*, void*) {
        seen.push_back(choice);
        return S_OK;
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(int(c.store) * 10 + c.storage);
        CTestDoc doc;
        doc.m_pReadSeams = &seams;
        CReadDataPtr data(ov::NewReadData());
        data->m_nTextStore = c.store;
        CMyFile file;
        file.m_bBinaryHex = 1;
        file.m_nStorage = c.storage;
        seen.clear();
        EXPECT_EQ(doc.ThreadReadFileToArraySub0(data.get(), &doc.m_aLines, &file), S_OK);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].m_nTextStore, c.expectedStore);
        EXPECT_EQ(seen[0].m_bStreamed, c.expectedStreamed);
    }
}

TEST(ReaderChoice, TakeLineEndAtTheReadPosition)
{
    struct CCase {
        const char* name;
        std::string bytes;
        bool unicode;
        bool bigEndian;
        int kind;
        long consumed;
    };
    // The kind 255 means that no line end stands at the read position, and then nothing may be
    // consumed. Strings holding null bytes are built with a length, since a bare literal would
    // stop at the first null.
    const CCase cases[] = {
        {"bytes_crlf", "\r\nx", false, false, LineEndCrLf, 2},
        {"bytes_cr_alone", "\rx", false, false, LineEndCr, 1},
        {"bytes_cr_at_end", "\r", false, false, LineEndCr, 1},
        {"bytes_lf", "\nx", false, false, LineEndLf, 1},
        {"bytes_none", "x\n", false, false, 255, 0},
        {"bytes_empty", "", false, false, 255, 0},
        {"le_crlf", std::string("\r\0\n\0", 4), true, false, LineEndCrLf, 4},
        {"le_lf", std::string("\n\0", 2), true, false, LineEndLf, 2},
        {"le_swapped_is_none", std::string("\0\r", 2), true, false, 255, 0},
        {"be_crlf", std::string("\0\r\0\n", 4), true, true, LineEndCrLf, 4},
        {"be_cr_then_text", std::string("\0\r\0x", 4), true, true, LineEndCr, 2},
        {"le_half_unit", std::string("\r", 1), true, false, 255, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMyFile file;
        file.m_bUnicode = c.unicode;
        file.m_bBigEndian = c.bigEndian;
        file.m_pRead = c.bytes.data();
        // The end pointer is the only limit on the look-ahead after a CR. With "\r" alone there is
        // no next byte to test, so the answer is LineEndCr with one byte taken.
        file.m_pDataEnd = c.bytes.data() + c.bytes.size();
        EXPECT_EQ(TakeLineEnd(&file), c.kind);
        EXPECT_EQ(file.m_pRead - c.bytes.data(), c.consumed);
    }
}

TEST(ReaderChoice, FixedLineCountOfAHexadecimalFile)
{
    CTestDoc doc;
    // The chunks are released before the record size changes, so that Grow allocates them anew for
    // small records.
    doc.m_aLines.FreeAllChunks();
    doc.m_aLines.m_bSmall = 1;
    ASSERT_TRUE(doc.m_aLines.Grow());
    // 35 bytes in rows of 16 give 16 + 16 + 3, so the count is rounded up to three lines.
    ASSERT_EQ(doc.SetLineCountFixed(&doc.m_aLines, 35, 16), S_OK);
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.RecordAt(1)->GetStoredPos(), 16u);
    EXPECT_EQ(doc.RecordAt(1)->m_cbStored, 16u);
    EXPECT_EQ(doc.RecordAt(2)->m_cbStored, 3u) << "the last line holds the remainder";
    EXPECT_TRUE(doc.RecordAt(2)->InSourceFile());
    // 2^44 bytes in rows of 16 would be 2^40 lines. The refusal has to come before the array is
    // touched, or the three lines above would be lost.
    EXPECT_EQ(doc.SetLineCountFixed(&doc.m_aLines, uint64_t(1) << 44, 16), E_LINES_TOO_LARGE);
    EXPECT_EQ(doc.GetLineCount(), 3) << "a count too large changes nothing";
    // The records have positions but no text pointer yet, and one such line is enough for a false
    // answer.
    EXPECT_FALSE(doc.VerifyAllFlags(0, -1));
}

TEST(ReaderChoice, ViewSizeFromTheEstimate)
{
    const int64_t savedLimit = g_nMaxMemoryFile;
    g_nMaxMemoryFile = int64_t(512) << 20;
    struct CCase {
        const char* name;
        uint64_t estimate;
        bool windowed;
        uint64_t rangeEnd;
        uint64_t viewSize;
        bool serialScan;
        uint64_t dataEndFromRead;
    };
    const uint64_t Mi = 1 << 20;
    // The view size is the estimate held between 64 MiB and the 512 MiB limit. The window then
    // runs from the read position for that size or to the range's end, whichever is nearer: with
    // the read at 16 MiB and the range ending at 300, 284 are left.
    const CCase cases[] = {
        {"small_estimate_scans_serially", 8 * Mi, false, 1024 * Mi, 64 * Mi, true, 0},
        {"below_a_block", 32 * Mi, false, 1024 * Mi, 64 * Mi, false, 0},
        {"between", 200 * Mi, true, 1024 * Mi, 200 * Mi, false, 200 * Mi},
        {"capped_by_the_file_limit", 2048 * Mi, true, 1024 * Mi, 512 * Mi, false, 512 * Mi},
        {"window_stops_at_the_range", 2048 * Mi, true, 300 * Mi, 512 * Mi, false, 284 * Mi},
    };
    // Address space for the window pointers only; nothing is read.
    void* space = mmap(nullptr, 1024 * Mi, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(space, MAP_FAILED);
    const char* view = static_cast<const char*>(space);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMyFile file;
        file.m_bWindowed = c.windowed;
        file.m_pViewData = view;
        file.m_nRangeStart = 0;
        file.m_nRangeEnd = c.rangeEnd;
        file.m_pRead = view + 16 * Mi;
        file.m_pDataEnd = view + 64 * Mi;
        file.SetViewSize(c.estimate, true);
        EXPECT_EQ(file.m_nViewSize, c.viewSize);
        EXPECT_EQ(file.m_bSerialScan != 0, c.serialScan);
        if (c.windowed) {
            EXPECT_EQ(uint64_t(file.m_pDataEnd - file.m_pRead), c.dataEndFromRead);
        }
        // The mapping belongs to the test and is released once after the loop, so the file object
        // lets go of its pointers before it goes out of scope.
        file.m_pRead = file.m_pDataEnd = file.m_pViewData = nullptr;
    }
    munmap(space, 1024 * Mi);
    g_nMaxMemoryFile = savedLimit;
}

// Above 262,144 lines the check and the hexadecimal records run on the parallel loop; the
// answers are those of the plain walk.
TEST(ReaderChoice, ParallelChecksOfManyLines)
{
    const int64_t n = 300001;
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = 4;
    CTestDoc doc;
    doc.m_aLines.FreeAllChunks();
    doc.m_aLines.m_bSmall = 1;
    ASSERT_TRUE(doc.m_aLines.Grow());
    // Five bytes short of 300,001 full rows, so the count is still n and the last row holds 16 - 5
    // = 11 bytes.
    ASSERT_EQ(doc.SetLineCountFixed(&doc.m_aLines, uint64_t(n) * 16 - 5, 16), S_OK);
    ASSERT_EQ(doc.GetLineCount(), n);
    // Samples from the start, the middle and the end, so that a part filled from a wrong first
    // index shows up. The last row is shorter and is checked on its own.
    for (int64_t i : {int64_t(0), int64_t(4097), n / 2, n - 2}) {
        EXPECT_EQ(doc.RecordAt(i)->GetStoredPos(), uint64_t(i) * 16);
        EXPECT_EQ(doc.RecordAt(i)->m_cbStored, 16u);
    }
    EXPECT_EQ(doc.RecordAt(n - 1)->m_cbStored, 11u);
    EXPECT_FALSE(doc.VerifyAllFlags(0, -1));
    // All records share one EmptyStrStruct. It only serves as a text pointer that is not null,
    // which is what the check asks for.
    for (int64_t i = 0; i < n; ++i)
        doc.RecordAt(i)->m_pText = &EmptyStrStruct;
    EXPECT_TRUE(doc.VerifyAllFlags(0, -1));
    // Placed close to the end, where a split that drops its last lines would miss it.
    doc.RecordAt(n - 7)->m_pText = nullptr;
    EXPECT_FALSE(doc.VerifyAllFlags(0, -1));
    EXPECT_TRUE(doc.VerifyAllFlags(0, n - 7)) << "the range ends before the line without text";
    // The shared structure belongs to none of the records, so the pointers are cleared before the
    // document is destroyed.
    for (int64_t i = 0; i < n; ++i)
        doc.RecordAt(i)->m_pText = nullptr;
    g_nMaxThread = savedThreads;
}

}  // namespace
