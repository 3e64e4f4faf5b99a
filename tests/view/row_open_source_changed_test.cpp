// Opening a row below the last one in cell selection mode (the separated-values road of Open
// Line) records the row with the line break it gives the line above, read from that line.
// When the document's text lies in its file and another program cut or rewrote the file, that
// line cannot be read: the row is not opened, the user is told why in words, and the lines,
// the modified flag and the history are as they were (a row recorded without its text would
// be a step Undo cannot take back). With the file as it was, the row opens and Undo takes it
// back.

#include "core/document/read/read_workers.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/text/said_in_words.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RowOpenSourceChanged, ARowBelowALineThatCannotBeReadIsNotOpenedAndChangesNothing)
{
    enum class EChange { None, Cut, Rewritten };
    struct CCase {
        const char* name;
        EChange change;
    };
    const CCase cases[] = {{"file_as_it_was", EChange::None},
                           {"file_cut", EChange::Cut},
                           {"file_rewritten", EChange::Rewritten}};
    const std::u16string text = u"a,b,c\nd,e,f\ng,h,i";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(ov::test::SourceBytes(65001, text));
        CPaneDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        doc.ReCalcPos(true, 0, -1, false);
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        // The built-in quoted CSV with its layout given, so that no line is read for it.
        doc.m_nCsvMode = 1;
        doc.m_anSepPos = {10, 20, 30};
        CTestPaneView pane(doc);
        ASSERT_TRUE(pane.view.SetCellMode(true));
        // The current cell on the last line, as it stands once a large file's lines went back
        // to the file (moving to the cell reads its line).
        pane.data().m_ptCell = pane.data().m_ptCellAnchor = {1, 2};
        pane.data().m_ptLogicalCaret = {2, 2};
        ASSERT_FALSE(doc.RecordAt(2)->InMemory()) << "the last line lies in the file";
        const std::u16string path = file.Path();
        const std::string narrow(path.begin(), path.end());
        if (c.change == EChange::Cut) {
            ASSERT_TRUE(ov::test::CutFileUnderTheEditor(narrow, 4));
        } else if (c.change == EChange::Rewritten) {
            ov::test::RewriteInPlace(narrow, ov::test::SourceBytes(65001, u"X,b,c\nd,e,f\ng,h,X"));
        }
        const ov::test::CState before = ov::test::StateOf(doc);
        pane.window.m_calls.clear();
        pane.view.OpenLine(true);
        if (c.change == EChange::None) {
            EXPECT_EQ(doc.GetLineCount(), 4);
            EXPECT_EQ(doc.GetLineText(3), u",,");
            EXPECT_TRUE(doc.m_bModified);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.GetLineCount(), 3) << "Undo takes the row back";
            EXPECT_EQ(doc.GetLineText(2), u"g,h,i");
            continue;
        }
        EXPECT_EQ(ov::test::StateOf(doc), before) << "nothing changed";
        const ov::HRESULT changed = CheckSourceUnchanged(doc);
        ASSERT_LT(changed, 0);
        EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(changed))), 1) << "told in words";
    }
}

}  // namespace
