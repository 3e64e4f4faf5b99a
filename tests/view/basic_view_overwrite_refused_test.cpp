// An overwrite the core refuses (its line breaks would go past a narrowed range, or be typed
// under a filter) leaves everything the user sees as it was: the text (also what it deleted
// to make room before the insertion gave up), the caret and the selection, the modified flag,
// and what Undo and Redo offer (no step of its own, the Redo offered before kept). The same
// overwrite that is taken writes one step that Undo takes back whole.

#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::test::StepsOffered;

struct CSeen {
    std::vector<std::u16string> lines;
    CPointU caret;
    bool selection = false;
    bool modified = false;
    int64_t undoSteps = 0, redoSteps = 0;
    bool operator==(const CSeen& o) const
    {
        return lines == o.lines && caret.x == o.caret.x && caret.y == o.caret.y && selection == o.selection &&
               modified == o.modified && undoSteps == o.undoSteps && redoSteps == o.redoSteps;
    }
};

CSeen SeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.Line(y));
    s.caret = pane.Caret();
    s.selection = pane.data().m_bSel != 0;
    s.modified = doc.m_bModified != 0;
    s.undoSteps = StepsOffered(doc, false);
    s.redoSteps = StepsOffered(doc, true);
    return s;
}

std::string Describe(const CSeen& s)
{
    std::string out = "caret " + std::to_string(s.caret.x) + "," + std::to_string(s.caret.y) +
                      (s.selection ? " selection" : "") + (s.modified ? " modified" : "") + " undo " +
                      std::to_string(s.undoSteps) + " redo " + std::to_string(s.redoSteps) + " [";
    for (const std::u16string& line : s.lines)
        out += std::string(line.begin(), line.end()) + "|";
    return out + "]";
}

TEST(OverwriteRefused, ARefusedOverwriteLeavesEverythingAsItWasAndATakenOneIsOneStep)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> prepare;
        std::u16string text;
        bool refused;
    };
    const CCase cases[] = {
        {"line breaks under a filter, inside a line (it deleted first)",
         [](CTestPaneView& p) {
             long count = 0;
             ASSERT_EQ(p.view.Filter(u"a", 0, 0, 0, &count), 0);
             p.view.SetLogicalCaretData(CPointU {2, 2}, false);
         },
         u"x\ny\nz", true},
        {"line breaks under a filter, at a line's end",
         [](CTestPaneView& p) {
             long count = 0;
             ASSERT_EQ(p.view.Filter(u"a", 0, 0, 0, &count), 0);
             p.view.SetLogicalCaretData(CPointU {4, 1}, false);
         },
         u"x\ny\nz", true},
        {"line breaks past a narrowed range",
         [](CTestPaneView& p) {
             p.view.SetLogicalCaretData(CPointU {0, 1}, false);
             p.view.SetLogicalCaretData(CPointU {0, 2}, true);
             p.view.NarrowingOn();
             p.view.SetLogicalCaretData(CPointU {2, 1}, false);
         },
         u"x\ny\nz", true},
        {"a text without line breaks is taken", [](CTestPaneView& p) { p.view.SetLogicalCaretData(CPointU {3, 1}, false); },
         u"[a-", false},
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(k.name);
        CPaneDoc doc;
        doc.Load({u"alpha", u"beta", u"gamma", u"delta"});
        CTestPaneView pane(doc);
        // A step taken back first, so that Redo offers it.
        pane.view.SetLogicalCaretData(CPointU {0, 3}, false);
        ASSERT_GE(pane.view.TypeString(u"Q", true), 0);
        ASSERT_GE(pane.view.UndoRedo(false), 0);
        k.prepare(pane);
        if (HasFatalFailure())
            return;
        const CSeen before = SeenOf(doc, pane);
        ASSERT_EQ(before.redoSteps, 1);
        const int32_t status = pane.view.OverwriteString(k.text, false);
        const CSeen after = SeenOf(doc, pane);
        if (k.refused) {
            EXPECT_LT(status, 0);
            EXPECT_TRUE(after == before) << "before " << Describe(before) << "\n after " << Describe(after);
        } else {
            EXPECT_GE(status, 0);
            EXPECT_EQ(after.lines[1], u"bet[a-");
            EXPECT_EQ(after.undoSteps, before.undoSteps + 1);
            ASSERT_GE(pane.view.UndoRedo(false), 0);
            const CSeen undone = SeenOf(doc, pane);
            EXPECT_EQ(undone.lines, before.lines);
            EXPECT_EQ(undone.caret.x, before.caret.x);
            EXPECT_EQ(undone.caret.y, before.caret.y);
        }
    }
}

}  // namespace
