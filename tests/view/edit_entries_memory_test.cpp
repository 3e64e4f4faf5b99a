// The typing and editing entries of the pane with each of their allocations failing in
// turn, in each line storage (memory, the temporary line file, files read in place in
// UTF-16 LE and UTF-8): characters, Enter and Tab (also over several selections); Delete
// and Backspace at a line's start and end and over a stream and a box selection; the sides
// of a line; cut; paste of a stream, of lines and of a box (lines also at several carets and over several selections);
// a selection dropped, moved or copied; line moves and duplication; indenting and unindenting;
// joining lines; case conversion; deleting lines. Each run either leaves everything the
// user sees as it was (text, caret, selections, modified flag, what Undo and Redo offer),
// or leaves one step that a single Undo turns back into exactly that state, or gives the
// history up whole (no step offered at all). Nothing leaves the entry but its answer.

#include "tests/view/alloc_failure.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::EStore;

/// What the user sees of a pane and its document.
struct CSeen {
    std::vector<std::u16string> lines;
    std::string caret, selection;
    std::vector<std::string> sels;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool operator==(const CSeen&) const = default;
};

std::string Describe(const CSeen& s)
{
    std::string out = "caret " + s.caret + " selection " + s.selection + " sels";
    for (const std::string& sel : s.sels)
        out += " " + sel;
    out += std::string(" modified ") + (s.modified ? "1" : "0") + " undo " + std::to_string(s.undo) + " redo " +
           std::to_string(s.redo) + " lines";
    for (const std::u16string& line : s.lines)
        out += " [" + std::string(line.begin(), line.end()) + "]";
    return out;
}

CSeen SeenOf(CTestPaneView& pane, CPaneDoc& doc)
{
    CSeen s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        s.lines.push_back(doc.GetLineText(y));
    const CViewData& d = pane.data();
    s.caret = PosText(pane.Caret());
    if (d.m_bSel)
        s.selection = std::string(d.m_bBox ? "box " : "stream ") + PosText(d.m_ptSelStart) + PosText(d.m_ptSelEnd);
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray)
            s.sels.push_back(PosText({sel.m_nStartPos, sel.m_nStartLine}) + PosText({sel.m_nEndPos, sel.m_nEndLine}) +
                             PosText({sel.m_nCaretPos, sel.m_nCaretLine}));
    s.modified = doc.m_bModified != 0;
    s.undo = doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1);
    s.redo = doc.IsRedoEmpty() ? 0 : doc.GetUndoGroupCount(true, -1);
    return s;
}

void Box(CTestPaneView& p, CPointU from, CPointU to)
{
    SetStreamSelection(p, from, to);
    p.data().m_bBox = 1;
}

struct CEntry {
    const char* name;
    std::function<void(CTestPaneView&)> select;
    /// The entry's status, as its host (the pane's command) takes it.
    std::function<int32_t(ov::CBasicView&)> run;
    /// Whether Undo puts the caret where it was (a line move's Undo leaves it on the
    /// line it gives back).
    bool caretBack = true;
    /// Runs after the state Undo must give back was taken (a drag of the fill handle
    /// begun: its step gives back the selection it began from).
    std::function<void(CTestPaneView&)> prepare = nullptr;
    /// Whether memory that runs out once the text changed leaves the command done and tells
    /// nothing (what is left undone is only how the view shows the result).
    bool silentWhenDone = false;
};

/// The built-in tab-separated mode, the caret at the table's start.
std::function<void(CTestPaneView&)> InTabMode()
{
    return [](CTestPaneView& p) {
        p.view.m_pDoc->AdjustColumns(2, 0, nullptr);
        p.view.SetLogicalCaretData({0, 0}, false);
    };
}

std::function<void(CTestPaneView&)> At(CPointU p)
{
    return [p](CTestPaneView& pane) { pane.view.SetLogicalCaretData(p, false); };
}

/// Three carets on line 2.
void SeveralCarets(CTestPaneView& p)
{
    CViewData& d = p.data();
    d.m_pSelArray = new std::vector<CSel>{MakeSel({2, 4}, {2, 4}, {2, 4}), MakeSel({2, 2}, {2, 2}, {2, 2}),
                                          MakeSel({2, 0}, {2, 0}, {2, 0})};
    d.m_bSel = 1;
    d.m_ptSelStart = d.m_ptSelEnd = {2, 4};
    p.view.SetLogicalCaretData({2, 4}, false);
}

/// The first character of the two lines from `top` down and a caret on the empty last line.
std::function<void(CTestPaneView&)> EndingOnTheEmptyLastLine(int64_t top)
{
    return [top](CTestPaneView& p) {
        CViewData& d = p.data();
        const int64_t below = top + 1;
        d.m_pSelArray = new std::vector<CSel>{MakeSel({0, 8}, {0, 8}, {0, 8}), MakeSel({0, below}, {1, below}, {1, below}),
                                              MakeSel({0, top}, {1, top}, {1, top})};
        d.m_bSel = 1;
        d.m_ptSelStart = d.m_ptSelEnd = {0, 8};
        p.view.SetLogicalCaretData({0, 8}, false);
    };
}

std::vector<CEntry> Entries()
{
    // The texts are made before the sweep arms: their own allocation is the test's.
    static const std::u16string line = u"pasted", several = u"one\ntwo\nthree", rows = u"r1\nr2\nr3",
                                tall = u"a\nbb\nccc\ndddd\neeeee\nffffff";
    const auto key = [](unsigned command) { return [command](ov::CBasicView& v) { return v.Key(command); }; };
    const auto type = [](uint32_t unit) { return [unit](ov::CBasicView& v) { return v.Type(unit); }; };
    const auto paste = [](const std::u16string& text, uint32_t kind) {
        return [&text, kind](ov::CBasicView& v) {
            v.Paste(text, kind, false, false, nullptr);
            return 0;
        };
    };
    const auto cut = [](ov::CBasicView& v) {
        std::u16string text;
        uint32_t kind = 0;
        return v.Cut(text, kind);
    };
    const auto lines = [](CTestPaneView& p) { SetStreamSelection(p, {2, 1}, {3, 3}); };
    const auto stream = [](CTestPaneView& p) { SetStreamSelection(p, {2, 0}, {3, 2}); };
    const auto convert = [](uint32_t id) {
        return [id](ov::CBasicView& v) { return v.Convert(id, nullptr, nullptr, 0, nullptr, nullptr); };
    };
    const auto carets = SeveralCarets;
    const auto selections = [](CTestPaneView& p) {
        CViewData& d = p.data();
        d.m_pSelArray = new std::vector<CSel>{MakeSel({1, 3}, {4, 3}, {4, 3}), MakeSel({0, 2}, {3, 2}, {3, 2})};
        d.m_bSel = 1;
        d.m_ptSelStart = {0, 2};
        d.m_ptSelEnd = {4, 3};
        p.view.SetLogicalCaretData({4, 3}, false);
    };
    // The text dragged to line 5 (moved, or copied with Ctrl held).
    const auto drop = [](bool move) {
        return [move](ov::CBasicView& v) { return v.DropText({1, 5}, several, 1, move) ? 0 : 1; };
    };
    // The fill handle dragged from the box of line 5 (a number) down to line 7.
    const auto numberBox = [](CTestPaneView& p) { Box(p, {0, 5}, {1, 5}); };
    const auto dragDown = [](CTestPaneView& p) {
        EXPECT_TRUE(p.view.AutoFillDragBegin());
        p.view.AutoFillDragTo({1, 7}, true);
    };
    const auto fill = [](bool series) {
        return [series](ov::CBasicView& v) { return v.AutoFillDragEnd(series, !series); };
    };
    return {
        {"a character at the caret", At({2, 1}), type(u'q')},
        {"Enter at the caret", At({2, 1}), type(u'\r')},
        {"Tab at the caret", At({2, 1}), type(u'\t')},
        {"a character over a box", [](CTestPaneView& p) { Box(p, {1, 0}, {3, 2}); }, type(u'q')},
        {"Delete at a line's start", At({0, 1}), key(ov::ID_DELETE)},
        {"Delete at a line's end", At({10, 0}), key(ov::ID_DELETE)},
        {"Backspace at a line's start", At({0, 2}), key(ov::ID_BACK)},
        {"Backspace at a line's end", At({11, 1}), key(ov::ID_BACK)},
        {"Delete over a selection", stream, key(ov::ID_DELETE)},
        {"Backspace over a selection", [](CTestPaneView& p) { SetStreamSelection(p, {3, 2}, {1, 0}); },
         key(ov::ID_BACK)},
        {"Delete over a box", [](CTestPaneView& p) { Box(p, {1, 0}, {3, 2}); }, key(ov::ID_DELETE)},
        {"the right side of a line", At({2, 1}), [](ov::CBasicView& v) { return v.DeleteSideOfLine(true); }},
        {"the left side of a line", At({2, 1}), [](ov::CBasicView& v) { return v.DeleteSideOfLine(false); }},
        {"cut a selection", stream, cut},
        {"cut a box", [](CTestPaneView& p) { Box(p, {1, 0}, {3, 2}); }, cut},
        {"a paste of one line", At({2, 1}), paste(line, 1)},
        {"a paste of several lines", At({2, 1}), paste(several, 1)},
        // Undo puts the caret back inside the line, where the paste found it (the lines go in
        // at the line's start).
        {"a paste of whole lines", At({2, 1}), paste(several, 2)},
        {"a paste of a box", At({1, 1}), paste(rows, 3)},
        {"a paste of a box over a box", [](CTestPaneView& p) { Box(p, {1, 0}, {3, 2}); }, paste(rows, 3)},
        {"a paste of a box past the last line", At({1, 5}), paste(rows, 3)},
        {"a paste of a box past the lines' ends", At({11, 0}), paste(rows, 3)},
        {"a paste of a box at several carets", carets, paste(rows, 3)},
        {"a paste of a tall box past the ends and the last line", At({12, 4}), paste(tall, 3)},
        {"a paste of several lines at several carets", carets, paste(several, 1)},
        {"a paste of several lines over several selections", selections, paste(several, 1)},
        {"a character over several selections", selections, type(u'q')},
        {"a selection dropped elsewhere", stream, drop(true)},
        {"a copy of a selection dropped elsewhere", stream, drop(false)},
        {"a box filled down by the fill handle", numberBox, fill(false), true, dragDown},
        {"a box filled down by the fill handle as a series", numberBox, fill(true), true, dragDown},
        {"lines moved up", lines, [](ov::CBasicView& v) { return v.MoveLines(true); }, false},
        {"lines moved down", lines, [](ov::CBasicView& v) { return v.MoveLines(false); }, false},
        {"a line duplicated", At({2, 1}), [](ov::CBasicView& v) { return v.DuplicateLine(false); }},
        {"lines indented", lines, [](ov::CBasicView& v) {
             v.Tab(false);
             return 0;
         }},
        {"lines unindented", [](CTestPaneView& p) { SetStreamSelection(p, {0, 1}, {0, 4}); },
         [](ov::CBasicView& v) {
             v.Tab(true);
             return 0;
         }},
        {"lines joined", lines, [](ov::CBasicView& v) { return v.JoinLines(true); }},
        {"a selection upper-cased", stream, convert(1)},
        {"a selection upper-cased by the locale's rules", stream, convert(10)},
        {"a selection capitalized", stream, convert(4)},
        {"a selection capitalized by the locale's rules", stream, convert(11)},
        {"lines deleted", lines, [](ov::CBasicView& v) { return v.DeleteLines(false, nullptr, nullptr); }},
    };
}

/// The question whether to go on without undo, asked on the runs of an entry: the history
/// may hold so few records that the entry's step does not fit, and the user answers it.
struct CNoUndoQuestion {
    /// The limit of undo records and of undo lines (0: the document's and the settings').
    uint64_t records = 0;
    /// The user's answer: go on without undo, or Cancel.
    bool goOn = true;
    /// The document's text (null: the usual nine lines); its line 4 reads "iota".
    const char16_t* text = nullptr;
};

/// One run of an entry with one allocation failing: the document and pane it ran in, what the
/// user saw before it (and once it was prepared) and after it, and what the user was told.
struct CRun {
    std::unique_ptr<CPaneDoc> doc;
    std::unique_ptr<CTestPaneView> pane;
    std::unique_ptr<CTempTestFile> file;
    CScriptedPrompt prompt;
    CSeen before, prepared, after;
    /// The window's calls made before the entry ran.
    size_t callsBefore = 0;
    /// Whether the failing allocation came (the run is to be checked).
    bool spent = false;
    /// The entry's status.
    int32_t status = 0;

    ~CRun()
    {
        if (doc)
            doc->m_pPrompt = nullptr;
    }
    /// Whether the user was told memory ran out: in the window or the document's prompt, or by
    /// the entry's host (the pane's command and its Cut tell in words a failure status the
    /// view did not).
    bool ToldNoMemory() const
    {
        if (status < 0)
            return true;
        const std::string window = "ReportError " + std::to_string(uint32_t(ov::E_OUTOFMEMORY));
        const std::string asked = "ErrorCode " + std::to_string(int32_t(ov::E_OUTOFMEMORY));
        const auto& calls = pane->window.m_calls;
        return std::find(calls.begin() + std::ptrdiff_t(callsBefore), calls.end(), window) != calls.end() ||
               std::any_of(prompt.m_asked.begin(), prompt.m_asked.end(),
                           [&](const std::string& a) { return a.starts_with(asked); });
    }
    /// Whether the user was asked whether to go on without undo and answered Cancel.
    bool Cancelled() const
    {
        return !prompt.m_bConfirm && std::find(prompt.m_asked.begin(), prompt.m_asked.end(), "ConfirmNoUndo cancel") !=
                                         prompt.m_asked.end();
    }
    std::string Asked() const
    {
        std::string out = "\nasked";
        for (const std::string& a : prompt.m_asked)
            out += " [" + a + "]";
        return out;
    }
    /// Whether the user was asked to go on without undo, or told memory ran out.
    bool AskedOrTold() const
    {
        return ToldNoMemory() || std::any_of(prompt.m_asked.begin(), prompt.m_asked.end(),
                                             [](const std::string& a) { return a.starts_with("ConfirmNoUndo"); });
    }
};

/// Runs the entry in the storage with allocation `at` failing.
void RunFailing(const CEntry& e, EStore store, int64_t at, CRun& run, const CNoUndoQuestion& question = {})
{
    static const std::u16string usual =
        u"alpha beta\ngamma delta\n\tepsilon zeta\n\teta theta\niota\n7 seven\n1 eight\n1 nine\n";
    const std::u16string text = question.text ? std::u16string(question.text) : usual;
    run.doc = std::make_unique<CPaneDoc>();
    if (!ov::test::FillStore(*run.doc, store, text, run.file)) {
        ADD_FAILURE() << "the storage could not be set up";
        return;
    }
    CPaneDoc& doc = *run.doc;
    run.pane = std::make_unique<CTestPaneView>(doc);
    CTestPaneView& pane = *run.pane;
    // A step to undo and one to redo, and an unmodified document.
    pane.view.SetLogicalCaretData({0, 4}, false);
    pane.view.TypeString(u"X", false);
    pane.view.TypeString(u"Y", false);
    pane.view.UndoRedo(false);
    doc.m_bModified = 0;
    doc.m_pPrompt = &run.prompt;
    run.prompt.m_bConfirm = question.goOn;
    if (question.records) {
        doc.m_nUndoRecordLimit = question.records;
        g_HostSettings.m_nMaxUndoLines = unsigned(question.records);
    }
    e.select(pane);
    run.before = SeenOf(pane, doc);
    if (e.prepare)
        e.prepare(pane);
    run.prepared = SeenOf(pane, doc);
    // The test window's record of calls and the prompt's take no allocation the sweep counts.
    pane.window.m_calls.reserve(pane.window.m_calls.size() + 4096);
    run.callsBefore = pane.window.m_calls.size();
    run.prompt.m_asked.reserve(64);
    {
        const ov::CUpdateFrame warm;
    }
    {
        const CCountHistoryTexts texts;
        const CFailOneAllocation fail(at);
        try {
            run.status = e.run(pane.view);
        } catch (...) {
            ADD_FAILURE() << "allocation " << at << " left the entry";
        }
        run.spent = CFailOneAllocation::Spent();
    }
    run.after = SeenOf(pane, doc);
}

/// The history given up: the count, the list and the Edit menu's question (whether Undo is
/// offered) agree that nothing can be undone or redone.
void ExpectNothingOffered(CPaneDoc& doc, const std::string& where)
{
    std::vector<CUndoInfo> list;
    doc.GetUndoInfoArrayCore(list, -1, false, false);
    EXPECT_TRUE(doc.IsUndoEmpty()) << where << "\nUndo offered with nothing to undo";
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0) << where;
    EXPECT_TRUE(list.empty()) << where << "\nthe undo list names a step";
    EXPECT_TRUE(doc.IsRedoEmpty()) << where;
}

/// A key typed after the history was given up (the user told) is a step of its own again,
/// whose Undo takes only that key away.
void ExpectTheNextKeyUndoable(CTestPaneView& pane, CPaneDoc& doc, const std::string& where)
{
    // At the caret the entry left (a character typed over a selection left its run open).
    pane.view.EditDeselect();
    CSeen ready = SeenOf(pane, doc);
    (void)pane.view.Type(u'k');
    const CSeen typed = SeenOf(pane, doc);
    EXPECT_EQ(typed.undo, 1) << where << "\nthe next key is no step: " << Describe(typed);
    EXPECT_EQ(pane.view.UndoRedo(false), 1) << where;
    ready.redo = 1;
    ready.modified = true;
    EXPECT_EQ(Describe(SeenOf(pane, doc)), Describe(ready)) << where << "\nthe next key's Undo";
}

/// The caret and every selection lie inside the document (a command that removed lines and
/// ran out of memory afterwards left none past its end).
void ExpectInside(CTestPaneView& pane, CPaneDoc& doc, const std::string& where)
{
    const auto inside = [&](CPointU p) {
        return p.y >= 0 && p.y < doc.GetLineCount() && p.x >= 0 && p.x <= doc.GetLineLength(p.y, false);
    };
    const CViewData& d = pane.data();
    EXPECT_TRUE(inside(pane.Caret())) << where << "\nthe caret lies outside the text";
    if (d.m_bSel) {
        EXPECT_TRUE(inside(d.m_ptSelStart) && inside(d.m_ptSelEnd)) << where << "\nthe selection lies outside the text";
    }
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray) {
            EXPECT_TRUE(inside(SelStart(sel)) && inside(SelEnd(sel)) && inside(SelCaret(sel)))
                << where << "\na selection lies outside the text";
        }
}

/// Sweeps the entry in each storage with each allocation failing in turn.
void SweepEntry(const CEntry& e)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    const EStore stores[] = {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8};
    for (const EStore store : stores) {
        SCOPED_TRACE(std::string(e.name) + " in " + ov::test::StoreName(store));
        int failures = 0;
        bool changedWhole = false;
        for (int64_t at = 1; at < 3000; ++at) {
            CRun run;
            RunFailing(e, store, at, run);
            if (!run.pane)
                return;
            const CSeen& before = run.before;
            const CSeen& after = run.after;
            // A run without a failure (each allocation has failed once) changes the text
            // and, like every run, leaves one step that Undo takes back.
            changedWhole = !run.spent && after.lines != before.lines;
            failures += run.spent ? 1 : 0;
            const std::string where = (run.spent ? "allocation " + std::to_string(at) : std::string("no failure")) +
                                      ", status " + std::to_string(run.status) +
                                      "\nbefore " + Describe(before) + "\nready  " + Describe(run.prepared) +
                                      "\nafter  " + Describe(after);
            if (after.lines == before.lines) {
                // The caret and selections as the entry found them; the history as the
                // user left it (a fill gesture's held step goes with a fill that wrote
                // nothing); and the user told that memory ran out.
                CSeen unchanged = run.prepared;
                unchanged.undo = before.undo;
                unchanged.redo = before.redo;
                EXPECT_EQ(Describe(after), Describe(unchanged)) << where << "\nno change leaves everything as it was" << run.Asked();
                if (!run.spent)
                    break;
                EXPECT_TRUE(run.ToldNoMemory()) << where << "\nthe user is told memory ran out";
                continue;
            }
            EXPECT_TRUE(after.modified) << where;
            ExpectInside(*run.pane, *run.doc, where);
            if (run.spent && after.undo == 0 && after.redo == 0) {
                // The history was given up whole: only with the user asked or told.
                EXPECT_TRUE(run.AskedOrTold()) << where << "\nthe history given up without a word" << run.Asked();
                ExpectNothingOffered(*run.doc, where);
                ExpectTheNextKeyUndoable(*run.pane, *run.doc, where);
                continue;
            }
            EXPECT_EQ(after.undo, before.undo + 1) << where << "\none step";
            if (e.silentWhenDone) {
                EXPECT_FALSE(run.ToldNoMemory()) << where << "\nthe command was done, yet memory was told";
            }
            EXPECT_EQ(after.redo, 0) << where << "\na change takes Redo";
            EXPECT_EQ(run.pane->view.UndoRedo(false), 1) << where;
            CSeen back = SeenOf(*run.pane, *run.doc);
            CSeen want = before;
            want.redo = 1;
            if (!e.caretBack)
                want.caret = back.caret;
            EXPECT_EQ(Describe(back), Describe(want)) << where << "\nundone " << Describe(back);
            if (!run.spent)
                break;
        }
        EXPECT_GT(failures, 0) << "the entry allocates";
        EXPECT_TRUE(changedWhole) << "the entry changes the text when memory suffices";
    }
}

TEST(EditEntriesMemory, EachAllocationFailingLeavesTheStateOrOneStepThatGivesItBack)
{
    for (const CEntry& e : Entries())
        SweepEntry(e);
}

// The character joins the deletion's step: one step, whose Undo gives the selection back
// (and the offer counts it once); a deletion whose text finds no memory for its record gives
// the history up (the user asked), and the character typed over it records nothing of its own.
TEST(EditEntriesMemory, ACharacterTypedOverASelectionLeavesTheStateOrOneStepThatGivesItBack)
{
    SweepEntry({"a character over a selection", [](CTestPaneView& p) { SetStreamSelection(p, {2, 0}, {3, 2}); },
                [](ov::CBasicView& v) { return v.Type(u'q'); }});
}

// Every road that inserts at each of several carets (a character, a string, a paste of one
// line, numbering, a character into a box, which leaves a caret a row; each also on the road
// of very many selections, here taken from two on), whatever storage the lines are in. The
// workers move the selections as they go: a run that fails having changed no line (or takes
// its lines back) gives them back and leaves no step, so neither a caret moves nor Redo goes.
TEST(EditEntriesMemory, AnInsertionAtSeveralCaretsLeavesTheStateOrOneStepThatGivesItBack)
{
    static const std::u16string pair = u"qr";
    const auto large = [](const std::function<void(CTestPaneView&)>& select) {
        return [select](CTestPaneView& p) {
            p.view.m_tuning.m_nLargeInsertSels = 2;
            select(p);
        };
    };
    const auto box = [](CTestPaneView& p) { Box(p, {1, 0}, {1, 3}); };
    const CEntry entries[] = {
        {"a character at several carets", SeveralCarets, [](ov::CBasicView& v) { return v.Type(u'q'); }},
        {"a string at several carets", SeveralCarets, [](ov::CBasicView& v) { return v.TypeString(pair, false); }},
        {"a paste of one line at several carets", SeveralCarets,
         [](ov::CBasicView& v) {
             v.Paste(pair, 1, false, false, nullptr);
             return 0;
         }},
        {"numbering at several carets", SeveralCarets,
         [](ov::CBasicView& v) { return v.InsertNumbering(u"1", u"1", 3, 0); }},
        {"a character into a collapsed box", box, [](ov::CBasicView& v) { return v.Type(u'q'); }},
        {"a character at very many carets", large(SeveralCarets), [](ov::CBasicView& v) { return v.Type(u'q'); }},
        {"a string at very many carets", large(SeveralCarets),
         [](ov::CBasicView& v) { return v.TypeString(pair, false); }},
    };
    for (const CEntry& e : entries)
        SweepEntry(e);
}

// The editing commands a user reaches by key or menu beyond the entries above, each run with
// a step waiting to be redone: a failure leaves Redo offered (and everything else as it was)
// or leaves one step that gives the text back.
TEST(EditEntriesMemory, AnEditingCommandFailingPartWayKeepsRedoOrLeavesOneStep)
{
    const auto stream = [](CTestPaneView& p) { SetStreamSelection(p, {2, 0}, {3, 2}); };
    const auto word = [](CTestPaneView& p) { SetStreamSelection(p, {6, 0}, {10, 0}); };
    const auto all = [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 8}); };
    const CEntry entries[] = {
        {"a string overwritten at the caret", At({2, 1}),
         [](ov::CBasicView& v) { return v.OverwriteString(u"QQ", false); }},
        {"a paste from the clipboard history", At({2, 1}),
         [](ov::CBasicView& v) { return v.PasteHistory(u"hist", false); }},
        {"Enter at several carets", SeveralCarets, [](ov::CBasicView& v) { return v.Type(u'\r'); }},
        {"Backspace at several carets", SeveralCarets, [](ov::CBasicView& v) { return v.Key(ov::ID_BACK); }},
        {"Delete at several carets", SeveralCarets, [](ov::CBasicView& v) { return v.Key(ov::ID_DELETE); }},
        {"numbering at the caret", At({0, 6}), [](ov::CBasicView& v) { return v.InsertNumbering(u"1", u"1", 2, 0); }},
        {"tabs to spaces in the document", At({0, 0}), [](ov::CBasicView& v) { return v.Tabify(false, true); }},
        {"lines joined without a separator", stream, [](ov::CBasicView& v) { return v.JoinLines(false); }},
        {"a match replaced", word, [](ov::CBasicView& v) { return v.Replace(u"beta", u"BETA", 0); }},
        {"the document's lines sorted", At({0, 0}), [](ov::CBasicView& v) { return v.Sort(0x80000000u, u"en-US", 0); }},
        {"the selected lines reversed", all, [](ov::CBasicView& v) { return v.Sort(0x6000, u"en-US", 0); }},
        // The rows of a box are its items, given back as a box when the sort fails early.
        {"the rows of a box sorted", [](CTestPaneView& p) { Box(p, {0, 0}, {1, 3}); },
         [](ov::CBasicView& v) { return v.Sort(0x80000000u, u"en-US", 0); }, true, nullptr, true},
        // The selection on the empty last line stays there: the view puts it back beside the
        // sorted ones once the engine moved the lines, and may find no memory for it then
        // (the sort stands). Lines 6 and 7 begin with "1"; lines 5 and 6 with "7" and "1".
        {"duplicates deleted over selections ending on the empty last line", EndingOnTheEmptyLastLine(6),
         [](ov::CBasicView& v) { return v.DeleteDuplicates(ov::sortdoc::ovSortInspectSelOnly, nullptr); }, true,
         nullptr, true},
        {"selections sorted beside one on the empty last line", EndingOnTheEmptyLastLine(5),
         [](ov::CBasicView& v) { return v.Sort(0x80000000u, u"en-US", 0); }, true, nullptr, true},
        {"the document lower-cased", At({0, 0}),
         [](ov::CBasicView& v) { return v.Convert(1 | 0x100, nullptr, nullptr, 0, nullptr, nullptr); }},
    };
    for (const CEntry& e : entries)
        SweepEntry(e);
}

// A long command whose step does not fit the few records the history may hold asks whether
// to go on without undo, after its first records let the older step go to make room: Cancel
// changes nothing, and the older step comes back with Redo (the text, caret, selection,
// modified flag and what Undo and Redo offer as before; Undo then takes the older step back).
// On a file read in place the records of the lines' marks alone pass the limit: the question
// comes before they are written.
TEST(EditEntriesMemory, CancelAtTheNoUndoQuestionKeepsTheOlderStepsAndRedo)
{
    CPaneSettingsGuard settings;
    const CEntry entries[] = {
        {"the document lower-cased", At({0, 0}),
         [](ov::CBasicView& v) { return v.Convert(1 | 0x100, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"duplicates deleted", At({0, 0}), [](ov::CBasicView& v) { return v.DeleteDuplicates(0, nullptr); }},
    };
    for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8})
        for (const CEntry& e : entries) {
            const std::string where = std::string(e.name) + " in " + ov::test::StoreName(store);
            CRun run;
            // No allocation fails: the countdown lies past the command's.
            RunFailing(e, store, int64_t(1) << 40, run, {3, false});
            ASSERT_TRUE(run.pane) << where;
            EXPECT_TRUE(run.Cancelled()) << where << run.Asked();
            EXPECT_EQ(Describe(run.after), Describe(run.before)) << where << run.Asked();
            // The older step is whole: Undo takes the typed X away.
            ASSERT_EQ(run.pane->view.UndoRedo(false), 1) << where;
            EXPECT_EQ(run.doc->GetLineText(4), u"iota") << where;
        }
}

}  // namespace

// Every command that records the marks of its lines (or other records of its range) before
// it changes them, over more lines than an undo may keep: the question whether to go on
// without undo comes before any of its records, so Cancel leaves everything the user sees
// as it was and the older step whole (its Undo works), and going on changes the text and
// gives the whole history up (nothing offered), the user asked once and told nothing else.
TEST(EditEntriesMemory, EveryRangeCommandAsksBeforeItRecordsAndCancelKeepsTheHistory)
{
    CPaneSettingsGuard settings;
    const auto inTabMode = InTabMode();
    const auto all = [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 8}); };
    const auto lines = [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 6}); };
    const CEntry entries[] = {
        {"the document lower-cased", At({0, 0}),
         [](ov::CBasicView& v) { return v.Convert(1 | 0x100, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"the selection upper-cased", all,
         [](ov::CBasicView& v) { return v.Convert(1, nullptr, nullptr, 0, nullptr, nullptr); }},
        // The first characters of the lines, of which two pairs are alike.
        {"duplicates deleted by a box's text", [](CTestPaneView& p) { Box(p, {0, 0}, {1, 7}); },
         [](ov::CBasicView& v) { return v.DeleteDuplicates(ov::sortdoc::ovSortInspectSelOnly, nullptr); }},
        {"lines joined", all, [](ov::CBasicView& v) { return v.JoinLines(true); }},
        {"lines joined without a separator", all, [](ov::CBasicView& v) { return v.JoinLines(false); }},
        {"lines indented", lines, [](ov::CBasicView& v) {
             v.Tab(false);
             return 0;
         }},
        {"lines unindented", lines, [](ov::CBasicView& v) {
             v.Tab(true);
             return 0;
         }},
        {"lines deleted", lines, [](ov::CBasicView& v) { return v.DeleteLines(false, nullptr, nullptr); }},
        {"a selection deleted", all, [](ov::CBasicView& v) { return v.Key(ov::ID_DELETE); }},
        {"a block of cells removed", inTabMode,
         [](ov::CBasicView& v) { return int32_t(v.m_pDoc->DeleteCell(0, 0, 0, 8, 2, true, nullptr)); }},
    };
    for (const bool goOn : {false, true})
        for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8})
            for (const CEntry& e : entries) {
                const std::string where = std::string(e.name) + " in " + ov::test::StoreName(store) +
                                          (goOn ? ", going on" : ", cancelled");
                CRun run;
                // No allocation fails: the countdown lies past the command's.
                RunFailing(e, store, int64_t(1) << 40, run, {3, goOn});
                ASSERT_TRUE(run.pane) << where;
                const auto asked = std::count_if(run.prompt.m_asked.begin(), run.prompt.m_asked.end(),
                                                 [](const std::string& a) { return a.starts_with("ConfirmNoUndo"); });
                EXPECT_EQ(asked, 1) << where << run.Asked();
                EXPECT_TRUE(std::find(run.prompt.m_asked.begin(), run.prompt.m_asked.end(), "ConfirmNoUndo cancel") !=
                            run.prompt.m_asked.end())
                    << where << "\nasked as a question the user may cancel" << run.Asked();
                if (!goOn) {
                    EXPECT_EQ(Describe(run.after), Describe(run.before)) << where << run.Asked();
                    // The older step is whole: Undo takes the typed X away.
                    EXPECT_EQ(run.pane->view.UndoRedo(false), 1) << where;
                    EXPECT_EQ(run.doc->GetLineText(4), u"iota") << where;
                    continue;
                }
                EXPECT_NE(run.after.lines, run.before.lines) << where;
                EXPECT_TRUE(run.after.modified) << where;
                ExpectNothingOffered(*run.doc, where);
                ExpectTheNextKeyUndoable(*run.pane, *run.doc, where);
            }
}

// The range commands over more lines than an undo may keep that do not ask a question the
// user may cancel: a sort keeps its step (older steps make room for its records under the
// limit of undo records, as for any step), so one Undo gives the lines back, or (over a file
// read in place whose lines it cannot keep so) goes on as the others do; Replace All, Remove
// Empty Lines and copying or moving a column ask only whether to go on (no Cancel) and go on
// without undo, the whole history given up with the records they wrote before, the user
// asked once and told nothing else.
TEST(EditEntriesMemory, RangeCommandsWithoutCancelKeepTheirStepOrGiveTheHistoryUpWhole)
{
    CPaneSettingsGuard settings;
    const auto inTabMode = InTabMode();
    struct CRow {
        CEntry entry;
        bool keepsStep;
        /// On lines in memory only (Replace All refuses the temporary line file).
        bool memoryOnly = false;
        /// The document's text (null: the usual one).
        const char16_t* text = nullptr;
    };
    const CRow rows[] = {
        {{"the document's lines sorted", At({0, 0}),
          [](ov::CBasicView& v) { return v.Sort(0x80000000u, u"en-US", 0); }},
         true},
        {{"every match replaced", At({0, 0}),
          [](ov::CBasicView& v) {
              int64_t count = 0;
              return v.ReplaceAll(u"a", u"A", 0, &count);
          }},
         false, true},
        {{"empty lines removed", [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 9}); },
          [](ov::CBasicView& v) { return v.RemoveEmptyLines(nullptr); }},
         false, false, u"alpha\n\nbeta\n\niota\n\ngamma\n\ndelta\n"},
        {{"a column copied", inTabMode,
          [](ov::CBasicView& v) { return v.m_pDoc->ReorderColumn(0, 0, 2, true, true) ? 0 : 1; }},
         false},
        {{"a column moved", inTabMode,
          [](ov::CBasicView& v) { return v.m_pDoc->ReorderColumn(1, 1, 0, false, true) ? 0 : 1; }},
         false},
    };
    for (const bool goOn : {false, true})
        for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf16Le, EStore::Utf8})
            for (const CRow& row : rows) {
                if (row.memoryOnly && store != EStore::Memory)
                    continue;
                const std::string where = std::string(row.entry.name) + " in " + ov::test::StoreName(store) +
                                          (goOn ? ", going on" : ", declined");
                CRun run;
                RunFailing(row.entry, store, int64_t(1) << 40, run, {3, goOn, row.text});
                ASSERT_TRUE(run.pane) << where;
                EXPECT_NE(run.after.lines, run.before.lines) << where;
                EXPECT_TRUE(run.after.modified) << where;
                if (row.keepsStep && run.prompt.m_asked.empty()) {
                    ASSERT_EQ(run.pane->view.UndoRedo(false), 1) << where;
                    EXPECT_EQ(SeenOf(*run.pane, *run.doc).lines, run.before.lines) << where;
                    continue;
                }
                EXPECT_EQ(run.prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"}) << where << run.Asked();
                ExpectNothingOffered(*run.doc, where);
                ExpectTheNextKeyUndoable(*run.pane, *run.doc, where);
            }
}

// A command that records the marks of its lines before it knows whether it changes any, and
// changes none, leaves the history as it was: the older steps the marks' records let go to
// make room under the limit of undo records come back with Undo and Redo. (In the storages
// where the marks' records and the step's first records fit the limit together.)
TEST(EditEntriesMemory, ARangeCommandThatChangesNothingKeepsTheOlderSteps)
{
    CPaneSettingsGuard settings;
    const auto all = [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {0, 8}); };
    const CEntry entries[] = {
        {"no empty line removed", all, [](ov::CBasicView& v) { return v.RemoveEmptyLines(nullptr); }},
    };
    for (const EStore store : {EStore::Memory, EStore::TempFile})
        for (const CEntry& e : entries) {
            const std::string where = std::string(e.name) + " in " + ov::test::StoreName(store);
            CRun run;
            RunFailing(e, store, int64_t(1) << 40, run, {3, false});
            ASSERT_TRUE(run.pane) << where;
            EXPECT_EQ(Describe(run.after), Describe(run.before)) << where << run.Asked();
            EXPECT_TRUE(run.prompt.m_asked.empty()) << where << run.Asked();
            EXPECT_EQ(run.pane->view.UndoRedo(false), 1) << where;
            EXPECT_EQ(run.doc->GetLineText(4), u"iota") << where;
        }
}
namespace {

// A drag of the fill handle whose step passes the limit of undo records asks whether to go on
// without undo; a text changed while the question is up (in another pane of the document)
// makes an agreement a Cancel, and the user is told why: the fill worked out its cells over
// the text as it was, and changes nothing of its own.
TEST(EditEntriesMemory, AFillAgreedToAfterTheTextChangedDuringTheQuestionChangesNothing)
{
    CPaneSettingsGuard settings;
    const auto numberBox = [](CTestPaneView& p) { Box(p, {0, 5}, {1, 5}); };
    const auto dragDown = [](CTestPaneView& p) {
        EXPECT_TRUE(p.view.AutoFillDragBegin());
        p.view.AutoFillDragTo({1, 7}, true);
        CPaneDoc& doc = *static_cast<CPaneDoc*>(p.view.m_pDoc);
        static_cast<CScriptedPrompt*>(doc.m_pPrompt)->m_onConfirm = [&doc] {
            (void)doc.InsertCharLogical({0, 4}, u'Z', 0xFF, false);
        };
    };
    const CEntry fill{"a box filled down by the fill handle", numberBox,
                      [](ov::CBasicView& v) { return v.AutoFillDragEnd(false, true); }, true, dragDown};
    CRun run;
    RunFailing(fill, EStore::Memory, int64_t(1) << 40, run, {1, true});
    ASSERT_TRUE(run.pane);
    EXPECT_EQ(run.prompt.m_asked, (std::vector<std::string>{"ConfirmNoUndo cancel", "ChangedDuringQuestion"}))
        << "asked once, and told why" << run.Asked();
    // Only the character typed during the question changed the text.
    std::vector<std::u16string> lines = run.prepared.lines;
    lines[4] = u"Z" + lines[4];
    EXPECT_EQ(run.after.lines, lines) << run.Asked();
}

}  // namespace
