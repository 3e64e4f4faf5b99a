// The history of replace-all: replacement lists with merging, differences only and the
// CR LF correction, the prompt that drops collected undo texts, replacement records
// collected by an undo, and replaced-text runs with a shared old text.

#include "core/document/history/replace_history.h"
#include "core/document/history/replay_rollback.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/replace_records.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/replay_threads.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>

#include <iterator>
#include <new>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::u16string TextOf(const CReplaceInfo& info)
{
    return std::u16string(info.m_pText, size_t(info.m_nLength));
}

TEST(ReplaceHistoryTest, AdjacentReplacementsBecomeOneEntry)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef"});
    std::vector<CReplaceInfo> list;
    CHistoryHeap heap;
    std::u16string scratch;
    doc.AddDiffReplaceInfoArray(&list, &heap, {0, 0}, u"ab", 2, u"X", 1, 0, {2, 0}, false, scratch);
    doc.AddDiffReplaceInfoArray(&list, &heap, {2, 0}, u"cd", 2, u"Y", 1, 0, {4, 0}, false, scratch);
    doc.AddDiffReplaceInfoArray(&list, &heap, {5, 0}, u"f", 1, u"", 0, 0, {6, 0}, false, scratch);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(TextOf(list[0]), u"XY");
    EXPECT_EQ(list[0].m_ptEnd.x, 4);
    EXPECT_EQ(list[1].m_pText, NULL_STR);
}

TEST(ReplaceHistoryTest, DifferencesOnlyKeepTheChangedCharacters)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef"});
    std::vector<CReplaceInfo> list;
    CHistoryHeap heap;
    std::u16string scratch;
    doc.AddDiffReplaceInfoArray(&list, &heap, {0, 0}, u"abcdef", 6, u"abXdef", 6, 0, {6, 0}, true, scratch);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_ptStart.x, 2);
    EXPECT_EQ(list[0].m_ptEnd.x, 3);
    EXPECT_EQ(TextOf(list[0]), u"X");
    doc.AddDiffReplaceInfoArray(&list, &heap, {0, 0}, u"abc", 3, u"abc", 3, 0, {3, 0}, true, scratch);
    EXPECT_EQ(list.size(), 1u) << "a text replaced by itself records nothing";
}

TEST(ReplaceHistoryTest, StartBetweenCrAndLfMovesBackWithACr)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cd"});
    doc.RecordAt(0)->SetLineEnd(LineEndCrLf);
    std::vector<CReplaceInfo> list;
    CHistoryHeap heap;
    std::u16string scratch;
    doc.AddDiffReplaceInfoArray(&list, &heap, {3, 0}, u"\n", 1, u"\nX", 2, uint64_t(1) << 29, {0, 1}, false,
                                scratch);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].m_ptStart.x, 2);
    EXPECT_EQ(TextOf(list[0]), u"\r\nX");
}

TEST(ReplaceHistoryTest, PromptDropsCollectedTextsOrCancels)
{
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        CTestDoc doc;
        doc.m_prompt.m_bConfirm = confirm;
        CHistoryHeap heap;
        std::vector<CStartEndBuf> collected(2);
        for (CStartEndBuf& entry : collected) {
            entry.m_pText = static_cast<char16_t*>(heap.Alloc(8));
            entry.m_pText[0] = 0;
        }
        const ov::HRESULT status = doc.ActualReplaceLoop_PromptDiscardUndo(collected, &heap);
        EXPECT_EQ(status, confirm ? 0 : static_cast<ov::HRESULT>(0x80004004u));
        EXPECT_EQ(collected.empty(), confirm);
        // Consent gives undo up (history off for the run); a refusal keeps what was kept.
        EXPECT_EQ(doc.m_state.m_bHistoryOff, confirm);
        EXPECT_EQ(doc.m_state.m_bHistoryLost, confirm);
    }
}

TEST(ReplaceHistoryTest, UndoAppliesCollectedReplacementsAtOnce)
{
    CTestDoc doc;
    doc.AppendLines({u"one X", u"two Y"});
    // What applying a list of two replacements left: a marker and their inverses, the
    // bottom-most change first.
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistoryReplaceArrayStart();
    doc.SaveHistory({4, 1}, {5, 1}, HistoryOp::Replacement, 0, u"de", 0, 0, false, RevisionModified);
    doc.SaveHistory({4, 0}, {5, 0}, HistoryOp::Replacement, 0, u"abc", 0, 0, false, RevisionModified);
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.TextOf(0), u"one abc");
    EXPECT_EQ(doc.TextOf(1), u"two de");
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0);
}

TEST(ReplaceHistoryTest, ReplacedTextRunUsesTheSharedOldText)
{
    CTestDoc doc;
    doc.AppendLines({u"a new b", u"c new d"});
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"old", 0, 2, false, RevisionModified);
    doc.SaveHistory({2, 0}, {5, 0}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                    RevisionModified);
    doc.SaveHistory({2, 1}, {5, 1}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                    RevisionModified);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.TextOf(0), u"a old b");
    EXPECT_EQ(doc.TextOf(1), u"c old d");
    // The text both records took out is kept once, as the redo step's shared text, which
    // opens the step.
    ASSERT_EQ(doc.m_RedoList.Size(), 3u);
    EXPECT_EQ(doc.m_RedoList[0].Op(), HistoryOp::SharedText);
    EXPECT_TRUE(doc.m_RedoList[0].StartsGroup());
    EXPECT_EQ(std::u16string(doc.m_RedoList[0].string), u"new");
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(doc.m_RedoList[k].Op(), HistoryOp::ReplaceText);
        EXPECT_TRUE(doc.m_RedoList[k].flag & HistoryFlag::SharedOld);
        EXPECT_TRUE(doc.m_RedoList[k].ContinuesGroup());
    }
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(doc.TextOf(0), u"a new b");
    EXPECT_EQ(doc.TextOf(1), u"c new d");
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.TextOf(0), u"a old b");
    EXPECT_EQ(doc.TextOf(1), u"c old d");
}

// One step holding two runs, each after its own shared old text (two replace-alls combined):
// undo gives each run its own text back.
TEST(ReplaceHistoryTest, TwoRunsInOneStepEachUseTheirOwnSharedOldText)
{
    CTestDoc doc;
    doc.AppendLines({u"a X b", u"c Y d"});
    doc.m_state.m_bNewUndoGroup = true;
    doc.m_state.m_nCombineUndo = 2;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"first", 0, 5, false, RevisionModified);
    doc.SaveHistory({2, 0}, {3, 0}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                    RevisionModified);
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"second", 0, 6, false, RevisionModified);
    doc.SaveHistory({2, 1}, {3, 1}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                    RevisionModified);
    doc.m_state.m_nCombineUndo = 0;
    CPointU caret{9, 9};
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    EXPECT_EQ(doc.TextOf(0), u"a first b");
    EXPECT_EQ(doc.TextOf(1), u"c second d");
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0) << "one step";
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1) << "redo offers it";
    const CPointU undoneAt = caret;
    // Redo puts both runs' new texts back in one step; a second undo gives the old ones again,
    // the caret where the first undo left it.
    ASSERT_TRUE(UndoOnce(doc, true, &caret));
    EXPECT_EQ(doc.TextOf(0), u"a X b");
    EXPECT_EQ(doc.TextOf(1), u"c Y d");
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    ASSERT_TRUE(UndoOnce(doc, false, &caret));
    EXPECT_EQ(doc.TextOf(0), u"a first b");
    EXPECT_EQ(doc.TextOf(1), u"c second d");
    EXPECT_EQ(caret.x, undoneAt.x);
    EXPECT_EQ(caret.y, undoneAt.y);
    EXPECT_FALSE(UndoOnce(doc, false)) << "nothing more to undo";
}

}  // namespace

namespace {

/// What a replay leaves that anyone can see or replay later: every line's text and line
/// flags, both lists' records with their texts, the modified flag.
struct CReplayState {
    std::vector<std::u16string> lines;
    std::vector<uint16_t> lineFlags;
    std::vector<std::tuple<uint32_t, int64_t, int64_t, uint32_t, uint32_t, std::u16string>> undo, redo;
    bool modified = false;
    bool operator==(const CReplayState&) const = default;
};

std::vector<std::tuple<uint32_t, int64_t, int64_t, uint32_t, uint32_t, std::u16string>> RecordsOf(
    const CHistoryList& list)
{
    std::vector<std::tuple<uint32_t, int64_t, int64_t, uint32_t, uint32_t, std::u16string>> records;
    for (const CHistoryRecord& r : list.m_aRecords)
        records.emplace_back(r.flag, r.topY, r.bottomY, r.topX, r.bottomX, std::u16string(r.Text()));
    return records;
}

CReplayState StateOf(CTestDoc& doc)
{
    CReplayState state;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        state.lines.push_back(doc.TextOf(y));
        state.lineFlags.push_back(doc.RecordAt(y)->m_wFlags);
    }
    state.undo = RecordsOf(doc.m_UndoList);
    state.redo = RecordsOf(doc.m_RedoList);
    state.modified = doc.m_bModified != 0;
    return state;
}

/// A run as a replace all of "old" by "new" leaves it over n lines, with lines whose text
/// was changed since (their record takes out another text), records that bring a longer
/// text back, and lines holding two records.
void BuildRun(CTestDoc& doc, int64_t n)
{
    std::vector<std::u16string> lines(size_t(n), u"a new b");
    for (int64_t y = 5; y < n; y += 997)
        lines[size_t(y)] = u"a NEW b";
    doc.AppendLines(lines);
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"old", 0, 2, false, RevisionModified);
    for (int64_t y = 0; y < n; ++y) {
        if (y % 1009 == 7)
            doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText, 0, u"older", 0, 0, false, RevisionModified);
        else
            doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                            RevisionModified);
        if (y % 4099 == 3)
            doc.SaveHistory({6, y}, {7, y}, HistoryOp::ReplaceText, 0, u"B", 0, 0, false, RevisionModified);
    }
}

}  // namespace

// A long run replayed on several threads leaves what the replay on one thread leaves, after
// the undo and after the redo: the texts, the line flags, both lists record for record,
// the modified flag; records the threads cannot replay in place (another text taken out,
// a longer one brought back, two on a line) come in their place.
TEST(ReplaceHistoryTest, ALongRunReplayedOnSeveralThreadsEqualsTheReplayOnOne)
{
    constexpr int64_t Lines = 150000;
    std::vector<CReplayState> states[2];
    for (int k = 0; k < 2; ++k) {
        const CReplayThreads threads(k == 0 ? 1 : 8);
        CTestDoc doc;
        BuildRun(doc, Lines);
        ASSERT_TRUE(UndoOnce(doc, false));
        states[k].push_back(StateOf(doc));
        ASSERT_TRUE(UndoOnce(doc, true));
        states[k].push_back(StateOf(doc));
        ASSERT_TRUE(UndoOnce(doc, false));
        states[k].push_back(StateOf(doc));
    }
    ASSERT_EQ(states[0].size(), states[1].size());
    const CReplayState& undone = states[1][0];
    EXPECT_EQ(undone.lines[0], u"a old b");
    EXPECT_EQ(undone.lines[5], u"a old b");  // the record puts its own text back
    EXPECT_EQ(undone.lines[7], u"a older b");
    EXPECT_EQ(undone.lines[3], u"a old B");
    EXPECT_EQ(states[1][1].lines[7], u"a new b");
    EXPECT_EQ(states[1][1].lines[5], u"a NEW b");
    for (size_t s = 0; s < states[0].size(); ++s) {
        SCOPED_TRACE(testing::Message() << "state " << s);
        EXPECT_TRUE(states[0][s].lines == states[1][s].lines);
        EXPECT_TRUE(states[0][s].lineFlags == states[1][s].lineFlags);
        EXPECT_TRUE(states[0][s].undo == states[1][s].undo);
        EXPECT_TRUE(states[0][s].redo == states[1][s].redo);
        EXPECT_EQ(states[0][s].modified, states[1][s].modified);
    }
}

namespace {

/// Index of the first record of line y in the list BuildRun leaves.
int64_t RecordOfLine(int64_t y)
{
    return 1 + y + (y + 4099 - 4) / 4099;
}

/// Answers "stop" from the n-th report on.
class CStopAtReport : public CDocProgress {
public:
    explicit CStopAtReport(int n) : m_nLeft(n) {}
    bool ReportPos(int64_t, int64_t, bool) override { return --m_nLeft > 0; }
    int m_nLeft;
};

}  // namespace

// A long run replayed in batches, whether a batch ends between two lines or between the two
// records of one line, leaves what the replay on one thread leaves after an undo, a redo
// and a second undo.
TEST(ReplaceHistoryTest, ALongRunSplitIntoBatchesEqualsTheReplayOnOne)
{
    constexpr int64_t Lines = 150000;
    const int64_t last = RecordOfLine(Lines) - 1;  // the record replayed first, alone
    const int64_t twoRecordLine = 3 + 4099 * 10;   // its second record follows its first
    ASSERT_GE(last - RecordOfLine(twoRecordLine), 0x10000);
    struct CCase {
        const char* name;
        int64_t batch;
    };
    const CCase cases[] = {
        {"one batch", 0},
        {"the smallest batches", 0x10000},
        {"between two lines", last - RecordOfLine(twoRecordLine)},
        {"inside a line", last - (RecordOfLine(twoRecordLine) + 1)},
    };
    std::vector<CReplayState> reference;
    {
        const CReplayThreads threads(1);
        CTestDoc doc;
        BuildRun(doc, Lines);
        for (const bool redo : {false, true, false}) {
            ASSERT_TRUE(UndoOnce(doc, redo));
            reference.push_back(StateOf(doc));
        }
    }
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CReplayThreads threads(8, c.batch);
        CTestDoc doc;
        BuildRun(doc, Lines);
        // The record where the batch ends lies on the line the case names.
        if (c.batch > 0x10000) {
            EXPECT_EQ(doc.m_UndoList[size_t(last - c.batch)].topY, twoRecordLine);
        }
        for (size_t s = 0; s < reference.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "state " << s);
            ASSERT_TRUE(UndoOnce(doc, s == 1));
            const CReplayState state = StateOf(doc);
            EXPECT_TRUE(state.lines == reference[s].lines);
            EXPECT_TRUE(state.lineFlags == reference[s].lineFlags);
            EXPECT_TRUE(state.undo == reference[s].undo);
            EXPECT_TRUE(state.redo == reference[s].redo);
            EXPECT_EQ(state.modified, reference[s].modified);
        }
    }
}

// An undo stopped between two batches splits the step where it stopped: the lines replayed
// are one step of the redo list, the others stay one step of the undo list, the document is
// modified; a second undo takes the rest back and two redos bring every line back, so no
// text is lost or replayed twice.
TEST(ReplaceHistoryTest, AnUndoStoppedBetweenBatchesSplitsTheStepWhereItStopped)
{
    constexpr int64_t Lines = 150000;
    CReplayState built, undone;
    {
        const CReplayThreads threads(1);
        CTestDoc doc;
        BuildRun(doc, Lines);
        built = StateOf(doc);
        ASSERT_TRUE(UndoOnce(doc, false));
        undone = StateOf(doc);
    }
    {
        const CReplayThreads scope(8, 0x10000);
        CTestDoc doc;
        BuildRun(doc, Lines);
        doc.m_bModified = 0;
        CStopAtReport stop(1);
        doc.m_pEditProgress = &stop;
        EXPECT_FALSE(UndoOnce(doc, false));
        doc.m_pEditProgress = nullptr;
        const CReplayState part = StateOf(doc);
        EXPECT_TRUE(part.modified);
        const size_t kept = doc.m_UndoList.Size();
        ASSERT_GT(kept, 1u);
        ASSERT_LT(kept, built.undo.size());
        // Every record left in the undo list is a line not yet replayed; every other line is.
        const int64_t firstReplayed = doc.m_UndoList.Back().topY + 1;
        for (int64_t y = 0; y < Lines; y += 101) {
            if (y == firstReplayed - 1)
                continue;  // a batch may end between the two records of this line
            const bool replayed = y >= firstReplayed;
            EXPECT_EQ(part.lines[size_t(y)], (replayed ? undone : built).lines[size_t(y)]) << "line " << y;
        }
        EXPECT_FALSE(doc.m_RedoList.Empty());
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_TRUE(StateOf(doc).lines == undone.lines);
        EXPECT_TRUE(doc.m_UndoList.Empty());
        ASSERT_TRUE(UndoOnce(doc, true));
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_TRUE(StateOf(doc).lines == built.lines);
        EXPECT_TRUE(doc.m_RedoList.Empty());
    }
}

namespace {

/// A run whose records each carry the text they bring back (a range rewrite's): no shared
/// text in it, so its replay gives the other list one record more (the shared one).
void BuildOwnTextRun(CTestDoc& doc, int64_t n)
{
    doc.AppendLines(std::vector<std::u16string>(size_t(n), u"a new b"));
    doc.m_state.m_bNewUndoGroup = true;
    for (int64_t y = 0; y < n; ++y)
        doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText, 0, u"old", 0, 0, false, RevisionModified);
}

}  // namespace

// The other list has room for the shared-text record a replay adds: it never grows (a copy
// of the whole list) on the last record.
TEST(ReplaceHistoryTest, AReplayMakesRoomForTheSharedTextItAdds)
{
    CTestDoc doc;
    BuildOwnTextRun(doc, 300);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.m_RedoList.Size(), 301u);
    EXPECT_EQ(doc.m_RedoList.m_aRecords.capacity(), 301u);
}

// Memory running out at any allocation of an undo of a run never changes a line without
// its record: an undo that succeeds is taken back whole by its redo, one that fails leaves
// the text as it was or gives both lists up.
TEST(ReplaceHistoryTest, MemoryRunningOutInAReplayNeverLeavesALineWithoutItsRecord)
{
    for (int64_t k = 1; k < 60; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        CTestDoc doc;
        BuildOwnTextRun(doc, 6);
        const CReplayState before = StateOf(doc);
        bool ok = false, fired = false;
        {
            CAllocationCountdown countdown(k);
            // The test document's recording observer allocates for each notice: a failure
            // there is the test's own, not the replay's, and that allocation is skipped.
            bool observer = false;
            try {
                ok = UndoOnce(doc, false);
            } catch (const std::bad_alloc&) {
                observer = true;
            }
            fired = countdown.Fired();
            if (observer)
                continue;
        }
        const CReplayState after = StateOf(doc);
        if (ok) {
            EXPECT_EQ(after.lines, std::vector<std::u16string>(6, u"a old b"));
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_TRUE(StateOf(doc).lines == before.lines);
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(StateOf(doc).lines, std::vector<std::u16string>(6, u"a old b"));
        } else {
            EXPECT_TRUE(after.lines == before.lines || (doc.m_UndoList.Empty() && doc.m_RedoList.Empty()));
        }
        if (!fired)
            break;
    }
}

namespace {

/// A worker's list of n records (kind 9, no text) with room for `room` more, merged after
/// a step of three records; the undo list's records afterwards.
std::vector<std::tuple<uint32_t, int64_t, int64_t, uint32_t, uint32_t, std::u16string>> Combined(
    size_t n, size_t room, int firstState, bool keepWorkerFlags)
{
    CTestDoc doc;
    doc.AppendLines({u"abc", u"def", u"ghi"});
    doc.m_state.m_bNewUndoGroup = true;
    for (int64_t y = 0; y < 3; ++y)
        doc.SaveHistory({1, y}, {2, y}, HistoryOp::ReplaceText, 0, u"x", 0, 0, false, RevisionModified);
    CHistoryList worker;
    worker.m_aRecords.reserve(n + room);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t flag = HistoryOp::ReplaceText | (k % 3 == 0 ? HistoryFlag::Continue : 0u);
        worker.m_aRecords.push_back(CHistoryRecord{nullptr, int64_t(k % 3), int64_t(k % 3), 0, uint32_t(k % 3 + 1),
                                                   RevisionModified, uint32_t(k % 3), flag});
    }
    doc.m_state.m_bNewUndoGroup = firstState != -1;
    doc.CombineThreadHistory(&worker, firstState, keepWorkerFlags);
    EXPECT_TRUE(worker.m_aRecords.empty());
    return RecordsOf(doc.m_UndoList);
}

}  // namespace

// A long worker list merged after a short history, moved up in its own room, gives the
// records the copy into the history gives (a list without room takes that road), flags and
// all, whatever the first list's state and whether the worker's flags are kept.
TEST(ReplaceHistoryTest, ALongWorkerListMergedInItsOwnRoomEqualsTheCopy)
{
    for (const int firstState : {-1, 0, 1}) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(testing::Message() << "first state " << firstState << ", keep " << keep);
            const auto copied = Combined(5000, 0, firstState, keep);
            const auto moved = Combined(5000, 16, firstState, keep);
            ASSERT_EQ(copied.size(), 5003u);
            EXPECT_TRUE(moved == copied);
            // Marked: every worker record after the first continues the step; kept: as the
            // worker left them.
            for (size_t k = 4; k < copied.size(); ++k)
                ASSERT_EQ((std::get<0>(copied[k]) & HistoryFlag::Continue) != 0, !keep || (k - 3) % 3 == 0) << k;
        }
    }
}

namespace {

/// What a user sees after one Undo or Redo and what a later one replays: whether it
/// replayed, the caret and selections it gives back, every line's text and line marks, both
/// lists record for record, the modified flag, what undo and redo offer next.
struct CStepState {
    bool ok = false;
    std::pair<int64_t, int64_t> caret, selStart, selEnd;
    std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> sels;
    CReplayState replay;
    int64_t undoGroups = 0, redoGroups = 0;
    bool operator==(const CStepState&) const = default;
};

CStepState ReplayStep(CTestDoc& doc, bool redo)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    CStepState seen;
    CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    seen.ok = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    if (sels)
        for (const CSel& sel : *sels)
            seen.sels.emplace_back(sel.m_nStartLine, sel.m_nStartPos, sel.m_nEndLine, sel.m_nEndPos);
    delete sels;
    seen.caret = {caret.x, caret.y};
    seen.selStart = {selStart.x, selStart.y};
    seen.selEnd = {selEnd.x, selEnd.y};
    seen.replay = StateOf(doc);
    seen.undoGroups = doc.GetUndoGroupCount(false, 100);
    seen.redoGroups = doc.GetUndoGroupCount(true, 100);
    return seen;
}

/// One row of the seeded table: a replace all through the find engine's front end, or a
/// run recorded record by record with lines changed since, own texts, longer texts brought
/// back and lines holding two records.
struct CSeededRun {
    const char* name;
    bool replaceAll;
    std::u16string find, replace;
};

/// A seeded document of `n` lines, most holding "needle" once or twice among other words.
std::vector<std::u16string> SeededRunLines(uint32_t seed, int64_t n)
{
    static const char16_t* const Words[] = {u"hay", u"x", u"42", u" ", u"ab", u"-", u"straw"};
    std::mt19937 rng(seed);
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < n; ++y) {
        std::u16string line;
        for (int k = int(rng() % 4); k > 0; --k)
            line += Words[rng() % std::size(Words)];
        const unsigned roll = rng() % 100;
        if (roll < 90)
            line += u"needle";
        line += Words[rng() % std::size(Words)];
        if (roll < 10)
            line += u"needle";
        lines.push_back(line);
    }
    return lines;
}

/// The document of a row: a replace all of the row's texts, or the recorded run, with the
/// caret put somewhere and the document saved before it (so that Undo clears it again).
void BuildSeeded(CTestDoc& doc, const CSeededRun& row, uint32_t seed, int64_t n)
{
    const CReplayThreads one(1);
    std::mt19937 rng(seed * 7919u);
    if (row.replaceAll) {
        doc.AppendLines(SeededRunLines(seed, n));
        doc.m_bModified = 0;
        doc.m_state.m_bNewUndoGroup = true;
        CPointU end{};
        int threads = 0;
        int64_t count = 0;
        long lines = 0;
        const ov::HRESULT status =
            doc.InitRegexReplaceString(nullptr, row.find, row.replace, {}, end, ovFindReplaceCase, false, nullptr,
                                       ReplaceKindReplace, false, &threads, &count, &lines, nullptr, -1);
        ASSERT_GE(status, 0);
        ASSERT_GT(count, int64_t(n / 2));
        return;
    }
    // Lines changed since their record was made take out another text; own texts and
    // texts longer than the one taken out go back one by one.
    std::vector<std::u16string> lines(size_t(n), u"a new b");
    std::vector<int> kind(static_cast<size_t>(n), 0);
    for (int64_t y = 0; y < n; ++y) {
        const unsigned roll = rng() % 1000;
        kind[size_t(y)] = roll < 3 ? 1 : roll < 6 ? 2 : roll < 9 ? 3 : roll < 12 ? 4 : 0;
        if (kind[size_t(y)] == 1)
            lines[size_t(y)] = u"a NEW b";
    }
    doc.AppendLines(lines);
    doc.m_bModified = 0;
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"old", 0, 2, false, RevisionModified);
    for (int64_t y = 0; y < n; ++y) {
        if (kind[size_t(y)] == 2)
            doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText, 0, u"older", 0, 0, false, RevisionModified);
        else if (kind[size_t(y)] == 3)
            doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText, 0, u"owe", 0, 0, false, RevisionModified);
        else
            doc.SaveHistory({2, y}, {5, y}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                            RevisionModified);
        if (kind[size_t(y)] == 4)
            doc.SaveHistory({6, y}, {7, y}, HistoryOp::ReplaceText, 0, u"B", 0, 0, false, RevisionModified);
    }
    doc.m_bModified = 1;
}

}  // namespace

// Seeded: Undo, Redo, Undo and Redo of a long run on 2, 4 and 15 workers, in batches of the
// usual size or of a seeded smaller one, each leave what the replay on one thread leaves:
// the caret and selections given back, every line's text and marks, both lists record for
// record, the modified flag and what undo and redo offer; the batches did go on the pool.
TEST(ReplaceHistoryTest, UndoAndRedoOfALongRunOnThePoolEqualTheReplayOnOneThreadStepAfterStep)
{
    constexpr int64_t Lines = 70000;
    const CSeededRun rows[] = {
        {"replace all, same length", true, u"needle", u"NEEDLE"},
        {"replace all, shorter", true, u"needle", u"pin"},
        {"replace all, longer", true, u"needle", u"needle42"},
        {"recorded run", false, u"", u""},
    };
    const bool redoOrder[] = {false, true, false, true};
    for (const CSeededRun& row : rows) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(testing::Message() << row.name << ", seed " << seed);
            std::vector<CStepState> reference;
            {
                CTestDoc doc;
                BuildSeeded(doc, row, seed, Lines);
                const CReplayThreads one(1);
                for (const bool redo : redoOrder)
                    reference.push_back(ReplayStep(doc, redo));
            }
            ASSERT_TRUE(reference.back().ok);
            std::mt19937 rng(seed);
            const int64_t smaller = 0x10000 + int64_t(rng() % 0x8000);
            int64_t pooled = 0;
            const std::pair<int, int64_t> runs[] = {{2, smaller}, {4, 0}, {15, smaller}, {15, 0}};
            for (const auto& [workers, batch] : runs) {
                SCOPED_TRACE(testing::Message() << workers << " workers, batch " << batch);
                CTestDoc doc;
                BuildSeeded(doc, row, seed, Lines);
                const CReplayThreads threads(workers, batch);
                const int64_t before = ParallelReplayRecordsForTest();
                for (size_t s = 0; s < reference.size(); ++s) {
                    SCOPED_TRACE(testing::Message() << "step " << s);
                    const CStepState seen = ReplayStep(doc, redoOrder[s]);
                    EXPECT_EQ(seen.ok, reference[s].ok);
                    EXPECT_TRUE(seen.replay.lines == reference[s].replay.lines);
                    EXPECT_TRUE(seen.replay.lineFlags == reference[s].replay.lineFlags);
                    EXPECT_TRUE(seen.replay.undo == reference[s].replay.undo);
                    EXPECT_TRUE(seen.replay.redo == reference[s].replay.redo);
                    EXPECT_TRUE(seen == reference[s]) << "caret, selections, modified flag and offers";
                }
                pooled += ParallelReplayRecordsForTest() - before;
            }
            EXPECT_GT(pooled, 0) << "batches went on the pool";
        }
    }
}

// Memory running out at any allocation of the calling thread in an Undo of a long run on
// the pool: an Undo that succeeds leaves what the replay on one thread leaves, one that
// fails leaves the text and both lists as they were, or gives both lists up.
TEST(ReplaceHistoryTest, MemoryRunningOutInAnUndoOnThePoolLeavesTheOneThreadStateOrTheTextAsItWas)
{
    constexpr int64_t Lines = 70000;
    const CSeededRun row{"replace all", true, u"needle", u"NEEDLE"};
    CReplayState reference;
    {
        CTestDoc doc;
        BuildSeeded(doc, row, 3, Lines);
        const CReplayThreads one(1);
        ASSERT_TRUE(UndoOnce(doc, false));
        reference = StateOf(doc);
    }
    int64_t pooled = 0;
    for (int64_t k = 1; k < 200; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        CTestDoc doc;
        BuildSeeded(doc, row, 3, Lines);
        const CReplayState before = StateOf(doc);
        const CReplayThreads threads(4);
        const int64_t batches = ParallelReplayRecordsForTest();
        bool ok = false, fired = false, observer = false;
        {
            CAllocationCountdown countdown(k);
            try {
                ok = UndoOnce(doc, false);
            } catch (const std::bad_alloc&) {
                observer = true;  // the test document's recording observer: the test's own
            }
            fired = countdown.Fired();
        }
        pooled += ParallelReplayRecordsForTest() - batches;
        if (observer)
            continue;
        const CReplayState after = StateOf(doc);
        if (ok) {
            EXPECT_TRUE(after == reference);
        } else {
            EXPECT_TRUE((after.lines == before.lines && after.undo == before.undo && after.redo == before.redo) ||
                        (doc.m_UndoList.Empty() && doc.m_RedoList.Empty()));
        }
        if (!fired)
            break;
    }
    EXPECT_GT(pooled, 0) << "batches went on the pool";
}

namespace {

/// Counts the team members handed to the pool, and hands them on.
std::atomic<int> g_nSubmitted{0};
bool CountingSubmit(void (*fn)(void*), void* arg)
{
    g_nSubmitted.fetch_add(1, std::memory_order_relaxed);
    return ov::SubmitWork(fn, arg);
}

/// Puts the replay's record fault and the team's submit back however a scope ends.
struct CReplaySeams {
    ~CReplaySeams()
    {
        SetReplayRecordNoMemoryForTest(0);
        SetRollBackNoMemoryForTest(false);
        ParallelSortDetail::SetTeamSubmitForTest(nullptr);
    }
};

bool Asked(const CTestDoc& doc, const std::string& what)
{
    return std::find(doc.m_prompt.m_asked.begin(), doc.m_prompt.m_asked.end(), what) != doc.m_prompt.m_asked.end();
}

}  // namespace

// The Undo of a replace all by a shorter text brings a longer text back on every record, so
// no slice could replay one in place: the run goes on the calling thread (its progress and
// cancel), and the Redo of it (a shorter text back) goes on the pool.
TEST(ReplaceHistoryTest, AnUndoBringingALongerTextBackStaysOnTheCallingThread)
{
    const CSeededRun row{"replace all, shorter", true, u"needle", u"pin"};
    CTestDoc doc;
    BuildSeeded(doc, row, 5, 140000);
    const CReplayThreads threads(15);
    const int64_t before = ParallelReplayRecordsForTest();
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(ParallelReplayRecordsForTest(), before) << "no record replayed in place on the pool";
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_GT(ParallelReplayRecordsForTest(), before + 0x10000) << "the Redo replayed in place on the pool";
}

// The host's thread setting at 1 with a wide team: the Undo of a step of more records than
// the survey reads first hands nothing to the pool (group start, runs, batches, truncate).
TEST(ReplaceHistoryTest, OneThreadAllowedByTheHostKeepsALongStepOffThePool)
{
    const CSeededRun row{"replace all", true, u"needle", u"NEEDLE"};
    CTestDoc reference, doc;
    BuildSeeded(reference, row, 6, 140000);
    BuildSeeded(doc, row, 6, 140000);
    {
        const CReplayThreads one(1);
        ASSERT_TRUE(UndoOnce(reference, false));
    }
    const CReplaySeams seams;
    const CReplayThreads team(15);
    g_nMaxThread = 1;
    ParallelSortDetail::SetTeamSubmitForTest(CountingSubmit);
    g_nSubmitted = 0;
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(g_nSubmitted.load(), 0);
    EXPECT_TRUE(StateOf(doc) == StateOf(reference));
}

namespace {

struct CReplayFaultRow {
    const char* name;
    CSeededRun run;
    int workers;
    int64_t failAt;   ///< the replay of one record that finds no memory (its count)
    bool changed;     ///< lines changed before it
    bool onThePool;   ///< records went on the pool before it
    bool putBack;     ///< the lines changed before it are put back (their way back recorded)
    bool rollBackRunsOut = false;  ///< the putting back itself finds no memory
};

/// One Undo into ok while a record's replay is set to find no memory; out of memory leaving
/// the core fails the test. Then the replay finds memory again.
void UndoOnceThenMemoryBack(CDocCore& doc, bool& ok)
{
    try {
        ok = UndoOnce(doc, false);
    } catch (const std::bad_alloc&) {
        FAIL() << "out of memory left the core";
    }
    SetReplayRecordNoMemoryForTest(0);
}

}  // namespace

// Memory running out in the replay of a record of a long run: before any line changed the
// text and both lists stay and the user is told memory ran out; after lines changed on the
// calling thread (the failing record's line as it was) those lines are put back from the
// records they left for the way back: text, marks and both lists as before, the user told
// memory ran out, and the next Undo takes the replace back; after lines changed on the pool
// with the failing record in a slice's rest every line whose text differs is marked
// changed, the document is modified, both lists go and the user is told in words that
// memory ran out. Where the putting back itself finds no memory, the run's own lines are
// marked changed and no other line's marks change: nothing of the text is lost, the user is
// told and both lists go.
TEST(ReplaceHistoryTest, MemoryRunningOutInARunAfterLinesChangedMarksThemAndTellsTheUser)
{
    const CReplayFaultRow rows[] = {
        {"shorter, on the calling thread, the putting back runs out", {"shorter", true, u"needle", u"pin"}, 15, 5000,
         true, false, false, true},
        {"shorter, first record", {"shorter", true, u"needle", u"pin"}, 15, 1, false, false, false},
        {"shorter, on the calling thread", {"shorter", true, u"needle", u"pin"}, 15, 5000, true, false, true},
        {"recorded run, a slice's rest", {"recorded run", false, u"", u""}, 15, 2, true, true, false},
    };
    for (const CReplayFaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        CTestDoc doc;
        BuildSeeded(doc, row.run, 7, 140000);
        const CReplayState before = StateOf(doc);
        const CReplaySeams seams;
        const CReplayThreads threads(row.workers);
        const int64_t pooled = ParallelReplayRecordsForTest();
        SetReplayRecordNoMemoryForTest(row.failAt);
        SetRollBackNoMemoryForTest(row.rollBackRunsOut);
        bool ok = true;
        ASSERT_NO_FATAL_FAILURE(UndoOnceThenMemoryBack(doc, ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(ParallelReplayRecordsForTest() > pooled, row.onThePool);
        const CReplayState after = StateOf(doc);
        if (!row.changed || row.putBack) {
            EXPECT_TRUE(after.lines == before.lines && after.lineFlags == before.lineFlags);
            EXPECT_EQ(after.modified, before.modified);
            EXPECT_TRUE(Asked(doc, "ErrorCode " + std::to_string(int32_t(0x8007000Eu))));
            EXPECT_TRUE(after.undo == before.undo) << "the undo list as before";
            EXPECT_TRUE(after.redo == before.redo) << "the redo list as before";
            // The run's records stayed: the next Undo takes the replace back, as it does in
            // a document whose memory never ran out.
            CTestDoc reference;
            BuildSeeded(reference, row.run, 7, 140000);
            ASSERT_TRUE(UndoOnce(reference, false));
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_TRUE(StateOf(doc) == StateOf(reference)) << "the next Undo as without the failure";
            EXPECT_NE(StateOf(doc).lines, before.lines);
            continue;
        }
        EXPECT_NE(after.lines, before.lines);
        EXPECT_TRUE(after.modified);
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_TRUE(doc.m_RedoList.Empty());
        EXPECT_TRUE(Asked(doc, "Message 1461 style 16")) << "the user is told memory ran out";
        for (size_t y = 0; y < after.lines.size(); ++y) {
            if (after.lines[y] != before.lines[y]) {
                ASSERT_TRUE(after.lineFlags[y] & LineFlag::Changed) << "line " << y;
            }
        }
        if (row.rollBackRunsOut) {
            // The run's lines are the lines whose text differs, and the line of the record
            // that found no memory (its text as it was): no other line's marks change.
            int64_t changedText = 0, markedAlike = 0;
            for (size_t y = 0; y < after.lines.size(); ++y) {
                changedText += after.lines[y] != before.lines[y];
                markedAlike += after.lines[y] == before.lines[y] && after.lineFlags[y] != before.lineFlags[y];
            }
            EXPECT_GT(changedText, 1000) << "the run changed lines before its record failed";
            EXPECT_LE(markedAlike, 1) << "only the failed record's own line besides";
        }
    }
}

namespace {

/// The seeded lines of a replace all of "needle" by "pin" in a document kept in the storage,
/// with the records that replace all leaves written as the run does (the shared old text,
/// one record a replaced text): the road that gives documents kept in a file a run of
/// replaced texts, where the test double's Replace All answers that it is not built.
::testing::AssertionResult BuildPinRun(CTestDoc& doc, EDocStorage storage, std::unique_ptr<CTempTestFile>& file,
                                       uint32_t seed, int64_t n)
{
    const std::vector<std::u16string> lines = SeededRunLines(seed, n);
    std::u16string text;
    std::vector<std::pair<int64_t, int64_t>> at;  // (column in the replaced line, line)
    for (size_t y = 0; y < lines.size(); ++y) {
        std::u16string line = lines[y];
        for (size_t x = line.find(u"needle"); x != std::u16string::npos; x = line.find(u"needle", x + 3)) {
            line.replace(x, 6, u"pin");
            at.emplace_back(int64_t(x), int64_t(y));
        }
        text += line + (y + 1 < lines.size() ? u"\n" : u"");
    }
    if (!FillDocument(doc, storage, text, file))
        return ::testing::AssertionFailure() << "not filled";
    // The lines replaced show the unsaved mark, as after the replace all.
    for (const auto& [x, y] : at)
        doc.RecordAt(y)->m_wFlags |= LineFlag::Changed;
    doc.m_bModified = 0;
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"needle", 6, 2, false, RevisionModified);
    for (const auto& [x, y] : at)
        doc.SaveHistory({x, y}, {x + 3, y}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                        RevisionModified);
    doc.m_bModified = 1;
    return ::testing::AssertionSuccess();
}

/// Each line's two change marks.
std::vector<uint32_t> ChangeMarksOf(CTestDoc& doc)
{
    std::vector<uint32_t> marks;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        marks.push_back(uint32_t(rec->m_wFlags & LineFlag::Changed) << 8 | (rec->m_byFlags & LINE_CHANGED_BEFORE));
    }
    return marks;
}

}  // namespace

// The put-back row on documents kept in a file (the temporary line file, UTF-16 and UTF-8
// files read in place): memory running out in the Undo of a run's record on the calling
// thread after the records before it changed their lines puts those lines back: text, change
// marks, modified flag and both lists as before, the user told memory ran out, and the next
// Undo gives what it gives without the failure.
TEST(ReplaceHistoryTest, MemoryRunningOutInARunPutsTheChangedLinesBackInADocumentKeptInAFile)
{
    constexpr int64_t Lines = 20000;
    for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(BuildPinRun(doc, storage, file, 7, Lines));
        const CReplayState before = StateOf(doc);
        const std::vector<uint32_t> marksBefore = ChangeMarksOf(doc);
        const CReplaySeams seams;
        const CReplayThreads threads(15);
        SetReplayRecordNoMemoryForTest(5000);
        bool ok = true;
        ASSERT_NO_FATAL_FAILURE(UndoOnceThenMemoryBack(doc, ok));
        EXPECT_FALSE(ok);
        const CReplayState after = StateOf(doc);
        EXPECT_TRUE(after.lines == before.lines) << "the text as before";
        EXPECT_TRUE(ChangeMarksOf(doc) == marksBefore) << "every line's marks as before";
        EXPECT_EQ(after.modified, before.modified);
        EXPECT_TRUE(Asked(doc, "ErrorCode " + std::to_string(int32_t(0x8007000Eu))));
        EXPECT_TRUE(after.undo == before.undo) << "the undo list as before";
        EXPECT_TRUE(after.redo == before.redo) << "the redo list as before";
        CTestDoc reference;
        std::unique_ptr<CTempTestFile> referenceFile;
        ASSERT_TRUE(BuildPinRun(reference, storage, referenceFile, 7, Lines));
        ASSERT_TRUE(UndoOnce(reference, false));
        ASSERT_TRUE(UndoOnce(doc, false));
        const CReplayState undone = StateOf(doc), wanted = StateOf(reference);
        EXPECT_TRUE(undone.lines == wanted.lines && undone.undo == wanted.undo && undone.redo == wanted.redo &&
                    undone.modified == wanted.modified)
            << "the next Undo as without the failure";
        EXPECT_TRUE(ChangeMarksOf(doc) == ChangeMarksOf(reference));
        EXPECT_NE(undone.lines, before.lines);
    }
}

// Seeded: the step survey of random lists (sizes around the serial head, several of its
// chunks on the pool, group starts near and far, shared texts anywhere, runs of replaced
// texts among other records) answers what simple scans answer: the group start, the runs,
// and the last shared text at or before each record asked with falling i.
TEST(ReplaceHistoryTest, TheStepSurveyEqualsSimpleScansOfTheList)
{
    const size_t sizes[] = {1, 2, 0x10000 - 1, 0x10000 + 5, 0x40000, 0x40000 * 5 + 123};
    const CReplayThreads threads(15);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        for (const size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", size " << size);
            std::mt19937 rng(seed * 131u + uint32_t(size));
            // Few group starts, placed by the seed: none, near the end or far back.
            const size_t nearEnd = size - 1 - rng() % std::min<size_t>(size, 70);
            const size_t groupStart = seed % 3 == 0 ? 0 : seed % 3 == 1 ? nearEnd : rng() % size;
            CHistoryList list;
            list.m_aRecords.resize(size, CHistoryRecord{});
            const unsigned sharedPer = 1 + rng() % 50000;
            for (size_t k = 0; k < size; ++k) {
                const unsigned roll = rng();
                uint32_t op = roll % 8 < 5 ? HistoryOp::ReplaceText : HistoryOp::InsertRange;
                if (roll % sharedPer == 0)
                    op = HistoryOp::SharedText;
                const bool starts = k == groupStart || (k < groupStart && roll % 9000 == 0);
                list.m_aRecords[k].flag = op | (starts ? 0 : HistoryFlag::Continue);
            }
            size_t start = 0;
            for (size_t k = size; k-- > 0;) {
                if (list[k].StartsGroup()) {
                    start = k;
                    break;
                }
            }
            size_t runs = 0;
            for (size_t k = start; k < size; ++k)
                runs += list[k].Op() == HistoryOp::ReplaceText &&
                        (k == start || list[k - 1].Op() != HistoryOp::ReplaceText);
            CStepSurvey survey(list);
            ASSERT_EQ(survey.GroupStart(), start);
            ASSERT_EQ(survey.Runs(), runs);
            size_t shared = CStepSurvey::None;
            size_t asked = size;
            for (size_t k = start; k < size; ++k) {
                if (list[k].Op() == HistoryOp::SharedText)
                    shared = k;
            }
            // Falling questions, in steps of random length; the naive answer scans down.
            while (asked > start) {
                asked -= std::min<size_t>(asked - start, 1 + rng() % 3000);
                while (shared != CStepSurvey::None && shared > asked) {
                    size_t k = shared;
                    shared = CStepSurvey::None;
                    while (k-- > start) {
                        if (list[k].Op() == HistoryOp::SharedText) {
                            shared = k;
                            break;
                        }
                    }
                }
                ASSERT_EQ(survey.SharedAtOrBefore(asked), shared) << "record " << asked;
            }
        }
    }
}

// An Undo and Redo of a run of several pool batches of the smallest size each leave what
// the replay on one thread leaves.
TEST(ReplaceHistoryTest, ARunOfSeveralPoolBatchesEqualsTheReplayOnOneThread)
{
    constexpr int64_t Lines = 140000;
    const CSeededRun rows[] = {
        {"replace all, same length", true, u"needle", u"NEEDLE"},
        {"recorded run", false, u"", u""},
    };
    for (const CSeededRun& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CStepState> reference, seen;
        {
            CTestDoc doc;
            BuildSeeded(doc, row, 9, Lines);
            const CReplayThreads one(1);
            for (const bool redo : {false, true})
                reference.push_back(ReplayStep(doc, redo));
        }
        CTestDoc doc;
        BuildSeeded(doc, row, 9, Lines);
        const CReplayThreads threads(15, 0x10000);
        const int64_t before = ParallelReplayRecordsForTest();
        for (const bool redo : {false, true})
            seen.push_back(ReplayStep(doc, redo));
        EXPECT_GT(ParallelReplayRecordsForTest(), before) << "records replayed in place on the pool";
        for (size_t s = 0; s < seen.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s);
            EXPECT_TRUE(seen[s].replay == reference[s].replay);
            EXPECT_TRUE(seen[s] == reference[s]);
        }
    }
}
