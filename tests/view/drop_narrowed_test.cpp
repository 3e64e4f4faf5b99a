// Dropping the pane's own selected text in a document narrowed to some of its lines: the text
// lands where it was dropped, the narrowed range grows and shrinks with the lines the drop
// adds and takes, the dropped text is selected with the caret at its end inside the range,
// and Undo and Redo give back the text, the range, the selection and the caret of before
// and after. A drop outside the range, or a move or a copy whose caret lies outside it, is
// refused with nothing changed.

#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// The lines, the narrowed range, the selection and the caret.
std::string Shown(CPaneDoc& doc, CTestPaneView& pane)
{
    std::string s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        for (const char16_t c : doc.GetLineText(y))
            s += char(c);
        s += "|";
    }
    int64_t top = 0, bottom = 0;
    doc.GetRestrictRange(top, bottom, 0);
    const CViewData& d = pane.data();
    return s + " range " + std::to_string(top) + "-" + std::to_string(bottom) +
           (d.m_bSel ? " sel " + PosText(d.m_ptSelStart) + PosText(d.m_ptSelEnd) : std::string(" no sel")) +
           " caret " + PosText(pane.Caret());
}

TEST(DropNarrowed, TheDropLandsWhereDroppedAndTheRangeSelectionAndCaretFollowThroughUndoAndRedo)
{
    const std::string before = "a0|a1|a2|a3|a4|a5| range 1-4";
    struct CCase {
        const char* name;
        CPointU from, to, at;
        bool move;
        const char* dropped;  // empty: refused
    };
    const CCase cases[] = {
        {"a line moved into the last one", {0, 1}, {0, 2}, {1, 3}, true,
         "a0|a2|aa1|3|a4|a5| range 1-4 sel (1,2)(0,3) caret (0,3)"},
        {"a line copied before the last one", {0, 1}, {0, 2}, {0, 3}, false,
         "a0|a1|a2|a1|a3|a4|a5| range 1-5 sel (0,3)(0,4) caret (0,4)"},
        {"a line copied to the range's end", {0, 1}, {0, 2}, {2, 3}, false,
         "a0|a1|a2|a3a1||a4|a5| range 1-5 sel (2,3)(0,4) caret (0,4)"},
        {"lines moved up to the range's start", {1, 2}, {2, 3}, {0, 1}, true,
         "a0|2|a3a1|a|a4|a5| range 1-4 sel (0,1)(2,2) caret (2,2)"},
        {"a line moved to the range's end", {0, 1}, {0, 2}, {2, 3}, true,
         "a0|a2|a3a1||a4|a5| range 1-4 sel (2,2)(0,3) caret (0,3)"},
        {"text from above the range copied in", {0, 0}, {1, 1}, {1, 2}, false,
         "a0|a1|aa0|a2|a3|a4|a5| range 1-5 sel (1,2)(1,3) caret (1,3)"},
        {"the whole range copied to its end", {0, 1}, {2, 3}, {2, 3}, false,
         "a0|a1|a2|a3a1|a2|a3|a4|a5| range 1-6 sel (2,3)(2,5) caret (2,5)"},
        {"a drop below the range", {0, 1}, {2, 1}, {1, 4}, false, ""},
        {"a drop above the range", {0, 2}, {2, 2}, {1, 0}, true, ""},
        {"a move of text reaching below the range", {1, 3}, {1, 4}, {1, 1}, true, ""},
        {"a copy with its caret below the range", {1, 3}, {1, 4}, {1, 1}, false, ""},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"a0", u"a1", u"a2", u"a3", u"a4", u"a5"});
        doc.m_nRestrictTop = 1;
        doc.m_nRestrictBottom = 4;
        CTestPaneView pane(doc);
        SetStreamSelection(pane, c.from, c.to);
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(pane.view.Copy(text, kind, false), 0);
        const std::string selected = Shown(doc, pane);
        ASSERT_EQ(selected.substr(0, before.size()), before);
        const bool taken = pane.view.DropText(c.at, text, kind, c.move);
        if (!*c.dropped) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(Shown(doc, pane), selected) << "a refused drop changes nothing";
            EXPECT_TRUE(doc.IsUndoEmpty());
            continue;
        }
        ASSERT_TRUE(taken);
        EXPECT_EQ(Shown(doc, pane), c.dropped);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Shown(doc, pane), selected) << "after Undo";
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Shown(doc, pane), c.dropped) << "after Redo";
    }
}

}  // namespace
