// Whole-range commands over a range longer than an undo may keep, each over a text it
// changes and over one it leaves as it was, with the history kept (a range within the
// limit), and with the question whether to go on without undo answered go on or Cancel.
// A command that changes nothing leaves everything the user sees as it was: the text and
// line marks, the caret and the selections, the modified flag and what Undo and Redo offer
// (an edit kept in the undo list and one taken back that Redo offers), whatever the
// answer. A command that changes lines after go on keeps no step and the older ones go; a
// Cancel changes nothing.

#include "core/document/history/history_checkpoint.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/alloc/fixed_memory_load.h"
#include "tests/view/no_change_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ov::test::nochange;

/// Answers the no-undo question as scripted and counts the questions.
class CAskingPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        if (mayCancel)
            ++m_nAsked;
        return mayCancel ? m_bAgree : true;
    }
    bool m_bAgree = true;
    int m_nAsked = 0;
};

class CAskingDoc : public CPaneDoc {
public:
    CAskingDoc() { m_pPrompt = &m_prompt; }
    CAskingPrompt m_prompt;
};

constexpr uint32_t UpperCase = 1;
constexpr uint32_t SortAToZ = 0x80000000u;

/// Whether a command asks the question over a range longer than the limit.
enum class EAsks {
    /// Never: it keeps its undo line by line (or in records the limit does not count).
    Never,
    /// Only when a line of the range would change (it looks before it asks).
    WhenChanging,
    /// Before it knows whether a line changes (left as it is: its work is what finds out);
    /// a go on over lines it leaves gives nothing up all the same.
    Always,
};

struct CCommandRow {
    const char* name;
    std::vector<std::u16string> changes;  ///< a text the command changes
    std::vector<std::u16string> same;     ///< a text it leaves as it was
    FPane setUp;
    FCommand run;
    EAsks asks;
    /// The document is shown as comma-separated columns.
    bool cells = false;
};

/// Cell selection mode with the caret at the start of a cell (column, line).
FPane AtCell(CPointU cell)
{
    return [cell](CTestPaneView& p) {
        ASSERT_TRUE(p.view.SetCellMode(true));
        p.view.Deselect();
        p.view.JumpTo(p.view.m_pDoc->CellToLogical(cell, nullptr));
    };
}

FPane SelectLines()
{
    return Select({0, 0}, {2, 2});
}

std::vector<CCommandRow> Rows()
{
    return {
        {"upper-case the document", {u"ab", u"cd", u"ef"}, {u"AB", u"CD", u"EF"}, Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.Convert(UpperCase, nullptr, nullptr, 0, nullptr, nullptr); },
         EAsks::WhenChanging},
        {"upper-case a selection", {u"ab", u"cd", u"ef"}, {u"AB", u"CD", u"EF"}, SelectLines(),
         [](CTestPaneView& p) { return p.view.Convert(UpperCase, nullptr, nullptr, 0, nullptr, nullptr); },
         EAsks::WhenChanging},
        {"unindent the selected lines", {u"\tab", u"\tcd", u"\tef"}, {u"ab", u"cd", u"ef"}, SelectLines(),
         [](CTestPaneView& p) {
             p.view.IndentLines(true);
             return 0;
         },
         EAsks::WhenChanging},
        {"trim trailing blanks", {u"ab  ", u"cd ", u"ef"}, {u"ab", u"cd", u"ef"}, Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.TrimTrailingBlanks(); }, EAsks::Never},
        {"spaces to tabs in the document", {u"        ab", u"        cd", u"ef"}, {u"ab", u"cd", u"ef"},
         Caret({0, 1}), [](CTestPaneView& p) { return p.view.Tabify(true, true); }, EAsks::Never},
        {"tabs to spaces in the document", {u"\tab", u"\tcd", u"ef"}, {u"ab", u"cd", u"ef"}, Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.Tabify(false, true); }, EAsks::Never},
        {"sort A to Z", {u"cd", u"ab", u"ef"}, {u"ab", u"cd", u"ef"}, Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.Sort(SortAToZ, u"en-US", 0); }, EAsks::Never},
        {"delete duplicates", {u"ab", u"ab", u"ef"}, {u"ab", u"cd", u"ef"}, Caret({0, 1}),
         [](CTestPaneView& p) {
             int64_t count = 0;
             return p.view.DeleteDuplicates(0, &count);
         },
         EAsks::Always},
        {"split a column", {u"a,x;y,k", u"b,z,m", u"c,w,n"}, {u"a,x,k", u"b,z,m", u"c,w,n"}, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.SplitColumn(u";", 4, 0, 0, u""); }, EAsks::Always, true},
        {"make the columns the same", {u"a,b", u"1", u"x,y"}, {u"a,b", u"1,2", u"x,y"}, AtCell({1, 0}),
         [](CTestPaneView& p) { return p.view.MakeColumnsSame(); }, EAsks::Never, true},
        {"sort the columns by a line", {u"c,a,b", u"3,1,2", u"z,x,y"}, {u"a,b,c", u"3,1,2", u"z,x,y"}, AtCell({1, 0}),
         [](CTestPaneView& p) { return p.view.SortColumns(0, SortAToZ, u"en-US"); }, EAsks::WhenChanging, true},
    };
}

enum class EHistory { Kept, GoOn, Cancel };

const char* Name(EHistory h)
{
    return h == EHistory::Kept ? "history kept" : h == EHistory::GoOn ? "answered go on" : "answered cancel";
}

/// The document of lines in memory, an edit kept in the undo list (a '#' typed at the end
/// of the last line) and one taken back that Redo offers.
void OpenWithHistory(CAskingDoc& doc, CTestPaneView& pane, const std::vector<std::u16string>& lines)
{
    doc.Load(lines);
    const int64_t last = int64_t(lines.size()) - 1;
    pane.view.SetLogicalCaretData({int64_t(lines.back().size()), last}, false);
    ASSERT_GT(pane.view.Type(u'#'), 0);
    doc.FinishTypedText(true);
    pane.view.SetLogicalCaretData({0, 0}, false);
    ASSERT_GT(pane.view.Type(u'!'), 0);
    doc.FinishTypedText(true);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    ASSERT_EQ(StepsOffered(doc, false), 1);
    ASSERT_EQ(StepsOffered(doc, true), 1);
}

struct CRun {
    CSeen before, after;
    int32_t status = 0;
    int asked = 0;
    /// Histories held aside that came back, and that went, during the command.
    int64_t putBack = 0, letGo = 0;
};

CRun RunRow(const CCommandRow& row, bool changes, EHistory history)
{
    CPaneSettingsGuard settings;
    // The roads of the commands do not follow the machine's memory load.
    const ov::test::CFixedMemoryLoad fixedLoad;
    g_HostSettings.m_bAdjustColumnAuto = false;
    CRun run;
    CModeScope modes;
    CAskingDoc doc;
    CTestPaneView pane(doc);
    OpenWithHistory(doc, pane, changes ? row.changes : row.same);
    if (row.cells) {
        const CSV comma = TestMode(u",", true, true, false);
        doc.AdjustColumns(modes.AddMode(comma), 0, nullptr);
    }
    row.setUp(pane);
    // Three lines: a range of them passes a limit of two lines.
    if (history != EHistory::Kept)
        g_HostSettings.m_nMaxUndoLines = 2;
    doc.m_prompt.m_bAgree = history == EHistory::GoOn;
    run.before = SeenOf(doc, pane);
    const int64_t putBack = CHistoryHeldUntilChange::PutBackCount(), letGo = CHistoryHeldUntilChange::LetGoCount();
    run.status = row.run(pane);
    run.putBack = CHistoryHeldUntilChange::PutBackCount() - putBack;
    run.letGo = CHistoryHeldUntilChange::LetGoCount() - letGo;
    run.after = SeenOf(doc, pane);
    run.asked = doc.m_prompt.m_nAsked;
    return run;
}

}  // namespace

TEST(TooLongNoChange, EachCommandLeavesTheHistoryWhenItChangesNothingWhateverTheAnswer)
{
    for (const CCommandRow& row : Rows()) {
        const CRun kept = RunRow(row, true, EHistory::Kept);
        SCOPED_TRACE(row.name);
        ASSERT_NE(kept.after.lines, kept.before.lines) << "the row's text does not change";
        EXPECT_EQ(kept.asked, 0);
        EXPECT_EQ(kept.after.undo, kept.before.undo + 1) << Shown(kept.after);
        EXPECT_EQ(kept.after.redo, 0);
        EXPECT_TRUE(kept.after.modified);
        for (const EHistory history : {EHistory::Kept, EHistory::GoOn, EHistory::Cancel}) {
            SCOPED_TRACE(Name(history));
            const bool limited = history != EHistory::Kept && row.asks != EAsks::Never;
            // Over the text it changes: after go on the same text without a step and
            // without the older ones; after Cancel nothing changed.
            const CRun changed = RunRow(row, true, history);
            EXPECT_EQ(changed.asked, limited ? 1 : 0);
            if (limited && history == EHistory::Cancel) {
                EXPECT_TRUE(changed.after == changed.before)
                    << "after:  " << Shown(changed.after) << "\nbefore: " << Shown(changed.before);
            } else {
                EXPECT_EQ(changed.after.lines, kept.after.lines);
                EXPECT_EQ(changed.after.marks, kept.after.marks);
                EXPECT_EQ(changed.after.sel, kept.after.sel);
                EXPECT_TRUE(changed.after.modified);
                EXPECT_EQ(changed.after.undo, limited ? 0 : kept.after.undo);
                EXPECT_EQ(changed.after.redo, 0);
                EXPECT_EQ(changed.status, kept.status) << std::hex << changed.status;
            }
            // Over the text it leaves as it was: nothing changed, Undo and Redo as they were,
            // whatever the answer; asked only by a command that asks before it knows.
            const CRun same = RunRow(row, false, history);
            const bool asked = limited && row.asks == EAsks::Always;
            EXPECT_EQ(same.asked, asked ? 1 : 0);
            EXPECT_TRUE(same.after == same.before)
                << "after:  " << Shown(same.after) << "\nbefore: " << Shown(same.before);
            // Gone on over lines it leaves, the history it gave up came back whole; over
            // lines it changed, it went.
            EXPECT_EQ(same.putBack, asked && history == EHistory::GoOn ? 1 : 0);
            EXPECT_EQ(same.letGo, 0);
            EXPECT_EQ(changed.letGo, limited && history == EHistory::GoOn ? 1 : 0);
            if (!(asked && history == EHistory::Cancel)) {
                EXPECT_GE(same.status, 0) << std::hex << same.status;
            }
        }
    }
}

// Without room for a step's first records, Spaces to Tabs and Tabs to Spaces over lines they
// would leave as they are say nothing changed and tell no failure; over lines they would
// change they refuse as memory running out, changing nothing.
TEST(TooLongNoChange, ATabConversionWithoutRoomSaysNothingChangedWhereItWouldChangeNothing)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        bool toTabs;
        bool wouldChange;
    };
    const CCase cases[] = {
        {"spaces to tabs over lines without spaces", {u"ab", u"cd", u"ef"}, true, false},
        {"spaces to tabs over indented lines", {u"        ab", u"cd", u"ef"}, true, true},
        {"tabs to spaces over lines without tabs", {u"ab", u"cd", u"ef"}, false, false},
        {"tabs to spaces over a tab", {u"ab", u"\tcd", u"ef"}, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CAskingDoc doc;
        CTestPaneView pane(doc);
        doc.Load(c.lines);
        pane.view.SetLogicalCaretData({0, 1}, false);
        pane.window.Clear();
        const CSeen before = SeenOf(doc, pane);
        int32_t status = 0;
        {
            // The undo list has no room yet: its first records need an allocation this size
            // refuses, while a line's copy is far smaller.
            const CFailLargeAllocations fail(1024);
            status = pane.view.Tabify(c.toTabs, true);
        }
        const CSeen after = SeenOf(doc, pane);
        EXPECT_TRUE(after == before) << "after:  " << Shown(after) << "\nbefore: " << Shown(before);
        const bool told = pane.window.Called("ReportError " + std::to_string(uint32_t(ov::E_OUTOFMEMORY)));
        if (c.wouldChange) {
            EXPECT_EQ(status, ov::E_OUTOFMEMORY);
            EXPECT_TRUE(told);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_FALSE(told) << "told memory ran out for a conversion that changes nothing";
        }
        // With the room there, the same command changes exactly the lines it would change.
        EXPECT_GE(pane.view.Tabify(c.toTabs, true), 0);
        EXPECT_EQ(SeenOf(doc, pane).lines != before.lines, c.wouldChange);
    }
}

// A history held aside after go on without undo comes back only when the command changed no
// text and did not fail: a line written (every write moves the layout generation) without the
// document marked modified, a failure the command reports, an exception leaving the scope, or
// a text record written meanwhile each let it go, so Undo never replays records over a text
// they no longer fit.
TEST(TooLongNoChange, AHeldHistoryComesBackOnlyOverTheTextItWasHeldOver)
{
    struct CCase {
        const char* name;
        std::function<void(CAskingDoc&, CHistoryHeldUntilChange&)> meanwhile;
        bool back;
        std::u16string first;  ///< the first line afterwards
    };
    const CCase cases[] = {
        {"nothing changed", [](CAskingDoc&, CHistoryHeldUntilChange&) {}, true, u"ab"},
        {"a line written and not yet marked modified (memory ran out before)",
         [](CAskingDoc& doc, CHistoryHeldUntilChange&) {
             ASSERT_EQ(doc.RecordAt(0)->SetNewString(&doc, u"zz", 2, 0, true), ov::S_OK);
         },
         false, u"zz"},
        {"the command failed", [](CAskingDoc&, CHistoryHeldUntilChange& held) { held.Failed(); }, false, u"ab"},
        {"a text record written", [](CAskingDoc& doc, CHistoryHeldUntilChange&) {
             doc.SaveHistory(CPointU{0, 0}, CPointU{1, 0}, HistoryOp::Nothing, 0, u"a", 1, 0, true, 0);
         },
         false, u"ab"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CAskingDoc doc;
        CTestPaneView pane(doc);
        OpenWithHistory(doc, pane, {u"ab", u"cd", u"ef"});
        const int64_t putBack = CHistoryHeldUntilChange::PutBackCount();
        {
            CHistoryHeldUntilChange held(doc);
            ASSERT_TRUE(held.Hold());
            EXPECT_EQ(StepsOffered(doc, false), 0);
            EXPECT_EQ(StepsOffered(doc, true), 0);
            c.meanwhile(doc, held);
        }
        EXPECT_EQ(CHistoryHeldUntilChange::PutBackCount() - putBack, c.back ? 1 : 0);
        EXPECT_EQ(StepsOffered(doc, false), c.back ? 1 : 0);
        EXPECT_EQ(StepsOffered(doc, true), c.back ? 1 : 0);
        EXPECT_EQ(SeenOf(doc, pane).lines.rfind(c.first, 0), 0u) << "the text is not as the scope left it";
        // Undo and Redo offer nothing where the history went: the text stays as it is.
        if (!c.back) {
            const std::u16string lines = SeenOf(doc, pane).lines;
            pane.view.UndoRedo(false);
            pane.view.UndoRedo(true);
            EXPECT_EQ(SeenOf(doc, pane).lines, lines);
        }
    }
    // Left by an exception (memory ran out in the command), the held history goes.
    CPaneSettingsGuard settings;
    CAskingDoc doc;
    CTestPaneView pane(doc);
    OpenWithHistory(doc, pane, {u"ab", u"cd", u"ef"});
    bool held = false;
    auto command = [&] {
        CHistoryHeldUntilChange scope(doc);
        held = scope.Hold();
        ov::RaiseNoMemory();
    };
    EXPECT_FALSE(ov::CallCatchNoMemory(command));
    EXPECT_TRUE(held);
    EXPECT_EQ(StepsOffered(doc, false), 0);
    EXPECT_EQ(StepsOffered(doc, true), 0);
}

// The look whether a conversion or a tab conversion would change a line shows the command's
// progress and ends at its Cancel (looked at before the first line), having changed and
// asked nothing; a code page the run refuses is refused by the look in the run's words,
// never taken for a conversion that changes nothing.
TEST(TooLongNoChange, TheLookBeforeTheQuestionFollowsTheRunsProgressAndRefusals)
{
    CPaneSettingsGuard settings;
    CAskingDoc doc;
    CTestPaneView pane(doc);
    doc.Load({u"ab", u"\tcd", u"ef"});
    const CSeen before = SeenOf(doc, pane);
    CDocProgress cancelled;
    cancelled.m_bCancel = true;
    CDocProgress going;
    const CPointU end{2, 2};
    EXPECT_EQ(doc.ConvertWouldChange(&cancelled, {0, 0}, end, UpperCase, nullptr, nullptr, 0, u""), ov::E_ABORT);
    EXPECT_EQ(doc.ConvertWouldChange(&going, {0, 0}, end, UpperCase, nullptr, nullptr, 0, u""), 1);
    EXPECT_GE(going.m_nLastPos, 0) << "no progress shown";
    CDocProgress* const editProgress = doc.m_pEditProgress;
    doc.m_pEditProgress = &cancelled;
    EXPECT_EQ(doc.TabifyWouldChange(0, 3, false), ov::E_ABORT);
    doc.m_pEditProgress = editProgress;
    EXPECT_EQ(doc.TabifyWouldChange(0, 3, false), 1);
    EXPECT_EQ(doc.TabifyWouldChange(0, 1, false), 0);
    EXPECT_TRUE(SeenOf(doc, pane) == before);
    EXPECT_EQ(doc.m_prompt.m_nAsked, 0);

    // A conversion of bytes through a code page no converter opens: the look and the run
    // refuse alike, before any line changes.
    constexpr uint32_t BytesKind = 0x10005u;
    doc.m_nCodePage = 12345;
    const ov::HRESULT looked = doc.ConvertWouldChange(nullptr, {0, 0}, end, BytesKind, nullptr, nullptr, 0, u"");
    CPointU runEnd = end;
    const ov::HRESULT ran = doc.DoConvert1(nullptr, {0, 0}, runEnd, BytesKind, nullptr, nullptr, nullptr, {-1, -1},
                                           {-1, -1}, nullptr, nullptr, 0, u"");
    EXPECT_LT(ran, 0);
    EXPECT_EQ(looked, ran) << std::hex << uint32_t(looked);
    EXPECT_TRUE(SeenOf(doc, pane) == before);
}
