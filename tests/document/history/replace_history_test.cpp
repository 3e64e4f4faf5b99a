// The history of replace-all: replacement lists with merging, differences only and the
// CR LF correction, the prompt that drops collected undo texts, replacement records
// collected by an undo, and replaced-text runs with a shared old text.

#include "core/document/history/replace_history.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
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

/// The host's thread setting and the team size for the length of a scope.
struct CReplayThreads {
    explicit CReplayThreads(int threads)
        : m_nSaved(g_nMaxThread), m_nTeam(ParallelSortDetail::SetTeamThreadsForTest(threads))
    {
        g_nMaxThread = threads;
    }
    ~CReplayThreads()
    {
        g_nMaxThread = m_nSaved;
        ParallelSortDetail::SetTeamThreadsForTest(m_nTeam);
    }
    int m_nSaved, m_nTeam;
};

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
