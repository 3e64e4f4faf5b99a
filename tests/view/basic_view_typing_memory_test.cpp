// Every allocation of the typing and pasting entries, of Insert Numbering and of a box's
// auto fill may find no memory, the history's text blocks included (a character typed at
// the caret, into a box and at several carets; Enter with auto-indent; Tab into a box as
// spaces; Delete at the caret, at a line's end and over a selection; the Tab command at the
// caret and over lines, forwards and backwards; Open Line below and above; a string typed, committed by an input method, overwritten or pasted, of one line
// and of several lines, at the caret, into a box and at several carets; a paste from the
// clipboard history over a box; box rows pasted past the last line; more lines pasted than
// there are carets; numbering at the caret, in a box and at several carets; a box dragged
// down by the fill handle): nothing leaves the entry but its answer (outside a
// scope that can give up, a failing allocation stops the program), memory is told at most
// once, the text is never lost, a step that changed no text goes and Redo stays, one that
// changed text is one step Undo takes back with the caret and selections it found (or the
// history was given up whole), and the caret, the selection and every selection stay
// inside the document. The failing allocation is swept over every allocation the entry
// makes, each run on a fresh document.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/numbering.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

/// What a case's entry that answers nothing answers.
constexpr int32_t Told = 0x7FFFFFFF;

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
        /// Runs the entry; its answer, or Told for an entry that answers nothing.
        std::function<int32_t(ov::CBasicView&)> run;
        /// Sets the document's settings the entry needs (none: the defaults).
        std::function<void(CPaneDoc&)> settings = nullptr;
        /// Runs after the caret and selections Undo must give back were taken (a drag of
        /// the fill handle begun: its step gives back the selection it began from).
        std::function<void(CTestPaneView&)> prepare = nullptr;
        /// Whether Undo puts the caret where it was (an overwrite's Undo leaves it after
        /// the text it gives back, with or without memory).
        bool caretBack = true;
    };
    // The texts are made before the sweep arms (their own allocation is the test's).
    static const std::u16string typed = u"xyz", line = u"pasted", several = u"one\ntwo\nthree";
    const auto type = [](ov::CBasicView& v) { return v.Type(u'q'); };
    const auto typeString = [](ov::CBasicView& v) { return v.TypeString(typed, false); };
    const auto pasteOne = [](ov::CBasicView& v) {
        v.Paste(line, 1, false, false, nullptr);
        return Told;
    };
    const auto pasteLines = [](ov::CBasicView& v) {
        v.Paste(several, 1, false, false, nullptr);
        return Told;
    };
    static const std::u16string rows = u"r1\r\nr2\r\nr3\r\nr4\r\n", five = u"p\nq\nr\ns\nt";
    const auto pasteBox = [](ov::CBasicView& v) {
        v.Paste(rows, 3, false, false, nullptr);
        return Told;
    };
    const auto pasteFive = [](ov::CBasicView& v) {
        v.Paste(five, 1, false, false, nullptr);
        return Told;
    };
    const auto number = [](ov::CBasicView& v) { return v.InsertNumbering(u"No. 1:", u"1", 3, 0); };
    const auto del = [](ov::CBasicView& v) {
        v.Key(ov::ID_DELETE);
        return Told;
    };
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
        {"a paste of box rows past the last line", [](CTestPaneView& p) { p.view.SetLogicalCaretData({3, 7}, false); },
         pasteBox},
        {"a paste of more lines than carets", SelectCarets, pasteFive},
        {"numbering at the caret", AtCaret, number},
        {"numbering a box", SelectBox, number},
        {"numbering at several carets", SelectCarets, number},
        {"Backspace at several carets", SelectCarets, [](ov::CBasicView& v) {
             v.Key(ov::ID_BACK);
             return Told;
         }},
        {"a string committed by an input method at the caret", AtCaret,
         [](ov::CBasicView& v) { return v.TypeString(typed, true); }},
        {"a string committed by an input method into a box", SelectBox,
         [](ov::CBasicView& v) { return v.TypeString(typed, true); }},
        {"a string overwritten at the caret", AtCaret, [](ov::CBasicView& v) { return v.OverwriteString(typed, false); },
         nullptr, nullptr, false},
        {"a string overwritten into a box", SelectBox, [](ov::CBasicView& v) { return v.OverwriteString(typed, false); },
         nullptr, nullptr, false},
        {"a paste from the clipboard history over a box", SelectBox,
         [](ov::CBasicView& v) { return v.PasteHistory(line, false); }},
        {"Enter with auto-indent", [](CTestPaneView& p) { p.view.SetLogicalCaretData({4, 4}, false); },
         [](ov::CBasicView& v) { return v.Type(u'\r'); },
         [](CPaneDoc& doc) { doc.m_config.m_CustomizeInfo.m_bAutoIndent = 1; }},
        {"Tab into a box as spaces", SelectBox, [](ov::CBasicView& v) { return v.Type(u'\t'); },
         [](CPaneDoc& doc) { doc.m_config.m_CustomizeInfo.m_bInsertSpacesTab = 1; }},
        {"a box dragged down by the fill handle",
         [](CTestPaneView& p) {
             CViewData& d = p.data();
             d.m_ptSelStart = {0, 1};
             d.m_ptSelEnd = {5, 1};
             d.m_bSel = 1;
             d.m_bBox = 1;
             p.view.SetLogicalCaretData({5, 1}, false);
         },
         [](ov::CBasicView& v) {
             v.AutoFillDragEnd(false, true);
             return Told;
         }, nullptr,
         [](CTestPaneView& p) {
             EXPECT_TRUE(p.view.AutoFillDragBegin());
             p.view.AutoFillDragTo({5, 3}, true);
         }},
        {"a number in a box dragged down by the fill handle as a series",
         [](CTestPaneView& p) {
             CViewData& d = p.data();
             d.m_ptSelStart = {0, 6};
             d.m_ptSelEnd = {1, 6};
             d.m_bSel = 1;
             d.m_bBox = 1;
             p.view.SetLogicalCaretData({1, 6}, false);
         },
         [](ov::CBasicView& v) {
             v.AutoFillDragEnd(true, false);
             return Told;
         }, nullptr,
         [](CTestPaneView& p) {
             EXPECT_TRUE(p.view.AutoFillDragBegin());
             p.view.AutoFillDragTo({1, 8}, true);
         }},
        {"Delete at the caret", AtCaret, del},
        {"Delete at a line's end", [](CTestPaneView& p) { p.view.SetLogicalCaretData({10, 0}, false); }, del},
        {"Delete over a selection", [](CTestPaneView& p) { SetStreamSelection(p, {2, 0}, {3, 2}); }, del},
        {"the Tab command at the caret", AtCaret, [](ov::CBasicView& v) {
             v.Tab(false);
             return Told;
         }},
        {"the Tab command over lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 2}); },
         [](ov::CBasicView& v) {
             v.Tab(false);
             return Told;
         }},
        {"the Tab command backwards over lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 3}, {0, 5}); },
         [](ov::CBasicView& v) {
             v.Tab(true);
             return Told;
         }},
        {"Open Line below", AtCaret, [](ov::CBasicView& v) {
             v.OpenLine(true);
             return Told;
         }},
        {"Open Line above", AtCaret, [](ov::CBasicView& v) {
             v.OpenLine(false);
             return Told;
         }},
    };
    const std::vector<std::u16string> lines{u"alpha beta", u"gamma delta", u"epsilon", u"zeta eta theta", u"  iota",
                                            u"kappa", u"7 seven", u"1 eight", u"1 nine"};
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    g_HostSettings.m_bEnableAutoRepeat = true;
    const std::string toldMemory = "ReportError " + std::to_string(0x8007000Eu);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool spent = true;
        int failures = 0;
        for (int64_t at = 1; spent && at < 4000; ++at) {
            CPaneDoc doc;
            doc.Load(lines);
            if (c.settings)
                c.settings(doc);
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
            const size_t history = doc.m_UndoList.Size();
            c.select(pane);
            // What Undo gives back besides the text.
            const CViewData& d = pane.data();
            const CPointU caretBefore = pane.Caret(), startBefore = d.m_ptSelStart, endBefore = d.m_ptSelEnd;
            const bool boxBefore = d.m_bBox != 0, selBefore = d.m_bSel != 0;
            const std::vector<CSel> selsBefore = d.m_pSelArray ? *d.m_pSelArray : std::vector<CSel>{};
            if (c.prepare)
                c.prepare(pane);
            // The test window's record of calls takes no allocation the sweep counts, nor
            // does the first update frame's list of documents (made once).
            pane.window.m_calls.reserve(4096);
            {
                const ov::CUpdateFrame warm;
            }
            prompt.m_asked.reserve(64);
            bool threw = false;
            int32_t answer = Told;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(at);
                try {
                    answer = c.run(pane.view);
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
            EXPECT_LE(pane.window.Count(toldMemory), 1) << "allocation " << at << ": memory is told once";
            // An entry that told memory answers it too (a character not typed is never
            // taken for one that was).
            if (answer != Told && pane.window.Count(toldMemory) == 1) {
                EXPECT_EQ(uint32_t(answer), 0x8007000Eu) << "allocation " << at << ": the memory status";
            }
            // The caret and every selection end stay inside their lines.
            const auto inside = [&](CPointU p) {
                return p.y >= 0 && p.y < doc.GetLineCount() && p.x >= 0 && p.x <= doc.GetLineLength(p.y, false);
            };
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
            // A history given up part-way (the user told, or asked and going on) went whole,
            // the older steps with it; what the command changed after that point is a step of
            // its own.
            if (std::any_of(prompt.m_asked.begin(), prompt.m_asked.end(),
                            [](const std::string& a) { return a.rfind("ConfirmNoUndo", 0) == 0; })) {
                EXPECT_LE(steps(false), 1) << "allocation " << at << ": the older steps went";
                continue;
            }
            EXPECT_EQ(steps(false), undoBefore + 1) << "allocation " << at << ": one step";
            EXPECT_EQ(pane.view.UndoRedo(false), 1) << "allocation " << at;
            EXPECT_EQ(DocLines(doc), base) << "allocation " << at << ": Undo gives the text back";
            if (c.caretBack) {
                EXPECT_EQ(PosText(pane.Caret()), PosText(caretBefore)) << "allocation " << at << ": and the caret";
            }
            EXPECT_EQ(d.m_bSel != 0, selBefore) << "allocation " << at;
            EXPECT_EQ(d.m_bBox != 0, boxBefore) << "allocation " << at;
            if (selBefore) {
                EXPECT_EQ(PosText(d.m_ptSelStart) + PosText(d.m_ptSelEnd), PosText(startBefore) + PosText(endBefore))
                    << "allocation " << at << ": and the selection";
            }
            EXPECT_EQ(d.m_pSelArray ? d.m_pSelArray->size() : 0, selsBefore.size())
                << "allocation " << at << ": and the selections";
        }
        EXPECT_GT(failures, 0) << "the entry allocates";
        EXPECT_FALSE(spent) << "the sweep reached a run without a failure";
    }
}


struct CCommand {
    const char* name;
    std::function<void(CTestPaneView&)> setUp;
    std::function<void(CTestPaneView&)> run;
};

/// Runs each command once for every allocation it makes, that allocation failing, with a
/// second pane on the document (the table above has one pane): the change still reaches
/// the text's history whole whatever the other pane's update meets.
void SweepAllocations(const std::vector<CCommand>& commands)
{
    for (const CCommand& c : commands) {
        SCOPED_TRACE(c.name);
        int failed = 0;
        for (int64_t n = 1; n < 2000; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            CPaneDoc doc;
            doc.Load({u"alpha beta", u"gamma alpha", u"delta", u"\tepsilon"});
            CTestPaneView other(doc);
            other.view.SetLogicalCaretData({3, 3}, false);
            CTestPaneView pane(doc);
            c.setUp(pane);
            const std::u16string before = doc.GetText();
            const int64_t steps = doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1);
            bool escaped = false, spent = false;
            {
                CFailOneAllocation fail(n);
                try {
                    c.run(pane);
                } catch (const std::bad_alloc&) {
                    escaped = true;
                }
                spent = CFailOneAllocation::Spent();
            }
            if (!spent)
                break;  // the command ran whole: each of its allocations has failed once
            ++failed;
            EXPECT_FALSE(escaped) << "std::bad_alloc left the pane's command";
            const std::u16string after = doc.GetText();
            if (after == before)
                continue;
            const int64_t now = doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1);
            if (now == 0 && doc.IsRedoEmpty())
                continue;  // undo given up for the step (no room for its text): the history went with it
            ASSERT_EQ(now, steps + 1) << "a changed text has its one undo step";
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.GetText(), before) << "Undo gives the old text back";
        }
        EXPECT_GT(failed, 0) << "the command allocates";
    }
}

TEST(BasicViewTypingMemory, EachAllocationFailingLeavesTheOldTextOrAStepThatGivesItBack)
{
    const auto at = [](CPointU p) { return [p](CTestPaneView& pane) { pane.view.ClickAt(p, false, false); }; };
    const std::vector<CCommand> commands = {
        {"delete at a caret", at({2, 0}), [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"delete at a line's end", at({10, 0}), [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"delete a selection", [](CTestPaneView& p) { SetStreamSelection(p, {2, 0}, {3, 2}); },
         [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"backspace a selection", [](CTestPaneView& p) { SetStreamSelection(p, {3, 2}, {1, 0}); },
         [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"tab at a caret", at({2, 1}), [](CTestPaneView& p) { p.view.Tab(false); }},
        {"tab over lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 2}); },
         [](CTestPaneView& p) { p.view.Tab(false); }},
        {"shift tab over lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 3}); },
         [](CTestPaneView& p) { p.view.Tab(true); }},
        {"open line below", at({3, 1}), [](CTestPaneView& p) { p.view.OpenLine(true); }},
        {"open line above", at({3, 1}), [](CTestPaneView& p) { p.view.OpenLine(false); }},
    };
    SweepAllocations(commands);
}

// Backspace at a caret and at a line's start: memory running out for the text Undo would
// keep gives undo up for the whole step (the user agreeing to go on without it), so the
// marks recorded after that make no step of their own that leaves the text as it is.
TEST(BasicViewTypingMemory, BackspaceWithEachAllocationFailingLeavesTheOldTextOrAStep)
{
    const auto at = [](CPointU p) { return [p](CTestPaneView& pane) { pane.view.ClickAt(p, false, false); }; };
    SweepAllocations({
        {"backspace at a caret", at({3, 1}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"backspace at a line's start", at({0, 2}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
    });
}

}  // namespace
