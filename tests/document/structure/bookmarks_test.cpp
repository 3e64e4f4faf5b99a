// Bookmarks: finding, toggling, clearing, inverting, ranges, the large-file list, the text
// of bookmarked lines, and deleting the bookmarked lines with undo.

#include "core/document/history/history_list.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/structure_doubles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace {

using CRanges = std::vector<std::pair<int64_t, int64_t>>;

// Each text carries its original index, so after a deletion a test can tell which line moved
// where.
std::vector<std::u16string> NumberedLines(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i) {
        const std::string s = "line" + std::to_string(i);
        lines.emplace_back(s.begin(), s.end());
    }
    return lines;
}

// Mode 1 answers 1 only when it changes something, so a line that is already marked or lies
// outside the document fails here.
void Mark(CDocCore& doc, std::initializer_list<int64_t> lines)
{
    for (const int64_t y : lines)
        ASSERT_EQ(doc.BookmarkToggle(y, 1), 1) << y;
}

std::vector<std::u16string> TextsOf(CTestDoc& doc)
{
    std::vector<std::u16string> texts;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        texts.push_back(doc.TextOf(y));
    return texts;
}

/// A recorder that counts the calls of its third operation.
class CToggleRecorder : public CBasicMacroRecorder {
public:
    using CBasicMacroRecorder::CBasicMacroRecorder;
    void Reset() override { ++m_nCalls; }
    int m_nCalls = 0;
};

// The recorder is a member of the document whose pointer it receives, so neither outlives the
// other.
class CRecordedDoc : public CStructureDoc {
public:
    IMacroRecorder* GetMacroRecorder() override { return &m_recorder; }
    CToggleRecorder m_recorder{this};
};

TEST(Bookmarks, FindingHasNoWrapAround)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(10));
    Mark(doc, {2, 5});
    // The start line itself is not searched. A start of -1 means before the first line for the
    // forward search and behind the last line for the backward one; -1 as the forward limit means
    // no limit.
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), 2);
    EXPECT_EQ(doc.GetNextBookmark(2, -1), 5);
    EXPECT_EQ(doc.GetNextBookmark(5, -1), -1) << "from the last bookmark";
    EXPECT_EQ(doc.GetNextBookmark(2, 5), -1) << "the limit is exclusive";
    EXPECT_EQ(doc.GetPrevBookmark(-1, 0), 5);
    EXPECT_EQ(doc.GetPrevBookmark(5, 0), 2);
    EXPECT_EQ(doc.GetPrevBookmark(2, 0), -1) << "from the first bookmark";
    EXPECT_EQ(doc.GetPrevBookmark(5, 3), -1) << "below the lower limit";
}

TEST(Bookmarks, ToggleKeepsTheCountAndTellsTheObserver)
{
    struct CCase {
        const char* name;
        int64_t line;
        uint8_t type;
        int changed;
        int64_t count;
    };
    const CCase cases[] = {
        {"set", 3, 1, 1, 1},           {"set_again", 3, 1, 0, 1}, {"toggle_off", 3, 2, 1, 0},
        {"clear_unmarked", 3, 0, 0, 0}, {"toggle_on", 4, 2, 1, 1}, {"outside", 10, 1, 0, 1},
        {"negative", -1, 2, 0, 1},
    };
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(10));
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.BookmarkToggle(c.line, c.type), c.changed);
        EXPECT_EQ(doc.m_nBookmarks.load(), c.count);
    }
}

TEST(Bookmarks, InvertTwiceRestoresAndSparesAnEmptyLastLine)
{
    CStructureDoc doc;
    doc.AppendLines({u"a", u"b", u"c", u"d", u""});
    Mark(doc, {1});
    doc.BookmarkInvert();
    CRanges ranges;
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{0, 0}, {2, 3}}));
    EXPECT_EQ(doc.m_nBookmarks.load(), 3) << "the empty last line is not counted";
    doc.BookmarkInvert();
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{1, 1}}));
    EXPECT_EQ(doc.m_nBookmarks.load(), 1);
}

TEST(Bookmarks, InvertAndClearOnTheParallelPath)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(300000));
    Mark(doc, {7, 299999});
    doc.BookmarkInvert();
    EXPECT_EQ(doc.m_nBookmarks.load(), 299998);
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), 0);
    EXPECT_EQ(doc.GetNextBookmark(6, -1), 8);
    EXPECT_EQ(doc.GetPrevBookmark(-1, 0), 299998);
    doc.BookmarkClear();
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), -1);
}

TEST(Bookmarks, RangesOut)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(10));
    Mark(doc, {1, 2, 3, 7});
    // The stale entry shows that the list is replaced, not appended to. Both ends of a range are
    // inclusive, so the neighbours 1, 2 and 3 come out as one pair.
    CRanges ranges{{99, 99}};
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{1, 3}, {7, 7}}));
    doc.BookmarkClear();
    doc.GetBookmarks(&ranges);
    EXPECT_TRUE(ranges.empty());
    const CRanges all{{0, 9}};
    doc.SetBookmarks(&all);
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, all);
    // A null list has to be accepted.
    doc.GetBookmarks(nullptr);
}

TEST(Bookmarks, AcrossChunksOfTheLineArray)
{
    CStructureDoc doc;
    // This has to be set before the lines are appended, since it makes the array split its records
    // into chunks.
    doc.m_aLines.m_nMaxSingle = 4096;
    const std::vector<std::u16string> lines = NumberedLines(10000);
    doc.AppendLines(lines);
    ASSERT_GT(doc.m_aLines.m_nLinesPerChunk, 0) << "the records lie in chunks";
    const int64_t per = doc.m_aLines.m_nLinesPerChunk;
    // The first two marks lie on either side of the first chunk border, so they must still join
    // into one range; the third lies in a later chunk.
    Mark(doc, {per - 1, per, 2 * per + 3});
    CRanges ranges;
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{per - 1, per}, {2 * per + 3, 2 * per + 3}}));
    EXPECT_EQ(doc.GetNextBookmark(per, -1), 2 * per + 3);
    EXPECT_EQ(doc.GetPrevBookmark(2 * per + 3, 0), per);
    EXPECT_EQ(doc.BookmarkDelete(nullptr), 3);
    EXPECT_EQ(doc.GetLineCount(), 9997);
    EXPECT_EQ(doc.TextOf(per - 1), lines[size_t(per + 1)]);
    EXPECT_EQ(doc.TextOf(9996), lines[9999]);
}

// Ranges of a million lines or more are searched in blocks on the loop team: the same
// answers as a walk of a vector, at block edges and from both sides.
TEST(Bookmarks, LargeRangeSearchesMatchAWalk)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    CStructureDoc doc;
    // 1048576 + 70000 = 1118576 lines, enough for the search in blocks.
    const int64_t n = (int64_t(1) << 20) + 70000;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, n));
    // InsertRange is given no text, and a null m_pText is how a released line looks, so every
    // record gets the shared empty text.
    for (int64_t y = 0; y < n; ++y)
        doc.RecordAt(y)->m_pText = &EmptyStrStruct;
    std::vector<bool> model(size_t(n), false);
    // The fixed seed gives the same marks and starts on every run, so a failure can be repeated.
    std::mt19937_64 rng(69);
    std::vector<int64_t> marks = {65535, 65536, 131071, n - 1};
    for (int i = 0; i < 12; ++i)
        marks.push_back(int64_t(rng() % uint64_t(n)));
    for (int64_t y : marks) {
        if (!model[size_t(y)])
            doc.BookmarkToggle(y, 1);
        model[size_t(y)] = true;
    }
    // The plain walk follows the rules of the real search: the start is excluded, the forward
    // limit is exclusive and the backward limit inclusive.
    auto next = [&](int64_t line, int64_t end) {
        for (int64_t y = std::max<int64_t>(line + 1, 0); y < end; ++y)
            if (model[size_t(y)])
                return y;
        return int64_t(-1);
    };
    auto prev = [&](int64_t line, int64_t lowest) {
        for (int64_t y = line - 1; y >= lowest; --y)
            if (model[size_t(y)])
                return y;
        return int64_t(-1);
    };
    std::vector<int64_t> starts = {-1, 0, 65535, 65536, n - 2, n - 1};
    for (int i = 0; i < 20; ++i)
        starts.push_back(int64_t(rng() % uint64_t(n)));
    for (int64_t line : starts) {
        SCOPED_TRACE(line);
        EXPECT_EQ(doc.GetNextBookmark(line, -1), next(line, n));
        // The limit is raised to 0 because -1 would mean no limit, and then the two sides would
        // search different ranges.
        EXPECT_EQ(doc.GetNextBookmark(-1, std::max<int64_t>(line, 0)), next(-1, std::max<int64_t>(line, 0)));
        // For the backward search -1 stands for behind the last line, which the walk has to be
        // told as n.
        const int64_t from = line < 0 ? n : line;
        EXPECT_EQ(doc.GetPrevBookmark(line, 0), prev(from, 0));
        EXPECT_EQ(doc.GetPrevBookmark(-1, std::max<int64_t>(line, 0)), prev(n, std::max<int64_t>(line, 0)));
    }
    doc.BookmarkClear();
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), -1);
    EXPECT_EQ(doc.GetPrevBookmark(-1, 0), -1);
    // The thread limit is global, so later tests in the process would otherwise run with 8.
    g_nMaxThread = saved;
}

// A bookmarked line whose text cannot be read (its copy in the temporary line file fails):
// no text rather than a copy that silently lacks the line.
TEST(Bookmarks, TextOfAnUnreadableLineIsNoText)
{
    CStructureDoc doc;
    doc.AppendLines({u"one", u"two", u"three"});
    Mark(doc, {0, 1});
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    doc.ReleaseLine(1);
    ASSERT_EQ(doc.RecordAt(1)->m_pText, nullptr);
    CStrLineFile& store = doc.m_TempLineFile;
    store.Flush(true);
    const ov::FileHandle saved = store.m_hFile;
    // A directory opens for reading, but read calls on it fail, which gives a valid descriptor
    // whose reads report an error.
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    store.m_hFile = ov::HandleFromDescriptor(folder);
    // Old content in the output must be cleared on failure, so that a caller cannot take it for
    // the result.
    std::u16string text = u"stale";
    EXPECT_LT(doc.GetBookmarkedLinesText(text, 1), 0);
    EXPECT_TRUE(text.empty());
    // The real handle goes back before the directory is closed, so the store never holds a closed
    // descriptor and ends with its own file.
    store.m_hFile = saved;
    close(folder);
    EXPECT_EQ(doc.GetBookmarkedLinesText(text, 1), 0) << "the same text once the file reads again";
    EXPECT_EQ(text, u"one\r\ntwo\r\n");
}

// The process's address space bounded at its size now plus room bytes while it lives (a
// tighter bound already set stays).
class CAddressSpaceBound {
public:
    // VmSize is reported in KiB, so the bound is VmSize * 1024 + room bytes. The checks are EXPECT
    // because the ASSERT macros return from the function and cannot be used in a constructor.
    explicit CAddressSpaceBound(unsigned long long room)
    {
        unsigned long long vmKiB = 0;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmSize: %llu kB", &vmKiB) == 1)
                    break;
            std::fclose(status);
        }
        EXPECT_GT(vmKiB, 0u);
        EXPECT_EQ(getrlimit(RLIMIT_AS, &m_before), 0);
        rlimit tight = m_before;
        tight.rlim_cur = rlim_t(vmKiB * 1024 + room);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without privileges.
        if (m_before.rlim_cur == RLIM_INFINITY || m_before.rlim_cur > tight.rlim_cur) {
            EXPECT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
        }
    }
    ~CAddressSpaceBound() { setrlimit(RLIMIT_AS, &m_before); }
    CAddressSpaceBound(const CAddressSpaceBound&) = delete;
    CAddressSpaceBound& operator=(const CAddressSpaceBound&) = delete;

private:
    rlimit m_before{};
};

// The room for the text of bookmarked lines read from the line file follows the lines, not
// the wrap margin: a margin of 2000000000 (about 4 GB of room before) or 2147483647 (an
// overflow before) copies the text within 256 MiB more address space.
TEST(Bookmarks, TextOfBookmarkedLinesNeedsNoRoomForTheWrapMargin)
{
    // The values are an ordinary margin, a huge one, and the largest int32_t, where adding even 1
    // in 32 bits would overflow.
    for (const int32_t margin : {80, 2000000000, INT32_MAX}) {
        SCOPED_TRACE(margin);
        CConfigCore config;
        ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
        config.m_CustomizeInfo.m_nMarginNormal = margin;
        CStructureDoc doc;
        doc.AppendLines({u"one", u"two", u"three"});
        Mark(doc, {0, 2});
        ASSERT_EQ(doc.SetWriteTempSub(), 1);
        doc.ReleaseLine(2);
        ASSERT_EQ(doc.RecordAt(2)->m_pText, nullptr) << "read from the line file, through the buffer";
        // Wrapped at the configuration's margin.
        doc.m_pConfig = &config;
        doc.m_byWrapMode = 1;
        ASSERT_EQ(doc.WrapWidthColumns(), margin);
        std::u16string text;
        bool copied = false;
        {
            // The bound holds for the copy alone. The result is kept in a flag and checked after
            // the scope, so reporting a failure is not short of memory. The room is 256 * 1048576
            // = 268435456 bytes.
            CAddressSpaceBound bound(256ull << 20);
            copied = doc.GetBookmarkedLinesText(text, 1) == 0;
        }
        EXPECT_TRUE(copied);
        EXPECT_EQ(text, u"one\r\nthree");
        doc.m_pConfig = nullptr;
    }
}

TEST(Bookmarks, RangesInAddOnly)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(10));
    Mark(doc, {0});
    const CRanges in{{5, 100}};
    doc.SetBookmarks(&in);
    EXPECT_EQ(doc.m_nBookmarks.load(), 6);
    doc.SetBookmarks(&in);
    EXPECT_EQ(doc.m_nBookmarks.load(), 6) << "the same range adds nothing";
    CRanges ranges;
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{0, 0}, {5, 9}}));
    doc.SetBookmarks(nullptr);
}

// Every toggle, changing or not, reaches the recorder first; the modes and the query.
TEST(Bookmarks, ToggleModesTellTheRecorderAndTheQueryFollows)
{
    struct CCase {
        const char* name;
        int64_t line;
        uint8_t mode;
        int changed;
        bool markedAfter;
        int64_t count;
    };
    // The rows depend on each other as well. A mode other than 1 and 2 clears, so 7 removes the
    // mark just as 0 would.
    const CCase cases[] = {
        {"toggle_on", 2, 2, 1, true, 1},   {"toggle_off", 2, 2, 1, false, 0}, {"set", 2, 1, 1, true, 1},
        {"set_again", 2, 1, 0, true, 1},   {"other_mode_clears", 2, 7, 1, false, 0},
        {"clear_again", 2, 0, 0, false, 0}, {"past_the_end", 5, 1, 0, false, 0},  {"negative", -1, 2, 0, false, 0},
    };
    CRecordedDoc doc;
    doc.AppendLines(NumberedLines(5));
    int calls = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.BookmarkToggle(c.line, c.mode), c.changed);
        // The counter rises once per row, also for rows that change nothing or name a line outside
        // the document.
        EXPECT_EQ(doc.m_recorder.m_nCalls, ++calls);
        EXPECT_EQ(doc.IsBookmarkLine(c.line), c.markedAfter);
        EXPECT_EQ(doc.m_nBookmarks.load(), c.count);
    }
    EXPECT_FALSE(doc.IsBookmarkLine(1)) << "an unmarked line";
}

// While a read still grows the last record, that record is no line for the toggle, and the
// query answers the same, whatever its flags say.
TEST(Bookmarks, TheQueryCountsTheLinesTheToggleCounts)
{
    CRecordedDoc doc;
    doc.AppendLines(NumberedLines(4));
    // Four records exist, but with a read under way and the last one incomplete only three count
    // as lines, so index 3 is out of range for now.
    doc.m_bReading.store(1);
    doc.m_bLastLineComplete = false;
    ASSERT_EQ(doc.GetLogicalLines(), 3);
    EXPECT_EQ(doc.BookmarkToggle(3, 1), 0) << "the growing record is refused";
    // The flag is written straight into the record because the toggle refuses it; the query must
    // go by the line count and not by the flag alone.
    doc.RecordAt(3)->m_byFlags |= LINE_BOOKMARK;
    EXPECT_FALSE(doc.IsBookmarkLine(3));
    EXPECT_EQ(doc.BookmarkToggle(2, 1), 1);
    EXPECT_TRUE(doc.IsBookmarkLine(2));
    // Ending the read is enough: m_bLastLineComplete is still false, yet the record now counts as
    // a line.
    doc.m_bReading.store(0);
    EXPECT_TRUE(doc.IsBookmarkLine(3)) << "a line once the read is done";
}

TEST(Bookmarks, HistoryCommentWhenWanted)
{
    CStructureDoc doc;
    doc.m_bComments = true;
    doc.AppendLines(NumberedLines(10));
    // On a document with records the answer tells whether a history comment was recorded, not
    // whether the mark changed. That is why the quiet document below answers 0 for a line it has
    // just marked.
    EXPECT_EQ(doc.BookmarkToggleLine(1, 1), 1);
    doc.BookmarkToggleLine(2, 1);
    doc.BookmarkToggleLine(7, 1);
    ASSERT_FALSE(doc.m_UndoList.Empty());
    const CHistoryRecord& r = doc.m_UndoList.Back();
    EXPECT_EQ(r.Op(), HistoryOp::Marker);
    // The comment lists lines from 0 with neighbours joined, so 1, 2 and 7 become "1-2,7". Only
    // the newest comment is checked; it covers all the marks, not just the last change.
    EXPECT_EQ(std::u16string(r.string), u"Bookmark count = 3: lines = 1-2,7");
    EXPECT_EQ(doc.BookmarkToggleLine(7, 1), 0) << "no change, no comment";

    CStructureDoc quiet;
    quiet.AppendLines(NumberedLines(3));
    EXPECT_EQ(quiet.BookmarkToggleLine(1, 1), 0) << "no comment is recorded by default";
    EXPECT_TRUE(quiet.m_UndoList.Empty());
}

TEST(Bookmarks, LargeFileList)
{
    CLargeFileDoc doc;
    // This document has no records: its line count comes from the model, and its marks are a list
    // of line numbers in m_set.
    doc.m_nModelLines = 200000;
    EXPECT_EQ(doc.BookmarkToggleLine(5, 2), 1) << "a change answers 1";
    EXPECT_EQ(doc.BookmarkToggleLine(5, 1), 0) << "no change answers 0";
    EXPECT_EQ(doc.BookmarkToggleLine(200000, 1), 0) << "outside the model";
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), 5);
    EXPECT_EQ(doc.GetNextBookmark(5, -1), -1);
    EXPECT_EQ(doc.GetPrevBookmark(-1, 0), 5);
    EXPECT_EQ(doc.GetPrevBookmark(5, 0), -1);

    const CRanges many{{-3, 149996}};
    doc.SetBookmarks(&many);
    EXPECT_EQ(doc.m_set.m_anLines.size(), CBookmarkSet::MaxLines);
    EXPECT_EQ(doc.m_set.m_anLines.back(), 99999) << "the lowest 100,000 lines stay";
    EXPECT_EQ(doc.m_nBookmarks.load(), 100000);
    CRanges ranges;
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{0, 99999}}));

    // A clear that removes marks must also advance the change counter.
    const int64_t changes = doc.m_set.m_nChanges;
    EXPECT_EQ(doc.BookmarkClear(), 1);
    EXPECT_GT(doc.m_set.m_nChanges, changes);
    EXPECT_EQ(doc.BookmarkClear(), 0) << "nothing left to clear";
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
    doc.BookmarkInvert();
    EXPECT_TRUE(doc.m_set.m_anLines.empty()) << "inverting does nothing in large-file mode";

    doc.m_aDiffInfo = {{3, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 3}, {9, 0, 0, 1}};
    EXPECT_EQ(doc.SetCompareBookmark(), 1);
    EXPECT_EQ(doc.m_set.m_anLines, (std::vector<int64_t>{3, 9}));
}

TEST(Bookmarks, CompareMarksOnRecords)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(5));
    doc.m_aDiffInfo = {{1, 0, 0, 0}, {2, 0, 0, 3}, {4, 0, 0, 2}};
    EXPECT_EQ(doc.SetCompareBookmark(), 1);
    CRanges ranges;
    doc.GetBookmarks(&ranges);
    EXPECT_EQ(ranges, (CRanges{{1, 1}, {4, 4}}));
}

TEST(Bookmarks, TextOfBookmarkedLinesAndOfRanges)
{
    CStructureDoc doc;
    doc.AppendLines({u"zero", u"one", u"two", u"three", u"four"});
    Mark(doc, {0, 4});
    std::u16string text;
    // Here 1 asks for CR LF and 0 for LF. "four" is the last line of the document and has no
    // ending, so none is added.
    doc.GetBookmarkedLinesText(text, 1);
    EXPECT_EQ(text, u"zero\r\nfour");
    doc.GetBookmarkedLinesText(text, 0);
    EXPECT_EQ(text, u"zero\nfour");
    // The two line numbers are inclusive and the third argument picks the ending. Its values
    // differ from those of the call above: CR LF is 2 here, not 1.
    EXPECT_EQ(doc.GetLinesText(2, 2, 0, text), 1);
    EXPECT_EQ(text, u"two\n");
    EXPECT_EQ(doc.GetLinesText(4, 4, 0, text), 1);
    EXPECT_EQ(text, u"four");
    EXPECT_EQ(doc.GetLinesText(1, 2, 2, text), 1);
    EXPECT_EQ(text, u"one\r\ntwo\r\n");
}

TEST(BookmarkDelete, RunModeRemovesLinesAndEmptiesTheLast)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(10));
    Mark(doc, {2, 3, 9});
    doc.m_state.m_bNewUndoGroup = true;  // as the command does
    EXPECT_EQ(doc.BookmarkDelete(nullptr), 3);
    EXPECT_EQ(doc.GetLineCount(), 8);
    EXPECT_EQ(doc.TextOf(1), u"line1");
    EXPECT_EQ(doc.TextOf(2), u"line4");
    EXPECT_EQ(doc.TextOf(7), u"") << "the last line is emptied, not removed";
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
    EXPECT_EQ(doc.m_bModified, 1);
    EXPECT_EQ(doc.m_anUpdates.back(), 13u);
    EXPECT_EQ(doc.m_nDeselects, 1);
    EXPECT_EQ(doc.m_UndoList.Size(), 2u) << "one deletion step per run";
    UndoLastGroupForTest(doc);
    EXPECT_EQ(TextsOf(doc), NumberedLines(10));
}

TEST(BookmarkDelete, RefusedWhileReadOnly)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(4));
    Mark(doc, {1});
    doc.m_bReadOnly = 1;
    // A refusal answers 0; a cancelled deletion answers -1.
    EXPECT_EQ(doc.BookmarkDelete(nullptr), 0);
    EXPECT_EQ(doc.GetLineCount(), 4);
}

TEST(BookmarkDelete, CancelAtTheSecondRunLeavesEverythingAsBefore)
{
    // The first run recorded (the highest) is small; the second spans more lines than
    // may be kept for undo, and the user refuses to go on without undo.
    CStructureDoc doc;
    std::vector<std::u16string> lines = NumberedLines(30);
    doc.AppendLines(lines);
    Mark(doc, {25});
    for (int64_t y = 2; y < 20; ++y)
        Mark(doc, {y});
    doc.m_prompt.m_bConfirm = false;
    const unsigned savedLimit = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoLines = 10;
    // An earlier step is put on the undo list so that the test can tell taking back the new step
    // from emptying the list.
    doc.SaveHistory(CPointU{0, 0}, CPointU{0, 0}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, 0);
    const size_t undoBefore = doc.m_UndoList.Size();
    const int64_t countBefore = doc.m_nBookmarks.load();
    doc.m_state.m_bNewUndoGroup = true;

    EXPECT_EQ(doc.BookmarkDelete(nullptr), -1);
    // The global limit is restored before the checks, so a failing check cannot leave it changed
    // for other tests.
    g_HostSettings.m_nMaxUndoLines = savedLimit;
    EXPECT_EQ(doc.m_UndoList.Size(), undoBefore) << "the step of the first run is gone again";
    EXPECT_EQ(TextsOf(doc), lines);
    EXPECT_EQ(doc.m_nBookmarks.load(), countBefore);
    EXPECT_EQ(doc.m_bModified, 0);
    EXPECT_TRUE(doc.m_anUpdates.empty());
    EXPECT_TRUE(doc.m_state.m_bNewUndoGroup) << "the next edit still starts its own group";
    EXPECT_EQ(doc.m_UndoList.Back().Op(), HistoryOp::InsertRange) << "the earlier step is the last again";
}

TEST(BookmarkDelete, ProgressCancelLeavesEverythingAsBefore)
{
    CStructureDoc doc;
    doc.AppendLines(NumberedLines(50000));
    Mark(doc, {49990, 100, 101});
    // The progress cancels at its first report, so the deletion has to stop before it has touched
    // records, marks or history.
    CCancellingProgress progress(1);
    EXPECT_EQ(doc.BookmarkDelete(&progress), -1);
    EXPECT_EQ(progress.m_nReports, 1);
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_EQ(doc.GetLineCount(), 50000);
    EXPECT_EQ(doc.m_nBookmarks.load(), 3);
    EXPECT_EQ(doc.m_bModified, 0);
}

TEST(BookmarkDelete, SpanModeUndoRestoresTheText)
{
    CStructureDoc doc;
    const std::vector<std::u16string> lines = NumberedLines(100010);
    doc.AppendLines(lines);
    // Every second line from 1000 to 1298 gives 150 runs of one line. With the last line that
    // makes 151 marked, of which 150 are removed and the last only emptied.
    for (int64_t y = 1000; y < 1300; y += 2)
        Mark(doc, {y});
    Mark(doc, {100009});
    doc.m_state.m_bNewUndoGroup = true;
    EXPECT_EQ(doc.BookmarkDelete(nullptr), 151);
    EXPECT_EQ(doc.GetLineCount(), 100010 - 150);
    EXPECT_EQ(doc.TextOf(1000), u"line1001");
    EXPECT_EQ(doc.TextOf(doc.GetLineCount() - 1), u"");
    // With so many runs the history does not take a step for each: the whole span is saved as
    // deleted and the lines that stay are inserted again. Undo has to reverse both as one group.
    ASSERT_EQ(doc.m_UndoList.Size(), 2u) << "one deletion for the span and one insertion";
    UndoLastGroupForTest(doc);
    EXPECT_EQ(TextsOf(doc), lines);
}

}  // namespace
