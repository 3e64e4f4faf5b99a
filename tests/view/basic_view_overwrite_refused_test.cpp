// An overwrite the core refuses (its line breaks would go past a narrowed range, be typed
// under a filter, or go into a cell being edited) leaves everything the user sees as it was:
// the text (also what it deleted to make room before the insertion gave up), the caret, the
// selection's anchor and moving end, every caret of several selections, the modified flag,
// and what Undo and Redo offer (no step of its own, the Redo offered before kept). The same
// overwrite that is taken writes one step that Undo takes back whole.

#include "tests/view/cell_edit_fixture.h"
#include "tests/view/hostile_model_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::test::CLinesSeen;
using ov::test::Differ;
using ov::test::LinesSeenOf;
using ov::test::SameSeen;

constexpr unsigned char EditBegin = 1;

/// What the pane shows (`LinesSeenOf`) and the selection's ends as they are held: the
/// anchor, the moving end, the kind of selection, the cell being edited and each caret of
/// several selections with its own anchor.
struct CSeenWhole {
    CLinesSeen seen;
    std::string ends;
};

CSeenWhole SeenWholeOf(CPaneDoc& doc, CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::string ends = "anchor " + PosText(d.m_ptSelStart) + " end " + PosText(d.m_ptSelEnd) +
                       (d.m_bSel ? " sel" : "") + (d.m_bBox ? " box" : "") + (d.m_bLine ? " line" : "") +
                       (d.m_bCellEdit ? " cell edit" : "") + " current " + std::to_string(d.m_iCurSel);
    if (d.m_pSelArray)
        for (const CSel& s : *d.m_pSelArray)
            ends += "; " + PosText({s.m_nStartPos, s.m_nStartLine}) + "-" + PosText({s.m_nEndPos, s.m_nEndLine}) +
                    " caret " + PosText({s.m_nCaretPos, s.m_nCaretLine});
    return {LinesSeenOf(doc, pane), ends};
}

void FilterA(CTestPaneView& p)
{
    long count = 0;
    ASSERT_EQ(p.view.Filter(u"a", 0, 0, 0, &count), 0);
}

TEST(OverwriteRefused, ARefusedOverwriteLeavesEverythingAsItWasAndATakenOneIsOneStep)
{
    const CPaneSettingsGuard settings;
    const CCellModes modes;
    const std::vector<std::u16string> words = {u"alpha", u"beta", u"gamma", u"delta"};
    const std::vector<std::u16string> cells = {u"a1,b1", u"a2,b2", u"a3,b3", u"a4,b4"};
    struct CCase {
        const char* name;
        const std::vector<std::u16string>& lines;
        std::function<void(CPaneDoc&, CTestPaneView&)> prepare;
        std::u16string text;
        bool refused;
        std::u16string takenLine = u"";  // line 1 after a taken overwrite
    };
    const CCase cases[] = {
        {"line breaks under a filter, inside a line (it deleted first)", words,
         [](CPaneDoc&, CTestPaneView& p) {
             FilterA(p);
             p.view.SetLogicalCaretData(CPointU {2, 2}, false);
         },
         u"x\ny\nz", true},
        {"line breaks under a filter, at a line's end", words,
         [](CPaneDoc&, CTestPaneView& p) {
             FilterA(p);
             p.view.SetLogicalCaretData(CPointU {4, 1}, false);
         },
         u"x\ny\nz", true},
        {"line breaks under a filter over a stream selection (it deleted the selection first)", words,
         [](CPaneDoc&, CTestPaneView& p) {
             FilterA(p);
             SelectStreamAlone(p, CPointU {1, 2}, CPointU {4, 2});
         },
         u"x\ny", true},
        {"line breaks under a filter over a stream selection drawn upwards", words,
         [](CPaneDoc&, CTestPaneView& p) {
             FilterA(p);
             SelectStreamAlone(p, CPointU {4, 3}, CPointU {1, 2});
         },
         u"x\ny", true},
        {"line breaks under a filter at several carets", words,
         [](CPaneDoc&, CTestPaneView& p) {
             FilterA(p);
             CaretsAlone(p, {CPointU {2, 3}, CPointU {2, 2}, CPointU {1, 0}});
         },
         u"x\ny", true},
        {"line breaks past a narrowed range", words,
         [](CPaneDoc&, CTestPaneView& p) {
             p.view.SetLogicalCaretData(CPointU {0, 1}, false);
             p.view.SetLogicalCaretData(CPointU {0, 2}, true);
             p.view.NarrowingOn();
             p.view.SetLogicalCaretData(CPointU {2, 1}, false);
         },
         u"x\ny\nz", true},
        {"a line break under a filter into a cell being edited, no selection", cells,
         [](CPaneDoc& doc, CTestPaneView& p) {
             doc.AdjustColumns(CCellModes::Comma, 0, nullptr);
             p.view.SetCellMode(true);
             p.view.ClickCell(doc.CellToLogical(CPointU {1, 1}, nullptr), false);
             FilterA(p);
             ASSERT_TRUE(p.view.BeginCellEdit(EditBegin));
             ASSERT_EQ(p.data().m_bCellEdit, 1);
         },
         u"line\nbreak", true},
        {"a text without line breaks is taken", words,
         [](CPaneDoc&, CTestPaneView& p) { p.view.SetLogicalCaretData(CPointU {3, 1}, false); }, u"[a-", false,
         u"bet[a-"},
        {"a text without line breaks over a stream selection is taken", words,
         [](CPaneDoc&, CTestPaneView& p) { SelectStreamAlone(p, CPointU {1, 1}, CPointU {3, 1}); }, u"[a-", false,
         u"b[a-"},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        CCellDoc doc;
        doc.Load(k.lines);
        CTestPaneView pane(doc);
        // A step taken back first, so that Redo offers it.
        pane.view.SetLogicalCaretData(CPointU {0, 3}, false);
        ASSERT_GE(pane.view.TypeString(u"Q", true), 0);
        ASSERT_GE(pane.view.UndoRedo(false), 0);
        k.prepare(doc, pane);
        if (HasFatalFailure())
            return;
        const CSeenWhole before = SeenWholeOf(doc, pane);
        ASSERT_EQ(before.seen.redoSteps, 1);
        const int32_t status = pane.view.OverwriteString(k.text, false);
        const CSeenWhole after = SeenWholeOf(doc, pane);
        if (k.refused) {
            EXPECT_LT(status, 0);
            EXPECT_TRUE(SameSeen(after.seen, before.seen)) << Differ(after.seen, before.seen);
            EXPECT_EQ(after.ends, before.ends);
        } else {
            EXPECT_GE(status, 0);
            EXPECT_EQ(doc.Line(1), k.takenLine);
            EXPECT_EQ(after.seen.undoSteps, before.seen.undoSteps + 1);
            EXPECT_EQ(after.seen.redoSteps, 0);
            EXPECT_TRUE(after.seen.modified);
            ASSERT_GE(pane.view.UndoRedo(false), 0);
            const CSeenWhole undone = SeenWholeOf(doc, pane);
            EXPECT_EQ(undone.seen.lines.size(), before.seen.lines.size());
            for (size_t y = 0; y < std::min(undone.seen.lines.size(), before.seen.lines.size()); ++y) {
                EXPECT_EQ(undone.seen.lines[y].text, before.seen.lines[y].text);
            }
            EXPECT_EQ(undone.seen.sel, before.seen.sel);
            EXPECT_EQ(undone.seen.undoSteps, before.seen.undoSteps);
        }
    }
}

}  // namespace
