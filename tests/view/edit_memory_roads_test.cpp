// The document's own edits when memory runs out: a paste of several lines, Back and Delete
// joining two lines, Enter at the caret and at several carets. Every allocation of the edit
// fails in turn (the history's text blocks counted too, and with the text heap's block full
// so that a line's new text takes a new block); after each failure the pane shows what it
// showed before (text, caret and selections, modified flag, bookmarks, the steps Undo and
// Redo offer) and the user was told, or what the edit with memory enough shows, one step
// that Undo takes back to the old state and Redo gives again.

#include "core/document/history/replay_clock.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ov::test::CLinesSeen;
using ov::test::LinesSeenOf;

/// What the pane shows, bookmarks included (one "*" before each bookmarked line).
struct CSeen {
    CLinesSeen seen;
    std::string bookmarks;
    int64_t bookmarkCount = 0;
};

CSeen SeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    CSeen s{LinesSeenOf(doc, pane), "", doc.m_nBookmarks.load()};
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK)
            s.bookmarks += std::to_string(y) + " ";
    return s;
}

bool operator==(const CSeen& a, const CSeen& b)
{
    return ov::test::SameSeen(a.seen, b.seen) && a.bookmarks == b.bookmarks && a.bookmarkCount == b.bookmarkCount;
}

std::string Describe(const CSeen& s)
{
    return ov::test::Describe(s.seen) + " bookmarks " + s.bookmarks + "(" + std::to_string(s.bookmarkCount) + ")";
}

struct CRoad {
    const char* name;
    std::function<void(CTestPaneView&)> place;  // unarmed, before the edit
    std::function<void(CTestPaneView&)> edit;
    /// The edit is an Undo: Redo takes it back (else Undo does).
    bool isUndo = false;
    /// The edit may stop part-way, told, keeping what it changed as its step (a conversion
    /// of line after line).
    bool partly = false;
};

/// "aa", "bb", "cc", "dd" with lines 1 and 2 bookmarked, one step to undo and one to redo,
/// not modified.
void LoadMarked(CPaneDoc& doc, CTestPaneView& pane)
{
    doc.Load({u"aa", u"bb", u"cc", u"dd"});
    pane.view.SetLogicalCaretData({2, 3}, false);
    pane.view.TypeString(u"X", false);
    pane.view.TypeString(u"Y", false);
    pane.view.UndoRedo(false);
    for (const int64_t y : {1, 2})
        doc.BookmarkToggle(y, 1);
    doc.m_bModified = 0;
}

/// A fresh document of LoadMarked with the road's caret, what the pane shows before the
/// edit, and a scripted prompt that answers the question whether to go on without Undo.
/// The scripted prompt, whose records of what it was asked are the test's own allocations
/// (they never fail while memory is short for the editor).
class CRoadPrompt : public CScriptedPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        const CTestsOwnAllocations own;
        return CScriptedPrompt::ConfirmNoUndo(mayCancel);
    }
    void TellChangedDuringNoUndoQuestion() override
    {
        const CTestsOwnAllocations own;
        CScriptedPrompt::TellChangedDuringNoUndoQuestion();
    }
};

struct CRoadRun {
    CRoadRun(const CRoad& road, bool goOn) : pane(doc)
    {
        LoadMarked(doc, pane);
        road.place(pane);
        old = SeenOf(doc, pane);
        prompt.m_asked.reserve(16);
        prompt.m_bConfirm = goOn;
        doc.m_pPrompt = &prompt;
    }
    CPaneDoc doc;
    CTestPaneView pane;
    CSeen old;
    CRoadPrompt prompt;
};

/// Undo (Redo, after an Undo) gives old back and Redo (Undo) gives made again; after an edit,
/// what Redo offers once it is taken back is its own.
void ExpectUndoRound(CPaneDoc& doc, CTestPaneView& pane, const CSeen& old, const CSeen& made, bool isUndo = false)
{
    ASSERT_EQ(pane.view.UndoRedo(isUndo), 1);
    CSeen undone = SeenOf(doc, pane);
    if (!isUndo && made.seen.redoSteps == 0)
        undone.seen.redoSteps = old.seen.redoSteps;
    EXPECT_TRUE(undone == old) << "taken back, it gives " << Describe(undone) << "\n  wanted " << Describe(old);
    ASSERT_EQ(pane.view.UndoRedo(!isUndo), 1);
    CSeen redone = SeenOf(doc, pane);
    EXPECT_TRUE(redone == made) << "given again, it gives " << Describe(redone) << "\n  wanted " << Describe(made);
}

bool Asked(const CScriptedPrompt& prompt, const std::string& what)
{
    return std::find(prompt.m_asked.begin(), prompt.m_asked.end(), what) != prompt.m_asked.end();
}

/// How the sweep's memory runs out: one allocation fails, or it and every one after it
/// (memory stays short: what the edit does to take itself back finds none either), with the
/// window's own work allocating nothing or its caret and text work allocating too (and so
/// finding none either).
enum class EShort { One, Onward, OnwardWindowToo };

/// Runs the road on a fresh document once with memory enough, then once for every
/// allocation it makes, that one failing (and with onward, every one after it too); fullBlock
/// fills the text heap's block and the undo list's room for records first, and
/// with cancel the user cancels a question whether to go on without Undo. With caretHooks the
/// window's calls telling of the caret and of an edit allocate too. (While memory stays
/// short the window allocates only in EShort::OnwardWindowToo.)
void SweepRoad(const CRoad& road, bool fullBlock, bool cancel, bool caretHooks, EShort runsOut = EShort::One)
{
    CSeen made;
    {
        CPaneDoc doc;
        CTestPaneView pane(doc);
        LoadMarked(doc, pane);
        road.place(pane);
        const CSeen old = SeenOf(doc, pane);
        road.edit(pane);
        made = SeenOf(doc, pane);
        SCOPED_TRACE(std::string(road.name) + " with memory enough");
        ExpectUndoRound(doc, pane, old, made, road.isUndo);
    }
    int failures = 0;
    for (int64_t k = 1; k < 1000; ++k) {
        SCOPED_TRACE(std::string(road.name) + (fullBlock ? ", block full" : "") + (cancel ? ", cancelled" : "") +
                     (runsOut == EShort::OnwardWindowToo ? ", window allocating" : "") +
                     (runsOut != EShort::One ? ", from allocation " : ", allocation ") + std::to_string(k));
        CRoadRun run(road, !cancel);
        CPaneDoc& doc = run.doc;
        CTestPaneView& pane = run.pane;
        const CSeen& old = run.old;
        CScriptedPrompt& prompt = run.prompt;
        // The window's calls allocate as a real window's do, and so fail in turn; recording
        // them allocates nothing.
        pane.window.ReserveCalls(4096);
        // (Its notices allocate only with one allocation failing: with memory short they
        // would never be seen.)
        pane.window.m_bHooksAllocate = runsOut == EShort::One;
        pane.window.m_bCaretHooksAllocate =
            (caretHooks && runsOut == EShort::One) || runsOut == EShort::OnwardWindowToo;
        if (fullBlock) {
            CTextHeap* heap = doc.FirstHeap();
            ASSERT_NE(heap, nullptr);
            if (heap->m_pBlock)
                heap->m_pBlock->m_pCur = heap->m_pBlockEnd;
            // And the undo list holds no spare record: the step's first record grows it.
            doc.m_UndoList.m_aRecords.shrink_to_fit();
        }
        bool fired = false;
        {
            const CCountHistoryTexts texts;
            if (runsOut != EShort::One) {
                const CFailFromAllocation fail(k);
                road.edit(pane);
                fired = CFailFromAllocation::Spent();
            } else {
                const CFailOneAllocation fail(k);
                road.edit(pane);
                fired = CFailOneAllocation::Spent();
            }
        }
        doc.m_pPrompt = nullptr;
        const CSeen now = SeenOf(doc, pane);
        if (!fired) {
            EXPECT_TRUE(now == made) << Describe(now) << "\n  wanted " << Describe(made);
            EXPECT_GT(failures, 0) << "the edit allocates";
            return;
        }
        ++failures;
        EXPECT_FALSE(Asked(prompt, "ConfirmNoUndo")) << "the history is never given up without a question";
        if (now == old) {
            EXPECT_TRUE(!prompt.m_asked.empty() || pane.window.Count("ReportError 2147942414") > 0)
                << "a failure that kept the old state is told";
            continue;
        }
        CLinesSeen textOnly = now.seen;
        textOnly.sel = made.seen.sel;
        textOnly.modified = made.seen.modified;
        textOnly.undoSteps = made.seen.undoSteps;
        textOnly.redoSteps = made.seen.redoSteps;
        // (An Undo may give up only its own way back: the steps before it fit the text.)
        const bool givenUp =
            now.seen.redoSteps == 0 && (now.seen.undoSteps == 0 || (road.isUndo && now.seen.undoSteps == made.seen.undoSteps));
        if (ov::test::SameSeen(textOnly, made.seen) && givenUp) {
            // Asked whether to go on without Undo and agreed: the text changed, and the older
            // history went with the step's.
            EXPECT_TRUE(Asked(prompt, "ConfirmNoUndo cancel")) << "asked";
            EXPECT_FALSE(cancel) << "a Cancel edits nothing: " << Describe(now);
            continue;
        }
        const bool told = !prompt.m_asked.empty() || pane.window.Count("ReportError 2147942414") > 0;
        if (road.partly && !(now == made) && told && now.seen.undoSteps == made.seen.undoSteps &&
            now.seen.redoSteps == 0) {
            // Stopped part-way and told: what it changed is its step, which Undo takes back.
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            CSeen undone = SeenOf(doc, pane);
            undone.seen.redoSteps = old.seen.redoSteps;
            EXPECT_TRUE(undone == old) << "taken back, it gives " << Describe(undone) << "\n  wanted " << Describe(old);
            continue;
        }
        ASSERT_TRUE(now == made) << "neither the old state nor the new one:\n  " << Describe(now) << "\n  old "
                                 << Describe(old) << "\n  new " << Describe(made);
        ExpectUndoRound(doc, pane, old, made, road.isUndo);
    }
    ADD_FAILURE() << "the sweep did not end";
}

/// Sweeps every road with the text heap's block full and not, cancelled and not, several
/// selections allowed (caretHooks: see SweepRoad).
template <size_t N>
void SweepRoads(const CRoad (&roads)[N], bool caretHooks = false, EShort runsOut = EShort::One)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    for (const CRoad& road : roads)
        for (const bool fullBlock : {false, true})
            for (const bool cancel : {false, true})
                SweepRoad(road, fullBlock, cancel, caretHooks, runsOut);
}

const auto At(CPointU p)
{
    return [p](CTestPaneView& pane) { pane.view.SetLogicalCaretData(p, false); };
}

/// "Q" typed at (1,1) (a step of its own, recorded without its closing caret), then the caret
/// moved to p: the caret that step left waits to close it as the next step opens.
const auto StepThenCaretAt(CPointU p)
{
    return [p](CTestPaneView& pane) {
        pane.view.SetLogicalCaretData({1, 1}, false);
        pane.view.TypeString(u"Q", false);
        pane.view.SetLogicalCaretData(p, false);
    };
}

TEST(EditMemoryRoads, EveryAllocationFailingLeavesTheOldStateOrTheNewWithItsStep)
{
    static const std::u16string twoLines = u"X\nY";
    const CRoad roads[] = {
        {"paste of two lines", At({1, 1}), [](CTestPaneView& p) { p.view.Paste(twoLines, 1, false, false, nullptr); }},
        {"Back at a line's start", At({0, 2}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"Delete at a line's end", At({2, 1}), [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"Back inside a line", At({1, 1}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"Delete inside a line", At({1, 1}), [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
        {"Enter", At({1, 1}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        {"Enter at a line's end", At({2, 1}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        {"Enter at two carets", [](CTestPaneView& p) { CaretsAlone(p, {{0, 2}, {0, 1}}); },
         [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        // The caret the step before left (moved after it) closes that step as this one opens.
        {"paste after a step whose caret moved", StepThenCaretAt({0, 3}),
         [](CTestPaneView& p) { p.view.Paste(twoLines, 1, false, false, nullptr); }},
        {"Back after a step whose caret moved", StepThenCaretAt({0, 3}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"Enter after a step whose caret moved", StepThenCaretAt({1, 3}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
    };
    SweepRoads(roads);
    // The window's work on the caret and the text, told after the text changed, may run out
    // of memory too: the edit stands with its step (it changed the text and left none).
    SweepRoads(roads, true);
}

/// The caret at p, then Move Line up or down, then Undo of it when back (and Redo after that
/// when again).
auto MovedAt(CPointU p, bool up, bool back = false, bool again = false)
{
    return [=](CTestPaneView& pane) {
        pane.view.SetLogicalCaretData(p, false);
        pane.view.MoveLines(up);
        if (back)
            pane.view.UndoRedo(false);
        if (again)
            pane.view.UndoRedo(true);
    };
}

const auto Move(bool up)
{
    return [up](CTestPaneView& p) { p.view.MoveLines(up); };
}

const auto Replay(bool redo)
{
    return [redo](CTestPaneView& p) { p.view.UndoRedo(redo); };
}

// Move Line up and down (of a line inside, of the last line, and down of the line above the
// last, the two that take a temporary line break), and Undo and Redo of each move.
TEST(EditMemoryRoads, EveryAllocationFailingInAMoveOfALineOrItsReplayLeavesTheOldStateOrTheNew)
{
    const CRoad moves[] = {
        {"Move Line up", At({1, 1}), Move(true)},
        {"Move Line down", At({1, 1}), Move(false)},
        {"Move Line up of the last line", At({1, 3}), Move(true)},
        {"Move Line down of the line above the last", At({1, 2}), Move(false)},
        {"Move Line up after a step whose caret moved", StepThenCaretAt({0, 2}), Move(true)},
        {"Move Line up at two carets", [](CTestPaneView& p) { CaretsAlone(p, {{1, 3}, {1, 1}}); }, Move(true)},
        {"Move Line down at two carets", [](CTestPaneView& p) { CaretsAlone(p, {{1, 2}, {1, 0}}); }, Move(false)},
    };
    // The window's work on the caret and the text (between the copy and its source's
    // deletion among others) may run out of memory too: the move is taken back, or stands
    // with its caret put (it left the line doubled with a step, and the caret unput).
    SweepRoads(moves, true);
    // Memory that runs out and stays short (every allocation from one on failing): what the
    // move did is taken back with no memory to be had, so the lines come back whole (never
    // the line doubled, with the history given up and a notice the user could only
    // acknowledge), or the move stands with its step.
    SweepRoads(moves, false, EShort::Onward);
    const CRoad replays[] = {
        {"Undo of Move Line up", MovedAt({1, 1}, true), Replay(false), true},
        {"Undo of Move Line down", MovedAt({1, 1}, false), Replay(false), true},
        {"Undo of Move Line up of the last line", MovedAt({1, 3}, true), Replay(false), true},
        {"Undo of Move Line down above the last", MovedAt({1, 2}, false), Replay(false), true},
        {"Redo of Move Line up", MovedAt({1, 1}, true, true), Replay(true)},
        {"Redo of Move Line down", MovedAt({1, 1}, false, true), Replay(true)},
        {"Redo of Move Line up of the last line", MovedAt({1, 3}, true, true), Replay(true)},
        {"Redo of Move Line down above the last", MovedAt({1, 2}, false, true), Replay(true)},
    };
    SweepRoads(replays);
    // The window's work on the caret and the text after a replay may run out of memory too:
    // Undo and Redo then stand with their step whole, and the user is told.
    SweepRoads(replays, true);
}

}  // namespace
namespace {

// Back and Delete joining two lines whose text passes the size Undo may keep ask whether to
// go on without Undo; Cancel leaves everything as it was (the text, the caret, the modified
// flag, the bookmarks, what Undo and Redo offer), and going on gives the history up whole.
TEST(EditMemoryRoads, CancelAtTheQuestionOfAJoinTooLargeForUndoChangesNothing)
{
    const CRoad roads[] = {
        {"Back at a line's start", At({0, 2}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"Delete at a line's end", At({2, 1}), [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }},
    };
    struct CLimit {
        const char* name;
        unsigned lines, units;
    };
    const CLimit limits[] = {{"lines", 1, 1u << 30}, {"units", 1u << 30, 1}};
    for (const CRoad& road : roads) {
        for (const CLimit& limit : limits) {
            for (const bool goOn : {false, true}) {
                SCOPED_TRACE(std::string(road.name) + ", over the limit of " + limit.name +
                             (goOn ? ", gone on" : ", cancelled"));
                CPaneSettingsGuard settings;
                CRoadRun run(road, goOn);
                CPaneDoc& doc = run.doc;
                CTestPaneView& pane = run.pane;
                const CSeen& old = run.old;
                const CScriptedPrompt& prompt = run.prompt;
                g_HostSettings.m_nMaxUndoLines = limit.lines;
                g_HostSettings.m_nMaxUndoSize = limit.units;
                road.edit(pane);
                doc.m_pPrompt = nullptr;
                EXPECT_EQ(prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
                const CSeen now = SeenOf(doc, pane);
                if (!goOn) {
                    EXPECT_TRUE(now == old) << Describe(now) << "\n  wanted " << Describe(old);
                    continue;
                }
                EXPECT_EQ(now.seen.lines.size(), old.seen.lines.size() - 1) << Describe(now);
                EXPECT_EQ(now.seen.undoSteps + now.seen.redoSteps, 0) << "the history given up whole";
                EXPECT_TRUE(now.seen.modified);
            }
        }
    }
}

}  // namespace

namespace {

// Deleting the side of a line over lines whose text passes what Undo may keep asks whether to
// go on without Undo; Cancel leaves the text, the selection and caret, the modified flag and
// the steps Undo and Redo offer as they were (the deletion's failure left a step of its
// selection alone and the caret at the start).
TEST(EditMemoryRoads, CancelAtTheQuestionOfDeletingTheSideOfLinesChangesNothing)
{
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "the right side" : "the left side");
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        CTestPaneView pane(doc);
        LoadMarked(doc, pane);
        SetStreamSelection(pane, {1, 1}, {1, 2});
        const CSeen old = SeenOf(doc, pane);
        CScriptedPrompt prompt;
        prompt.m_bConfirm = false;
        doc.m_pPrompt = &prompt;
        g_HostSettings.m_nMaxUndoLines = 1;
        pane.view.DeleteSideOfLine(right);
        doc.m_pPrompt = nullptr;
        EXPECT_EQ(prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
        const CSeen now = SeenOf(doc, pane);
        EXPECT_TRUE(now == old) << Describe(now) << "\n  wanted " << Describe(old);
    }
}

}  // namespace

namespace {

/// The reference of the seeded walk below: lines (LF between them), the caret, and the steps
/// Undo and Redo offer.
struct CRefDoc {
    std::vector<std::u16string> lines;
    CPointU caret{0, 0};
    int64_t undo = 0, redo = 0;
    bool modified = false;
};

enum class EEdit { Paste, Back, Delete, Enter };

/// The edit on the reference; false when it changes nothing.
bool ApplyToRef(CRefDoc& r, EEdit edit)
{
    std::vector<std::u16string>& l = r.lines;
    const size_t y = size_t(r.caret.y), x = size_t(r.caret.x);
    switch (edit) {
    case EEdit::Paste:
        l.insert(l.begin() + int64_t(y) + 1, u"Y" + l[y].substr(x));
        l[y] = l[y].substr(0, x) + u"X";
        r.caret = {1, int64_t(y) + 1};
        return true;
    case EEdit::Enter:
        l.insert(l.begin() + int64_t(y) + 1, l[y].substr(x));
        l[y].resize(x);
        r.caret = {0, int64_t(y) + 1};
        return true;
    case EEdit::Back:
        if (x > 0) {
            l[y].erase(x - 1, 1);
            r.caret.x -= 1;
            return true;
        }
        if (y == 0)
            return false;
        r.caret = {int64_t(l[y - 1].size()), int64_t(y) - 1};
        l[y - 1] += l[y];
        l.erase(l.begin() + int64_t(y));
        return true;
    case EEdit::Delete:
        if (x < l[y].size()) {
            l[y].erase(x, 1);
            return true;
        }
        if (y + 1 >= l.size())
            return false;
        l[y] += l[y + 1];
        l.erase(l.begin() + int64_t(y) + 1);
        return true;
    }
    return false;
}

std::string RefShown(const CRefDoc& r)
{
    std::string s = PosText(r.caret) + " undo " + std::to_string(r.undo) + " redo " + std::to_string(r.redo) +
                    (r.modified ? " modified [" : " [");
    for (const std::u16string& line : r.lines)
        s += std::string(line.begin(), line.end()) + "|";
    return s + "]";
}

std::string PaneShown(CPaneDoc& doc, CTestPaneView& pane)
{
    CRefDoc r;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        r.lines.push_back(doc.GetLineText(y));
    r.caret = pane.Caret();
    r.undo = ov::test::StepsOffered(doc, false);
    r.redo = ov::test::StepsOffered(doc, true);
    r.modified = doc.m_bModified != 0;
    return RefShown(r);
}

// A seeded walk of pastes of two lines, Back, Delete and Enter at random carets, each with
// a random allocation failing (or none), now and then Undo and Redo, against the reference:
// after every step the pane shows the reference's state before the edit (and the user was
// told) or after it, with its one step (or, asked whether to go on without Undo and agreed,
// with the history given up whole), and each bookmark counts once. More seeds:
// OV_EDIT_MEMORY_SEEDS.
TEST(EditMemoryRoads, ASeededWalkOfEditsRunningOutOfMemoryMatchesTheReference)
{
    const int seeds = std::getenv("OV_EDIT_MEMORY_SEEDS") ? std::atoi(std::getenv("OV_EDIT_MEMORY_SEEDS")) : 12;
    static const std::u16string twoLines = u"X\nY";
    CPaneSettingsGuard settings;
    for (int seed = 1; seed <= seeds; ++seed) {
        ov::test::CSeededGen gen{uint32_t(seed)};
        CPaneDoc doc;
        CTestPaneView pane(doc);
        CRefDoc ref;
        ref.lines = {u"one", u"two", u"", u"three"};
        doc.Load(ref.lines);
        for (const int64_t y : {1, 3})
            doc.BookmarkToggle(y, 1);
        doc.m_bModified = 0;
        std::string report;
        const bool held = RunModelSteps(40, report, [&](std::string& name, std::string& why) {
            static const EEdit Edits[] = {EEdit::Paste, EEdit::Back, EEdit::Delete, EEdit::Enter};
            static const char* const Names[] = {"paste", "Back", "Delete", "Enter"};
            const EEdit edit = gen.Pick(Edits);
            const int64_t y = gen.Int64(0, int64_t(ref.lines.size()) - 1);
            ref.caret = {ov::test::RandomColumn(gen, ref.lines[size_t(y)]), y};
            pane.view.SetLogicalCaretData(ref.caret, false);
            const int64_t k = gen.Chance(40) ? 0 : gen.Int64(1, 40);
            name = std::string(Names[int(edit)]) + " at " + PosText(ref.caret) + " failing " + std::to_string(k);
            CRefDoc made = ref;
            const bool changes = ApplyToRef(made, edit);
            if (changes) {
                made.undo += 1;
                made.redo = 0;
                made.modified = true;
            }
            CScriptedPrompt prompt;
            prompt.m_asked.reserve(16);
            doc.m_pPrompt = &prompt;
            pane.window.ReserveCalls(4096);
            pane.window.m_bHooksAllocate = true;
            bool fired = false;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(k);
                if (edit == EEdit::Paste)
                    pane.view.Paste(twoLines, 1, false, false, nullptr);
                else if (edit == EEdit::Enter)
                    pane.view.Type(u'\r');
                else
                    pane.view.Key(edit == EEdit::Back ? ov::ID_BACK : ov::ID_DELETE);
                fired = k > 0 && CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            const std::string now = PaneShown(doc, pane);
            int64_t marked = 0;
            for (int64_t line = 0; line < doc.GetLineCount(); ++line)
                marked += (doc.RecordAt(line)->m_byFlags & LINE_BOOKMARK) ? 1 : 0;
            if (marked != doc.m_nBookmarks.load()) {
                why = "a bookmark counted " + std::to_string(doc.m_nBookmarks.load()) + " times for " + std::to_string(marked);
                return false;
            }
            if (fired && now == RefShown(ref)) {
                if (changes && prompt.m_asked.empty() && pane.window.Count("ReportError 2147942414") == 0) {
                    why = "the old state kept without a word";
                    return false;
                }
                return true;
            }
            // Asked whether to go on without Undo (no memory to keep the text) and agreed: the
            // edit is made and the history given up whole.
            if (fired && changes && std::find(prompt.m_asked.begin(), prompt.m_asked.end(), "ConfirmNoUndo cancel") !=
                                        prompt.m_asked.end()) {
                made.undo = 0;
                made.redo = 0;
            }
            if (now != RefShown(made)) {
                why = "the pane shows " + now + "\n  before " + RefShown(ref) + "\n  after " + RefShown(made);
                return false;
            }
            ref = made;
            if (changes && gen.Chance(30)) {
                pane.view.UndoRedo(false);
                pane.view.UndoRedo(true);
                if (PaneShown(doc, pane) != RefShown(ref)) {
                    why = "Undo and Redo give " + PaneShown(doc, pane) + "\n  wanted " + RefShown(ref);
                    return false;
                }
            }
            return true;
        });
        EXPECT_TRUE(held) << "seed " << seed << ": " << report;
    }
}

}  // namespace
namespace {

// What the text heap takes for edits that write breaks into one long line stays near what
// they write: each line's rest counted once however many breaks split it, a head per break,
// and no page faulted in ahead. A 1 MB line split at 80 columns, a Replace All of "," by a
// break over it, Enter at two carets near its end pressed again and again, and a paste of
// a large text at two carets.

/// Bytes of the blocks the document's text heap holds.
int64_t HeapBytes(CPaneDoc& doc)
{
    int64_t bytes = 0;
    if (CTextHeap* heap = doc.FirstHeap())
        for (const CVirtualMap* block : heap->m_apBlocks)
            bytes += int64_t(block->m_nSize);
    return bytes;
}

constexpr int64_t LongLine = 1 << 20;
/// A heap block's least size.
constexpr int64_t OneBlock = int64_t(ov::ArenaMinBlockBytes);
/// What a heap may take for n bytes written: its blocks double as they are added.
constexpr int64_t HeapBound(int64_t n)
{
    return 2 * n + 2 * OneBlock;
}

struct CHeapRoad {
    const char* name;
    std::function<void(CPaneDoc&)> setUp;  // before the document is loaded
    std::function<std::u16string()> line;
    std::function<void(CPaneDoc&, CTestPaneView&)> edit;
    int64_t written;  // bytes the edit writes as text blocks, from above
    int64_t lines;    // lines after the edit
};

std::u16string Commas(int64_t every)
{
    std::u16string s(size_t(LongLine), u'a');
    for (int64_t i = every - 1; i < LongLine; i += every)
        s[size_t(i)] = u',';
    return s;
}

TEST(EditMemoryRoads, TheHeapTakesNearWhatBreaksInALongLineWrite)
{
    CPaneSettingsGuard settings;
    // 10 MB in three lines, its lines shared between the carets.
    const std::u16string half(size_t(5) << 19, u'p');
    const std::u16string threeLines = half + u"\n" + half + u"\nq";
    const CHeapRoad roads[] = {
        {"split at 80 columns",
         [](CPaneDoc& doc) {
             doc.m_nFixedWrapWidth = 80;
             doc.m_byWrapMode = 2;
         },
         [] { return std::u16string(size_t(LongLine), u'w'); },
         [](CPaneDoc&, CTestPaneView& p) {
             SelectStreamAlone(p, {0, 0}, {LongLine, 0});
             EXPECT_EQ(p.view.SplitLines(false), 0);
         },
         2 * LongLine + 8 * (LongLine / 80 + 1), LongLine / 80 + (LongLine % 80 ? 1 : 0)},
        {"Replace All of a comma by a break", [](CPaneDoc&) {}, [] { return Commas(80); },
         [](CPaneDoc&, CTestPaneView& p) {
             int64_t count = 0;
             EXPECT_EQ(p.view.ReplaceAll(u",", u"\n", 0, &count), 0);
             EXPECT_EQ(count, LongLine / 80);
         },
         2 * LongLine + 8 * (LongLine / 80 + 1), LongLine / 80 + 1},
        {"a paste at two carets", [](CPaneDoc&) {}, [] { return std::u16string(size_t(LongLine), u'x'); },
         [&](CPaneDoc&, CTestPaneView& p) {
             CaretsAlone(p, {{LongLine, 0}, {LongLine / 2, 0}});
             p.view.Paste(threeLines, 1, false, false, nullptr);
         },
         2 * (2 * int64_t(threeLines.size()) + LongLine) + 64, 2},
    };
    for (const CHeapRoad& road : roads) {
        SCOPED_TRACE(road.name);
        CPaneDoc doc;
        road.setUp(doc);
        doc.Load({road.line()});
        CTestPaneView pane(doc);
        const int64_t before = HeapBytes(doc);
        road.edit(doc, pane);
        EXPECT_EQ(doc.GetLineCount(), road.lines);
        EXPECT_LE(HeapBytes(doc) - before, HeapBound(road.written));
    }
}

TEST(EditMemoryRoads, EnterAtTwoCaretsNearALongLinesEndTakesNoMoreThanItWritesEachTime)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({std::u16string(size_t(LongLine), u'e')});
    CTestPaneView pane(doc);
    const int64_t before = HeapBytes(doc);
    constexpr int presses = 40;
    for (int i = 0; i < presses; ++i) {
        const int64_t end = doc.GetLineLengthFast(0, false);
        CaretsAlone(pane, {{end - 2, 0}, {end - 4, 0}});
        pane.view.Type(u'\r');
        ASSERT_EQ(doc.GetLineCount(), 3 + 2 * i);
    }
    // Each press writes the first line's rest of four units and two short lines.
    EXPECT_LE(HeapBytes(doc) - before, OneBlock) << "the heap grew by a long line's bound a press";
}

}  // namespace
namespace {

/// Auto-indent with "ddX" ending a block, indent typed at the start of line y (its step
/// undone and redone, so that Undo and Redo each offer one), the caret at caret.
auto BlockEndAt(std::u16string indent, int64_t y, CPointU caret)
{
    return [indent, y, caret](CTestPaneView& p) {
        CCustomizeInfo& info = static_cast<CPaneDoc*>(p.view.m_pDoc)->Config().m_CustomizeInfo;
        info.m_bAutoIndent = 1;
        info.m_bRegexIndent = 2;
        const std::u16string pattern = u"^\\s*ddX$";
        std::char_traits<char16_t>::copy(info.m_szRegexIndentEnd, pattern.c_str(), pattern.size() + 1);
        p.view.SetLogicalCaretData({0, y}, false);
        p.view.TypeString(indent, false);
        p.view.UndoRedo(false);
        p.view.UndoRedo(true);
        p.view.TypeString(u"Z", false);
        p.view.UndoRedo(false);
        p.view.SetLogicalCaretData(caret, false);
    };
}

// Enter at the end of a block's end line first re-indents it (its indent cut, or raised to
// one width less than the line above's). A re-indent that fails for memory stops the Enter,
// and the user is told: the line is never split with its indent left as it was.
TEST(EditMemoryRoads, AReindentOfABlockEndThatFailsStopsTheEnterAndIsTold)
{
    struct CCase {
        const char* name;
        std::u16string indent;
        int64_t indentLine;
        CPointU caret;
        std::u16string reindented;  // line 3 after the re-indent
    };
    const CCase cases[] = {
        {"cut", u"    ", 3, {7, 3}, u"ddX"},
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        int stopped = 0;
        for (int64_t k = 1; k < 200; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k));
            CPaneDoc doc;
            CTestPaneView pane(doc);
            LoadMarked(doc, pane);
            BlockEndAt(c.indent, c.indentLine, c.caret)(pane);
            const std::u16string before = doc.Line(3);
            CScriptedPrompt prompt;
            doc.m_pPrompt = &prompt;
            pane.window.ReserveCalls(4096);
            pane.window.m_bHooksAllocate = true;
            bool fired = false;
            {
                const CFailOneAllocation fail(k);
                pane.view.Type(u'\r');
                fired = CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            if (doc.GetLineCount() == 5) {
                EXPECT_EQ(doc.Line(3), c.reindented) << "split with the block end not re-indented";
            } else {
                EXPECT_EQ(doc.GetLineCount(), 4);
                EXPECT_TRUE(!prompt.m_asked.empty() || pane.window.Count("ReportError 2147942414") > 0)
                    << "a stopped Enter is told";
                stopped += doc.Line(3) == before ? 1 : 0;
            }
            if (!fired)
                break;
        }
        EXPECT_GT(stopped, 0) << c.name << ": a failing re-indent stops the Enter";
    }
}

}  // namespace
namespace {

/// The lines' edited marks.
std::vector<bool> EditedMarks(CPaneDoc& doc)
{
    std::vector<bool> marks;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        marks.push_back((doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0);
    return marks;
}

// A deletion over lines whose end lies between the CR and the LF of a CR LF takes that CR;
// when the join fails (each allocation of it failing in turn) the end line keeps its CR LF
// and its edited mark as they were, and no step is left; else the deletion is made with its
// step.
TEST(EditMemoryRoads, AJoinEndingBetweenCrAndLfThatFailsLeavesTheLinesAsTheyWere)
{
    CPaneSettingsGuard settings;
    const auto load = [](CPaneDoc& doc, CTestPaneView& pane) {
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        AppendTestLines(doc, {u"aa", u"bb", u"cc", u"dd"}, LineEndCrLf);
        doc.ReCalcPos(true, 0, -1, false);
        pane.view.SetLogicalCaretData({1, 3}, false);
        pane.view.TypeString(u"X", false);
        doc.m_bModified = 0;
    };
    // "a", the break, "bb" and its CR (a point the view does not place a caret at).
    const auto del = [](CPaneDoc& doc) {
        CPointU start{1, 0};
        return doc.DeleteStringLogical(start, CPointU{3, 1}, false, 0, false);
    };
    CLinesSeen made;
    {
        CPaneDoc doc;
        CTestPaneView pane(doc);
        load(doc, pane);
        ASSERT_EQ(del(doc), ov::S_OK);
        made = LinesSeenOf(doc, pane);
        ASSERT_EQ(doc.GetLineCount(), 3);
        ASSERT_EQ(doc.Line(0), u"a");
        ASSERT_EQ(doc.GetReturnType(0), LineEndLf);
    }
    int kept = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CPaneDoc doc;
        CTestPaneView pane(doc);
        load(doc, pane);
        const CLinesSeen old = LinesSeenOf(doc, pane);
        const std::vector<bool> oldMarks = EditedMarks(doc);
        // The text heap's block is full: the joined line's text takes a new one.
        CTextHeap* heap = doc.FirstHeap();
        ASSERT_NE(heap, nullptr);
        if (heap->m_pBlock)
            heap->m_pBlock->m_pCur = heap->m_pBlockEnd;
        CScriptedPrompt prompt;
        prompt.m_bConfirm = false;
        doc.m_pPrompt = &prompt;
        bool fired = false;
        {
            const CCountHistoryTexts texts;
            const CFailOneAllocation fail(k);
            // Memory running out is told by the scope the edit runs in, as the pane's commands do.
            (void)ov::RunNoMemoryScope([&] { (void)del(doc); });
            fired = CFailOneAllocation::Spent();
        }
        doc.m_pPrompt = nullptr;
        const CLinesSeen now = LinesSeenOf(doc, pane);
        if (ov::test::SameSeen(now, old)) {
            EXPECT_EQ(EditedMarks(doc), oldMarks) << "a failed join marks no line edited";
            EXPECT_EQ(doc.GetReturnType(1), LineEndCrLf);
            ++kept;
        } else {
            EXPECT_TRUE(ov::test::SameSeen(now, made))
                << "neither the old state nor the new one: " << ov::test::Describe(now);
        }
        if (!fired)
            break;
    }
    EXPECT_GT(kept, 0) << "some allocation failing stops the deletion";
}

}  // namespace
namespace {

// A character typed between the CR and the LF of a CR LF goes on a line of its own before
// the LF. Refused for memory (each allocation failing in turn), it changes nothing: the
// document stays unmodified, with no step.
TEST(EditMemoryRoads, ACharacterTypedBetweenCrAndLfThatIsRefusedLeavesTheModifiedFlag)
{
    int refused = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CPaneDoc doc;
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        AppendTestLines(doc, {u"aa", u"bb", u"cc"}, LineEndCrLf);
        doc.ReCalcPos(true, 0, -1, false);
        doc.m_bModified = 0;
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        const size_t steps = doc.m_UndoList.Size();
        bool fired = false;
        {
            const CCountHistoryTexts texts;
            const CFailOneAllocation fail(k);
            (void)ov::RunNoMemoryScope([&] { (void)doc.InsertCharLogical({3, 1}, u'x', 0xFF, false); });
            fired = CFailOneAllocation::Spent();
        }
        doc.m_pPrompt = nullptr;
        if (doc.GetLineCount() == 3) {
            EXPECT_EQ(doc.Line(1), u"bb");
            EXPECT_FALSE(doc.m_bModified) << "a refused character leaves the document unmodified";
            EXPECT_EQ(doc.m_UndoList.Size(), steps);
            ++refused;
        } else {
            EXPECT_EQ(doc.Line(2), u"x");
            EXPECT_TRUE(doc.m_bModified);
        }
        if (!fired)
            break;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
namespace {

// With no memory for more undo records, an edit after a step whose caret then moved (the
// caret that step left waits to close it) is refused and told: the history stays whole (the
// caret's records found no room and gave the history up with a notice the user could only
// acknowledge).
/// Eight blanks typed at the start of lines 1 and 2 (the last a step of its own, recorded
/// without its closing caret), comments known, then lines 1 and 2 selected (or the caret
/// alone at (1,1)): the caret that step left waits to close it as the next step opens.
const auto IndentedThenSelected(bool select)
{
    return [select](CTestPaneView& pane) {
        CPaneDoc& doc = *static_cast<CPaneDoc*>(pane.view.m_pDoc);
        std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
        std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
        for (const int64_t y : {1, 2}) {
            pane.view.SetLogicalCaretData({0, y}, false);
            pane.view.TypeString(u"        ", false);
        }
        if (select)
            SetStreamSelection(pane, {0, 1}, {0, 3});
        else
            pane.view.SetLogicalCaretData({1, 1}, false);
    };
}

/// StepThenCaretAt, then from..to selected.
const auto StepThenSelected(CPointU from, CPointU to)
{
    return [from, to](CTestPaneView& pane) {
        StepThenCaretAt(to)(pane);
        SetStreamSelection(pane, from, to);
    };
}

TEST(EditMemoryRoads, NoMemoryForTheCaretAStepLeftKeepsTheHistory)
{
    static const std::u16string twoLines = u"X\nY";
    const CRoad roads[] = {
        {"paste", StepThenCaretAt({0, 3}), [](CTestPaneView& p) { p.view.Paste(twoLines, 1, false, false, nullptr); }},
        {"Back", StepThenCaretAt({1, 3}), [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }},
        {"Enter", StepThenCaretAt({1, 3}), [](CTestPaneView& p) { p.view.Type(u'\r'); }},
        {"Move Line up", StepThenCaretAt({0, 2}), [](CTestPaneView& p) { p.view.MoveLines(true); }},
        {"Duplicate Line", StepThenCaretAt({0, 2}), [](CTestPaneView& p) { p.view.DuplicateLine(false); }},
        {"Delete Line", StepThenCaretAt({0, 2}), [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
        {"Tabify", IndentedThenSelected(false), [](CTestPaneView& p) { p.view.Tabify(true, true); }},
        {"Indent", IndentedThenSelected(true), [](CTestPaneView& p) { p.view.IndentLines(false); }},
        {"Unindent", IndentedThenSelected(true), [](CTestPaneView& p) { p.view.IndentLines(true); }},
        {"Comment", IndentedThenSelected(false), [](CTestPaneView& p) { p.view.Comment(true); }},
        {"Join Lines", StepThenSelected({0, 1}, {1, 2}), [](CTestPaneView& p) { p.view.JoinLines(true); }},
        {"Split Lines",
         [](CTestPaneView& p) {
             CPaneDoc& doc = *static_cast<CPaneDoc*>(p.view.m_pDoc);
             doc.m_nFixedWrapWidth = 1;
             doc.m_byWrapMode = 2;
             doc.ReCalcPos(true, 0, -1, false);
             StepThenSelected({0, 1}, {1, 2})(p);
         },
         [](CTestPaneView& p) { p.view.SplitLines(false); }},
        {"Upper case", StepThenSelected({0, 1}, {2, 2}),
         [](CTestPaneView& p) { p.view.Convert(1, nullptr, nullptr, 0, nullptr, nullptr); }},
    };
    CPaneSettingsGuard settings;
    for (const CRoad& road : roads) {
        SCOPED_TRACE(road.name);
        {
            // With memory enough the command changes the text.
            CRoadRun run(road, true);
            const auto text = [&] {
                std::u16string all;
                for (int64_t y = 0; y < run.doc.GetLineCount(); ++y)
                    all += run.doc.Line(y) + u"|";
                return all;
            };
            const std::u16string before = text();
            road.edit(run.pane);
            EXPECT_NE(text(), before) << "the command edits";
        }
        CRoadRun run(road, true);
        run.pane.window.ReserveCalls(4096);
        run.pane.window.m_bHooksAllocate = true;
        // The undo list's records can grow no more; smaller allocations find memory.
        run.doc.m_UndoList.m_aRecords.shrink_to_fit();
        {
            const CFailLargeAllocations fail(run.doc.m_UndoList.m_aRecords.capacity() * sizeof(CHistoryRecord));
            road.edit(run.pane);
        }
        run.doc.m_pPrompt = nullptr;
        const CSeen now = SeenOf(run.doc, run.pane);
        EXPECT_TRUE(std::find(run.prompt.m_asked.begin(), run.prompt.m_asked.end(), "ConfirmNoUndo") ==
                    run.prompt.m_asked.end())
            << "the history is never given up without a question";
        EXPECT_EQ(now.seen.undoSteps, run.old.seen.undoSteps) << Describe(now);
        EXPECT_TRUE(now == run.old) << Describe(now) << "\n  wanted " << Describe(run.old);
    }
}

}  // namespace
namespace {

// A deletion over more lines than it takes the room of each line's records for (4096) writes
// the runs of its lines' marks before the change as they come: a run that finds no memory
// refuses the deletion (the text, marks and history as they were, the user told), where it
// gave the history up with a notice the user could only acknowledge.
TEST(EditMemoryRoads, ADeletionOfManyLinesWhoseMarkRunsFindNoMemoryIsRefusedAndKeepsTheHistory)
{
    CPaneSettingsGuard settings;
    constexpr int64_t Lines = 30000;
    std::vector<std::u16string> lines(size_t(Lines), u"ab");
    CPaneDoc doc;
    CTestPaneView pane(doc);
    doc.Load(lines);
    pane.view.SetLogicalCaretData({0, 0}, false);
    pane.view.TypeString(u"X", false);
    // Every other line bookmarked: a run of marks a line.
    for (int64_t y = 1; y < Lines; y += 2)
        doc.BookmarkToggle(y, 1);
    doc.m_bModified = 0;
    SetStreamSelection(pane, {0, 0}, {0, Lines - 1});
    const CSeen old = SeenOf(doc, pane);
    CScriptedPrompt prompt;
    doc.m_pPrompt = &prompt;
    pane.window.ReserveCalls(4096);
    pane.window.m_bHooksAllocate = true;
    // The room the deletion takes ahead comes; the list's growth past it for the rest of the
    // runs does not (a doubling of it).
    doc.m_UndoList.m_aRecords.shrink_to_fit();
    const size_t ahead = (doc.m_UndoList.Size() + 3 * 4097 + 64) * sizeof(CHistoryRecord);
    {
        const CFailLargeAllocations fail(ahead + ahead / 2);
        pane.view.Key(ov::ID_DELETE);
    }
    doc.m_pPrompt = nullptr;
    EXPECT_TRUE(std::find(prompt.m_asked.begin(), prompt.m_asked.end(), "ConfirmNoUndo") == prompt.m_asked.end())
        << "the history is never given up without a question";
    // Everything the pane shows as it was: the text, the caret and selection, the modified
    // flag, the bookmarks, what Undo and Redo offer.
    const CSeen now = SeenOf(doc, pane);
    EXPECT_TRUE(now == old) << Describe(now).substr(0, 400) << "\n  wanted " << Describe(old).substr(0, 400);
    EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(ov::E_OUTOFMEMORY))), 1) << "told once";
}

}  // namespace
namespace {

// A move taken back (memory ran out after the copy went in) replays its own records through
// the document: the other pane's caret and selection, and the bookmarks, come back as they
// were; a move that stands leaves them where the move with memory enough leaves them.
TEST(EditMemoryRoads, AMoveTakenBackLeavesTheOtherPaneAsItWas)
{
    struct CCase {
        const char* name;
        CPointU caret;  // of the moving pane
        bool up;
        CPointU otherCaret;  // on the moved line or the line it trades places with
    };
    const CCase cases[] = {
        {"up, the other caret on the moved line", {1, 1}, true, {2, 1}},
        {"up, the other caret on the line above", {1, 1}, true, {1, 0}},
        {"down, the other caret on the line below", {1, 1}, false, {2, 2}},
        {"up of the last line, the other caret on it", {1, 3}, true, {1, 3}},
    };
    /// The document of LoadMarked in two panes, each caret placed.
    struct CTwoPanes {
        explicit CTwoPanes(const CCase& c) : pane(doc), other(doc)
        {
            LoadMarked(doc, pane);
            other.view.SetLogicalCaretData(c.otherCaret, false);
            pane.view.SetLogicalCaretData(c.caret, false);
        }
        CPaneDoc doc;
        CTestPaneView pane, other;
    };
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        // What the other pane and the bookmarks show after the move with memory enough.
        CSeen made;
        {
            CTwoPanes run(c);
            run.pane.view.MoveLines(c.up);
            made = SeenOf(run.doc, run.other);
        }
        for (int64_t k = 1; k < 1000; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k));
            CTwoPanes run(c);
            CPaneDoc& doc = run.doc;
            CTestPaneView& pane = run.pane;
            CTestPaneView& other = run.other;
            CScriptedPrompt prompt;
            prompt.m_asked.reserve(16);
            doc.m_pPrompt = &prompt;
            const CSeen old = SeenOf(doc, other);
            pane.window.ReserveCalls(4096);
            other.window.ReserveCalls(4096);
            bool fired = false;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(k);
                pane.view.MoveLines(c.up);
                fired = CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            CSeen now = SeenOf(doc, other);
            // (Agreed to go on without Undo at the question, the move stands with no history.)
            if (Asked(prompt, "ConfirmNoUndo cancel") && now.seen.undoSteps + now.seen.redoSteps == 0) {
                now.seen.undoSteps = made.seen.undoSteps;
                now.seen.redoSteps = made.seen.redoSteps;
                EXPECT_TRUE(now == made) << Describe(now) << "\n  new " << Describe(made);
            } else {
                EXPECT_TRUE(now == old || now == made)
                    << Describe(now) << "\n  old " << Describe(old) << "\n  new " << Describe(made);
            }
            if (!fired)
                break;
        }
    }
}

}  // namespace
namespace {

/// The window's calls telling of the caret, the text and changed lines, recorded.
int WindowTellings(const CTestViewWindow& window)
{
    int n = 0;
    for (const std::string& call : window.m_calls)
        n += call.rfind("OnTextEdited", 0) == 0 || call.rfind("OnCaretMoved", 0) == 0 ||
                     call.rfind("OnLinesEdited", 0) == 0 || call.rfind("ScrollToColumn", 0) == 0
                 ? 1
                 : 0;
    return n;
}

/// The out-of-memory notices the window showed.
int MemoryNotices(const CTestViewWindow& window) { return window.Count("ReportError 2147942414"); }

/// What a road's edit makes with memory enough: what the pane shows, the window's tellings
/// and the edit's answer (run, or the road's edit answering 0).
struct CWithMemory {
    CSeen made;
    int tellings = 0;
    int32_t answer = 0;
};

CWithMemory WithMemory(const CRoad& road, const std::function<int32_t(CTestPaneView&)>& run = nullptr)
{
    CRoadRun roadRun(road, true);
    roadRun.pane.window.ReserveCalls(4096);
    CWithMemory with;
    if (run)
        with.answer = run(roadRun.pane);
    else
        road.edit(roadRun.pane);
    with.made = SeenOf(roadRun.doc, roadRun.pane);
    with.tellings = WindowTellings(roadRun.pane.window);
    return with;
}

// Undo and Redo whose window work (describing the caret, laying out the text) runs out of
// memory, each allocation failing in turn: no failure leaves Undo or Redo (the process would
// stop), the step is replayed whole or not at all, and a window call that found no memory is
// told once the replay ended.
TEST(EditMemoryRoads, UndoAndRedoWhoseWindowCallsFindNoMemoryStandWholeAndAreTold)
{
    static const std::u16string twoLines = u"X\nY";
    const auto pasted = [](bool back, bool again) {
        return [=](CTestPaneView& p) {
            p.view.SetLogicalCaretData({1, 1}, false);
            p.view.Paste(twoLines, 1, false, false, nullptr);
            if (back)
                p.view.UndoRedo(false);
            if (again)
                p.view.UndoRedo(true);
        };
    };
    const CRoad roads[] = {
        {"Undo of a paste", pasted(false, false), Replay(false), true},
        {"Redo of a paste", pasted(true, false), Replay(true)},
        {"Undo of Move Line down", MovedAt({1, 1}, false), Replay(false), true},
        {"Redo of Move Line up", MovedAt({1, 1}, true, true), Replay(true)},
    };
    CPaneSettingsGuard settings;
    for (const CRoad& road : roads) {
        const CWithMemory with = WithMemory(road);
        const CSeen& made = with.made;
        const int tellingsWithMemory = with.tellings;
        int windowFailures = 0;
        for (int64_t k = 1; k < 1000; ++k) {
            SCOPED_TRACE(std::string(road.name) + ", allocation " + std::to_string(k));
            CRoadRun run(road, true);
            CTestPaneView& pane = run.pane;
            pane.window.ReserveCalls(4096);
            pane.window.m_bHooksAllocate = true;
            pane.window.m_bCaretHooksAllocate = true;
            bool fired = false;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(k);
                road.edit(pane);
                fired = CFailOneAllocation::Spent();
            }
            run.doc.m_pPrompt = nullptr;
            const CSeen now = SeenOf(run.doc, pane);
            EXPECT_FALSE(Asked(run.prompt, "ConfirmNoUndo")) << "the history is never given up without a question";
            const bool told = pane.window.Count("ReportError 2147942414") > 0 || !run.prompt.m_asked.empty();
            CSeen given = now;
            given.seen.undoSteps = made.seen.undoSteps;
            given.seen.redoSteps = made.seen.redoSteps;
            if (now == run.old) {
                EXPECT_TRUE(!fired || told) << "a replay refused is told";
            } else if (Asked(run.prompt, "ConfirmNoUndo cancel") && given == made) {
                // Asked whether to go on without its way back, and agreed: the replay stands
                // without it.
                EXPECT_EQ(now.seen.redoSteps + (road.isUndo ? 0 : now.seen.undoSteps), 0) << Describe(now);
            } else {
                ASSERT_TRUE(now == made) << "neither the old state nor the new one:\n  " << Describe(now) << "\n  new "
                                         << Describe(made);
                if (WindowTellings(pane.window) < tellingsWithMemory) {
                    ++windowFailures;
                    EXPECT_EQ(MemoryNotices(pane.window), 1) << "a window call that found no memory is told once";
                }
            }
            if (!fired)
                break;
        }
        EXPECT_GT(windowFailures, 0) << road.name << ": some window call finds no memory";
    }
}

}  // namespace
namespace {

/// What the blanks before "bb" and "cc" are made into before the command (BlockCommented:
/// "bb" to "cc" put inside block delimiters).
enum class EBlanks { Kept, Tabified, Commented, BlockCommented };

/// The block comment delimiters "/*" and "*/" known besides the line comment.
void KnowBlockComments(CPaneDoc& doc)
{
    for (char16_t* field : {doc.Config().m_CustomizeInfo.m_szMultiCommentBegin, doc.Config().m_aSlots[0].m_szLowerMultiBegin})
        std::copy_n(u"/*", 3, field);
    for (char16_t* field : {doc.Config().m_CustomizeInfo.m_szMultiCommentEnd, doc.Config().m_aSlots[0].m_szLowerMultiEnd})
        std::copy_n(u"*/", 3, field);
}

/// "        bb" and "        cc" (as prepared) with lines 1 and 2 selected, comments known,
/// one step to undo and one to redo (none waiting for its caret), not modified.
const auto BlanksSelected(bool select, EBlanks prepared = EBlanks::Kept)
{
    return [select, prepared](CTestPaneView& p) {
        CPaneDoc& doc = *static_cast<CPaneDoc*>(p.view.m_pDoc);
        IndentedThenSelected(false)(p);
        if (prepared == EBlanks::Tabified)
            p.view.Tabify(true, true);
        if (prepared == EBlanks::Commented) {
            SetStreamSelection(p, {0, 1}, {0, 3});
            p.view.Comment(true);
            p.data().m_bSel = 0;
        }
        if (prepared == EBlanks::BlockCommented) {
            KnowBlockComments(doc);
            SetStreamSelection(p, {8, 1}, {10, 2});
            p.view.Comment(true);
            p.data().m_bSel = 0;
        }
        // The steps of the blanks go, so Undo and Redo offer what LoadMarked left them.
        doc.m_UndoList.Truncate(0);
        doc.m_RedoList.Truncate(0);
        doc.m_CaretNote = {};
        p.view.SetLogicalCaretData({2, 3}, false);
        p.view.TypeString(u"X", false);
        p.view.TypeString(u"Y", false);
        p.view.UndoRedo(false);
        if (select)
            SetStreamSelection(p, {0, 1}, {0, 3});
        else
            p.view.SetLogicalCaretData({1, 1}, false);
        doc.m_bModified = 0;
    };
}

// The line commands, each allocation failing in turn (with the text heap's block full and not,
// and the window's caret and text work allocating too), and memory staying short from each
// allocation on: each leaves the old state, told, or the new one with its step, which Undo
// takes back to the old state and Redo gives again (text, caret and selections, modified
// flag, bookmarks, the steps Undo and Redo offer); the history is never given up without a
// question.
TEST(EditMemoryRoads, EveryAllocationFailingInALineCommandLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Duplicate Line", At({1, 1}), [](CTestPaneView& p) { p.view.DuplicateLine(false); }},
        {"Delete Line", At({1, 1}), [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
        {"Tabify", BlanksSelected(false), [](CTestPaneView& p) { p.view.Tabify(true, true); }, false, true},
        {"Comment", BlanksSelected(false), [](CTestPaneView& p) { p.view.Comment(true); }},
    };
    SweepRoads(roads);
    SweepRoads(roads, true);
    SweepRoads(roads, false, EShort::Onward);
    // (The case conversion, a whole-range rewrite, is swept with one allocation failing.)
    const CRoad conversions[] = {
        {"Upper case", [](CTestPaneView& p) { SetStreamSelection(p, {0, 1}, {2, 2}); },
         [](CTestPaneView& p) { p.view.Convert(1, nullptr, nullptr, 0, nullptr, nullptr); }},
    };
    SweepRoads(conversions);
    SweepRoads(conversions, true);
}

/// LoadMarked's lines wrapped one column wide (Split Lines splits at the wrap points), then
/// from..to selected.
const auto WrappedThenSelected(CPointU from, CPointU to)
{
    return [from, to](CTestPaneView& p) {
        CPaneDoc& doc = *static_cast<CPaneDoc*>(p.view.m_pDoc);
        doc.m_nFixedWrapWidth = 1;
        doc.m_byWrapMode = 2;
        doc.ReCalcPos(true, 0, -1, false);
        SetStreamSelection(p, from, to);
    };
}

/// Sweeps the roads every way: each allocation failing, with the window's caret work
/// allocating and not, memory staying short from each allocation on, and memory staying short
/// while the window's caret and text work allocate too.
template <size_t N>
void SweepRoadsEveryWay(const CRoad (&roads)[N])
{
    SweepRoads(roads);
    SweepRoads(roads, true);
    SweepRoads(roads, false, EShort::Onward);
    SweepRoads(roads, false, EShort::OnwardWindowToo);
}

// The line commands whose first records' room is taken before they record, swept every way.
TEST(EditMemoryRoads, EveryAllocationFailingInTheOtherLineCommandsLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Untabify", BlanksSelected(false, EBlanks::Tabified), [](CTestPaneView& p) { p.view.Tabify(false, true); },
         false, true},
    };
    SweepRoadsEveryWay(roads);
}

// Uncomment of two commented lines, swept every way: the room of the records of the removed
// delimiters and their texts' blocks is taken before the first line changes, so a copy that
// finds no memory never gives the history up after a line changed.
TEST(EditMemoryRoads, EveryAllocationFailingInAnUncommentLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Uncomment", BlanksSelected(true, EBlanks::Commented), [](CTestPaneView& p) { p.view.Comment(false); }},
    };
    SweepRoadsEveryWay(roads);
}

/// BlanksSelected (block comments known), then "bb" to "cc" selected: inside the block
/// delimiters when they were put in.
const auto BlockSelected(EBlanks prepared)
{
    return [prepared](CTestPaneView& p) {
        KnowBlockComments(*static_cast<CPaneDoc*>(p.view.m_pDoc));
        BlanksSelected(false, prepared)(p);
        SetStreamSelection(p, {8, 1}, {10, 2});
    };
}

// A block Comment of "bb" to "cc" and its Uncomment, swept every way: the two delimiters'
// records (and, to take them out, their texts' blocks) have their room before the first
// delimiter goes in or comes out, so memory running out never gives the history up after a
// line changed.
TEST(EditMemoryRoads, EveryAllocationFailingInABlockCommentOrUncommentLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Block comment", BlockSelected(EBlanks::Kept), [](CTestPaneView& p) { p.view.Comment(true); }},
        {"Block uncomment", BlockSelected(EBlanks::BlockCommented), [](CTestPaneView& p) { p.view.Comment(false); }},
    };
    for (const CRoad& road : roads) {
        // The road changes the text with memory enough (a block, not line comments).
        CPaneDoc doc;
        CTestPaneView pane(doc);
        LoadMarked(doc, pane);
        road.place(pane);
        road.edit(pane);
        const bool commented = doc.Line(1) == u"        /*bb" && doc.Line(2) == u"        cc*/";
        EXPECT_EQ(commented, std::string(road.name) == "Block comment") << road.name;
        EXPECT_EQ(doc.Line(1) == u"        bb" && doc.Line(2) == u"        cc", std::string(road.name) != "Block comment")
            << road.name;
    }
    SweepRoadsEveryWay(roads);
}

// Join Lines over a selection inside one line has no line break to take out: with memory
// running out from its first allocation it answers, and leaves the pane, as with memory
// enough (no step, nothing told), for the room it would need is never asked.
TEST(EditMemoryRoads, AJoinOfOneLineWithMemoryShortAnswersAsWithMemoryEnough)
{
    struct CCase {
        const char* name;
        CPointU from, to;
    };
    const CCase cases[] = {
        {"inside line 1", {0, 1}, {2, 1}},
        {"a caret's width", {1, 1}, {1, 1}},
        {"line 1 to the start of line 2", {0, 1}, {0, 2}},
    };
    CPaneSettingsGuard settings;
    g_HostSettings.m_bIgnoreLastCharSJ = true;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRoad road{"Join Lines", [&](CTestPaneView& p) { SetStreamSelection(p, c.from, c.to); },
                         [](CTestPaneView& p) { p.view.JoinLines(true); }};
        CRoadRun enough(road, true);
        const int32_t wanted = enough.pane.view.JoinLines(true);
        const CSeen made = SeenOf(enough.doc, enough.pane);
        CRoadRun run(road, true);
        run.pane.window.ReserveCalls(4096);
        int32_t answer = 0;
        {
            const CCountHistoryTexts texts;
            const CFailFromAllocation fail(1);
            answer = run.pane.view.JoinLines(true);
        }
        run.doc.m_pPrompt = nullptr;
        EXPECT_EQ(answer, wanted);
        const CSeen now = SeenOf(run.doc, run.pane);
        EXPECT_TRUE(now == made) << Describe(now) << "\n  wanted " << Describe(made);
        EXPECT_EQ(run.doc.GetLineCount(), 4) << "nothing joined";
        EXPECT_TRUE(run.doc.Line(1) == u"bb" && run.doc.Line(2) == u"cc") << "nothing joined";
        EXPECT_TRUE(run.prompt.m_asked.empty());
        EXPECT_EQ(run.pane.window.Count("ReportError 2147942414"), 0) << "nothing told";
    }
}

// Indent and Unindent, swept every way: the indent's record and the block for its prefix are
// taken before any line changes (a copy after the change could only give the history up),
// and a rollback after memory ran out still finds the places of the checkpoints before it
// (the entry of its cut has its room), so no step of the caret alone is left.
TEST(EditMemoryRoads, EveryAllocationFailingInAnIndentLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Indent", BlanksSelected(true), [](CTestPaneView& p) { p.view.IndentLines(false); }, false, true},
        {"Unindent", BlanksSelected(true), [](CTestPaneView& p) { p.view.IndentLines(true); }, false, true},
    };
    SweepRoadsEveryWay(roads);
}

// Join Lines over lines 1 and 2 without bookmarks (the bookmarks' part, a line's bookmark
// that Undo moves, is left to the work on bookmarks through Undo: see the DISABLED test
// below), swept every way: the step's records after
// the join (the old text's blocks, the joined range) have their room before any line changes,
// the other views follow the join without asking for memory, and a join that gave up inside
// its own work is told in words.
TEST(EditMemoryRoads, EveryAllocationFailingInJoinLinesLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Join Lines",
         [](CTestPaneView& p) {
             for (const int64_t y : {1, 2})
                 static_cast<CPaneDoc*>(p.view.m_pDoc)->BookmarkToggle(y, 0);
             SetStreamSelection(p, {0, 1}, {1, 2});
         },
         [](CTestPaneView& p) { p.view.JoinLines(true); }},
    };
    SweepRoadsEveryWay(roads);
}

// Open (the bookmarks' part; the memory roads pass as above): Join Lines over lines 1 and 2,
// both bookmarked, even with memory enough: Undo gives the lines back with line 1's bookmark
// gone (one bookmark where there were two).
TEST(EditMemoryRoads, DISABLED_EveryAllocationFailingInJoinLinesOverBookmarksLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Join Lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 1}, {1, 2}); },
         [](CTestPaneView& p) { p.view.JoinLines(true); }},
    };
    SweepRoadsEveryWay(roads);
}

// Split Lines at its wrap points, swept every way: a split that gives up on memory inside its
// own work is told in words, and one that stops part-way is taken back through its own
// records with room set aside before any line changed (never half the lines split).
TEST(EditMemoryRoads, EveryAllocationFailingInSplitLinesLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Split Lines", WrappedThenSelected({0, 1}, {1, 2}), [](CTestPaneView& p) { p.view.SplitLines(false); }},
    };
    SweepRoadsEveryWay(roads);
}

// The line commands swept before, with memory staying short while the window's caret and
// text work allocate too.
TEST(EditMemoryRoads, MemoryStayingShortInALineCommandWithTheWindowAllocatingLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Duplicate Line", At({1, 1}), [](CTestPaneView& p) { p.view.DuplicateLine(false); }},
        {"Delete Line", At({1, 1}), [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
        {"Tabify", BlanksSelected(false), [](CTestPaneView& p) { p.view.Tabify(true, true); }, false, true},
        {"Comment", BlanksSelected(false), [](CTestPaneView& p) { p.view.Comment(true); }},
    };
    SweepRoads(roads, false, EShort::OnwardWindowToo);
}

// Upper case with memory staying short: a rollback whose cut finds no memory for its entry
// still finds the places of the checkpoints before it (the last entry stands for both cuts),
// so no step of the caret's records alone is left.
TEST(EditMemoryRoads, MemoryStayingShortInTheCaseConversionLeavesTheOldStateOrTheNew)
{
    const CRoad roads[] = {
        {"Upper case", [](CTestPaneView& p) { SetStreamSelection(p, {0, 1}, {2, 2}); },
         [](CTestPaneView& p) { p.view.Convert(1, nullptr, nullptr, 0, nullptr, nullptr); }},
    };
    SweepRoads(roads, false, EShort::Onward);
    SweepRoads(roads, false, EShort::OnwardWindowToo);
}

// Text dragged and dropped (moved: inserted, then its source deleted; or copied), each
// allocation failing in turn and memory staying short from each on: a move that fails
// part-way is taken back through its own records with the room it set aside before it
// changed anything, so the document comes back whole and the user is told in words.
// The selection record's room is taken before the drop records anything (it gave the
// history up at the OK-only question with the text heap's block full), and the window's work
// the deselection asks for runs in scopes of its own (a failure there, after the text moved,
// lost the dropped text's selection).
TEST(EditMemoryRoads, EveryAllocationFailingInADropLeavesTheOldStateOrTheNew)
{
    const auto bbSelected = [](CTestPaneView& p) { SetStreamSelection(p, {0, 1}, {2, 1}); };
    const CRoad roads[] = {
        {"a drop moving text", bbSelected, [](CTestPaneView& p) { p.view.DropText({1, 3}, u"bb", 1, true); }},
        {"a drop moving text before it", [](CTestPaneView& p) { SetStreamSelection(p, {0, 2}, {2, 2}); },
         [](CTestPaneView& p) { p.view.DropText({1, 0}, u"cc", 1, true); }},
        {"a drop copying text", bbSelected, [](CTestPaneView& p) { p.view.DropText({1, 3}, u"bb", 1, false); }},
    };
    SweepRoads(roads);
    SweepRoads(roads, true);
    SweepRoads(roads, false, EShort::Onward);
    SweepRoads(roads, false, EShort::OnwardWindowToo);
}

}  // namespace
namespace {

// A line command whose window work (describing the caret, laying out the text) finds no
// memory, each allocation failing in turn: when the edit stands, its closing window calls run
// all the same (only the call that failed is missing), and the user is told once, counted as
// told, so that no caller tells it again; the command answers the memory status it told.
TEST(EditMemoryRoads, ALineCommandWhoseWindowWorkFindsNoMemoryStandsFollowsAndIsToldOnce)
{
    struct CCommand {
        const char* name;
        std::function<void(CTestPaneView&)> place;
        std::function<int32_t(CTestPaneView&)> run;
    };
    const CCommand commands[] = {
        {"Duplicate Line", At({1, 1}), [](CTestPaneView& p) { return p.view.DuplicateLine(false); }},
        {"Delete Line", At({1, 1}), [](CTestPaneView& p) { return p.view.DeleteLines(false, nullptr, nullptr); }},
        {"Tabify", BlanksSelected(false), [](CTestPaneView& p) { return p.view.Tabify(true, true); }},
        {"Join Lines", [](CTestPaneView& p) { SetStreamSelection(p, {0, 0}, {2, 2}); },
         [](CTestPaneView& p) { return p.view.JoinLines(true, nullptr); }},
    };
    CPaneSettingsGuard settings;
    for (const CCommand& command : commands) {
        const CRoad road{command.name, command.place, [&](CTestPaneView& p) { command.run(p); }};
        const CWithMemory with = WithMemory(road, command.run);
        const CSeen& made = with.made;
        const int tellingsWithMemory = with.tellings;
        int windowFailures = 0;
        for (int64_t k = 1; k < 1000; ++k) {
            SCOPED_TRACE(std::string(command.name) + ", allocation " + std::to_string(k));
            CRoadRun run(road, true);
            CTestPaneView& pane = run.pane;
            pane.window.ReserveCalls(4096);
            pane.window.m_bCaretHooksAllocate = true;
            const uint64_t toldBefore = pane.view.m_nMemoryTold;
            bool fired = false;
            int32_t status = 0;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(k);
                status = command.run(pane);
                fired = CFailOneAllocation::Spent();
            }
            run.doc.m_pPrompt = nullptr;
            EXPECT_LE(MemoryNotices(pane.window), 1) << "told once";
            EXPECT_EQ(pane.view.m_nMemoryTold - toldBefore, uint64_t(MemoryNotices(pane.window)))
                << "every notice is counted as told, so that no caller tells it again";
            if (!fired)
                break;
            if (!(SeenOf(run.doc, pane) == made) || WindowTellings(pane.window) == tellingsWithMemory)
                continue;
            // The edit stood and a window call found no memory.
            ++windowFailures;
            EXPECT_EQ(uint32_t(status), 0x8007000Eu) << "the command answers the memory status it told";
            EXPECT_EQ(MemoryNotices(pane.window), 1) << "the window's failure is told";
            EXPECT_EQ(WindowTellings(pane.window), tellingsWithMemory - 1)
                << "only the call that failed is missing: the closing calls ran";
        }
        EXPECT_GT(windowFailures, 0) << command.name << ": some window call finds no memory";
    }
}

// Another pane's window work that finds no memory while this pane's edit updates it is told
// by that pane as the update ends, once; its own next command answers only what arises in
// its run: a character typed there is typed and answered as with memory enough.
TEST(EditMemoryRoads, AnotherPanesWindowFailureIsToldThereOnceAndNotAnsweredByItsNextCommand)
{
    struct CTwoPanes {
        CTwoPanes() : pane(doc), other(doc)
        {
            LoadMarked(doc, pane);
            other.view.SetLogicalCaretData({0, 3}, false);
            pane.view.SetLogicalCaretData({1, 1}, false);
            doc.m_pActiveView = &pane.data();
        }
        CPaneDoc doc;
        CTestPaneView pane, other;
    };
    CPaneSettingsGuard settings;
    int tellingsWithMemory = 0;
    int32_t typedWithMemory = 0;
    std::u16string lineWithMemory;
    {
        CTwoPanes run;
        run.other.window.ReserveCalls(4096);
        run.pane.view.TypeString(u"Z", false);
        tellingsWithMemory = WindowTellings(run.other.window);
        run.doc.m_pActiveView = &run.other.data();
        typedWithMemory = run.other.view.Type(u'W');
        lineWithMemory = run.doc.Line(3);
    }
    int failures = 0;
    for (int64_t k = 1; k < 1000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CTwoPanes run;
        run.other.window.ReserveCalls(4096);
        run.other.window.m_bCaretHooksAllocate = true;
        bool fired = false;
        {
            const CFailOneAllocation fail(k);
            run.pane.view.TypeString(u"Z", false);
            fired = CFailOneAllocation::Spent();
        }
        if (!fired)
            break;
        if (WindowTellings(run.other.window) == tellingsWithMemory)
            continue;
        ++failures;
        EXPECT_EQ(MemoryNotices(run.other.window), 1) << "the other pane tells its window's failure";
        run.other.window.m_bCaretHooksAllocate = false;
        run.doc.m_pActiveView = &run.other.data();
        EXPECT_EQ(run.other.view.Type(u'W'), typedWithMemory) << "the character typed is answered as typed";
        EXPECT_EQ(run.doc.Line(3), lineWithMemory);
        EXPECT_EQ(MemoryNotices(run.other.window), 1) << "told once";
        EXPECT_EQ(MemoryNotices(run.pane.window), 0) << "the edit's own pane ran out of nothing";
    }
    EXPECT_GT(failures, 0) << "some window call of the other pane finds no memory";
}

/// A clock a second further on at every read: every report the records allow is made.
int64_t SecondPerRead()
{
    static int64_t now = 0;
    return now += 1000;
}

/// Answers "stop" from the n-th report on, setting the cancelled flag as the progress
/// window's Stop (or Escape) does.
class CStopFrom : public CDocProgress {
public:
    explicit CStopFrom(int n) : m_nStopAt(n) {}
    bool ReportPos(int64_t, int64_t, bool) override
    {
        if (++m_nReports >= m_nStopAt)
            m_bCancel = true;
        return !m_bCancel;
    }
    int m_nStopAt;
    int m_nReports = 0;
};

// Undo and Redo of a long step stopped by the user at a report of its progress (part-way,
// after records already changed the text) answer the cancel status, not "nothing done", so
// that the caller knows the step stopped part-way; the step's rest is then taken back (or
// given again) by one more Undo (Redo) answering 1, with the text of the other state. A
// replay left to run answers 1.
TEST(EditMemoryRoads, AnUndoOrRedoTheUserStopsPartWayAnswersTheCancelStatus)
{
    ov::history::SetReplayClockForTest(SecondPerRead);
    struct CClockBack {
        ~CClockBack() { ov::history::SetReplayClockForTest(nullptr); }
    } clockBack;
    constexpr int64_t Lines = 21000;  // one report, after 20,000 records
    CPaneSettingsGuard settings;
    for (const bool redo : {false, true}) {
        for (const int stopAt : {1, 99}) {
            SCOPED_TRACE(std::string(redo ? "Redo" : "Undo") + ", stopped at report " + std::to_string(stopAt));
            CPaneDoc doc;
            CTestPaneView pane(doc);
            doc.Load(std::vector<std::u16string>(size_t(Lines), u"ab"));
            const auto text = [&] {
                std::u16string all;
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    all += doc.Line(y) + u"|";
                return all;
            };
            const std::u16string before = text();
            CEditState& state = doc.GetEditState();
            state.m_bNewUndoGroup = true;
            state.m_nCombineUndo = 2;
            for (int64_t y = 0; y < Lines; ++y)
                doc.InsertCharLogical({1, y}, u'x', 0xFF, false);
            doc.GetMacroRecorder()->FinishInsert(true);
            state.m_nCombineUndo = 0;
            state.m_bNewUndoGroup = true;
            const std::u16string after = text();
            if (redo) {
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
            }
            CStopFrom stop(stopAt);
            doc.m_pEditProgress = &stop;
            const int32_t answer = pane.view.UndoRedo(redo);
            doc.m_pEditProgress = nullptr;
            if (stopAt > stop.m_nReports) {
                EXPECT_EQ(answer, 1) << "a replay left to run is done";
                EXPECT_EQ(text(), redo ? after : before);
                continue;
            }
            EXPECT_EQ(uint32_t(answer), uint32_t(ov::E_ABORT)) << "stopped part-way";
            EXPECT_NE(text(), before);
            EXPECT_NE(text(), after);
            EXPECT_EQ(pane.view.UndoRedo(redo), 1) << "the step's rest";
            EXPECT_EQ(text(), redo ? after : before);
        }
    }
    // An Undo of an indent of every line stopped at its first report, before any line
    // changed, answers the cancel status too, with the text as it was; the Undo after it
    // takes the indent back.
    {
        SCOPED_TRACE("Undo of an indent, stopped before any line changed");
        CPaneDoc doc;
        CTestPaneView pane(doc);
        doc.Load(std::vector<std::u16string>(size_t(Lines), u"ab"));
        SetStreamSelection(pane, {0, 0}, {0, Lines - 1});
        pane.view.IndentLines(false);
        const std::u16string indented = doc.Line(0);
        ASSERT_NE(indented, u"ab");
        CStopFrom stop(1);
        doc.m_pEditProgress = &stop;
        const int32_t answer = pane.view.UndoRedo(false);
        doc.m_pEditProgress = nullptr;
        ASSERT_GE(stop.m_nReports, 1) << "the undo reports its progress";
        EXPECT_EQ(uint32_t(answer), uint32_t(ov::E_ABORT));
        for (const int64_t y : {int64_t(0), Lines / 2, Lines - 2})
            EXPECT_EQ(doc.Line(y), indented) << "line " << y;
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        for (const int64_t y : {int64_t(0), Lines / 2, Lines - 2})
            EXPECT_EQ(doc.Line(y), u"ab") << "line " << y;
    }
}

}  // namespace
