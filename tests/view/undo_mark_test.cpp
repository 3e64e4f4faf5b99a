// Whether a step recorded nothing in a document's undo history since its mark: a record added,
// the list cleared or cut below the mark and filled back to the same length, records recorded
// as the limit trimmed as many old ones, history switched off or lost all count as something
// (then a step must keep its caret record and what it made).

#include "core/view/undo_mark.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(UndoMark, OnlyAnUntouchedHistoryRecordedNothing)
{
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc&, CTestPaneView&)> between;
        bool nothing;
    };
    const CCase cases[] = {
        {"untouched", [](CPaneDoc&, CTestPaneView&) {}, true},
        {"a record added", [](CPaneDoc&, CTestPaneView& pane) { pane.view.SaveHistorySel(0); }, false},
        {"cleared and filled back to the same length",
         [](CPaneDoc& doc, CTestPaneView& pane) {
             doc.m_UndoList.Clear();
             pane.view.SaveHistorySel(0);
         },
         false},
        {"the oldest records trimmed, as many as were recorded since",
         [](CPaneDoc& doc, CTestPaneView& pane) {
             pane.view.SaveHistorySel(0);
             doc.m_UndoList.DropOldest(1);
         },
         false},
        {"cut below the mark and filled back to the same length",
         [](CPaneDoc& doc, CTestPaneView& pane) {
             doc.m_UndoList.Truncate(0);
             pane.view.SaveHistorySel(0);
         },
         false},
        {"history switched off", [](CPaneDoc& doc, CTestPaneView&) { doc.GetEditState().m_bHistoryOff = true; }, false},
        {"history lost", [](CPaneDoc& doc, CTestPaneView&) { doc.GetEditState().m_bHistoryLost = true; }, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"abc"});
        CTestPaneView pane(doc);
        pane.view.SaveHistorySel(0);  // one record before the mark
        ASSERT_EQ(doc.m_UndoList.Size(), 1u);
        const ov::CUndoMark mark = ov::CUndoMark::Of(doc);
        c.between(doc, pane);
        EXPECT_EQ(mark.NothingRecordedSince(doc), c.nothing);
    }
}

}  // namespace
