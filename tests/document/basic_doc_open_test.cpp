// Opening files into the document object: the edge cases of an open (stops, filters,
// portions, empty files, refused paths), real files in each encoding held in memory or left
// in the file, the serial retry, progress and stop from another thread during a read, and
// the temporary line file's cache limit.

#include "core/document/basic_doc.h"

#include "core/document/read/my_file.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/temp_file_store.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint64_t ToEnd = ~uint64_t(0);
constexpr uint32_t Detect = 2031081;
constexpr uint8_t InMemory = 2;
constexpr uint8_t InFile = 1;

template <class T>
struct CKeep {
    T& ref;
    T saved;
    explicit CKeep(T& r) : ref(r), saved(r) {}
    ~CKeep() { ref = saved; }
};

/// A document object whose parallel read can be made to miss its counts and whose read
/// progress hook can run a test's code on the reading thread.
class COpenDoc : public CBasicDoc {
public:
    COpenDoc() : CBasicDoc(nullptr, nullptr) { NewDocument(2); }

    ov::HRESULT ThreadReadFileToArray_SizeKnown1(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                 bool last) override
    {
        ++m_nSizeKnownCalls;
        if (m_nMissedCounts-- > 0) {
            data->m_bRetrySerial = 1;
            data->m_nTotalBytes.store(~uint64_t(0));
            return ov::HRESULT(0xA0000033u);
        }
        return CBasicDoc::ThreadReadFileToArray_SizeKnown1(data, array, file, last);
    }
    /// Counts the read attempts; with m_bFailRetries every attempt after the first fails.
    bool InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter) override
    {
        if (++m_nFilterInits > 1 && m_bFailRetries)
            return false;
        return CBasicDoc::InitReadFilter(data, filter);
    }
    void OnReadProgress() override
    {
        if (m_onProgress)
            m_onProgress();
    }

    int m_nMissedCounts = 0;
    int64_t m_nFilterInits = 0;
    bool m_bFailRetries = false;
    int m_nSizeKnownCalls = 0;
    std::function<void()> m_onProgress;
};

std::string Utf16Le(std::u16string_view text)
{
    std::string out;
    for (char16_t u : text) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

std::string Utf16Be(std::u16string_view text)
{
    std::string out;
    for (char16_t u : text) {
        out += char(u >> 8);
        out += char(u & 0xFF);
    }
    return out;
}

class CBasicDocOpenTest : public ::testing::Test {
protected:
    CKeep<bool> m_keepTempRead{g_bUseTempFileRead};
    CKeep<int> m_keepThreads{g_nMaxThread};
    CKeep<int64_t> m_keepMemoryFile{g_nMaxMemoryFile};
};

// ---- Edge cases of an open ----

struct COpenCase {
    const char* name;
    std::string bytes;
    std::function<void(COpenDoc&)> before;
    uint64_t start = 0;
    uint64_t end = ToEnd;
    bool fails = false;
    std::u16string text;
    int64_t readStart = 0;
    int64_t readEnd = -1;
    int64_t regexWindow = 0;  ///< the engine's window lowered to this many units (0: as it is)
};

TEST_F(CBasicDocOpenTest, EdgeCases)
{
    const std::string abc = "alpha\nBeta\ngamma";
    const std::string pastWindow = std::string(100, 'x') + "abbc\nabbc\nnone";
    const COpenCase cases[] = {
        {"plain", abc, nullptr, 0, ToEnd, false, u"alpha\nBeta\ngamma"},
        {"stop_before_open_stops_it_at_once", abc, [](COpenDoc& d) { d.RequestStopReading(); }, 0, ToEnd, false,
         u"", 0, 0},
        {"stop_withdrawn_reads_all", abc,
         [](COpenDoc& d) {
             d.RequestStopReading();
             d.CancelStopReading();
         },
         0, ToEnd, false, u"alpha\nBeta\ngamma"},
        {"regex_filter_that_does_not_compile", abc, [](COpenDoc& d) { d.SetOpenFilter(u"(ab", 0x100); }, 0, ToEnd,
         true, u""},
        {"filter_without_case_keeps_matching_lines", abc, [](COpenDoc& d) { d.SetOpenFilter(u"BETA", 0); }, 0,
         ToEnd, false, u"Beta"},
        {"filter_with_case", abc, [](COpenDoc& d) { d.SetOpenFilter(u"BETA", 0x2); }, 0, ToEnd, false, u""},
        {"regex_filter", abc, [](COpenDoc& d) { d.SetOpenFilter(u"^[ag]", 0x100); }, 0, ToEnd, false,
         u"alpha\ngamma"},
        {"escape_filter", "a\tb\nab\n", [](COpenDoc& d) { d.SetOpenFilter(u"\\t", 0x4); }, 0, ToEnd, false,
         u"a\tb"},
        {"empty_file_gives_one_empty_line", "", nullptr, 0, ToEnd, false, u""},
        {"portion", abc, nullptr, 6, 11, false, u"Beta\n", 6, 11},
        {"portion_end_below_start_reads_nothing_from_start", abc, nullptr, 6, 2, false, u"", 6, 6},
        // A line past the engine's window: a filter without a bound cannot tell whether it
        // passes, so the open is refused; a bounded one (matching case: its reach fits the
        // window) filters it.
        {"unbounded_regex_filter_over_a_line_past_the_window", pastWindow,
         [](COpenDoc& d) { d.SetOpenFilter(u"ab+c", 0x100); }, 0, ToEnd, true, u"", 0, -1, 64},
        {"bounded_regex_filter_over_a_line_past_the_window", pastWindow,
         [](COpenDoc& d) { d.SetOpenFilter(u"ab{1,3}c", 0x102); }, 0, ToEnd, false,
         std::u16string(100, u'x') + u"abbc\nabbc", 0, -1, 64},
    };
    for (const COpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ov::test::CRegexWindowGuard> window;
        if (c.regexWindow)
            window.emplace(c.regexWindow);
        CTempTestFile file(c.bytes);
        COpenDoc doc;
        if (c.before)
            c.before(doc);
        const int64_t result = doc.OpenFile(file.Path(), 65001, InMemory, c.start, c.end);
        EXPECT_EQ(result == -1, c.fails) << result;
        EXPECT_EQ(doc.GetText(), c.text);
        EXPECT_GE(doc.GetLineCount(), 1);
        EXPECT_EQ(doc.m_bUntitled, c.fails ? 1 : 0);
        EXPECT_EQ(doc.m_strPath, c.fails ? u"" : std::u16string(file.Path()));
        EXPECT_EQ(doc.m_nReadStart, c.readStart);
        EXPECT_EQ(doc.m_nReadEnd, c.readEnd);
        EXPECT_EQ(doc.m_bModified, 0);
        EXPECT_FALSE(doc.IsReading());
        EXPECT_EQ(doc.m_pReadData, nullptr);
        uint64_t read = 1, total = 1;
        EXPECT_FALSE(doc.GetReadProgress(read, total));
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(total, 0u);
        // The stop asked before the open was used up by it: the next open reads all.
        doc.SetOpenFilter(nullptr, 0);
        EXPECT_EQ(doc.OpenFile(file.Path(), 65001, InMemory, 0, ToEnd), int64_t(c.bytes.size()));
    }
}

// A failed open leaves an untitled document with one empty line and no undo history; the
// open before it had its own path and portion.
TEST_F(CBasicDocOpenTest, FailedOpenClearsPathPortionAndHistory)
{
    CTempTestFile file("one\ntwo\nthree\n");
    COpenDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, InMemory, 4, 8), 4);
    EXPECT_EQ(doc.GetText(), u"two\n");
    const uint32_t opens = doc.m_nOpenCount;
    const uint64_t modified = doc.m_nModifyCount.load();
    EXPECT_EQ(doc.OpenFile(u"/nonexistent/dir/file.txt", 65001, InMemory, 4, 8), -1);
    EXPECT_EQ(doc.GetLineCount(), 1);
    EXPECT_EQ(doc.GetText(), u"");
    EXPECT_EQ(doc.m_bUntitled, 1);
    EXPECT_EQ(doc.m_strPath, u"");
    EXPECT_EQ(doc.m_nReadStart, 0);
    EXPECT_EQ(doc.m_nReadEnd, -1);
    EXPECT_EQ(doc.m_nOpenCount, opens + 1);
    EXPECT_GT(doc.m_nModifyCount.load(), modified);
    EXPECT_TRUE(doc.m_UndoList.m_aRecords.empty());
    EXPECT_TRUE(doc.m_RedoList.m_aRecords.empty());
}

// An open that fails after the file was opened (here: a filter that does not compile) leaves
// nothing of that file behind: the untitled document is not file-backed and saves.
TEST_F(CBasicDocOpenTest, FailedOpenLeavesNoFileBehind)
{
    CTempTestFile file("one\ntwo\n");
    CTempTestFile target("");
    for (bool keepInSource : {false, true}) {
        SCOPED_TRACE(keepInSource);
        g_bUseTempFileRead = keepInSource;
        COpenDoc doc;
        doc.SetOpenFilter(u"(", 0x100);
        EXPECT_EQ(doc.OpenFile(file.Path(), 65001, InFile, 0, ToEnd), -1);
        EXPECT_EQ(doc.GetText(), u"");
        EXPECT_FALSE(doc.UsesTempFile());
        EXPECT_FALSE(doc.m_File.IsOpen());
        EXPECT_FALSE(doc.ReadsLinesInPlace());
        EXPECT_EQ(doc.SaveFile(target.Path(), 65001, false, 3, false), 0) << doc.m_hrSave;
    }
}

// A path the read request cannot hold is refused before the document is emptied.
TEST_F(CBasicDocOpenTest, OverlongPathKeepsTheDocument)
{
    CTempTestFile file("keep\nme");
    COpenDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, InMemory, 0, ToEnd), 7);
    const uint32_t opens = doc.m_nOpenCount;
    for (size_t units : {size_t(32768), size_t(40000)}) {
        SCOPED_TRACE(units);
        const std::u16string path = u"/" + std::u16string(units - 1, u'a');
        EXPECT_EQ(doc.OpenFile(path.c_str(), 65001, InMemory, 0, ToEnd), -1);
        EXPECT_EQ(doc.GetText(), u"keep\nme");
        EXPECT_EQ(doc.m_strPath, std::u16string(file.Path()));
        EXPECT_EQ(doc.m_bUntitled, 0);
        EXPECT_EQ(doc.m_nOpenCount, opens);
    }
    EXPECT_EQ(doc.OpenFile(nullptr, 65001, InMemory, 0, ToEnd), -1);
    EXPECT_EQ(doc.GetText(), u"keep\nme");
    // One unit shorter fits the request: an ordinary failed open of a missing file.
    const std::u16string fits = u"/" + std::u16string(32766, u'a');
    EXPECT_EQ(doc.OpenFile(fits.c_str(), 65001, InMemory, 0, ToEnd), -1);
    EXPECT_EQ(doc.m_bUntitled, 1);
    EXPECT_EQ(doc.GetText(), u"");
}

// What a read found in a file (characters that did not convert, NUL bytes) belongs to that
// file: a later open of a clean file into the same document does not keep it, so saving
// that file over itself asks nothing.
TEST_F(CBasicDocOpenTest, FindingsOfTheFormerFileAreDropped)
{
    CTempTestFile withNul(std::string("a\0b\nc", 5));
    CTempTestFile clean("clean\n");
    COpenDoc doc;
    ASSERT_EQ(doc.OpenFile(withNul.Path(), 65001, InMemory, 0, ToEnd), 5);
    EXPECT_EQ(doc.m_bHasNull, 1);
    doc.m_bInvalidFound = 1;
    doc.m_bTextNotFileBytes = 1;
    ASSERT_EQ(doc.OpenFile(clean.Path(), 65001, InMemory, 0, ToEnd), 6);
    EXPECT_EQ(doc.m_bHasNull, 0);
    EXPECT_EQ(doc.m_bInvalidFound, 0);
    EXPECT_EQ(doc.m_bTextNotFileBytes, 0);
    struct CNoPrompt : CBasicDocPrompt {
        int MessageId(uint32_t, uint32_t) override
        {
            ++m_nAsked;
            return 7;
        }
        int m_nAsked = 0;
    } prompt;
    doc.m_pPrompt = &prompt;
    EXPECT_EQ(doc.SaveFile(clean.Path(), 65001, false, 0, false), 6);
    EXPECT_EQ(prompt.m_nAsked, 0);
    doc.m_pPrompt = nullptr;
}

// A second open while a read runs is refused and changes nothing.
TEST_F(CBasicDocOpenTest, SecondOpenWhileReadingIsRefused)
{
    CTempTestFile file("abc\n");
    COpenDoc doc;
    int64_t inner = 0;
    doc.m_onProgress = [&] {
        if (!inner)
            inner = doc.OpenFile(file.Path(), 65001, InMemory, 0, ToEnd);
    };
    CByteReadTuning tuning;
    tuning.m_nProgressBytes = 1;
    tuning.m_nProgressMs = 0;
    doc.m_pByteReadTuning = &tuning;
    std::string bytes;
    // A lone CR among the LF lines sends the file to the serial reader, whose progress
    // points the test uses.
    for (int i = 0; i < 20000; ++i)
        bytes += i == 0 ? "li\re\n" : "line\n";
    CTempTestFile big(bytes);
    EXPECT_EQ(doc.OpenFile(big.Path(), 65001, InMemory, 0, ToEnd), int64_t(bytes.size()));
    EXPECT_EQ(inner, -1);
    EXPECT_EQ(doc.GetLineCount(), 20002);
}

// ---- The open filter's stored text and prepared strings ----

TEST_F(CBasicDocOpenTest, OpenFilterTextAndFlags)
{
    COpenDoc doc;
    const std::u16string longText(300, u'x');
    doc.SetOpenFilter(longText.c_str(), ~uint64_t(0));
    EXPECT_EQ(doc.m_strOpenFilter, std::u16string(260, u'x'));
    EXPECT_EQ(doc.m_nOpenFilterFlags, 0x600000106u) << "whole word, negative and the rest are dropped";
    doc.SetOpenFilter(nullptr, 0x8);
    EXPECT_EQ(doc.m_strOpenFilter, u"");
    EXPECT_EQ(doc.m_nOpenFilterFlags, 0u);

    struct CCase {
        const char* name;
        std::u16string text;
        uint64_t flags;
        bool ok;
        std::u16string prepared;  // empty: an unfiltered read
        bool regex;
    };
    const CCase cases[] = {
        {"upper_case_without_case_is_lowered", u"AbC", 0, true, u"abc", false},
        {"match_case_keeps_it", u"AbC", 0x2, true, u"AbC", false},
        {"regex_keeps_it", u"A.C", 0x100, true, u"A.C", true},
        {"escapes_are_unescaped", u"A\\tB", 0x4, true, u"a\tb", false},
        {"escapes_stay_in_a_regex", u"a\\tb", 0x104, true, u"a\\tb", true},
        {"nothing_after_unescaping_reads_unfiltered", u"\\", 0x4, true, u"", false},
        {"empty_reads_unfiltered", u"", 0, true, u"", false},
        {"bad_regex_fails", u"a[", 0x100, false, u"", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.SetOpenFilter(c.text.c_str(), c.flags);
        CThreadReadData data{};
        data.m_nCodePage = 65537;
        CReadFilterStrings filter;
        EXPECT_EQ(doc.InitReadFilter(&data, filter), c.ok);
        EXPECT_EQ(std::u16string(filter.m_szFind, size_t(filter.m_nChars)), c.ok ? c.prepared : u"");
        EXPECT_EQ(filter.m_pRegex != nullptr, c.regex);
        if (!c.prepared.empty()) {
            EXPECT_EQ(data.m_pFind, filter.m_szFind);
            EXPECT_EQ(data.m_bFindCase, (c.flags & 0x2) ? 1 : 0);
        }
        doc.EndReadFilter(filter);
        EXPECT_EQ(filter.m_pRegex, nullptr);
    }
}

// ---- Real files by encoding and text store ----

TEST_F(CBasicDocOpenTest, RealFilesInEachEncodingAndStore)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        std::u16string text;
        uint32_t settled;
    };
    const std::u16string wide = u"ein\r\nzwei \u00FC\u4E2D\nthree\U0001F600";
    const CCase cases[] = {
        {"utf8", "one\r\ntwo \xC3\xBC\xE4\xB8\xAD\nthree", 65001, u"one\r\ntwo \u00FC\u4E2D\nthree", 65001},
        {"utf8_detected_with_bom", "\xEF\xBB\xBFone\ntwo", Detect, u"one\ntwo", 65001},
        {"utf16le_detected", "\xFF\xFE" + Utf16Le(wide), Detect, wide, 65537},
        {"utf16be_detected", "\xFE\xFF" + Utf16Be(wide), Detect, wide, 65538},
        {"utf16le_asked", Utf16Le(wide), 65537, wide, 65537},
        {"shift_jis", "\x93\xFA\x96\x7B\r\n\x83\x65\x83\x58\x83\x67\nabc", 932, u"\u65E5\u672C\r\n\u30C6\u30B9\u30C8\nabc",
         932},
        {"cr_line_ends", "a\rb\rc\r", 65001, u"a\rb\rc\r", 65001},
    };
    struct CStore {
        const char* name;
        uint8_t readMode;
        bool keepInSource;
    };
    const CStore stores[] = {{"in_memory", InMemory, false}, {"temporary_line_file", InFile, false},
                             {"left_in_source_file", InFile, true}};
    for (const CStore& s : stores) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            g_bUseTempFileRead = s.keepInSource;
            CTempTestFile file(c.bytes);
            COpenDoc doc;
            ASSERT_EQ(doc.OpenFile(file.Path(), c.codePage, s.readMode, 0, ToEnd), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.GetText(), c.text);
            EXPECT_EQ(doc.m_nCodePage, c.settled);
            EXPECT_EQ(doc.m_nOpenMode, s.readMode);
            EXPECT_EQ(doc.m_aLines.m_bSmall != 0, s.readMode == InFile);
            EXPECT_EQ(doc.UsesTempFile(), s.readMode == InFile && !s.keepInSource);
            EXPECT_EQ(doc.m_byDefReturnType, doc.RecordAt(0)->GetLineEnd());
            // Opening the document again drops the old text store and reads the same.
            ASSERT_EQ(doc.OpenFile(file.Path(), c.codePage, InMemory, 0, ToEnd), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.GetText(), c.text);
            EXPECT_FALSE(doc.UsesTempFile());
        }
    }
}

// A parallel read whose counts missed is read again serially and silently; a read that
// keeps failing with the retry asked is tried at most three times in all.
TEST_F(CBasicDocOpenTest, SerialRetryAfterMissedCounts)
{
    struct CCase {
        const char* name;
        bool retriesFail;
        int64_t attempts;
    };
    const CCase cases[] = {{"retry_reads_the_file", false, 2}, {"retries_fail_too", true, 3}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = "ab\ncd\nef";
        CTempTestFile file(bytes);
        COpenDoc doc;
        doc.m_nMissedCounts = 1;
        doc.m_bFailRetries = c.retriesFail;
        CReadWorkerSeams seams;
        // A newline scan that settles the counts, so the driver takes the parallel road.
        seams.m_pfnScanNewLines = [](CMyFile* f, CThreadReadData*, void*) -> ov::HRESULT {
            f->m_bContainNull = 0;
            f->m_nNumOfNL = 2;
            f->m_nNLType = 2;
            return ov::S_OK;
        };
        doc.m_pReadSeams = &seams;
        const int64_t result = doc.OpenFile(file.Path(), 65001, InMemory, 0, ToEnd);
        EXPECT_EQ(result, c.retriesFail ? -1 : int64_t(bytes.size()));
        EXPECT_EQ(doc.GetText(), c.retriesFail ? u"" : u"ab\ncd\nef");
        EXPECT_EQ(doc.m_nSizeKnownCalls, 1) << "the retries read serially";
        EXPECT_EQ(doc.m_nFilterInits, c.attempts);
        EXPECT_EQ(doc.m_bUntitled, c.retriesFail ? 1 : 0);
    }
}

// ---- Progress and stop from another thread ----

// The reading thread pauses at one of its progress points while another thread reads the
// progress and asks for a stop; a third thread polls the progress all the time. The stop
// keeps the lines read, and the range ends at the portion start plus the bytes consumed.
TEST_F(CBasicDocOpenTest, ProgressAndStopFromAnotherThread)
{
    std::string bytes;
    const std::string line = "a line of text that repeats to fill a file of some size\n";
    // A lone CR in every thousandth line sends every buffer to the serial reader, whose
    // progress points the test counts.
    std::string marked = line;
    marked[5] = '\r';
    for (int i = 0; bytes.size() < (24u << 20); ++i)
        bytes += i % 1000 == 999 ? marked : line;
    CTempTestFile file(bytes);
    for (uint64_t start : {uint64_t(0), uint64_t(2 * line.size())}) {
        SCOPED_TRACE(start);
        COpenDoc doc;
        CByteReadTuning tuning;
        tuning.m_nProgressBytes = 64 * 1024;
        tuning.m_nProgressMs = 0;
        doc.m_pByteReadTuning = &tuning;

        std::mutex mutex;
        std::condition_variable cv;
        // No wait has a time bound (a busy machine can hold a thread for long): the reader
        // waits until released, the test until the reader pauses or the read ends.
        bool paused = false, released = false, ended = false;
        int progressCalls = 0;
        doc.m_onProgress = [&] {
            if (++progressCalls != 3)
                return;
            std::unique_lock lock(mutex);
            paused = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        };
        std::atomic<bool> done{false};
        std::atomic<int> seen{0};
        std::thread poller([&] {
            while (!done.load()) {
                uint64_t read = 0, total = 0;
                if (doc.GetReadProgress(read, total))
                    ++seen;
            }
        });
        int64_t result = 0;
        std::thread opener([&] {
            result = doc.OpenFile(file.Path(), 65001, InMemory, start, ToEnd);
            const std::lock_guard lock(mutex);
            ended = true;
            cv.notify_all();
        });

        uint64_t read = 0, total = 0;
        bool sawPause = false;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return paused || ended; });
            sawPause = paused;
            if (sawPause) {
                EXPECT_TRUE(doc.IsReading());
                EXPECT_TRUE(doc.GetReadProgress(read, total));
                doc.RequestStopReading();
            }
            released = true;
            cv.notify_all();
        }
        opener.join();
        done = true;
        poller.join();
        ASSERT_TRUE(sawPause) << "the read ended before its third progress point";

        EXPECT_EQ(total, bytes.size() - start);
        EXPECT_GT(read, 0u);
        EXPECT_LT(read, total);
        EXPECT_GT(seen.load(), 0);
        EXPECT_NE(result, -1);
        ASSERT_GT(doc.m_nReadEnd, int64_t(start));
        EXPECT_LT(doc.m_nReadEnd, int64_t(bytes.size()));
        const std::u16string text = doc.GetText();
        const std::string head = bytes.substr(size_t(start), size_t(doc.m_nReadEnd - int64_t(start)));
        EXPECT_EQ(std::u16string(head.begin(), head.end()), text + (text.empty() ? u"" : u"\n"));
        EXPECT_EQ(doc.GetLineCount(), int64_t(std::count(head.begin(), head.end(), '\n') +
                                              std::count(head.begin(), head.end(), '\r')));
        EXPECT_FALSE(doc.GetReadProgress(read, total));
        EXPECT_FALSE(doc.IsReading());
    }
}

// ---- The temporary line file's cache ----

TEST_F(CBasicDocOpenTest, TemporaryStoreBlockLimit)
{
    struct CCase {
        int threads;
        int64_t memoryFile;
        uint32_t limit;
    };
    const CCase cases[] = {
        {8, int64_t(4) << 30, 64},    // a = 64, b = 64 * 4
        {2, int64_t(256) << 20, 4},   // a = 64, b = 4 * 1
        {1, int64_t(4) << 30, 4},     // b = 0: at least 4
        {64, int64_t(16) << 30, 128}, // a = 128, b = 256 * 32
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.threads);
        g_nMaxThread = c.threads;
        g_nMaxMemoryFile = c.memoryFile;
        CTempFileStore store;
        store.m_nMaxBlocks = 1;
        store.ResetCache();
        EXPECT_EQ(store.m_nMaxBlocks, c.limit);
        EXPECT_GE(store.m_aBlocks.capacity(), c.limit);
        EXPECT_EQ(store.CachedBlocks(), 0u);
    }
}

// Closing drops cached blocks without writing them, and the store opens again empty.
TEST_F(CBasicDocOpenTest, TemporaryStoreCloseAndReopen)
{
    CTempFileStore store;
    store.SetGeometryForTest(12, 0);
    ASSERT_TRUE(store.Open());
    uint64_t pos = 0;
    const std::string bytes(10000, 'q');
    ASSERT_TRUE(store.Append(bytes.data(), bytes.size(), pos));
    EXPECT_GT(store.CachedBlocks(), 0u);
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.CachedBlocks(), 0u);
    EXPECT_EQ(store.m_nFilePos, 0u);
    store.Close();
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.m_nEnd, 0u);
    ASSERT_TRUE(store.Append("xy", 2, pos));
    char out[2] = {};
    ASSERT_TRUE(store.ReadLocked(out, pos, 2));
    EXPECT_EQ(std::string(out, 2), "xy");
}

}  // namespace
