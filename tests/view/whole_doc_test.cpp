// Whole-document selections: select all, inverting plain and multi-selections, a box as
// one selection per line, bookmarked lines, bookmark toggling and the selection in undo.

#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/replay_threads.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>

namespace {

// Runs the commands that select or mark whole parts of a document and compares the pane's data
// with what they should leave there. A result is a plain selection, an array of entries from the
// bottom up, or nothing, and commands go from one form to another, so tests free the array before
// they set up a plain selection again. The box tests make the same rows on one thread and on a
// pool of workers, and also end the fill by a cancel or by a failed allocation, after which the
// box must stand as before. The last test repeats box and invert over lines read in place from a
// file.
class WholeDoc : public ::testing::Test {
protected:
    // The last line has 4 characters, which makes (4,9) the end of the document in the tests
    // below.
    void SetUp() override { doc.Fill({10, 4, 0, 12, 7, 9, 3, 8, 10, 4}); }
    std::vector<CSel>& Array()
    {
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        return *pane.data.m_pSelArray;
    }
    void Select(CPointU start, CPointU end)
    {
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = start;
        pane.data.m_ptSelEnd = end;
    }
    std::vector<int64_t> Bookmarks()
    {
        std::vector<int64_t> lines;
        for (int64_t y = doc.GetNextBookmark(-1, -1); y >= 0; y = doc.GetNextBookmark(y, -1))
            lines.push_back(y);
        return lines;
    }
    CViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(WholeDoc, SelectAllSelectsToTheEnd)
{
    // An array is in place beforehand to show that selecting all drops it for the plain selection.
    Array() = {Sel(1, 1, 2, 1)};
    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_bSel, 1);
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, {0, 0}));
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, {4, 9}));
    EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, {4, 9}));
    EXPECT_TRUE(pane.core.IsAllSelected());
    CViewDoc empty;
    empty.Fill({0});
    CTestPane other(empty);
    EXPECT_FALSE(other.core.SelectAllCore(other.hooks)) << "an empty document";
    EXPECT_EQ(other.data.m_bSel, 0);
}

TEST_F(WholeDoc, InvertPlainSelection)
{
    Select({2, 0}, {5, 3});
    EXPECT_TRUE(pane.core.InvertSelectionCore(pane.hooks));
    // What is left of the document around the selection, the lower piece first: (5,3) to the end,
    // then (0,0) to (2,0).
    EXPECT_EQ(Describe(Array()), Describe({Sel(5, 3, 4, 9), Sel(0, 0, 2, 0)}));
    Select({0, 0}, {4, 9});
    // The array made by the first inversion has to go, or there would still be entries beside the
    // new plain selection.
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    EXPECT_TRUE(pane.core.InvertSelectionCore(pane.hooks));
    EXPECT_EQ(pane.data.m_bSel, 0) << "the whole document inverts to nothing";
    // The inversion before left nothing selected, so this one has nothing to work on and reports
    // false.
    EXPECT_FALSE(pane.core.InvertSelectionCore(pane.hooks));
}

TEST_F(WholeDoc, InvertTouchingEntriesKeepsAnEmptyPiece)
{
    Select({0, 0}, {0, 0});
    // The two entries meet at (2,4) and cover the whole document, so the empty piece between them
    // is all that is left.
    Array() = {Sel(2, 4, 4, 9), Sel(0, 0, 2, 4)};
    EXPECT_TRUE(pane.core.InvertSelectionCore(pane.hooks));
    EXPECT_EQ(pane.data.m_pSelArray, nullptr) << "one piece becomes the plain selection";
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, {2, 4}));
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, {2, 4}));
}

// The pieces and the original cover the document from (0,0) to its end without gaps.
TEST_F(WholeDoc, InvertedPiecesTileTheDocument)
{
    std::mt19937 rng(51);
    for (int round = 0; round < 300; ++round) {
        std::vector<CPointU> cuts;
        const int n = 2 + int(rng() % 8);
        for (int i = 0; i < n; ++i) {
            const int64_t y = rng() % 10;
            cuts.push_back({int64_t(rng() % (doc.GetLineLength(y, false) + 1)), y});
        }
        std::sort(cuts.begin(), cuts.end(), PosLess);
        std::vector<CSel> original;
        // Sorted cuts are taken in pairs and an odd last one is left out: five cuts give two
        // entries. Each goes in at the front, which puts the bottom-most first as the array needs
        // it.
        for (size_t i = 0; i + 1 < cuts.size(); i += 2)
            original.insert(original.begin(), MakeSel(cuts[i], cuts[i + 1], cuts[i + 1]));
        delete pane.data.m_pSelArray;
        pane.data.m_pSelArray = nullptr;
        pane.data.m_bSel = 1;
        // Even rounds, and those with a single entry, test the plain selection. Only the top-most
        // entry is then kept in original, because the check below counts all of original as having
        // been selected.
        if (original.size() == 1 || round % 2 == 0) {
            Select(SelStart(original.back()), SelEnd(original.back()));
            original.erase(original.begin(), original.end() - 1);
        } else {
            Array() = original;
        }
        ASSERT_TRUE(pane.core.InvertSelectionCore(pane.hooks));
        // Gathers what was selected and what the inversion selected; together they must make up
        // the document.
        std::vector<std::pair<CPointU, CPointU>> all;
        for (const CSel& s : original)
            all.push_back({SelStart(s), SelEnd(s)});
        if (pane.data.m_pSelArray) {
            for (const CSel& s : *pane.data.m_pSelArray)
                all.push_back({SelStart(s), SelEnd(s)});
        } else if (pane.data.m_bSel) {
            all.push_back({pane.data.m_ptSelStart, pane.data.m_ptSelEnd});
        }
        // With equal starts the empty piece must come first. Were (2,4)-(4,9) placed before
        // (2,4)-(2,4), the walk below would already be at (4,9) and take the empty piece for an
        // overlap.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return PosLess(a.first, b.first) || (PosEqual(a.first, b.first) && PosLess(a.second, b.second));
        });
        // Each piece has to begin exactly where the one before ended, which rules out both gaps
        // and overlaps.
        CPointU at{0, 0};
        for (const auto& piece : all) {
            ASSERT_TRUE(PosEqual(piece.first, at)) << "round " << round << " gap or overlap at " << at.x << "," << at.y;
            at = piece.second;
        }
        ASSERT_TRUE(PosEqual(at, {4, 9})) << "round " << round;
    }
}

TEST_F(WholeDoc, BoxBecomesOneEntryPerLine)
{
    Select({2, 1}, {5, 4});
    pane.data.m_bBox = 1;
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_bBox, 1);
    const std::vector<CSel>& v = *pane.data.m_pSelArray;
    ASSERT_EQ(v.size(), 4u) << Describe(v);
    EXPECT_EQ(v.capacity(), 4u) << "reserved once for every line of the box";
    EXPECT_EQ(v.front().m_nStartLine, 4);
    EXPECT_EQ(v.back().m_nStartLine, 1);
    EXPECT_EQ(Describe({v.front()}), Describe({Sel(2, 4, 5, 4)}));
    EXPECT_TRUE(pane.hooks.Called("BeginProgress 4"));
    EXPECT_TRUE(pane.hooks.Called("EndProgress"));
}

TEST_F(WholeDoc, BoxResultsAndCancel)
{
    Select({3, 1}, {3, 5});
    pane.data.m_bBox = 1;
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 1) << "zero width";
    // Freed so that the null check after the cancel shows what the cancelled call left and not
    // this result.
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    Select({0, 1}, {3, 5});
    pane.hooks.m_nProgressCalls = 0;
    pane.hooks.m_nCancelAt = 2;
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), ov::HRESULT(0x80004004));
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    // A cancel leaves no rows behind, and the box flag is unchanged, so the user still has the box
    // selection.
    EXPECT_EQ(pane.data.m_bBox, 1) << "the box stays";
    pane.data.m_bBox = 0;
    Array();
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 1) << "a plain selection";
    EXPECT_EQ(pane.data.m_pSelArray, nullptr) << "an empty array is dropped";
}

// Atomic, since slices on different workers may call the seam at the same time.
std::atomic<int> g_nBoxParts{0};
void CountBoxPart(int) { g_nBoxParts.fetch_add(1); }
std::atomic<int> g_nHighestBoxPart{-1};
std::atomic<int> g_nFailingBoxPart{-1};

/// The box row seam: notes the highest part and fails the chosen one as an allocation would.
void FailBoxPart(int part)
{
    int seen = g_nHighestBoxPart.load();
    // Raises the stored maximum without a lock. A failed exchange loads the current value into
    // seen, so the loop also ends when another thread has stored a higher part.
    while (part > seen && !g_nHighestBoxPart.compare_exchange_weak(seen, part)) {
    }
    // The resting value -1 equals no part number, so nothing fails until a test chooses a part.
    if (part == g_nFailingBoxPart.load())
        ov::RaiseNoMemory();
}

/// Seeded lines of letters, tabs, wide characters, combining marks, surrogate pairs and
/// spaces, some empty or short, with CRLF, CR and LF ends; with hide, a filter in force
/// hides every fifth line or so.
void FillBoxLines(CViewDoc& doc, std::mt19937& rng, int lines, bool hide = false)
{
    // Room for two units and the terminator, which the combining mark and the surrogate pair need.
    // The count of eight is repeated in the rng() % 8 below.
    static const char16_t pieces[][3] = {u"a", u"Z", u"\t", u"\u4E00", u"e\u0301", u"\xD83D\xDE00", u" ", u"\uFF21"};
    std::vector<std::u16string> text(static_cast<size_t>(lines));
    for (std::u16string& line : text) {
        // About one line in four gets at most two pieces, so that some lines end to the left of
        // the box.
        const int n = rng() % 4 == 0 ? int(rng() % 3) : int(rng() % 30);
        for (int i = 0; i < n; ++i)
            line += pieces[rng() % 8];
    }
    doc.AppendLines(text);
    static const uint8_t ends[] = {LineEndCrLf, LineEndCr, LineEndLf};
    for (int y = 0; y + 1 < lines; ++y)
        doc.RecordAt(y)->SetLineEnd(ends[rng() % 3]);
    SetFilterInForce(doc, hide);
    for (int y = 0; hide && y < lines; ++y)
        if (rng() % 5 == 0)
            doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    // Computed last, when the text, the line ends and the hidden flags are all in place.
    doc.ReCalcPos(true, 0, -1, false);
}

// The rows of a box made on the pool are the rows the one-thread road makes, on 1, 2, 4 and
// 15 workers, with and without virtual space and hidden lines; a cancel there keeps the box.
TEST(WholeDocPool, BoxRowsOnThePoolAreTheRowsOfOneThread)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        CViewDoc doc;
        FillBoxLines(doc, rng, 20 + int(rng() % 200), seed % 2 == 0);
        const int64_t lines = doc.GetLineCount();
        // Nothing puts y1 before y2, so boxes drawn upwards are tested too.
        const int64_t y1 = rng() % lines, y2 = rng() % lines;
        const auto x = [&](int64_t y) { return int64_t(rng() % (doc.GetLineLength(y, false) + 1)); };
        const CPointU start{x(y1), y1}, end{x(y2), y2};
        const bool virtualSpace = rng() % 2 == 0;
        // Makes the same box in a new pane with the given number of workers and returns its rows
        // as text, so that runs can be compared by value. The number of slices and the result code
        // go out through the references.
        const auto rows = [&](int workers, int& parts, ov::HRESULT& result) {
            CReplayThreads threads(workers);
            CTestPane pane(doc);
            // Three lines to a slice, so that even a short document is split into several.
            pane.core.m_tuning.m_nLinesPerThread = 3;
            pane.core.m_tuning.m_pfnBoxRowPart = CountBoxPart;
            pane.data.m_bSel = 1;
            pane.data.m_bBox = 1;
            pane.data.m_ptSelStart = start;
            pane.data.m_ptSelEnd = pane.data.m_ptLogicalCaret = end;
            g_nBoxParts = 0;
            result = pane.core.SetSelArrayCore(pane.hooks, virtualSpace);
            parts = g_nBoxParts.load();
            // Holds for each outcome: making the rows changes neither the box flag nor the ends.
            EXPECT_EQ(pane.data.m_bBox, 1);
            EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, start) && PosEqual(pane.data.m_ptSelEnd, end));
            // A fill that makes no array is compared too, as the word "none".
            return pane.data.m_pSelArray ? Describe(*pane.data.m_pSelArray) : std::string("none");
        };
        int parts = 0;
        ov::HRESULT oneResult = 0;
        const std::string one = rows(1, parts, oneResult);
        EXPECT_EQ(parts, 0) << "one worker takes the one-thread road";
        for (int workers : {2, 4, 15}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(workers) + " workers");
            ov::HRESULT result = 0;
            EXPECT_EQ(rows(workers, parts, result), one);
            EXPECT_EQ(result, oneResult);
            // A difference of 8 means at least nine lines, enough for three slices of three; a
            // smaller box may not be split at all.
            if (std::abs(y2 - y1) >= 8) {
                EXPECT_GE(parts, 2) << "the rows went to the pool";
            }
        }
    }
    CReplayThreads threads(4);
    CViewDoc doc;
    std::mt19937 rng(7);
    FillBoxLines(doc, rng, 400);
    CTestPane pane(doc);
    pane.core.m_tuning.m_nLinesPerThread = 3;
    pane.data.m_bSel = 1;
    pane.data.m_bBox = 1;
    pane.data.m_ptSelStart = {0, 0};
    pane.data.m_ptSelEnd = pane.data.m_ptLogicalCaret = {3, 399};
    // The second progress call cancels, so the fill has begun but cannot finish its 400 lines.
    pane.hooks.m_nCancelAt = 2;
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), ov::HRESULT(0x80004004));
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_bBox, 1) << "the box stays";
}

/// Sets a box from the top left to end in pane, its rows made in slices of at most three
/// lines, with seam called at the start of each slice.
void SetBoxInSlices(CTestPane& pane, CPointU end, void (*seam)(int))
{
    pane.core.m_tuning.m_nLinesPerThread = 3;
    pane.core.m_tuning.m_pfnBoxRowPart = seam;
    pane.data.m_bSel = 1;
    pane.data.m_bBox = 1;
    pane.data.m_ptSelStart = {0, 0};
    // The caret is set with the end, so the tests of a failing fill can check that it was not
    // moved.
    pane.data.m_ptSelEnd = pane.data.m_ptLogicalCaret = end;
}

// A document in separated values keeps the one-thread road for the rows of a box (its cells
// have layouts of their own): no slice runs on the pool, and every row is made; the same text
// outside that mode goes to the pool.
TEST(WholeDocPool, BoxRowsOfADocumentInSeparatedValuesStayOnTheCallingThread)
{
    CReplayThreads threads(4);
    // Declared before the document, and so destroyed after it.
    CTestModes modes;
    CViewDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(std::u16string(size_t(i % 5), u'x') + u"ab,c" + std::u16string(size_t(i % 3), u'd') + u",ef");
    doc.AppendLines(lines);
    doc.ReCalcPos(true, 0, -1, false);
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "separated values" : "plain text");
        doc.m_nCsvMode = cells ? modes.Add(u",", false, false) : 0;
        // The rows one thread makes of the same box.
        std::string alone;
        {
            // The one-thread setting ends with this block, before the counted run on the pool. No
            // seam is passed, so this run adds nothing to the slice count.
            CReplayThreads one(1);
            CTestPane pane(doc);
            SetBoxInSlices(pane, {4, 399}, nullptr);
            ASSERT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
            ASSERT_NE(pane.data.m_pSelArray, nullptr);
            alone = Describe(*pane.data.m_pSelArray);
        }
        CTestPane pane(doc);
        SetBoxInSlices(pane, {4, 399}, CountBoxPart);
        g_nBoxParts = 0;
        EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
        if (cells) {
            EXPECT_EQ(g_nBoxParts.load(), 0) << "no slice on the pool";
        } else {
            EXPECT_GE(g_nBoxParts.load(), 2) << "the rows went to the pool";
        }
        ASSERT_NE(pane.data.m_pSelArray, nullptr);
        EXPECT_EQ(pane.data.m_pSelArray->size(), 400u) << "a row for every line";
        EXPECT_EQ(Describe(*pane.data.m_pSelArray), alone) << "the rows of one thread";
        EXPECT_EQ(pane.data.m_bBox, 1);
    }
    doc.m_nCsvMode = 0;
}

// Each allocation of a box fill on the pool failing in turn (the array, its room, the start of
// each slice on the pool) ends the fill as out of memory with no array, the box kept, its ends
// and the caret as they were; a fill that got past the failure makes every row.
TEST(WholeDocPool, BoxRowsWithAnAllocationFailingInTurnKeepTheBox)
{
    CReplayThreads threads(4);
    CViewDoc doc;
    std::mt19937 rng(13);
    FillBoxLines(doc, rng, 400);
    // The rows of an undisturbed fill, for the runs below that succeed in spite of a failed
    // allocation.
    std::string whole;
    {
        CTestPane pane(doc);
        SetBoxInSlices(pane, {3, 399}, CountBoxPart);
        g_nBoxParts = 0;
        ASSERT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
        ASSERT_GE(g_nBoxParts.load(), 3) << "the rows went to the pool";
        ASSERT_NE(pane.data.m_pSelArray, nullptr);
        whole = Describe(*pane.data.m_pSelArray);
    }
    int failed = 0;
    // Each round fails a later allocation. 200 is only an upper bound: the loop normally ends when
    // a fill finishes before reaching the chosen one.
    for (int64_t at = 1; at <= 200; ++at) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        CTestPane pane(doc);
        SetBoxInSlices(pane, {3, 399}, nullptr);
        ov::HRESULT result = 0;
        bool spent = false;
        {
            CFailOneAllocation fail(at);
            // A failure may come back as the result or leave the call as an escaped out-of-memory;
            // the escaped code then replaces the result, so both are checked alike below.
            const int32_t escaped =
                ov::RunNoMemoryScope([&] { result = pane.core.SetSelArrayCore(pane.hooks, false); });
            if (escaped != 0)
                result = escaped;
            // Asked inside the block, so that the failure covers the fill alone and not the
            // allocations of the checks that follow.
            spent = CFailOneAllocation::Spent();
        }
        if (!spent)
            break;  // the fill ran whole: each of its allocations has failed once
        ++failed;
        // The fill may do without the allocation that failed, but it must then deliver all the
        // rows and not just some.
        if (result == 0) {
            ASSERT_NE(pane.data.m_pSelArray, nullptr);
            EXPECT_EQ(Describe(*pane.data.m_pSelArray), whole);
            continue;
        }
        EXPECT_EQ(result, ov::HRESULT(0x8007000E));
        EXPECT_EQ(pane.data.m_pSelArray, nullptr);
        EXPECT_EQ(pane.data.m_bBox, 1) << "the box stays";
        EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, CPointU{0, 0}));
        EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, CPointU{3, 399}));
        EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, CPointU{3, 399}));
    }
    // Without this the test would also pass if no allocation had been made to fail.
    EXPECT_GE(failed, 4) << "the array, its room and the starts of the slices on the pool";
}

// A part on the pool or the calling thread's own part running out of memory ends the box
// fill as out of memory: no array, the box kept, its ends and the caret as they were.
TEST(WholeDocPool, BoxRowPartOutOfMemoryKeepsTheBox)
{
    CReplayThreads threads(4);
    CViewDoc doc;
    std::mt19937 rng(11);
    FillBoxLines(doc, rng, 400);
    // Fills the box with the chosen part failing, or none for -1, checks that the box is untouched
    // after a failure and returns the result.
    const auto fillBox = [&](int failing) {
        CTestPane pane(doc);
        SetBoxInSlices(pane, {3, 399}, FailBoxPart);
        g_nFailingBoxPart = failing;
        const ov::HRESULT result = pane.core.SetSelArrayCore(pane.hooks, false);
        // Put back at once, so that a later fill does not fail by accident.
        g_nFailingBoxPart = -1;
        if (failing >= 0) {
            EXPECT_EQ(pane.data.m_pSelArray, nullptr);
            EXPECT_EQ(pane.data.m_bBox, 1) << "the box stays";
            EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, CPointU{0, 0}));
            EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, CPointU{3, 399}));
            EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, CPointU{3, 399}));
        }
        return result;
    };
    // An undisturbed fill comes first to learn the highest part number, which is taken as the
    // calling thread's own; part 0 then stands for a slice on the pool.
    g_nHighestBoxPart = -1;
    EXPECT_EQ(fillBox(-1), 0);
    const int calling = g_nHighestBoxPart.load();
    // Needed for the loop below: with a single part, both of its rounds would fail the same one.
    ASSERT_GE(calling, 1) << "the rows went to the pool";
    for (int failing : {0, calling}) {
        SCOPED_TRACE("failing part " + std::to_string(failing));
        EXPECT_EQ(fillBox(failing), ov::HRESULT(0x8007000E));
    }
}

TEST_F(WholeDoc, BookmarkedLinesBecomeLineSelections)
{
    // Without a bookmark the result is 1 and no array is left behind.
    EXPECT_EQ(pane.core.SelectBookmarkedLinesCore(pane.hooks, nullptr), 1);
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    doc.BookmarkToggle(2, 1);
    doc.BookmarkToggle(3, 1);
    doc.BookmarkToggle(9, 1);
    EXPECT_EQ(pane.core.SelectBookmarkedLinesCore(pane.hooks, nullptr), 0);
    EXPECT_EQ(Describe(Array()), Describe({Sel(0, 9, 4, 9), Sel(0, 3, 0, 4), Sel(0, 2, 0, 3)}));
    EXPECT_EQ(pane.data.m_bSel, 1);
}

int64_t g_nFakeNow = 0;
// Each reading is 1000 later than the last, so the elapsed time does not depend on how fast the
// machine runs the test.
int64_t FakeClock() { return g_nFakeNow += 1000; }

TEST(WholeDocProgress, CancelledBookmarkSelectionKeepsTheEntriesMade)
{
    CViewDoc doc;
    doc.Fill(std::vector<int>(45000, 2));
    doc.BookmarkToggle(44000, 1);
    doc.BookmarkToggle(100, 1);
    CTestPane pane(doc);
    pane.core.m_tuning.m_pfnClock = FakeClock;
    CCancellingProgress progress(1);
    EXPECT_EQ(pane.core.SelectBookmarkedLinesCore(pane.hooks, &progress), ov::HRESULT(0x80004004));
    EXPECT_EQ(progress.m_nReports, 1) << "one report after 20,000 lines";
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe({Sel(0, 44000, 0, 44001)}));
    CCancellingProgress never(0);
    EXPECT_EQ(pane.core.SelectBookmarkedLinesCore(pane.hooks, &never), 0);
    // Two and not three: the new run replaces the entry the cancelled one had kept.
    EXPECT_EQ(pane.data.m_pSelArray->size(), 2u);
    EXPECT_GE(never.m_nReports, 1);
}

TEST_F(WholeDoc, BookmarkToggleOfSelections)
{
    struct CCase {
        const char* name;
        std::vector<CSel> sels;  // empty: the plain selection below
        CPointU start, end;
        std::vector<int64_t> marked;
    };
    // A range ending at character 0 does not mark that line: (0,3) to (0,6) marks 3 to 5, while an
    // end at (2,6) marks 6 as well. An empty range still marks the line it stands on.
    const std::vector<CCase> cases = {
        {"plain to character 0", {}, {0, 3}, {0, 6}, {3, 4, 5}},
        {"plain ending inside", {}, {1, 3}, {2, 6}, {3, 4, 5, 6}},
        {"plain empty at 0 of line 0", {}, {0, 0}, {0, 0}, {0}},
        {"carets at character 0", {Sel(0, 5, 0, 5), Sel(0, 2, 0, 2)}, {}, {}, {2, 5}},
        {"entry ending at 0 of its next line", {Sel(0, 4, 0, 6)}, {}, {}, {4, 5}},
        {"empty entry at line 0", {Sel(0, 0, 0, 0)}, {}, {}, {0}},
    };
    for (const CCase& c : cases) {
        // Marks from the case before have to go, because Bookmarks() collects those of the whole
        // document.
        doc.SetAllFlags(8, 0, -1);
        delete pane.data.m_pSelArray;
        pane.data.m_pSelArray = nullptr;
        Select(c.start, c.end);
        if (!c.sels.empty())
            Array() = c.sels;
        pane.core.BookmarkToggleCore(2);
        EXPECT_EQ(Bookmarks(), c.marked) << c.name;
    }
    doc.SetAllFlags(8, 0, -1);
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    pane.data.m_bSel = 0;
    pane.core.SetLogicalCaretData({2, 7}, false);
    pane.core.BookmarkToggleCore(1);
    EXPECT_EQ(Bookmarks(), std::vector<int64_t>{7}) << "without a selection, the caret line";
}

TEST_F(WholeDoc, SaveHistorySelReturnsTheUndoListsPlaceBefore)
{
    Select({1, 1}, {2, 3});
    const size_t before = doc.m_UndoList.Size();
    // The value returned leads to the index the undo list's next record had before the call, which
    // is the list's old size.
    EXPECT_EQ(doc.m_UndoList.IndexOf(pane.core.SaveHistorySel(0)), before);
    EXPECT_GT(doc.m_UndoList.Size(), before);
    const size_t again = doc.m_UndoList.Size();
    // With 1 the record goes into the other list, but the place returned is still the end of the
    // undo list.
    EXPECT_EQ(doc.m_UndoList.IndexOf(pane.core.SaveHistorySel(1)), again) << "recording into the redo list";
}

}  // namespace

namespace {

// The same commands over lines read in place from a file.
TEST(WholeDocFile, BoxAndInvertOverLinesReadInPlace)
{
    CTempTestFile file("0123456789\nabcd\n\nABCDEFGHIJKL\nxyzxyzx\n");
    CViewDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.ReCalcPos(true, 0, -1, false);
    // Stops the test if the lines were not read in place, since it would then only repeat the
    // tests over memory.
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    CTestPane pane(doc);
    pane.data.m_bSel = 1;
    pane.data.m_bBox = 1;
    pane.data.m_ptSelStart = {2, 0};
    pane.data.m_ptSelEnd = {6, 3};
    EXPECT_EQ(pane.core.SetSelArrayCore(pane.hooks, false), 0);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    const std::vector<CSel>& v = *pane.data.m_pSelArray;
    ASSERT_EQ(v.front().m_nStartLine, 3);
    EXPECT_EQ(v.front().m_nStartPos, 2);
    EXPECT_EQ(v.front().m_nEndPos, 6);
    EXPECT_EQ(v.back().m_nStartLine, 0);
    // With the box flag off, the rows just made are inverted as an ordinary multi-selection.
    pane.data.m_bBox = 0;
    ASSERT_TRUE(pane.core.InvertSelectionCore(pane.hooks));
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    // The last piece runs to the end of the document.
    const CSel& bottom = pane.data.m_pSelArray->front();
    // The end is asked from the document, as the text closes with a line break and the last line
    // need not be the one with letters.
    EXPECT_EQ(bottom.m_nEndLine, doc.GetLineCount() - 1);
    EXPECT_EQ(bottom.m_nEndPos, doc.GetLineLength(doc.GetLineCount() - 1, false));
}

}  // namespace
