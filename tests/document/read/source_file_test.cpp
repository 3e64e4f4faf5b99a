// The source file's opening: ranges, marks, odd UTF-16 sizes, the memory budget and how
// the range is held (mapped, copied, partial views, streamed), view halving, the parallel
// whole copy, and a mapped file that shrinks while it is read.

#include "tests/document/read/source_file_fixture.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/file_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ov;

// One row of the opening table: start and end are what the caller asks for, rangeStart and
// rangeEnd what the open settles on. bytes holds the mark too, so the range can be cut out of it
// with substr and compared directly.
struct COpenCase {
    const char* name;
    std::string bytes;
    uint64_t start;
    uint64_t end;
    uint32_t codePage;
    ov::HRESULT status;
    uint64_t rangeStart;
    uint64_t rangeEnd;
    uint64_t fileSize;
    uint64_t bomSize;
    int64_t readOffset;  // m_pRead - m_pData, -1 when nothing is held
    uint8_t oddSize;
    uint8_t storage;
};

// Builds little-endian UTF-16 by putting a zero byte after each ASCII character. With a mark, "ab"
// becomes 2 + 4 = 6 bytes. The loop stops at the first NUL, so a text with NUL units cannot be
// made here.
std::string Utf16(const char* ascii, bool mark)
{
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (const char* p = ascii; *p; ++p) {
        out += *p;
        out += '\0';
    }
    return out;
}

TEST_F(CSourceFileTest, OpenSettlesRangeMarkAndSize)
{
    // The largest offset asks for everything up to the file's end; the open lowers the range end
    // to the size it finds.
    const uint64_t all = ~uint64_t(0);
    // A start inside a line moves on to the next one: in "abc\ndef\nghi", 5 is the 'e' and the
    // range begins at 8, while in "ab\ncd" 3 follows the LF and stays. If no line follows, start
    // meets end and the range is empty. Offset 7 in the marked UTF-16 text is first rounded down
    // to 6, the LF unit, which gives 8. An odd UTF-16 size loses its last byte (7 becomes 6), and
    // a mark counts only for a range that begins at 0.
    const COpenCase cases[] = {
        {"empty_file", "", 0, all, 65001, S_OK, 0, 0, 0, 0, -1, 0, StorageStreamed},
        {"odd_size_utf16", Utf16("ab", true) + "x", 0, all, 65537, S_OK, 0, 6, 6, 2, 2, 1, StorageMappedWhole},
        {"utf8_mark_whole", "\xEF\xBB\xBFhi\n", 0, all, 0, S_OK, 0, 6, 6, 3, 3, 0, StorageMappedWhole},
        {"utf8_mark_from_offset", "\xEF\xBB\xBFhi\nthere\n", 6, all, 0, S_OK, 6, 12, 12, 0, 0, 0, StorageMappedWhole},
        {"utf16_mark_whole", Utf16("a\r\nb", true), 0, all, 0, S_OK, 0, 10, 10, 2, 2, 0, StorageMappedWhole},
        {"mid_line_moves_to_next_line", "abc\ndef\nghi", 5, all, 65001, S_OK, 8, 11, 11, 0, 0, 0, StorageMappedWhole},
        {"after_cr_of_crlf", "ab\r\ncd", 3, all, 65001, S_OK, 4, 6, 6, 0, 0, 0, StorageMappedWhole},
        {"line_start_stays", "ab\ncd", 3, all, 65001, S_OK, 3, 5, 5, 0, 0, 0, StorageMappedWhole},
        {"last_line_without_end", "ab\ncdef", 4, all, 65001, S_OK, 7, 7, 7, 0, -1, 0, StorageStreamed},
        {"end_below_adjusted_start", "abc\ndef\nghi", 1, 2, 65001, S_OK, 4, 4, 11, 0, -1, 0, StorageStreamed},
        {"end_beyond_size", "abc\n", 0, 100, 65001, S_OK, 0, 4, 4, 0, 0, 0, StorageMappedWhole},
        {"utf16_odd_offset_rounds_down", Utf16("ab\ncd", true), 7, all, 0, S_OK, 8, 12, 12, 0, 0, 0,
         StorageMappedWhole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile path(c.bytes);
        CMyFile file;
        // Both go in by reference and the open writes the settled start back, so each case works
        // on copies and the table keeps the values asked for.
        uint64_t start = c.start, end = c.end;
        uint32_t cp = 0;
        EXPECT_EQ(Open(file, path.Path(), start, end, c.codePage, cp), c.status);
        EXPECT_EQ(file.m_nRangeStart, c.rangeStart);
        EXPECT_EQ(file.m_nRangeEnd, c.rangeEnd);
        EXPECT_EQ(start, c.rangeStart);
        EXPECT_EQ(file.m_nFileSize, c.fileSize);
        EXPECT_EQ(file.m_nBomSize, c.bomSize);
        EXPECT_EQ(file.m_bOddSize, c.oddSize);
        EXPECT_EQ(file.m_nStorage, c.storage);
        // The empty ranges have no data to point into, so their rows carry -1 and skip the pointer
        // checks, which would otherwise subtract and read through pointers that hold nothing.
        if (c.readOffset >= 0) {
            ASSERT_NE(file.m_pData, nullptr);
            EXPECT_EQ(file.m_pRead - file.m_pData, c.readOffset);
            // m_pData stays at the range's start, in front of the mark, and m_pRead alone steps
            // over it. With a UTF-8 mark, m_pRead - m_pData is 3 while the data compared still
            // begins with the mark's bytes.
            EXPECT_EQ(std::string(file.m_pData, file.m_nDataSize),
                      c.bytes.substr(c.rangeStart, c.rangeEnd - c.rangeStart));
        }
        // Whatever is held, the readers get exactly the range.
        EXPECT_EQ(ReadAllThroughRefills(file), c.bytes.substr(c.rangeStart, c.rangeEnd - c.rangeStart));
    }
}

// Checks what the open derives from the content: the code page, the unit size and byte order, and
// the longest line in bytes. The fields are read straight after the open, before any buffer is
// asked for.
TEST_F(CSourceFileTest, EncodingAndLineLimitsAfterOpen)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage, maxLineLen;
        uint32_t cpOut;
        uint8_t unicode, bigEndian, binaryHex;
        uint64_t maxLineBytes;
        uint32_t detectFlags;
    };
    constexpr uint32_t MarkAndUtf8 = DecodeMark | DecodeUtf8Check;
    // A lone \xC3 at the file's end still counts as UTF-8, being a character cut short, but \xE9
    // followed by LF does not, so the page asked for stays. With no line limit given, the byte
    // pages get 67108860, which is 64 MiB less 4, and UTF-16 gets the full 64 MiB; a limit of 100
    // becomes 50 bytes in the UTF-16 case.
    const CCase cases[] = {
        {"utf8_guessed", "caf\xC3\xA9\n", 1252, 0, 65001, 0, 0, 0, 67108860, MarkAndUtf8},
        {"utf8_cut_at_the_end_still_utf8", "caf\xC3", 1252, 0, 65001, 0, 0, 0, 67108860, MarkAndUtf8},
        {"asked_page_kept", "caf\xE9\n", 1252, 0, 1252, 0, 0, 0, 67108860, MarkAndUtf8},
        {"utf16_be_mark", std::string("\xFE\xFF\0a", 4), 0, 100, 65538, 1, 1, 0, 50, MarkAndUtf8},
        {"utf16_le_default_line_limit", std::string("\xFF\xFEz\0", 4), 0, 0, 65537, 1, 0, 0, 67108864, 2},
        {"hex_view", "abc", 65540, 0, 65540, 0, 0, 1, 67108860, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile path(c.bytes);
        CMyFile file;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        ASSERT_EQ(Open(file, path.Path(), start, end, c.codePage, cp, c.maxLineLen, 2, nullptr, c.detectFlags), S_OK);
        EXPECT_EQ(cp, c.cpOut);
        EXPECT_EQ(file.m_nCodePage, c.cpOut);
        EXPECT_EQ(file.m_bUnicode, c.unicode);
        EXPECT_EQ(file.m_bBigEndian, c.bigEndian);
        EXPECT_EQ(file.m_bBinaryHex, c.binaryHex);
        EXPECT_EQ(file.m_nMaxLineBytes, c.maxLineBytes);
    }
}

// Replaces the decoding routine and reports a charset name that has no code page, along with 1252
// as the page to go on with. At most capacity - 1 units of the name are copied, so the last slot
// of the caller's buffer is left alone.
int32_t UnknownCharset(const char*, int64_t, uint32_t, uint32_t, uint32_t& cpOut, uint8_t& unicode, uint8_t& bom,
                       uint8_t& bigEndian, bool, char16_t* charset, int32_t capacity)
{
    cpOut = 1252;
    unicode = bom = bigEndian = 0;
    const std::u16string name = u"x-unknown-charset";
    for (int32_t i = 0; i + 1 < capacity && i < int32_t(name.size()); ++i)
        charset[i] = name[size_t(i)];
    return S_NO_CODE_PAGE;
}

// Records what the host hook was told. The members are static because the hook is a plain function
// pointer with no object behind it, and the name is copied into a string so that it can be
// compared after the call has returned.
struct CToldHost {
    static int Unsupported(const char16_t* charset, const CDocCore* doc, void*)
    {
        s_charset = charset;
        s_doc = doc;
        return 0;
    }
    static inline std::u16string s_charset;
    static inline const CDocCore* s_doc = nullptr;
};

TEST_F(CSourceFileTest, CharsetWithoutCodePageIsToldToTheHost)
{
    CTempTestFile path("abc\n");
    CTestDoc doc;
    CMyFile::SetDecodeForTest(&UnknownCharset);
    // The fixture's TearDown does not put this hook back, so the test keeps the previous one and
    // restores it itself.
    const auto previous = g_HostSettings.m_pfnUnsupportedEncoding;
    g_HostSettings.m_pfnUnsupportedEncoding = &CToldHost::Unsupported;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    // Uses the file record inside a document, because the hook is also expected to receive that
    // document. The check is an EXPECT so that a wrong status still reaches the line that restores
    // the hook.
    EXPECT_EQ(Open(doc.m_File, path.Path(), start, end, 65001, cp), S_NO_CODE_PAGE);
    g_HostSettings.m_pfnUnsupportedEncoding = previous;
    CMyFile::SetDecodeForTest(nullptr);
    EXPECT_EQ(CToldHost::s_charset, u"x-unknown-charset");
    EXPECT_EQ(CToldHost::s_doc, &doc);
    EXPECT_EQ(doc.m_File.m_nCodePage, 1252u) << "the open goes on with the code page it has";
    // The range is settled to the 4 bytes of "abc\n" although the status is not S_OK: callers that
    // see S_NO_CODE_PAGE have an opened file, not a failed one.
    EXPECT_EQ(doc.m_File.m_nRangeEnd, 4u);
}

// The reader and the find-in-files workers decide with one routine: for every fixture the
// open with automatic detection settles the code page, the mark and the status that
// GrepDecodeFile gives for the file's head (at most the detection's head size) with the same
// request.
TEST_F(CSourceFileTest, TheOpenSettlesWhatTheHeadDecisionGives)
{
    // Encodes with 8 bytes of room per UTF-16 unit, which also covers encodings that add escape
    // sequences, and then cuts the string to the count of bytes the conversion returned.
    auto encode = [](uint32_t page, const std::u16string& text) {
        std::string bytes(text.size() * 8, '\0');
        bytes.resize(size_t(ov::Utf16ToMultiByte(page, 0, text.data(), int(text.size()), bytes.data(),
                                                 int(bytes.size()), nullptr)));
        return bytes;
    };
    std::u16string japanese;
    for (int i = 0; i < 10; ++i)
        japanese += u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u6F22\u5B57\u3068\u30AB\u30BF\u30AB\u30CA\n";
    // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
    // and the next letter, 'e', is one. The marks in the table below are split from their text for
    // the same reason.
    std::string latin;
    for (int i = 0; i < 10; ++i)
        latin += "Caf\xE9 cr\xE8me br\xFBl\xE9" "e, d\xE9j\xE0 vu \xE0 la fen\xEAtre.\n";
    // Rows with 0 do not pin the guess to a page; for them the test asks just that both routes
    // agree.
    const struct {
        const char* name;
        std::string bytes;
        uint32_t expected;  // the code page both see (0: whatever the guess says)
    } cases[] = {
        {"empty", "", 65001},
        {"ascii", "abc\n", 0},
        {"shift_jis", encode(932, japanese), 932},
        {"euc_jp", encode(51932, japanese), 51932},
        {"iso_2022_jp", encode(50220, japanese), 0},
        {"html_1251", "<html><head><meta charset=\"windows-1251\"></head>\xcf\xf0\xe8\n", 1251},
        {"declared_euc_tw", "<?xml version=\"1.0\" encoding=\"euc-tw\"?>\n<a/>\n", 65001},
        {"utf8_mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n", 65001},
        {"utf16_mark_odd", std::string("\xFF\xFE" "a\0b", 5), 65537},
        {"utf16be_mark", std::string("\xFE\xFF\0a\0\n", 6), 65538},
        {"latin", latin, 0},
        // An invalid byte after the head does not count: both look at the head only.
        {"utf8_then_invalid_after_the_head", std::string(size_t(g_nDetectUTF8Size), 'a') + "\xFF\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t codePage = 2031081;  // the editor's automatic detection
        // Has to run before either decision: it takes the word by pointer, and both calls below
        // use codePage as it stands afterwards together with the flags returned. The word is set
        // anew for each case for that reason.
        const uint32_t flags = SplitCodePageWord(&codePage);
        // Limits the direct call to the head that detection looks at. In the last case the file is
        // two bytes longer than the head, so \xFF and LF are cut off and only the 'a's are judged.
        const size_t headBytes = std::min(c.bytes.size(), size_t(g_nDetectUTF8Size));
        uint32_t headCp = 0;
        uint8_t unicode = 0, bom = 0, bigEndian = 0;
        char16_t name[80] = {};
        const int32_t headStatus = GrepDecodeFile(c.bytes.data(), int64_t(headBytes), codePage, flags, headCp,
                                                  unicode, bom, bigEndian, false, name, 80);
        if (c.expected != 0) {
            EXPECT_EQ(headCp, c.expected);
        }
        CTempTestFile path(c.bytes);
        CMyFile file;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        // Compared with the status of the head decision and not with S_OK, so a result that
        // reports a problem must come out of the open as well.
        EXPECT_EQ(Open(file, path.Path(), start, end, codePage, cp, 0, 2, nullptr, flags), headStatus);
        EXPECT_EQ(file.m_nCodePage, headCp);
        EXPECT_EQ(file.m_bUnicode, unicode);
        EXPECT_EQ(file.m_bBigEndian, bigEndian);
        EXPECT_EQ(file.m_bBom, bom);
    }
}

// After a failed open the record looks like a closed one: no handle, no storage and a range end of
// -1, the same values that closing a wholly opened file leaves.
TEST_F(CSourceFileTest, MissingFileFailsAndLeavesTheRecordEmpty)
{
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    EXPECT_EQ(Open(file, u"/nonexistent/orvane-test-file", start, end, 65001, cp), E_FAIL);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.m_nRangeEnd, ~uint64_t(0));
    EXPECT_EQ(file.m_nStorage, StorageNone);
}

TEST_F(CSourceFileTest, FileBasedDecision)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        bool useFileBased;
        int thresholdMiB;
        uint64_t size;
        uint8_t fileBased;
        bool tempFileLock;
        uint8_t locked;
    };
    // Mode 0 follows the option and the size, with the threshold itself included: 1048576 bytes at
    // 1 MiB is file-based, 1048575 is not. Mode 1 is file-based even for 10 bytes, and mode 2 is
    // not even at the threshold with the option on. The lock setting shows in m_bLocked for the
    // file-based row but not for the mode 2 row.
    const CCase cases[] = {
        {"never_without_option", 0, false, 1, 1048576, 0, false, 0},
        {"exactly_threshold", 0, true, 1, 1048576, 1, false, 0},
        {"one_below_threshold", 0, true, 1, 1048575, 0, false, 0},
        {"always", 1, false, 1, 10, 1, false, 0},
        {"never", 2, true, 1, 1048576, 0, true, 0},
        {"file_based_reopened_with_the_lock", 1, false, 1, 10, 1, true, 1},
    };
    // Not among the globals the fixture restores, so it is kept here and put back after the loop.
    const bool tempFileLock = g_bTempFileLock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_bUseFileBased = c.useFileBased;
        g_nTempFileSize = c.thresholdMiB;
        g_bTempFileLock = c.tempFileLock;
        CTempTestFile path(std::string(c.size, 'a'));
        CMyFile file;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp, 0, c.mode), S_OK);
        EXPECT_EQ(file.m_bFileBased, c.fileBased);
        EXPECT_EQ(file.m_bLocked, c.locked);
        EXPECT_EQ(file.m_nRangeEnd, c.size);
    }
    g_bTempFileLock = tempFileLock;
}

// The budget decides how a range is held: held whole up to the budget (counted from the
// 64 KiB boundary at or below the start), partial views beyond it, a copy when mapping
// fails, streaming when views fail too.
TEST_F(CSourceFileTest, BudgetDecidesHowTheRangeIsHeld)
{
    const std::string& big = BigBytes();
    CTempTestFile path(big);
    const uint64_t Mi = 1048576;
    // 65636 is 100 bytes past a 64 KiB boundary. As the byte before it is a LF, the open leaves
    // the start where it is and the sizes in the table stay exact.
    const uint64_t lineStart = 65536 + 100;  // a line starts here (LF just before)
    struct CCase {
        const char* name;
        uint64_t start, end;
        bool lock;
        int failMaps;  // maps refused by the seam (-1 all)
        uint8_t storage;
        uint64_t charged;
        uint64_t viewSize;
    };
    // The budget is 64 MiB here. From lineStart, the 100 bytes back to the boundary count too: 100
    // + (64 MiB - 100) just fits and is mapped whole, and one byte more goes to partial views.
    // Whole ranges are charged by their own length, partial views by the view size, and a range
    // that is not held costs nothing.
    const CCase cases[] = {
        {"60_MiB_held_whole", 0, 60 * Mi, false, 0, StorageMappedWhole, 60 * Mi, 64 * Mi},
        {"100_MiB_views_unlocked", 0, 100 * Mi, false, 0, StoragePartialViews, 64 * Mi, 64 * Mi},
        {"100_MiB_views_locked", 0, 100 * Mi, true, 0, StoragePartialViews, 64 * Mi, 64 * Mi},
        {"60_MiB_copied_when_mapping_fails", 0, 60 * Mi, false, -1, StorageReadWhole, 60 * Mi, 64 * Mi},
        {"100_MiB_nothing_held_when_views_fail", 0, 100 * Mi, false, -1, StorageNone, 0, 64 * Mi},
        {"fits_from_boundary", lineStart, lineStart + 64 * Mi - 100, false, 0, StorageMappedWhole, 64 * Mi - 100,
         64 * Mi},
        {"one_byte_too_long", lineStart, lineStart + 64 * Mi - 99, false, 0, StoragePartialViews, 64 * Mi, 64 * Mi},
    };
    g_HostSettings.m_nMemoryThreshold = 0;  // every memory load is at the threshold
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the open, which is where the views are tried; it goes away at the end
        // of each round, so the next case starts with its own count of refusals.
        CMapSeam seam(c.failMaps);
        // The counter is shared by the whole process, so the checks compare differences from this
        // value and not absolute amounts.
        const int64_t before = g_nMemoryUsed.load();
        {
            CMyFile file;
            uint64_t start = c.start, end = c.end;
            uint32_t cp = 0;
            bool lock = c.lock;
            ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp, 0, 2, &lock), S_OK);
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(file.m_nStorage, c.storage);
            EXPECT_EQ(file.m_nMemoryBudget, 64 * Mi);
            EXPECT_EQ(file.m_nViewSize, c.viewSize);
            EXPECT_EQ(file.m_nMemoryCharged, c.charged);
            EXPECT_EQ(g_nMemoryUsed.load() - before, int64_t(c.charged));
            EXPECT_EQ(file.m_pDataBuf != nullptr, c.storage == StorageReadWhole) << "a copy only when copied";
            if (file.m_nStorage == StorageReadWhole || file.m_nStorage == StorageMappedWhole) {
                EXPECT_EQ(std::memcmp(file.m_pData, big.data() + c.start, c.end - c.start), 0);
            }
            CloseMyFile(file);
            EXPECT_EQ(g_nMemoryUsed.load(), before);
        }
    }
}

TEST_F(CSourceFileTest, BudgetFollowsTheLimitsBelowTheThreshold)
{
    // A load given in percent cannot reach 101, so the two limits decide: the smaller of 3 GiB per
    // file and 4 GiB in total gives a budget of 3 GiB.
    g_HostSettings.m_nMemoryThreshold = 101;
    g_nMaxMemoryFile = int64_t(3) << 30;
    g_nMaxMemoryTotal = int64_t(4) << 30;
    CTempTestFile path("abc\n");
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    EXPECT_EQ(file.m_nMemoryBudget, uint64_t(3) << 30);
    EXPECT_EQ(file.m_nViewSize, uint64_t(1) << 30) << "views stay at most 1 GiB";
    // Pretends that the whole total is in use, so nothing is left for the second open and the
    // budget falls back to its lower bound. The same amount is taken off again below, or later
    // tests would see a wrong count.
    g_nMemoryUsed += int64_t(4) << 30;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    EXPECT_EQ(file.m_nMemoryBudget, FileBlockBytes) << "never below 64 MiB";
    g_nMemoryUsed -= int64_t(4) << 30;
}

TEST_F(CSourceFileTest, FailingViewsAreHalvedTwiceAtMost)
{
    struct CCase {
        const char* name;
        uint64_t viewSize;
        int failMaps;
        std::vector<uint64_t> tried;
        uint8_t storage;
    };
    const uint64_t Mi = 1048576;
    // A refused view is asked for again at half the size, twice at most and not below 64 MiB. 1
    // GiB therefore ends at 256 MiB, while 128 MiB has room for one halving.
    const CCase cases[] = {
        {"1_GiB_then_512_then_256", 1024 * Mi, 2, {1024 * Mi, 512 * Mi, 256 * Mi}, StoragePartialViews},
        {"all_fail", 1024 * Mi, -1, {1024 * Mi, 512 * Mi, 256 * Mi}, StorageNone},
        {"not_below_64_MiB", 128 * Mi, -1, {128 * Mi, 64 * Mi}, StorageNone},
        {"first_try_maps", 1024 * Mi, 0, {1024 * Mi}, StoragePartialViews},
    };
    CTempTestFile path(std::string(300000, 'q'));
    g_HostSettings.m_nMemoryThreshold = 101;
    // Set well above the per-file limit, so that g_nMaxMemoryFile alone sets the size of the first
    // view in each case.
    g_nMaxMemoryTotal = int64_t(8) << 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nMaxMemoryFile = int64_t(c.viewSize);
        CMyFile file;
        ASSERT_EQ(file.Open(path.Path()), S_OK);
        // The plain Open settles no range, so the end is set by hand, far beyond the 300000 bytes
        // really in the file. With the true size, the larger views would have no reason to be
        // tried.
        file.m_nRangeEnd = uint64_t(4) << 30;  // room for views of every size tried
        CMapSeam seam(c.failMaps);
        const int64_t before = g_nMemoryUsed.load();
        EXPECT_EQ(file.MapViewsFrom(70000), c.storage == StoragePartialViews);
        EXPECT_EQ(file.m_nStorage, c.storage);
        EXPECT_EQ(seam.Tried(), c.tried);
        if (c.storage == StoragePartialViews) {
            EXPECT_EQ(file.m_nViewSize, c.tried.back());
            // The charge follows the view that was mapped in the end; the larger sizes refused on
            // the way must leave nothing behind in the counter.
            EXPECT_EQ(g_nMemoryUsed.load() - before, int64_t(c.tried.back()));
            // 70000 is not a multiple of 64 KiB, yet the data must begin at exactly that offset,
            // wherever the view itself had to start.
            EXPECT_EQ(file.m_nDataStart, 70000u);
            EXPECT_EQ(file.m_pData[0], 'q');
        } else {
            EXPECT_EQ(file.m_hMap, nullptr);
            EXPECT_EQ(g_nMemoryUsed.load(), before);
        }
        // Also called for the cases where no view was mapped: closing then must not take off a
        // charge that was never made.
        file.CloseMapping();
        EXPECT_EQ(g_nMemoryUsed.load(), before);
    }
}

TEST_F(CSourceFileTest, ParallelWholeCopyMatchesTheFile)
{
    const std::string& big = BigBytes();
    CTempTestFile path(big);
    g_HostSettings.m_nMemoryThreshold = 101;
    // 1 GiB leaves room to hold the 100 MiB whole, so with mapping refused by the seam the open
    // has to copy the file instead of using views or streaming.
    g_nMaxMemoryFile = int64_t(1) << 30;
    struct CCase {
        const char* name;
        int threads;
    };
    const CCase cases[] = {{"two_free_threads", 2}, {"ten_free_threads", 10}, {"one_thread_sequential", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nMaxThread = c.threads;
        CTestDoc doc;
        CMapSeam seam(-1);
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        ASSERT_EQ(Open(doc.m_File, path.Path(), start, end, 65001, cp), S_OK);
        ASSERT_EQ(doc.m_File.m_nStorage, StorageReadWhole);
        ASSERT_EQ(doc.m_File.m_nDataSize, big.size());
        EXPECT_EQ(std::memcmp(doc.m_File.m_pData, big.data(), big.size()), 0);
        std::vector<char> again(big.size());
        // The parallel copy reports false when it does not take the job, as with a single thread,
        // and the buffer is then not compared. The open above still ends with the right bytes in
        // that case, because it reads them sequentially.
        ASSERT_TRUE(doc.m_File.ReadWholeParallel(again.data(), 0, big.size()) == (c.threads >= 2));
        if (c.threads >= 2) {
            EXPECT_EQ(std::memcmp(again.data(), big.data(), big.size()), 0);
        }
    }
    // A record that belongs to no document: even with 8 threads allowed the parallel copy
    // declines.
    CMyFile noDoc;
    ASSERT_EQ(noDoc.Open(path.Path()), S_OK);
    std::vector<char> buffer(big.size());
    g_nMaxThread = 8;
    EXPECT_FALSE(noDoc.ReadWholeParallel(buffer.data(), 0, big.size())) << "needs a document";
}

TEST_F(CSourceFileTest, WholeMapLongerThanTheViewIsSteppedInWindows)
{
    CTempTestFile path(std::string(1000, 'w'));
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    ASSERT_EQ(file.m_nStorage, StorageMappedWhole);
    // Windows of 300 bytes over the mapped range, as a driver stepping its own size.
    file.m_bWindowed = file.m_bFirstWindow = 1;
    // The first window, bytes 0 to 300, is set by hand, so the first ReadBuf already moves to 300.
    // The steps give 300, 300 and the last 100 bytes; after that ReadBuf still returns S_OK, with
    // an empty window.
    file.m_nViewSize = 300;
    file.m_pDataEnd = file.m_pData + 300;
    std::vector<int64_t> windows;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(file.ReadBuf(300), S_OK);
        windows.push_back(file.m_pDataEnd - file.m_pRead);
    }
    EXPECT_EQ(windows, (std::vector<int64_t>{300, 300, 100, 0, 0}));
    EXPECT_EQ(file.m_bFirstWindow, 0);
}

TEST_F(CSourceFileTest, ShrunkMappedFileFaultsInsteadOfCrashing)
{
    const std::string bytes(200000, 'm');
    CTempTestFile path(bytes);
    CTestDoc doc;
    doc.m_nFileCodePage = 65001;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(doc.m_File, path.Path(), start, end, 65001, cp), S_OK);
    ASSERT_EQ(doc.m_File.m_nStorage, StorageMappedWhole);
    // Cuts the file after it was mapped. On POSIX systems, touching a mapped page wholly beyond
    // the file's end raises SIGBUS, which would end the process; the calls below must turn it into
    // a result.
    Truncate(path.Path(), 0);
    std::vector<char16_t> text(bytes.size() + 1);
    doc.m_bSingleByteCP = true;
    // The return value carries either a count or a status, so the error is compared as a 64-bit
    // number. GetUnicodeLength reports the same fault as -1.
    EXPECT_EQ(doc.m_File.ReadAsUnicode(&doc, text.data(), text.size(), 100000, 200000), int64_t(E_READ_FAULT));
    doc.m_bSingleByteCP = false;
    EXPECT_EQ(doc.m_File.GetUnicodeLength(&doc, 100000, 200000, true, true), -1);
}

TEST_F(CSourceFileTest, ShrunkMappedUtf16FileFaultsInItsCopyPieces)
{
    const uint64_t bytes = 40u << 20;  // several pieces of the parallel copy
    CTempTestFile path(std::string(bytes, 'u'));
    CTestDoc doc;
    g_HostSettings.m_nMemoryThreshold = 101;
    g_nMaxThread = 4;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    // No detection flags and UTF-16 asked for: the bytes carry no mark, and each pair of 'u' bytes
    // (0x75) reads as the unit 0x7575.
    ASSERT_EQ(Open(doc.m_File, path.Path(), start, end, 65537, cp, 0, 2, nullptr, 0), S_OK);
    ASSERT_EQ(doc.m_File.m_nStorage, StorageMappedWhole);
    std::vector<char16_t> text(bytes / 2 + 1);
    // The count is one more than the units converted: 40 MiB makes 20971520 units and the call
    // returns 20971521, which is also the room the buffer needs.
    EXPECT_EQ(doc.m_File.ReadAsUnicode(&doc, text.data(), text.size(), 0, int64_t(bytes)), int64_t(bytes / 2) + 1);
    EXPECT_EQ(text[bytes / 2 - 1], u'\u7575');
    // The first 4096 bytes can still be read, so the fault arises in later parts of the copy; the
    // call as a whole must report it and not a partial count.
    Truncate(path.Path(), 4096);
    EXPECT_EQ(doc.m_File.ReadAsUnicode(&doc, text.data(), text.size(), 0, int64_t(bytes)), int64_t(E_READ_FAULT));
}

TEST_F(CSourceFileTest, ShrunkFileInPartialViewsFaultsOnRefill)
{
    const std::string& big = BigBytes();
    CTempTestFile path(big);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    ASSERT_EQ(file.m_nStorage, StoragePartialViews);
    ASSERT_TRUE(file.ReadFirstBuffer());
    Truncate(path.Path(), 1000);
    // Reporting the whole first buffer as consumed forces a step to data beyond the 1000 bytes
    // left. The open and the first buffer must come before the cut, or there would be no view to
    // outlive the file.
    EXPECT_EQ(file.ReadBufCheckNullA(file.m_nDataSize), E_READ_FAULT);
    EXPECT_EQ(file.m_bContainNull, 1) << "data that could not be examined may hold NUL";
}

TEST_F(CSourceFileTest, ShrunkStreamedFileReportsAReadOfNoBytes)
{
    const std::string& big = BigBytes();
    CTempTestFile path(big);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMapSeam seam(-1);
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    ASSERT_TRUE(file.ReadFirstBuffer());
    // Checked after the first buffer: with the views refused the open holds nothing yet, and it is
    // the first read that switches the record to streaming.
    ASSERT_EQ(file.m_nStorage, StorageStreamed);
    Truncate(path.Path(), 1000);
    // The range still claims 100 MiB, so a read that brings no bytes is an error here and not the
    // end of the data.
    EXPECT_EQ(file.ReadBuf(file.m_nDataSize), E_READ_FAULT);
}

TEST_F(CSourceFileTest, CloseReturnsChargeAndReleaseEmptiesTheRecord)
{
    CTempTestFile path("one\ntwo\n");
    const int64_t before = g_nMemoryUsed.load();
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    // "one\ntwo\n" is charged with its 8 bytes, not with the size of a view.
    EXPECT_EQ(g_nMemoryUsed.load() - before, 8);
    CloseMyFile(file);
    EXPECT_EQ(g_nMemoryUsed.load(), before);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.m_nRangeEnd, ~uint64_t(0)) << "the whole file's range end becomes -1";
    EXPECT_EQ(file.m_nStorage, StorageNone);
    // Release goes further than close: it drops the buffers and puts the line-end fields back to
    // 255 and -1, while m_vThreadFile keeps room for g_nMaxThread entries.
    ReleaseMyFile(file);
    EXPECT_EQ(file.m_pReadBuf, nullptr);
    EXPECT_EQ(file.m_pDataBuf, nullptr);
    EXPECT_EQ(file.m_nNLType, 255);
    EXPECT_EQ(file.m_nNumOfNL, -1);
    EXPECT_GE(file.m_vThreadFile.capacity(), size_t(g_nMaxThread));
}

}  // namespace
