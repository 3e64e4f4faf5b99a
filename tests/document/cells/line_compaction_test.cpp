// Removal of marked and of empty line records over a range, against a vector of lines: small
// and full records, one block and chunks, with and without bookmarks.

#include "core/runtime/memory/private_heap.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the two range removals, of marked records and of empty ones, on random documents and
// compares each result with a plain vector model. CCompactDoc builds both sides from one random
// stream, RemoveFromModel deletes from the model, the document call does the same work, and Check
// compares them line by line. The seeds are fixed, so a failing log line names a run that can be
// repeated. The edge tests at the end use small documents with hand-worked results.
struct CLayout {
    const char* name;
    bool small, chunked, bookmarks;
};

std::string LayoutName(const testing::TestParamInfo<CLayout>& info) { return info.param.name; }

const CLayout Layouts[] = {
    {"full_single", false, false, false},    {"full_single_marks", false, false, true},
    {"full_chunked", false, true, false},    {"full_chunked_marks", false, true, true},
    {"small_single", true, false, false},    {"small_single_marks", true, false, true},
    {"small_chunked", true, true, false},    {"small_chunked_marks", true, true, true},
};

/// One model line: its text and whether it carries a bookmark.
struct CModelLine {
    std::u16string text;
    bool bookmark;
};

/// A document of n lines ("" for some), bookmarks by chance, wrap blocks on some full
/// records; the model holds the same.
struct CCompactDoc {
    CTestDoc doc;
    std::vector<CModelLine> model;
    /// Wrap block of each line (null for none) and the top 16 bits of its wrap word.
    std::vector<int32_t*> blocks;
    std::vector<uint16_t> highs;

    // The document settings come before AppendLines because they decide how the records are laid
    // out. Bookmarks and wrap blocks are added afterwards, to records that already exist.
    CCompactDoc(const CLayout& layout, int64_t n, std::mt19937& rng)
    {
        doc.m_aLines.m_bSmall = layout.small;
        // Lowering the limit for a single block to 4096 makes a document of 4097 or more lines go
        // into chunks, without needing a huge test.
        if (layout.chunked)
            doc.m_aLines.m_nMaxSingle = 4096;
        std::vector<std::u16string> lines;
        // About a third of the lines are empty. The others start with L, so they can't become
        // empty by chance and the empty-line test knows exactly which ones must go.
        for (int64_t i = 0; i < n; ++i)
            lines.push_back(rng() % 3 == 0 ? u"" : u"L" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                                      std::u16string(size_t(rng() % 4), u'x'));
        doc.AppendLines(lines);
        for (int64_t i = 0; i < n; ++i) {
            const bool mark = layout.bookmarks && rng() % 4 == 0;
            if (mark) {
                doc.RecordAt(i)->m_byFlags |= LINE_BOOKMARK;
                ++doc.m_nBookmarks;
            }
            int32_t* block = nullptr;
            // The value runs from 0xA000 to 0xAFFF and changes with the line number, so it is
            // never zero and a wrap word moved to the wrong line shows up.
            const uint16_t high = uint16_t(0xA000 + i % 4096);
            if (!layout.small && rng() % 5 == 0) {
                // The block comes from the document's own heap, so that Check can ask that heap
                // whether a surviving line's block is still valid.
                block = static_cast<int32_t*>(ov::PrivateHeapAlloc(doc.m_RetPosHeap.Get(), 2 * sizeof(int32_t)));
                block[0] = 2;
                block[1] = 1;
                doc.RecordAt(i)->SetRetPosArray(block);
                // The top 16 bits of the wrap word belong to other data and must stay.
                doc.RecordAt(i)->m_qwWrap |= uint64_t(high) << 48;
            }
            model.push_back({lines[size_t(i)], mark});
            blocks.push_back(block);
            highs.push_back(block ? high : 0);
        }
    }

    // A failed ASSERT here leaves only Check, not the calling test, so the caller goes on to its
    // next statement.
    void Check(const std::string& log)
    {
        ASSERT_EQ(doc.GetLineCount(), int64_t(model.size())) << log;
        int64_t marks = 0;
        for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
            ASSERT_EQ(doc.TextOf(i), model[size_t(i)].text) << "line " << i << "\n" << log;
            CStrLine* rec = doc.RecordAt(i);
            ASSERT_EQ((rec->m_byFlags & LINE_BOOKMARK) != 0, model[size_t(i)].bookmark) << i << "\n" << log;
            marks += model[size_t(i)].bookmark ? 1 : 0;
            if (!doc.IsSmall()) {
                // The pointer itself must match: compaction has to move the wrap block along with
                // its record, neither copying it nor leaving it at the old index.
                ASSERT_EQ(rec->RetPosArray(), blocks[size_t(i)]) << i << "\n" << log;
                if (blocks[size_t(i)]) {
                    EXPECT_TRUE(ov::PrivateHeapValidate(doc.m_RetPosHeap.Get(), blocks[size_t(i)]));
                    EXPECT_EQ(rec->m_qwWrap >> 48, highs[size_t(i)]) << "high bits kept";
                }
            }
        }
        EXPECT_EQ(doc.m_nBookmarks.load(), marks) << log;
    }

    /// Removes model lines [first, end) for which pick holds; the number removed.
    template <class TPick>
    int64_t RemoveFromModel(int64_t first, int64_t end, TPick pick)
    {
        int64_t removed = 0;
        // Going backwards keeps the indexes still to be visited unchanged by the erasures, so pick
        // gets each line's original index. The three vectors are erased together to stay parallel.
        for (int64_t i = end - 1; i >= first; --i) {
            if (!pick(size_t(i)))
                continue;
            model.erase(model.begin() + i);
            blocks.erase(blocks.begin() + i);
            highs.erase(highs.begin() + i);
            ++removed;
        }
        return removed;
    }
};

class LineCompaction : public testing::TestWithParam<CLayout> {};

TEST_P(LineCompaction, MarkedRecordsGoInOrder)
{
    const CLayout& layout = GetParam();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // Chunked documents have 4097 to 20096 lines, always above the 4096 limit; the others have
        // 1 to 600.
        const int64_t n = layout.chunked ? 4097 + int64_t(rng() % 16000) : 1 + int64_t(rng() % 600);
        CCompactDoc d(layout, n, rng);
        if (layout.chunked) {
            ASSERT_GT(d.doc.m_aLines.m_nLinesPerChunk, 0);
        }
        // A range that crosses chunk boundaries; last -1 some of the time.
        const int64_t first = int64_t(rng() % uint64_t(n));
        const bool toEnd = rng() % 3 == 0;
        // For CompactLineArray the last line is inclusive and -1 means up to the end, while the
        // model uses an exclusive end. With n 10 and first 4, last lies between 4 and 9.
        const int64_t last = toEnd ? -1 : first + int64_t(rng() % uint64_t(n - first));
        const int64_t end = toEnd ? n : last + 1;
        std::vector<bool> marked(static_cast<size_t>(n));
        int64_t count = 0;
        for (int64_t i = 0; i < n; ++i) {
            // Marks outside the range too: they must stay where they are.
            marked[size_t(i)] = rng() % 3 == 0;
            if (marked[size_t(i)]) {
                d.doc.RecordAt(i)->m_byFlags |= LINE_FIND_MARK;
                count += i >= first && i < end ? 1 : 0;
            }
        }
        // One more than the marks in range, so the count is never zero; a zero count would make
        // the call return without removing anything. The call must then set it to 0, whatever it
        // held before.
        d.doc.m_nFlaggedLines = count + 1;
        std::ostringstream log;
        log << "seed " << seed << " n " << n << " first " << first << " last " << last;
        const int64_t expected = d.RemoveFromModel(first, end, [&](size_t i) { return bool(marked[i]); });
        EXPECT_EQ(d.doc.CompactLineArray(first, last), expected) << log.str();
        EXPECT_EQ(d.doc.m_nFlaggedLines, 0) << log.str();
        d.Check(log.str());
        // Marks outside the range are still there, and only those.
        int64_t left = 0;
        for (int64_t i = 0; i < d.doc.GetLineCount(); ++i)
            left += (d.doc.RecordAt(i)->m_byFlags & LINE_FIND_MARK) ? 1 : 0;
        int64_t outside = 0;
        for (int64_t i = 0; i < n; ++i)
            outside += marked[size_t(i)] && (i < first || i >= end) ? 1 : 0;
        EXPECT_EQ(left, outside) << log.str();
    }
}

TEST_P(LineCompaction, EmptyRecordsGoInOrder)
{
    const CLayout& layout = GetParam();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed * 7919);
        const int64_t n = layout.chunked ? 4097 + int64_t(rng() % 16000) : 1 + int64_t(rng() % 600);
        CCompactDoc d(layout, n, rng);
        const int64_t first = int64_t(rng() % uint64_t(n));
        // RemoveEmptyLineSlots takes an exclusive end, unlike CompactLineArray. The range holds at
        // least one line and ends at n at the latest.
        const int64_t end = first + 1 + int64_t(rng() % uint64_t(n - first));
        std::ostringstream log;
        log << "seed " << seed << " n " << n << " first " << first << " end " << end;
        const int64_t flagged = d.doc.m_nFlaggedLines;
        const int64_t expected = d.RemoveFromModel(first, end, [&](size_t i) { return d.model[i].text.empty(); });
        EXPECT_EQ(d.doc.RemoveEmptyLineSlots(first, end), expected) << log.str();
        EXPECT_EQ(d.doc.m_nFlaggedLines, flagged) << "the marked-line count is not touched";
        d.Check(log.str());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LineCompaction, testing::ValuesIn(Layouts), LayoutName);

TEST(LineCompactionEdges, CountZeroRemovesNothingEvenWithMarks)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c"});
    doc.RecordAt(1)->m_byFlags |= LINE_FIND_MARK;
    // The count decides, not the marks: with it at zero the marked line b stays.
    doc.m_nFlaggedLines = 0;
    EXPECT_EQ(doc.CompactLineArray(0, -1), 0);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.TextOf(1), u"b");
}

TEST(LineCompactionEdges, BookmarkedEmptyLineLowersTheCount)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"", u"c", u""});
    doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(2)->m_byFlags |= LINE_BOOKMARK;
    doc.m_nBookmarks = 2;
    EXPECT_EQ(doc.RemoveEmptyLineSlots(0, 3), 1);
    EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.TextOf(1), u"c");
    EXPECT_NE(doc.RecordAt(1)->m_byFlags & LINE_BOOKMARK, 0);
}

TEST(LineCompactionEdges, ReplaceEngineCompactionStillMarksModified)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c"});
    doc.m_bModified = 0;
    doc.FlagToDeleteLines(0, 2);
    doc.CompactLineArray();
    EXPECT_EQ(doc.GetLineCount(), 1);
    EXPECT_EQ(doc.TextOf(0), u"c");
    EXPECT_EQ(doc.m_nFlaggedLines, 0);
    EXPECT_NE(doc.m_bModified, 0);
}

}  // namespace
