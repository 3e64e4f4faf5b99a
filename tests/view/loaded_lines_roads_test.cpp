// Under a temporary line file (a document built in it, or a UTF-8 file read in place with
// its edited lines written there) a document keeps only so many lines loaded, listed oldest
// first, and lets the oldest go as another line loads. Every road that takes line records
// out, puts them in or moves them renumbers that list: otherwise the list names lines that
// are gone or other lines than the loaded ones, so that a later load lets go of a line an
// edit holds, or keeps lines loaded past the limit for good. Each road runs, then its Undo
// and its Redo, at limits of one and two loaded lines and at the product's own; after each
// the text and the line ends are those of the same road over a document held in memory,
// the list names exactly the loaded lines, and loading every line keeps no more than the
// limit loaded.

#include "core/document/history/line_runs.h"
#include "core/document/sort/sort_doc.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/loaded_lines_check.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::test;

constexpr int Lines = 40;

/// Numbered lines out of order, three of them alike, the last one empty; line 5 ends
/// with a CR and line 6 is "x".
std::u16string RoadText()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i) {
        const std::string line = i == 6 ? "x" : (i == 12 || i == 17 || i == 22) ? "twin" : "line" + std::to_string((i * 7) % Lines);
        text += std::u16string(line.begin(), line.end()) + (i == 5 ? u"\r" : u"\n");
    }
    return text;
}

/// A pane over the road text in the storage asked (memory for the twin).
struct CRoadPane {
    CRoadPane(EDocStorage storage, bool lineFile)
    {
        ok = FillDocument(doc, storage, RoadText(), file);
        if (ok && lineFile && !doc.UsesTempFile())
            ok = doc.m_TempLineFile.Open();
        doc.ClearStrLineModifiedFlag();
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        pane = std::make_unique<CTestPaneView>(doc);
    }
    void Caret(CPointU at)
    {
        CViewData& d = pane->data();
        d.m_bSel = 0;
        d.m_bBox = 0;
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret = at;
    }
    void Select(CPointU from, CPointU to)
    {
        CViewData& d = pane->data();
        d.m_bSel = 1;
        d.m_bBox = 0;
        d.m_ptSelStart = from;
        d.m_ptSelEnd = d.m_ptLogicalCaret = to;
    }

    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
    bool ok = false;
};

struct CRoad {
    const char* name;
    /// Bookmarks set before the road.
    std::vector<int64_t> marks;
    std::function<void(CRoadPane&)> run;
    /// The road ends in no step (a cancelled one): no Undo and Redo to check.
    bool stepless = false;
};

void Mark(CRoadPane& p, const std::vector<int64_t>& lines)
{
    for (const int64_t y : lines)
        ASSERT_EQ(p.doc.BookmarkToggle(y, 1), 1) << y;
}

/// One road over a document of the storage at the limit, its twin held in memory beside it.
void RunRoad(const CRoad& road, EDocStorage storage, size_t limit)
{
    SCOPED_TRACE(std::string(road.name) + ", " + DocStorageName(storage) + ", limit " + std::to_string(limit));
    CRoadPane doc(storage, true), twin(EDocStorage::Memory, false);
    ASSERT_TRUE(doc.ok);
    ASSERT_TRUE(twin.ok);
    ASSERT_TRUE(doc.doc.UsesTempFile());
    ASSERT_EQ(LinesOf(doc.doc), LinesOf(twin.doc));
    Mark(doc, road.marks);
    Mark(twin, road.marks);
    doc.doc.m_nLoadedLimit = limit;
    for (int64_t y = 0; y < doc.doc.GetLineCount(); ++y)
        doc.doc.ReleaseLine(y);
    doc.doc.m_aLoadedLines.clear();
    // Lines below the edits are loaded: their numbers change with the road.
    for (const int64_t y : {30, 35})
        ASSERT_NE(doc.doc.GetStrLine(y), nullptr);
    ASSERT_EQ(ListFault(doc.doc), "");
    auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(LinesOf(doc.doc), LinesOf(twin.doc));
        EXPECT_EQ(ListFault(doc.doc), "");
        EXPECT_LE(doc.doc.m_aLoadedLines.size(), limit);
    };
    road.run(doc);
    road.run(twin);
    expectSame("after the road");
    if (!road.stepless) {
        ASSERT_EQ(doc.pane->view.UndoRedo(false), 1);
        ASSERT_EQ(twin.pane->view.UndoRedo(false), 1);
        expectSame("after Undo");
        ASSERT_EQ(doc.pane->view.UndoRedo(true), 1);
        ASSERT_EQ(twin.pane->view.UndoRedo(true), 1);
        expectSame("after Redo");
    }
    EXPECT_LE(LoadedAfterReadingAll(doc.doc), limit);
    EXPECT_EQ(ListFault(doc.doc), "");
}

TEST(LoadedLinesRoads, EveryRoadThatMovesRecordsRenumbersTheLoadedLines)
{
    using namespace ov::sortdoc;
    const CRoad roads[] = {
        {"delete bookmarked lines", {2, 3, 9, 20},
         [](CRoadPane& p) {
             int64_t count = 0;
             EXPECT_EQ(p.pane->view.DeleteBookmarkedLines(&count), 0);
             EXPECT_EQ(count, 4);
         }},
        {"delete bookmarked lines, cancelled after a CR line and its empty LF line were joined", {5, 6, 9},
         [](CRoadPane& p) {
             // Line 6 emptied: a CR line and an empty LF line, which read as one CR LF.
             CPointU at{0, 6};
             ASSERT_EQ(p.doc.DeleteStringLogical(at, {1, 6}, false, 0, true), 0);
             ASSERT_TRUE(p.doc.IsCrLfPair(5));
             CCancellingProgress progress(1);
             progress.m_nInterval = 1;
             EXPECT_EQ(p.doc.BookmarkDelete(&progress), -1);
         },
         true},
        {"sort descending", {},
         [](CRoadPane& p) {
             p.Select({0, 0}, {0, 38});
             EXPECT_EQ(p.pane->view.Sort({{-1, KindText | ov::ovSortBinaryComparison}}, u"en-US"), 0);
         }},
        {"delete duplicates", {},
         [](CRoadPane& p) {
             int64_t removed = 0;
             EXPECT_EQ(p.pane->view.DeleteDuplicates(0, &removed), 0);
             EXPECT_EQ(removed, 2);
         }},
        {"move a line up", {},
         [](CRoadPane& p) {
             p.Caret({1, 14});
             EXPECT_EQ(p.pane->view.MoveLines(true), 0);
         }},
        {"move lines down", {},
         [](CRoadPane& p) {
             p.Select({0, 8}, {2, 11});
             EXPECT_EQ(p.pane->view.MoveLines(false), 0);
         }},
        {"replace all that joins lines", {},
         [](CRoadPane& p) {
             int64_t count = 0;
             EXPECT_EQ(p.pane->view.ReplaceAll(u"1\\n", u"1+", ovFindNext | ovFindReplaceCase | ovFindReplaceRegExp, &count), 0);
             EXPECT_GT(count, 1);
         }},
        {"remove empty lines", {},
         [](CRoadPane& p) {
             // Lines 8, 9 and 20 emptied first, in a step of their own.
             for (const int64_t y : {8, 9, 20}) {
                 CPointU at{0, y};
                 p.doc.GetEditState().m_bNewUndoGroup = true;
                 ASSERT_EQ(p.doc.DeleteStringLogical(at, {p.doc.GetLineLength(y, true), y}, false, 0, true), 0);
             }
             p.Select({0, 0}, {0, 39});
             int64_t count = 0;
             EXPECT_EQ(p.pane->view.RemoveEmptyLines(&count), 0);
             EXPECT_EQ(count, 3);
         }},
        {"delete of the lines a filter flagged", {},
         [](CRoadPane& p) {
             p.doc.FlagToDeleteLines(12, 16);
             p.doc.FlagToDeleteLines(20, 22);
             p.doc.GetEditState().m_bNewUndoGroup = true;
             EXPECT_EQ(DeleteFlaggedLines(&p.doc, nullptr, 0, p.doc.GetLineCount()), 6);
         }},
        {"transpose (rows become one row, the empty last line moved behind it)", {},
         [](CRoadPane& p) {
             p.doc.m_nCsvMode = 1;  // the built-in CSV
             p.doc.GetEditState().m_bNewUndoGroup = true;
             EXPECT_EQ(p.doc.TransposeCore(), 0);
             EXPECT_EQ(p.doc.GetLineCount(), 2);
         }},
        {"delete of the visible lines of a range under a filter", {},
         [](CRoadPane& p) {
             SetFilterInForce(p.doc, true);
             for (const int64_t y : {12, 15})
                 p.doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
             p.doc.GetEditState().m_bNewUndoGroup = true;
             EXPECT_EQ(p.doc.DeleteNotHiddenString({0, 10}, {0, 20}, false), 0);
         }},
    };
    for (const size_t limit : {size_t(1), size_t(2), size_t(256)})
        for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf8File})
            for (const CRoad& road : roads)
                RunRoad(road, storage, limit);
}

}  // namespace
