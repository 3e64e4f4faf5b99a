// Every allocation of the typing and pasting entries and of Insert Numbering may find no
// memory (a character typed at the caret, into a box and at several carets; a string typed
// or pasted, of one line and of several lines, at the caret, into a box and at several
// carets; numbering at the caret, in a box and at several carets): nothing leaves the
// entry but its answer (outside a scope that can give up, a failing allocation stops the
// program), the text is never lost, a step that changed no text goes and Redo stays, one
// that changed text is one step Undo takes back (or the history was given up whole), and
// the caret, the selection and every selection stay inside the document. The failing
// allocation is swept over every allocation the entry makes, each run on a fresh document.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/numbering.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> DocLines(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

/// A box from column 1 of line 1 to column 3 of line 3.
void SelectBox(CTestPaneView& p)
{
    CViewData& d = p.data();
    d.m_ptSelStart = {1, 1};
    d.m_ptSelEnd = {3, 3};
    d.m_bSel = 1;
    d.m_bBox = 1;
    p.view.SetLogicalCaretData({3, 3}, false);
}

/// Carets at column 2 of lines 0, 2 and 4 (the array runs from the bottom up).
void SelectCarets(CTestPaneView& p)
{
    CViewData& d = p.data();
    d.m_pSelArray = new std::vector<CSel>{MakeSel({2, 4}, {2, 4}, {2, 4}), MakeSel({2, 2}, {2, 2}, {2, 2}),
                                          MakeSel({2, 0}, {2, 0}, {2, 0})};
    d.m_bSel = 1;
    d.m_ptSelStart = {2, 4};
    d.m_ptSelEnd = {2, 4};
    p.view.SetLogicalCaretData({2, 4}, false);
}

void AtCaret(CTestPaneView& p)
{
    p.view.SetLogicalCaretData({2, 1}, false);
}

TEST(BasicViewTypingMemory, EveryAllocationOfTypingPastingOrNumberingMayFailWithoutLosingText)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> select;
        std::function<void(ov::CBasicView&)> run;
    };
    // The texts are made before the sweep arms (their own allocation is the test's).
    static const std::u16string typed = u"xyz", line = u"pasted", several = u"one\ntwo\nthree";
    const auto type = [](ov::CBasicView& v) { v.Type(u'q'); };
    const auto typeString = [](ov::CBasicView& v) { v.TypeString(typed, false); };
    const auto pasteOne = [](ov::CBasicView& v) { v.Paste(line, 1, false, false, nullptr); };
    const auto pasteLines = [](ov::CBasicView& v) { v.Paste(several, 1, false, false, nullptr); };
    const auto number = [](ov::CBasicView& v) { v.InsertNumbering(u"No. 1:", u"1", 3, 0); };
    const CCase cases[] = {
        {"a character at the caret", AtCaret, type},
        {"a character into a box", SelectBox, type},
        {"a character at several carets", SelectCarets, type},
        {"a string at the caret", AtCaret, typeString},
        {"a string into a box", SelectBox, typeString},
        {"a string at several carets", SelectCarets, typeString},
        {"a paste of one line at the caret", AtCaret, pasteOne},
        {"a paste of one line into a box", SelectBox, pasteOne},
        {"a paste of one line at several carets", SelectCarets, pasteOne},
        {"a paste of several lines at the caret", AtCaret, pasteLines},
        {"a paste of several lines into a box", SelectBox, pasteLines},
        {"a paste of several lines at several carets", SelectCarets, pasteLines},
        {"numbering at the caret", AtCaret, number},
        {"numbering a box", SelectBox, number},
        {"numbering at several carets", SelectCarets, number},
        {"Backspace at several carets", SelectCarets, [](ov::CBasicView& v) { v.Key(ov::ID_BACK); }},
    };
    const std::vector<std::u16string> lines{u"alpha beta", u"gamma delta", u"epsilon", u"zeta eta theta", u"iota",
                                            u"kappa"};
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool spent = true;
        int failures = 0;
        for (int64_t at = 1; spent && at < 4000; ++at) {
            CPaneDoc doc;
            doc.Load(lines);
            CTestPaneView pane(doc);
            // The entry finds a step to undo and one to redo, and an unmodified document.
            pane.view.SetLogicalCaretData({0, 5}, false);
            pane.view.TypeString(u"X", false);
            pane.view.TypeString(u"Y", false);
            pane.view.UndoRedo(false);
            doc.m_bModified = 0;
            const std::vector<std::u16string> base = DocLines(doc);
            const auto steps = [&](bool redo) {
                return (redo ? doc.IsRedoEmpty() : doc.IsUndoEmpty()) ? 0 : doc.GetUndoGroupCount(redo, -1);
            };
            const auto undoBefore = steps(false), redoBefore = steps(true);
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            c.select(pane);
            // The test window's record of calls takes no allocation the sweep counts, nor
            // does the first update frame's list of documents (made once).
            pane.window.m_calls.reserve(4096);
            {
                const ov::CUpdateFrame warm;
            }
            prompt.m_asked.reserve(64);
            const size_t history = doc.m_UndoList.Size();
            bool threw = false;
            {
                const CFailOneAllocation fail(at);
                try {
                    c.run(pane.view);
                } catch (const std::exception& e) {
                    threw = true;
                    ADD_FAILURE() << "allocation " << at << " left the entry: " << e.what();
                } catch (...) {
                    threw = true;
                }
                spent = CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            if (threw)
                break;
            failures += spent ? 1 : 0;
            // The caret and every selection end stay inside their lines.
            const auto inside = [&](CPointU p) {
                return p.y >= 0 && p.y < doc.GetLineCount() && p.x >= 0 && p.x <= doc.GetLineLength(p.y, false);
            };
            const CViewData& d = pane.data();
            EXPECT_TRUE(inside(pane.Caret())) << "allocation " << at << " caret " << PosText(pane.Caret());
            if (d.m_bSel) {
                EXPECT_TRUE(inside(d.m_ptSelStart) && inside(d.m_ptSelEnd))
                    << "allocation " << at << " " << PosText(d.m_ptSelStart) << PosText(d.m_ptSelEnd);
            }
            if (d.m_pSelArray) {
                for (const CSel& sel : *d.m_pSelArray) {
                    EXPECT_TRUE(inside({sel.m_nStartPos, sel.m_nStartLine}) && inside({sel.m_nEndPos, sel.m_nEndLine}) &&
                                inside({sel.m_nCaretPos, sel.m_nCaretLine}))
                        << "allocation " << at;
                }
            }
            if (DocLines(doc) == base) {
                EXPECT_EQ(doc.m_UndoList.Size(), history) << "allocation " << at << ": no change, no step";
                EXPECT_EQ(steps(true), redoBefore) << "allocation " << at << ": no change keeps Redo";
                EXPECT_EQ(doc.m_bModified, 0) << "allocation " << at << ": no change, not modified";
                continue;
            }
            EXPECT_NE(doc.m_bModified, 0) << "allocation " << at << ": a change marks the document modified";
            EXPECT_EQ(steps(true), 0) << "allocation " << at << ": a change takes Redo";
            // A history that found no memory for a record was given up whole (no step
            // offered); else the step takes the change back.
            if (doc.IsUndoEmpty())
                continue;
            EXPECT_EQ(steps(false), undoBefore + 1) << "allocation " << at << ": one step";
            EXPECT_EQ(pane.view.UndoRedo(false), 1) << "allocation " << at;
            EXPECT_EQ(DocLines(doc), base) << "allocation " << at << ": Undo gives the text back";
        }
        EXPECT_GT(failures, 0) << "the entry allocates";
        EXPECT_FALSE(spent) << "the sweep reached a run without a failure";
    }
}

}  // namespace
