// What Redo offers survives a command that changes nothing: after an edit is undone, each
// command of the table runs where it has nothing to do (no empty line to remove, text
// already at the line ends, nothing to paste into carets, nothing after carets to
// delete). The text, modified flag and what Undo and Redo offer stay as they were, and
// Redo then gives back the edit with the caret it left.

#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The text, the modified flag and what Undo and Redo offer.
std::string History(CPaneDoc& doc)
{
    std::ostringstream out;
    for (const char16_t c : doc.GetText())
        out << (c == u'\n' ? '|' : char(c));
    out << (doc.m_bModified ? " modified" : "") << " undo " << (doc.IsUndoEmpty() ? 0 : 1) << " redo "
        << (doc.IsRedoEmpty() ? 0 : 1);
    return out.str();
}

/// That and the caret, selection and selections.
std::string Seen(CPaneDoc& doc, CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::ostringstream out;
    for (const char16_t c : doc.GetText())
        out << (c == u'\n' ? '|' : char(c));
    out << " caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    if (d.m_bSel && !d.m_pSelArray)
        out << " sel " << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << "-" << d.m_ptSelEnd.x << ","
            << d.m_ptSelEnd.y << (d.m_bBox ? " box" : "");
    if (d.m_pSelArray)
        out << " sels " << d.m_pSelArray->size();
    out << (doc.m_bModified ? " modified" : "") << " undo " << (doc.IsUndoEmpty() ? 0 : 1) << " redo "
        << (doc.IsRedoEmpty() ? 0 : 1);
    return out.str();
}

void Select(CTestPaneView& pane, CPointU from, CPointU to, bool box)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = from;
    d.m_ptSelEnd = to;
    d.m_bSel = 1;
    d.m_bBox = box ? 1 : 0;
    pane.view.SetLogicalCaretData(to, false);
}

CSel Caret(int64_t y, int32_t x) { return CSel{y, y, y, x, x, x, 0}; }

struct CRow {
    const char* name;
    std::function<void(CTestPaneView&)> place;
    std::function<void(CTestPaneView&)> run;
};

TEST(RedoKept, ACommandThatChangesNothingKeepsWhatRedoOffers)
{
    const CRow rows[] = {
        {"remove empty lines where there are none", [](CTestPaneView& p) { Select(p, {0, 0}, {2, 2}, false); },
         [](CTestPaneView& p) { p.view.RemoveEmptyLines(nullptr); }},
        {"delete to the line end in a box at the line ends", [](CTestPaneView& p) { Select(p, {3, 0}, {3, 2}, true); },
         [](CTestPaneView& p) { p.view.DeleteSideOfLine(true); }},
        {"paste nothing into carets",
         [](CTestPaneView& p) {
             p.data().m_pSelArray = new std::vector<CSel>{Caret(2, 1), Caret(0, 1)};
             p.data().m_bSel = 1;
             p.view.SetLogicalCaretData({1, 2}, false);
         },
         [](CTestPaneView& p) { p.view.Paste(u"", 0, false, false, nullptr); }},
        {"remove empty lines at the caret of a line with text",
         [](CTestPaneView& p) { p.view.SetLogicalCaretData({3, 2}, false); },
         [](CTestPaneView& p) { p.view.RemoveEmptyLines(nullptr); }},
        {"delete after carets at the line ends, one selection at a time",
         [](CTestPaneView& p) {
             g_HostSettings.m_bEnableMultiSel = false;
             p.data().m_pSelArray = new std::vector<CSel>{Caret(2, 3), Caret(0, 3)};
             p.data().m_bSel = 1;
             p.view.SetLogicalCaretData({3, 2}, false);
         },
         [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"delete at the document's end", [](CTestPaneView& p) { p.view.SetLogicalCaretData({3, 2}, false); },
         [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load({u"abc", u"ghi", u"mno"});
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({1, 1}, false);
        pane.view.BeginCommand(false);
        pane.view.TypeString(u"XY", false);
        pane.view.BeginCommand(false);
        const std::string edited = Seen(doc, pane);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_FALSE(doc.IsRedoEmpty());

        row.place(pane);
        const std::string before = History(doc);
        pane.view.BeginCommand(false);
        row.run(pane);
        EXPECT_EQ(History(doc), before) << "nothing changed, Redo still offered";

        pane.view.BeginCommand(false);
        EXPECT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Seen(doc, pane), edited) << "after redo";
    }
}

}  // namespace
