// The undo history's appenders: grouping and routing, trimming, the record limit,
// reservation, the overflow check, caret records and the record layout.

#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/sel_records_later.h"
#include "core/document/save/memory_writer.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The load ForcedLoad reports. Tests change it between calls, so one document can be filled at a
// low load and trimmed at a high one.
uint32_t g_nLoad = 0;
// A plain function, so it fits both a document's own source and the process-wide one. It reads the
// global at each call, so a load set after the source was installed still takes effect.
uint32_t ForcedLoad()
{
    return g_nLoad;
}

/// 'S' for a record that starts a group, 'c' for one that continues, 'm' for a marker.
std::string Pattern(const CHistoryList& list)
{
    std::string out;
    // The operation is tested before the group flag, so a marker shows as 'm' whether or not it
    // also starts a group.
    for (const CHistoryRecord& r : list.m_aRecords)
        out += r.Op() == HistoryOp::Marker ? 'm' : r.StartsGroup() ? 'S' : 'c';
    return out;
}

/// Runs a script of steps on a document: g new group, c0/c1/c2 combine, n/u/r normal,
/// undoing or redoing, s a recorded step, b a fast backspace, d a fast deletion.
void Play(CTestDoc& doc, const std::string& script)
{
    std::istringstream in(script);
    std::string step;
    // The words act on the document's own state and nothing is reset at the end: a script ending
    // in u leaves the document undoing for the next call.
    CEditState& st = doc.m_state;
    // Starts at 0 in each call, so records of two scripts can carry the same line numbers.
    int64_t line = 0;
    while (in >> step) {
        // Only asks for a group. The next recorded step takes the request up, so "g s s" gives Sc
        // and not SS.
        if (step == "g") {
            st.m_bNewUndoGroup = true;
        } else if (step[0] == 'c') {
            st.m_nCombineUndo = uint8_t(step[1] - '0');
        } else if (step == "n" || step == "u" || step == "r") {
            // Each of the three words sets both flags, so undoing and redoing are never on
            // together after it, and n turns both off.
            st.m_bUndoing = step == "u";
            st.m_bRedoing = step == "r";
        } else if (step == "s") {
            // The range and text are fixed and only the line differs. No text length is given (0),
            // so the text is taken up to its end.
            doc.SaveHistory({0, line}, {3, line}, HistoryOp::DeleteText, 0, u"abc", 0, 0, false, 0);
        } else if (step == "b") {
            doc.SaveHistoryBackspaceFast({1, line}, u'x', HistoryOp::InsertChar, RevisionModified);
        } else if (step == "d") {
            doc.SaveHistoryDeleteFast(0, 2, line, u"xy", RevisionModified);
        }
        ++line;
    }
}

// Gives each test a document of forty lines with a memory load under the test's control, and puts
// the process-wide host settings back afterwards, as several tests write to them.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_HostSettings;
        doc.AppendLines(std::vector<std::u16string>(40, u"line"));
        // Without a source of its own the document would read the process-wide load, and trims
        // could come from outside the test.
        doc.m_pfnMemoryLoad = ForcedLoad;
        // The global outlives a test: CheckUndoOverflow, for one, ends with it at 10.
        g_nLoad = 0;
    }
    void TearDown() override { g_HostSettings = m_saved; }
    CTestDoc doc;
    CHostSettings m_saved;
};

// Runs scripts and compares the shape of both lists. The last row shows how the two meet: d while
// undoing goes to the redo list, then the plain s clears that list and, with no g before it,
// continues the undo list's old group, giving Sc.
TEST_F(HistoryTest, GroupingAndRouting)
{
    struct CCase {
        const char* name;
        const char* script;
        const char* undo;
        const char* redo;
    };
    // Combining (c2) lets the first start through and holds back the later ones. In the fourth row
    // the starts asked during it stay pending, so the step after c0 opens a group though no g
    // stands right before it: SccS.
    const CCase Cases[] = {
        {"one_group_start_then_two_continue", "g s s s", "Scc", ""},
        {"a_start_before_each_makes_three_groups", "g s g s g s", "SSS", ""},
        {"combining_two_commands_gives_one_group", "c2 g s g s c0 g s", "ScS", ""},
        {"combining_keeps_pending_start_until_it_ends", "c2 g s g s g s c0 s", "SccS", ""},
        {"undoing_fills_only_the_redo_list", "g s u g s s", "S", "Sc"},
        {"redoing_keeps_the_redo_list", "g s u g s r g s", "SS", "S"},
        {"a_new_edit_clears_the_redo_list", "g s u g s n g s", "SS", ""},
        {"backspace_while_undoing_goes_to_redo", "g s u g s b", "S", "Sc"},
        {"backspace_while_redoing_keeps_redo", "g s u g s r g b", "SS", "S"},
        {"backspace_outside_replay_clears_redo", "g s u g s n g b", "SS", ""},
        {"fast_delete_routes_like_the_others", "g s u g s d n s", "Sc", ""},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each row, since a script can leave its undo, redo or combine state
        // behind.
        CTestDoc d;
        d.AppendLines(std::vector<std::u16string>(20, u"line"));
        Play(d, c.script);
        EXPECT_EQ(Pattern(d.m_UndoList), c.undo);
        EXPECT_EQ(Pattern(d.m_RedoList), c.redo);
    }
}

TEST_F(HistoryTest, BackspaceWhileUndoingLeavesRedoIntactAndPutsTheInverseThere)
{
    Play(doc, "g s u g s s");
    // A copy, as the list itself grows in the next step.
    const CHistoryRecords redoBefore = doc.m_RedoList.m_aRecords;
    // The script asks for no group, so the backspace joins the redo group already begun.
    Play(doc, "u b");
    ASSERT_EQ(doc.m_RedoList.Size(), redoBefore.size() + 1);
    // Comparing the lines shows that the earlier redo records kept their order and that the new
    // one went to the end.
    for (size_t i = 0; i < redoBefore.size(); ++i)
        EXPECT_EQ(doc.m_RedoList[i].topY, redoBefore[i].topY);
    // Play passes InsertChar with the character x: the record holds what brings the deleted
    // character back.
    EXPECT_EQ(doc.m_RedoList.Back().Op(), HistoryOp::InsertChar);
    EXPECT_EQ(doc.m_RedoList.Back().Char(), uint32_t(u'x'));
    EXPECT_EQ(doc.m_UndoList.Size(), 1u);
}

// Three steps with modes 0, 1 and 2 (the argument before the bool). Mode 0 takes the modified
// state from the document, mode 1 says not modified and mode 2 says modified, whatever the
// document's own flag is.
TEST_F(HistoryTest, RecordFieldsAndNotifications)
{
    doc.m_bModified = 1;
    doc.m_state.m_bNewUndoGroup = true;
    // Extra attributes for the next record. They must show in the first record and be 0
    // afterwards, or the second record would carry them too.
    doc.m_state.m_wGroupFlags = 0x0300;
    CPointU out{-5, -5};
    doc.SaveHistory({2, 4}, {7, 6}, HistoryOp::InsertRange, 'q', u"", 0, 0, false, 9, &out);
    doc.SaveHistory({1, 8}, {9, 9}, HistoryOp::BackspaceChar, 0x1F600, nullptr, 0, 1, false, 5, &out);
    doc.SaveHistory({0, 2}, {0, 5}, HistoryOp::RevisionRun, 0, nullptr, 0, 2, false, 3);
    ASSERT_EQ(doc.m_UndoList.Size(), 3u);
    const CHistoryRecord& a = doc.m_UndoList[0];
    EXPECT_EQ(a.string, nullptr) << "an empty text is no text";
    EXPECT_EQ(a.flag, HistoryOp::InsertRange | 0x0300u | HistoryFlag::ModifiedBefore);
    EXPECT_EQ(a.bottomY, 6);
    EXPECT_EQ(a.bottomX, 7u);
    EXPECT_EQ(doc.m_state.m_wGroupFlags, 0) << "the attributes are used once";
    const CHistoryRecord& b = doc.m_UndoList[1];
    EXPECT_EQ(b.flag, HistoryOp::BackspaceChar | HistoryFlag::Continue) << "mode 1 says not modified";
    EXPECT_EQ(b.bottomY, 0);
    EXPECT_EQ(b.Char(), 0x1F600u);
    // The third call passes no out position, so this is still what the second call wrote: the top
    // line of {1, 8}. For an inserted range it would be the bottom.
    EXPECT_EQ(out.y, 8) << "the top for other operations";
    // The character lies above U+FFFF, so the kept text is a surrogate pair of two units.
    EXPECT_EQ(doc.m_state.m_strLastDeleted, std::u16string(u"\U0001F600"));
    EXPECT_EQ(doc.m_ptLastEdit.y, 2);
    EXPECT_EQ(doc.m_observer.m_lines,
              (std::vector<std::string>{"Redraw 4 7 0x107000000", "Changed 4 7", "Marked 4 7", "Redraw 8 9 0x107000000",
                                        "Changed 8 9", "Marked 8 9", "Redraw 2 6 0x107000000", "Changed 2 6"}));
    EXPECT_EQ(doc.m_observer.m_nStepUpdates, 3);
}

// The fast appenders take the modified state from the document at the time of the call, so the
// flag is switched between them. The last record comes from SaveHistory with mode 2, which sets
// the flag on an unmodified document.
TEST_F(HistoryTest, ModifiedFlagReachesTheRecords)
{
    doc.SetModifiedFlagInternal(true);
    EXPECT_EQ(doc.m_bModified, 1);
    EXPECT_EQ(doc.m_nModifyCount, 1u);
    doc.SaveHistoryInsertCharFast({0, 0}, u'a', 0);
    doc.SetModifiedFlagInternal(false);
    doc.SaveHistoryInsertCharFast({1, 0}, u'b', 0);
    doc.SaveHistory({2, 0}, {2, 0}, HistoryOp::InsertChar, u'c', nullptr, 0, 2, false, 0);
    EXPECT_EQ(doc.m_nModifyCount, 2u);
    EXPECT_EQ(doc.m_UndoList[0].flag & HistoryFlag::ModifiedBefore, HistoryFlag::ModifiedBefore);
    EXPECT_EQ(doc.m_UndoList[1].flag & HistoryFlag::ModifiedBefore, 0u);
    EXPECT_EQ(doc.m_UndoList[2].flag & HistoryFlag::ModifiedBefore, HistoryFlag::ModifiedBefore) << "mode 2";
}

// The observer may move the out position of a typed change. Outside an undo it is asked for the
// step; during one only the first record asks, and m_bObserverAsked keeps the later ones from
// asking again.
TEST_F(HistoryTest, OutPositionAndObserverAskedOncePerReplay)
{
    CPointU out;
    doc.SaveHistory({1, 1}, {4, 2}, HistoryOp::InsertRange, 0, nullptr, 0, 0, true, 0, &out);
    // The observer has not been told to move anything yet, so the position is the inserted range's
    // bottom, {4, 2}.
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 2);
    doc.m_observer.m_bMoveOnCharTyped = true;
    // The answer differs from the range's own end {4, 2}, so the out position tells whether the
    // observer was asked.
    doc.m_observer.m_xTypedBottom = 9;
    doc.m_observer.m_yTypedBottom = 3;
    doc.m_state.m_bUndoing = true;
    doc.SaveHistory({1, 1}, {4, 2}, HistoryOp::InsertRange, 0, u"t", 0, 0, true, 0, &out);
    doc.SaveHistory({1, 1}, {4, 2}, HistoryOp::InsertRange, 0, u"t", 0, 0, true, 0, &out);
    // Had the third call asked, x would be 9.
    EXPECT_EQ(out.x, 4) << "the second record of the undo does not ask";
    // Three calls, two questions: the one before the undo and the first one in it.
    ASSERT_EQ(doc.m_observer.m_typed.size(), 2u);
    EXPECT_EQ(std::get<0>(doc.m_observer.m_typed[1]) & HistoryFlag::Undoing, HistoryFlag::Undoing);
    // The first call passed a null text, which reaches the observer as an empty one.
    EXPECT_EQ(std::get<2>(doc.m_observer.m_typed[0]), u"");
    EXPECT_TRUE(doc.m_state.m_bObserverAsked);
}

TEST_F(HistoryTest, FastAppendersRecords)
{
    doc.m_state.m_bNewUndoGroup = true;
    // Longer than an insert record keeps: the text is cut to 61 characters and three dots, 64 in
    // all.
    const std::u16string longText(70, u'k');
    doc.SaveHistoryInsertStringFast({0, 1}, {70, 1}, HistoryOp::InsertRange, 4, longText.c_str());
    doc.SaveHistoryInsertStringFast({0, 2}, {3, 2}, HistoryOp::InsertRange, 4, u"abc");
    // The deleted text holds a line end, so the record must carry the LineBreak flag; the next
    // call, with a text of one line, must not.
    doc.SaveHistoryDeleteFast(2, 5, 3, u"a\r\nb", 6);
    doc.SaveHistoryDeleteFast(2, 5, 4, u"abc", 6);
    doc.SaveHistoryInsertCharFast({3, 5}, u'z', 7);
    ASSERT_EQ(doc.m_UndoList.Size(), 5u);
    EXPECT_EQ(std::u16string(doc.m_UndoList[0].string), std::u16string(61, u'k') + u"...");
    EXPECT_EQ(doc.m_UndoList[1].string, nullptr) << "only a group's first record keeps its text";
    // ByCommand is added by the appender itself, as the call passes no flags. Continue shows that
    // the group opened by the first insert goes on.
    EXPECT_EQ(doc.m_UndoList[2].flag,
              HistoryOp::DeleteText | HistoryFlag::ByCommand | HistoryFlag::LineBreak | HistoryFlag::Continue);
    EXPECT_EQ(std::u16string(doc.m_UndoList[2].string), u"a\r\nb");
    EXPECT_EQ(doc.m_UndoList[3].flag & HistoryFlag::LineBreak, 0u);
    EXPECT_EQ(doc.m_UndoList[4].Char(), uint32_t(u'z'));
    EXPECT_EQ(doc.m_UndoList[4].revision, 7u);
    EXPECT_TRUE(doc.m_state.m_strLastDeleted.empty()) << "command deletions are not the last deleted text";
}

// Two states discard steps: history off, set from outside, and history lost, which ends at the
// next group start.
TEST_F(HistoryTest, DiscardingTheHistory)
{
    Play(doc, "g s s");
    doc.m_state.m_bHistoryOff = true;
    // A step while history is off does more than go unrecorded: it empties the list, so no older
    // step can be undone across the gap.
    Play(doc, "s");
    EXPECT_TRUE(doc.m_UndoList.Empty());
    // Records even with the history off, so the list goes from 0 to 1 record. That record is what
    // the lost state must clear below.
    doc.SaveHistoryInsertStringFastLoop({0, 0}, {1, 0}, HistoryOp::InsertRange, 0);
    EXPECT_EQ(doc.m_UndoList.Size(), 1u) << "the loop appender has no discard test";
    doc.m_state.m_bHistoryOff = false;
    doc.m_state.m_bHistoryLost = true;
    // No g in this script, so the step belongs to the group whose history was lost, and the record
    // made above goes.
    Play(doc, "s");
    EXPECT_TRUE(doc.m_UndoList.Empty()) << "a lost history stays lost within the group";
    Play(doc, "g s");
    EXPECT_EQ(doc.m_UndoList.Size(), 1u) << "a new group gets a new chance";
    EXPECT_FALSE(doc.m_state.m_bHistoryLost);
}

TEST_F(HistoryTest, TakingTextIntoTheUndoListOnly)
{
    // A text made in the undo list's heap: a record of the undo list takes it over; every
    // other route copies it or records nothing, and the text stays the caller's.
    struct CCase {
        const char* name;
        bool undoing, historyOff, limitReached;
        bool taken;
    };
    const CCase cases[] = {
        {"undo_list", false, false, false, true},
        {"redo_list_while_undoing", true, false, false, false},
        {"history_off", false, true, false, false},
        {"record_limit", false, false, true, false},
    };
    const std::u16string old = u"old\r\ntext";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines({u"a", u"b"});
        d.m_state.m_bNewUndoGroup = true;
        d.m_state.m_bUndoing = c.undoing;
        d.m_state.m_bHistoryOff = c.historyOff;
        // With a limit of 0 the very first record is already too many.
        if (c.limitReached)
            d.m_nUndoRecordLimit = 0;
        // The text below must come from the undo list's own heap, and a new list has none until
        // asked.
        ASSERT_TRUE(d.m_UndoList.m_heap.EnsureHeap());
        void* heap = d.m_UndoList.m_heap.m_hHeap;
        ++d.m_UndoList.m_nLoans;  // held as the rewrite frame holds it: a clear keeps the heap
        // One unit more than the text for the closing zero.
        auto* text = static_cast<char16_t*>(ov::PrivateHeapAlloc(heap, (old.size() + 1) * sizeof(char16_t)));
        ASSERT_NE(text, nullptr);
        std::copy(old.begin(), old.end(), text);
        text[old.size()] = 0;
        // The call sets the pointer it was given to null when it takes the text, so the address is
        // kept apart to compare with.
        char16_t* const made = text;
        EXPECT_EQ(d.SaveHistoryTakingText({0, 0}, {1, 1}, HistoryOp::DeleteText | HistoryFlag::ByCommand, text,
                                          int64_t(old.size()), 0, false, RevisionModified),
                  0);
        // While undoing, the record goes to the redo list. Its texts live in another heap, which
        // is why the text is copied there and not taken over.
        CHistoryList& list = c.undoing ? d.m_RedoList : d.m_UndoList;
        if (c.taken) {
            EXPECT_EQ(text, nullptr);
            ASSERT_EQ(list.Size(), 1u);
            EXPECT_EQ(list[0].string, made) << "no copy";
        } else {
            EXPECT_EQ(text, made) << "the caller keeps its text";
            if (c.undoing) {
                ASSERT_EQ(list.Size(), 1u);
                EXPECT_NE(list[0].string, made);
                EXPECT_EQ(std::u16string(list[0].string), old);
            } else {
                EXPECT_TRUE(d.m_UndoList.Empty());
            }
            // A text not taken is still the caller's to free. The free succeeds only while the
            // heap lives and the list has not freed the text itself.
            EXPECT_TRUE(ov::PrivateHeapFree(heap, text));
        }
        // Two of the rows empty the undo list. The loan counted above is what lets the heap
        // outlive that.
        EXPECT_EQ(d.m_UndoList.m_heap.m_hHeap, heap);
        // The loan is given back before the document goes, so that its list may let the heap go.
        --d.m_UndoList.m_nLoans;
        d.m_state.m_bUndoing = false;
    }
}

// Ten records fill the limit. The eleventh step drops the whole list and sets the lost flag; the
// twelfth and thirteenth find the flag set and neither record nor tell the user again.
TEST_F(HistoryTest, RecordLimitDropsTheListOnceAndTheNextGroupRecords)
{
    doc.m_nUndoRecordLimit = 10;
    doc.m_state.m_bNewUndoGroup = true;
    for (int i = 0; i < 10; ++i)
        Play(doc, "s");
    EXPECT_EQ(doc.m_UndoList.Size(), 10u);
    Play(doc, "s s s");
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_TRUE(doc.m_state.m_bHistoryLost);
    EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"}) << "told once, without cancel";
    // The group start clears the lost flag, so recording begins anew from an empty list.
    Play(doc, "g s s");
    EXPECT_EQ(Pattern(doc.m_UndoList), "Sc");
    EXPECT_FALSE(doc.m_state.m_bHistoryLost);
}

// The list holds 5 records under a limit of 10. Room for 4 more makes 9 and fits; room for 6 makes
// 11, so the user is asked. A refusal leaves the history alone and returns an error, an acceptance
// drops it and returns 1.
TEST_F(HistoryTest, ReserveUndoHistory)
{
    struct CCase {
        const char* name;
        uint64_t n;
        bool confirm;
        ov::HRESULT status;
        size_t undoAfter;
        bool lost;
    };
    const CCase Cases[] = {
        {"room_is_made", 4, false, 0, 5, false},
        {"refused_changes_nothing", 6, false, ov::HRESULT(0x80004004u), 5, false},
        {"accepted_drops_the_history", 6, true, 1, 0, true},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines(std::vector<std::u16string>(10, u"x"));
        d.m_nUndoRecordLimit = 10;
        Play(d, "g s s s s s");
        d.m_prompt.m_bConfirm = c.confirm;
        EXPECT_EQ(d.ReserveUndoHistory(c.n, true), c.status);
        EXPECT_EQ(d.m_UndoList.Size(), c.undoAfter);
        EXPECT_EQ(d.m_state.m_bHistoryLost, c.lost);
        if (c.status == 0) {
            // The 5 records there and the 4 reserved, so the coming steps need no reallocation.
            EXPECT_GE(d.m_UndoList.m_aRecords.capacity(), 9u);
        }
    }
}

// Cutting the undo list back must also bring back the state in which the dropped records were
// made: if one of them started a group, the next record has to start one again.
TEST_F(HistoryTest, UndoHistoryBackToANotedSize)
{
    Play(doc, "g s s");
    // The noted size is 2, and the next script takes the list to 5.
    const int64_t noted = int64_t(doc.m_UndoList.Size());
    Play(doc, "g s s s");
    doc.UndoHistory(noted);
    EXPECT_EQ(Pattern(doc.m_UndoList), "Sc");
    EXPECT_TRUE(doc.m_state.m_bNewUndoGroup);
    // No g here: the pending start comes from UndoHistory alone.
    Play(doc, "s");
    EXPECT_EQ(Pattern(doc.m_UndoList), "ScS");

    // The list is ScS. With combining at 1 (the combined group has begun) two more steps continue
    // it, giving ScScc.
    doc.m_state.m_nCombineUndo = 1;
    Play(doc, "s s");
    doc.m_state.m_bNewUndoGroup = false;
    // Drops the record at index 4, which continues a group, so no start becomes pending.
    doc.UndoHistory(4);
    EXPECT_FALSE(doc.m_state.m_bNewUndoGroup) << "the dropped records did not start a group";
    // Drops the records at 2 and 3, and the one at 2 started the group. So the start is pending
    // again and combining steps back from 1 to 2, the state before its group began.
    doc.UndoHistory(2);
    EXPECT_TRUE(doc.m_state.m_bNewUndoGroup);
    EXPECT_EQ(doc.m_state.m_nCombineUndo, 2);
    // A size below 0 or above the list's own changes nothing.
    doc.UndoHistory(-1);
    doc.UndoHistory(50);
    EXPECT_EQ(doc.m_UndoList.Size(), 2u);
}

/// Walks a list group by group (markers belong to the group after them) and checks that
/// no group lost a record another one depends on.
void ExpectWholeGroups(const CHistoryList& list)
{
    // The index moves on by whole groups. A failed ASSERT leaves this helper alone; the calling
    // test goes on.
    size_t i = 0;
    while (i < list.Size()) {
        size_t start = i;
        while (i < list.Size() && list[i].Op() == HistoryOp::Marker)
            ++i;
        // Markers at the very end, with no group after them, also count as a broken list.
        ASSERT_LT(i, list.Size());
        ASSERT_TRUE(list[i].StartsGroup()) << "record " << i << " continues a dropped group";
        size_t end = i + 1;
        // A group ends at the next start, or at a marker standing right before one. A marker
        // followed by a continuing record stays inside the group.
        while (end < list.Size() && !(list[end].StartsGroup() ||
                                      (list[end].Op() == HistoryOp::Marker && end + 1 < list.Size() &&
                                       list[end + 1].StartsGroup())))
            ++end;
        // Set anew for each group and filled while walking forward, so a shared text counts only
        // if it stands in the same group and before the records that use it.
        bool shared = false, marker = start < i;
        int64_t selections = 0, header = -1;
        for (size_t k = start; k < end; ++k) {
            const CHistoryRecord& r = list[k];
            shared |= r.Op() == HistoryOp::SharedText;
            if (r.Op() == HistoryOp::ReplaceText && (r.flag & HistoryFlag::SharedOld)) {
                EXPECT_TRUE(shared) << "operation 9 at " << k << " without its shared text";
            }
            if (r.Op() == HistoryOp::Replacement) {
                EXPECT_TRUE(marker) << "operation 14 at " << k << " without its marker";
            }
            // A selection record with line -1 is the header, whose character field holds the
            // number of selections. The others are counted: if a trim took 2 of 5, the header
            // would say 5 and the count 3.
            if (r.Op() == HistoryOp::Selection && r.topY != -1)
                ++selections;
            if (r.Op() == HistoryOp::Selection && r.topY == -1)
                header = r.Char();
        }
        // Selections without a header fail as well, since header is then still -1.
        if (selections || header >= 0) {
            EXPECT_EQ(selections, header);
        }
        i = end;
    }
}

// Each special group takes eight records, at indexes 40 to 47. Of 300 records 256 are to stay, and
// a plain cut at 44 would split the group. A cut at 48 would leave 252, too few, so the group
// stays whole: a cut at 40 leaves 260.
TEST_F(HistoryTest, TrimmingDropsWholeGroupsOnly)
{
    enum Kind { SharedText, ReplaceList, CaretGroup, CellEdit };
    const struct {
        const char* name;
        Kind kind;
    } Cases[] = {{"shared_text_and_its_replacements", SharedText},
                 {"marker_and_its_replacements", ReplaceList},
                 {"selection_header_and_selections", CaretGroup},
                 {"cell_edit_marker_and_its_edit", CellEdit}};
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines(std::vector<std::u16string>(10, u"x"));
        d.m_pfnMemoryLoad = ForcedLoad;
        g_nLoad = 0;
        // Plain groups of 4 up to record 40, the special group over the old one-by-one
        // cut at 44, then plain groups up to 300.
        while (d.m_UndoList.Size() < 40)
            Play(d, "g s s s s");
        // Asks for the special group's start. The first record made through the document takes it
        // up.
        d.m_state.m_bNewUndoGroup = true;
        switch (c.kind) {
        case SharedText:
            // This record opens the group, and the seven that follow continue it and refer to its
            // text through SharedOld.
            d.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, u"old", 0, 2, false, 0);
            for (int k = 0; k < 7; ++k)
                d.SaveHistory({0, k}, {3, k}, HistoryOp::ReplaceText | HistoryFlag::SharedOld, 0, nullptr, 0, 0, false,
                              RevisionModified);
            break;
        case ReplaceList:
            // Appended straight to the list, past the document's grouping, so the pending start is
            // left for the first replacement and the marker stands before the group.
            d.m_UndoList.Append({nullptr, 0, 0, 0, 0, 0, 0, HistoryOp::Marker});
            for (int k = 0; k < 7; ++k)
                d.SaveHistory({0, k}, {3, k}, HistoryOp::Replacement, 0, u"r", 0, 0, false, RevisionModified);
            break;
        case CaretGroup: {
            // Five selections, their header and the caret make seven records; the step after them
            // is the eighth.
            std::vector<CSel> sels(5, CSel{1, 2, 3, 4, 5, 6, 0});
            d.SaveHistoryCaretPos(0, {1, 1}, {0, 1}, {2, 1}, 0, &sels);
            Play(d, "s");
            break;
        }
        case CellEdit:
            // With a group start pending this adds a marker and leaves the start pending, so the
            // first of the seven steps opens the group right after it.
            d.SaveHistoryCsvEditStart();
            Play(d, "s s s s s s s");
            break;
        }
        while (d.m_UndoList.Size() < 300)
            Play(d, "g s s s s");
        // A copy to compare with, since the trim removes records from the front.
        const CHistoryRecords before = d.m_UndoList.m_aRecords;
        d.TruncateUndoHistory();
        EXPECT_EQ(d.m_UndoList.Size(), before.size()) << "nothing goes while memory is not loaded";
        g_nLoad = 99;
        d.TruncateUndoHistory();
        const size_t kept = d.m_UndoList.Size();
        EXPECT_GE(kept, 256u);
        EXPECT_LT(kept, 256u + 12u);
        // What is left must be the tail of the old list: with 260 kept, record 0 is the old record
        // 40.
        for (size_t k = 0; k < kept; ++k)
            EXPECT_EQ(d.m_UndoList[k].flag, before[before.size() - kept + k].flag) << k;
        ExpectWholeGroups(d.m_UndoList);
    }
}

// The limit of records starts a trim even at a load of 0, but only at group bounds.
TEST_F(HistoryTest, TrimmingKeepsTheNewestGroupAndRunsOverTheRecordLimit)
{
    // Lists over the limit come from merged worker histories, not from the appenders.
    doc.m_nUndoRecordLimit = 400;
    // The first record starts a group and 499 continue it, so the newest group is the whole list
    // and nothing can go, though 500 is over 400.
    for (int i = 0; i < 500; ++i)
        doc.m_UndoList.Append({nullptr, i, 0, 0, 0, 0, 0, i ? HistoryFlag::Continue : 0u});
    doc.TruncateUndoHistory();
    EXPECT_EQ(doc.m_UndoList.Size(), 500u) << "the newest group is never split";
    doc.m_UndoList.Clear();
    // Now each record is a group of its own, so the cut can fall anywhere. The trim stops at 399,
    // one under the limit: 51 of 450 go and the list begins with number 51.
    for (int i = 0; i < 450; ++i)
        doc.m_UndoList.Append({nullptr, i, 0, 0, 0, 0, 0, 0});
    doc.TruncateUndoHistory();
    EXPECT_EQ(doc.m_UndoList.Size(), 399u) << "over the limit, groups go until it is kept";
    EXPECT_EQ(doc.m_UndoList[0].topY, 51);
}

// Inside an operation's checkpoint, the oldest groups trimmed to fit the limit of records
// are held with their texts, and a rollback puts them back; those the memory load asks back
// are freed at once (the memory is wanted now) and stay gone after the rollback.
TEST_F(HistoryTest, ACheckpointHoldsTheLimitsTrimButNotTheMemoryLoads)
{
    // In the first row the limit lets 51 records go (450 to 399), all held and put back. In the
    // second the load trims the list to 256, nothing is held, and the rollback finds nothing to
    // return.
    struct CCase {
        const char* name;
        uint32_t load;
        uint64_t limit;
        size_t held;
        size_t afterRollback;
    };
    const CCase Cases[] = {
        {"limit_trim_held", 0, 400, 51, 450},
        {"memory_trim_freed", 99, 100000, 0, 256},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines(std::vector<std::u16string>(10, u"x"));
        d.m_pfnMemoryLoad = ForcedLoad;
        g_nLoad = 0;
        d.m_nUndoRecordLimit = c.limit;
        // Records of one group each, all with a text, so the trim can cut anywhere and takes texts
        // along with the records.
        for (int i = 0; i < 450; ++i) {
            CHistoryRecord record{nullptr, i, 0, 0, 0, 0, 0, HistoryOp::DeleteText};
            // The text has to lie in the list's own heap, as the list frees it together with the
            // record.
            record.SetText(d.m_UndoList.CopyText(u"gone", 4), 4);
            d.m_UndoList.Append(record);
        }
        // Opened before the trim: what it drops from here on is held or freed depending on the
        // reason for the drop.
        CHistoryCheckpoint checkpoint(d);
        g_nLoad = c.load;
        d.TruncateUndoHistory();
        EXPECT_EQ(d.m_UndoList.HeldRecords(), c.held);
        checkpoint.Restore();
        g_nLoad = 0;
        EXPECT_EQ(d.m_UndoList.HeldRecords(), 0u);
        ASSERT_EQ(d.m_UndoList.Size(), c.afterRollback);
        // Record 0 again after the limit's trim, and record 194 (450 - 256) after the memory
        // load's.
        EXPECT_EQ(d.m_UndoList[0].topY, int64_t(450 - c.afterRollback));
        // The oldest record's text is still readable, so holding a record holds its text too.
        EXPECT_EQ(d.m_UndoList[0].Text(), u"gone");
    }
}

// The result 0 lets the operation go on, 1 stops it. Going on can still mean losing the history,
// so the lost flag is compared as well.
TEST_F(HistoryTest, CheckUndoOverflow)
{
    struct CCase {
        const char* name;
        bool lost;
        uint32_t load;
        int64_t n;
        bool discard;
        bool mayPrompt;
        bool confirm;
        int result;
        bool lostAfter;
        size_t asked;
    };
    // The document allows 100 records and the settings 50 lines, so 1000 is too many and 10 is
    // not. A load of 95 raises the question even for a single record. A history already lost, the
    // discard setting and a call that may not prompt are all settled without asking.
    const CCase Cases[] = {
        {"already_lost", true, 99, 1000, false, true, false, 0, true, 0},
        {"within_limits", false, 10, 10, false, true, false, 0, false, 0},
        {"too_many_accepted", false, 10, 1000, false, true, true, 0, true, 1},
        {"too_many_cancelled", false, 10, 1000, false, true, false, 1, false, 1},
        {"memory_loaded_cancelled", false, 95, 1, false, true, false, 1, false, 1},
        {"discard_lengthy_without_asking", false, 10, 1000, true, true, false, 0, true, 0},
        {"no_prompt_allowed", false, 10, 1000, false, false, false, 0, true, 0},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.m_pfnMemoryLoad = ForcedLoad;
        d.m_nUndoRecordLimit = 100;
        g_HostSettings.m_nMaxUndoLines = 50;
        g_HostSettings.m_bDiscardLengthyUndo = c.discard;
        g_nLoad = c.load;
        d.m_state.m_bHistoryLost = c.lost;
        d.m_prompt.m_bConfirm = c.confirm;
        EXPECT_EQ(d.CheckUndoOverflow(c.n, c.mayPrompt), c.result);
        EXPECT_EQ(d.m_state.m_bHistoryLost, c.lostAfter);
        EXPECT_EQ(d.m_prompt.m_asked.size(), c.asked);
    }
}

// A document without a memory-load source of its own reads the process-wide one (the test
// mains set a fixed load): a high load there asks the question, a low one does not; a
// document's own source wins over it.
TEST_F(HistoryTest, TheProcessWideMemoryLoadDecidesForADocumentWithoutItsOwn)
{
    // Installs the test's source as it is made and puts the former one back at the end of the
    // test, also when an assertion ends it early. Other tests share the process-wide source.
    struct CSourceBack {
        ov::PFN_MemoryLoadSource before = ov::SetProcessMemoryLoadSource(ForcedLoad);
        ~CSourceBack() { ov::SetProcessMemoryLoadSource(before); }
    } back;
    struct CCase {
        const char* name;
        uint32_t processLoad;
        bool ownSource;
        int result;
        size_t asked;
    } cases[] = {
        {"a high load, no source of its own", 95, false, 1, 1},
        {"a low load, no source of its own", 10, false, 0, 0},
        {"a high load, its own source low", 95, true, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        // A lambda without captures turns into the plain function pointer this member needs.
        if (c.ownSource)
            d.m_pfnMemoryLoad = [] { return uint32_t(10); };
        // With this setting on, the history would go without a question and the number of
        // questions would tell nothing.
        g_HostSettings.m_bDiscardLengthyUndo = false;
        g_nLoad = c.processLoad;
        d.m_prompt.m_bConfirm = false;
        // Holds in the third row too, so the low answer there can come from the document's own
        // source alone.
        EXPECT_EQ(ov::ProcessMemoryLoad(), c.processLoad);
        EXPECT_EQ(d.CheckUndoOverflow(1, true), c.result);
        EXPECT_EQ(d.m_prompt.m_asked.size(), c.asked);
    }
}

// While the question whether to go on without undo is up, its loop lets the document be
// saved or edited. Agreed after a save (or nothing), the history goes as agreed: a save changes
// no text. Agreed after an edit, an Undo or a new text, the operation stops as a Cancel, keeps
// the history, and the user is told why; declined, nothing is told.
TEST_F(HistoryTest, AnAgreementAfterTheTextChangedWhileTheQuestionWasUpStopsInWordsAndAfterASaveStands)
{
    // What happens while the question is up is given as a function of the document, run by the
    // prompt before it answers.
    struct CCase {
        const char* name;
        std::function<void(CTestDoc&)> meanwhile;
        bool agree;
        int result;
        bool lostAfter;
        std::vector<std::string> asked;
    };
    // The question offers a cancel. A stop after a change adds a second message, so the two lists
    // also show whether the user was told why.
    const std::vector<std::string> asked = {"ConfirmNoUndo cancel"};
    const std::vector<std::string> told = {"ConfirmNoUndo cancel", "ChangedDuringQuestion"};
    // Each row that stops changes the document in a way some simpler comparison would overlook:
    // the modified flag back at false, the same number of lines, the same number of undo records,
    // or a clear of a redo list that was empty already.
    const std::vector<CCase> cases = {
        {"nothing meanwhile", nullptr, true, 0, true, asked},
        {"saved meanwhile", [](CTestDoc& d) { d.SetModifiedFlag(false); }, true, 0, true, asked},
        {"saved twice meanwhile", [](CTestDoc& d) { d.SetModifiedFlag(false); d.SetModifiedFlag(false); }, true, 0, true,
         asked},
        {"edited meanwhile", [](CTestDoc& d) { d.SetModifiedFlagInternal(true); }, true, 1, false, told},
        {"edited and saved meanwhile", [](CTestDoc& d) { d.SetModifiedFlagInternal(true); d.SetModifiedFlag(false); },
         true, 1, false, told},
        {"a line added meanwhile", [](CTestDoc& d) { d.AppendLines({u"more"}); }, true, 1, false, told},
        {"an undo back to the saved text meanwhile", [](CTestDoc& d) {
             // Leaves the text unmodified as a save does. The shorter undo list is what tells the
             // two apart.
             d.m_UndoList.Truncate(d.m_UndoList.Size() - 1);
             d.SetModifiedFlag(false);
         }, true, 1, false, told},
        {"saved with other line ends meanwhile", [](CTestDoc& d) {
             // The mode passed is one above the line end's own value. Other line ends change what
             // the text is; the same ones, two rows below, change nothing and the agreement
             // stands.
             ApplyNewlineMode(&d, uint8_t(LineEndCrLf + 1));
             d.SetModifiedFlag(false);
         }, true, 1, false, told},
        {"saved with the same line ends meanwhile", [](CTestDoc& d) {
             ApplyNewlineMode(&d, uint8_t(LineEndLf + 1));
             d.SetModifiedFlag(false);
         }, true, 0, true, asked},
        {"a redo record meanwhile", [](CTestDoc& d) { d.m_RedoList.Append({nullptr, 0, 0, 0, 0, 0, 0, 0}); }, true, 1,
         false, told},
        {"the redo history cleared meanwhile", [](CTestDoc& d) { d.m_RedoList.Clear(); }, true, 1, false, told},
        {"the undo history cleared and a record made meanwhile", [](CTestDoc& d) {
             // The list held one record before and holds one again, so its size alone would not
             // show the change.
             d.m_UndoList.Clear();
             d.m_UndoList.Append({nullptr, 0, 0, 0, 0, 0, 0, 0});
         }, true, 1, false, told},
        {"a new text with the same lines meanwhile", [](CTestDoc& d) { ++d.m_nOpenCount; }, true, 1, false, told},
        {"edited meanwhile, declined", [](CTestDoc& d) { d.SetModifiedFlagInternal(true); }, false, 1, false, asked},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines({u"one", u"two"});
        // Gives the undo row a record to cut off and the clearing row one to replace.
        d.m_UndoList.Append({nullptr, 0, 0, 0, 0, 0, 0, 0});
        d.m_pfnMemoryLoad = ForcedLoad;
        d.m_nUndoRecordLimit = 100;
        g_HostSettings.m_nMaxUndoLines = 50;
        g_HostSettings.m_bDiscardLengthyUndo = false;
        g_nLoad = 10;
        d.m_prompt.m_bConfirm = c.agree;
        // Set only where something happens: calling an empty function would throw.
        if (c.meanwhile)
            d.m_prompt.m_onConfirm = [&] { c.meanwhile(d); };
        // The 1000 records asked for are over both limits, so the question comes up in each row.
        EXPECT_EQ(d.CheckUndoOverflow(1000, true), c.result);
        EXPECT_EQ(d.m_state.m_bHistoryLost, c.lostAfter);
        EXPECT_EQ(d.m_prompt.m_asked, c.asked);
    }
}

TEST_F(HistoryTest, CaretRecordsRebuildTheSelectionsInOrder)
{
    std::vector<CSel> sels = {{10, 11, 12, 1, 2, 3, 0}, {20, 21, 22, 4, 5, 6, 0}, {30, 31, 32, 7, 8, 9, 0}};
    // Leaves one record in each list and ends with n, so the clearing of the redo list below is
    // the caret call's doing.
    Play(doc, "g s u g s n");
    doc.m_state.m_bNewUndoGroup = true;
    doc.m_bModified = 1;
    // The low bits 0x0F lie where the operation is kept. They must not reach the record, whose
    // operation has to stay Caret, while the high bits have to arrive.
    doc.SaveHistoryCaretPos(0, {5, 6}, {1, 2}, {3, 4}, 0x30100000 | 0x0F, &sels);
    EXPECT_TRUE(doc.m_RedoList.Empty()) << "mode 0 clears the redo list";
    // The earlier step, three selections, their header and the caret: indexes 0, 1 to 3, 4 and 5.
    ASSERT_EQ(doc.m_UndoList.Size(), 1u + 3 + 1 + 1);
    const CHistoryRecord& caret = doc.m_UndoList.Back();
    EXPECT_EQ(caret.Op(), HistoryOp::Caret);
    // The record's top is the third point {3, 4} and its bottom the second {1, 2}. The first point
    // {5, 6} goes into revision (5) and aux (6).
    EXPECT_EQ(caret.topY, 4);
    EXPECT_EQ(caret.topX, 3u);
    EXPECT_EQ(caret.bottomY, 2);
    EXPECT_EQ(caret.bottomX, 1u);
    EXPECT_EQ(caret.aux, 6);
    EXPECT_EQ(caret.revision, 5u);
    EXPECT_EQ(caret.flag & ~HistoryFlag::OpMask,
              0x30100000u | HistoryFlag::ModifiedBefore | HistoryFlag::Continue);
    const CHistoryRecord& header = doc.m_UndoList[4];
    EXPECT_EQ(header.topY, -1);
    EXPECT_EQ(header.topX, 0xFFFFFFFFu);
    EXPECT_EQ(header.Char(), 3u);
    // The group start goes to the first record written, the last selection's, and not to the
    // caret.
    EXPECT_TRUE(doc.m_UndoList[1].StartsGroup());
    // Replaying backwards meets the caret, the header, then the selections first to last.
    std::vector<CSel> rebuilt;
    // From index 3 down to 1: the selections are stored last first, so walking backwards gives
    // them in their own order.
    for (size_t i = doc.m_UndoList.Size() - 3; i >= 1; --i)
        rebuilt.push_back(SelFromRecord(doc.m_UndoList[i]));
    ASSERT_EQ(rebuilt.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rebuilt[k].m_nStartLine, sels[k].m_nStartLine);
        EXPECT_EQ(rebuilt[k].m_nCaretLine, sels[k].m_nCaretLine);
        EXPECT_EQ(rebuilt[k].m_nEndPos, sels[k].m_nEndPos);
        EXPECT_EQ(rebuilt[k].m_nCaretPos, sels[k].m_nCaretPos);
        // The extra value is not recorded. It was 0 in the list given and comes back as -1.
        EXPECT_EQ(rebuilt[k].m_nExtra, -1);
    }
    // Without a list of selections the caret takes a single record.
    doc.SaveHistoryCaretPos(1, {0, 0}, {0, 0}, {0, 0}, 0, nullptr);
    EXPECT_EQ(doc.m_RedoList.Size(), 1u) << "mode 1 records into the redo list";
    doc.SaveHistoryCaretPos(2, {0, 0}, {0, 0}, {0, 0}, 0, nullptr);
    EXPECT_EQ(doc.m_RedoList.Size(), 1u) << "mode 2 keeps the redo list";
}

TEST_F(HistoryTest, CaretRecordsOfManySelectionsEqualSerialAndParallel)
{
    // Every road that writes the records of a multi-selection writes the same records:
    // one thread, the parallel loop, and the records after the first left to a later
    // Write (on another thread, as the convert check runs it), around each road's bound.
    enum class ERoad { Serial, Parallel, Later, LaterOnAnotherThread };
    // The number of threads is process-wide, so it is put back after the roads of each count.
    const int savedThreads = g_nMaxThread;
    // The records after the first wait for Write when there are at least 0x1000 of them, so
    // 0x1000, 0x1001 and 0x1002 selections lie just below, at and just above that bound.
    for (const size_t count : {size_t(1), size_t(2), size_t(0x1000), size_t(0x1001), size_t(0x1002), size_t(20000),
                               size_t(0x40001), size_t(300000)}) {
        std::vector<CSel> sels(count);
        // The fields follow the index in different ways, so a record written to a wrong place or
        // from a wrong selection shows.
        for (size_t i = 0; i < sels.size(); ++i)
            sels[i] = {int64_t(i), int64_t(i * 3), int64_t(i ^ 77), int32_t(i % 1000), int32_t(i % 7),
                       int32_t(i % 13), int32_t(i % 5)};
        std::vector<std::vector<CHistoryRecord>> runs;
        for (const ERoad road : {ERoad::Serial, ERoad::Parallel, ERoad::Later, ERoad::LaterOnAnotherThread}) {
            SCOPED_TRACE(testing::Message() << count << " selections, road " << int(road));
            g_nMaxThread = road == ERoad::Serial ? 1 : 8;
            CTestDoc d;
            d.m_bModified = 1;
            d.m_state.m_bNewUndoGroup = true;
            Play(d, "g s");  // a step before: the records go after it
            d.m_state.m_bNewUndoGroup = true;
            const size_t before = d.m_UndoList.Size();
            // Declared after the document and so destroyed before it: its end may still write into
            // the document's list.
            CSelRecordsLater later;
            const bool late = road == ERoad::Later || road == ERoad::LaterOnAnotherThread;
            d.SaveHistoryCaretPos(0, {1, 2}, {3, 4}, {5, 6}, 0x100000, &sels, late ? &later : nullptr);
            if (late) {
                EXPECT_EQ(later.Pending(), count - 1 >= 0x1000) << "many selections wait for Write";
                if (later.Pending()) {
                    EXPECT_EQ(d.m_UndoList.Size(), before + 1) << "the first record is written at once";
                }
                // Taken after the first record. The room for the rest is already reserved by then,
                // so a Write on another thread needs no memory.
                const size_t capacity = d.m_UndoList.m_aRecords.capacity();
                if (road == ERoad::LaterOnAnotherThread)
                    std::thread([&] { later.Write(); }).join();
                else
                    later.Write();
                later.Write();  // a second Write adds nothing
                EXPECT_EQ(d.m_UndoList.m_aRecords.capacity(), capacity) << "Write never allocates";
            }
            // Without the step made before, whose record is not part of the comparison.
            runs.emplace_back(d.m_UndoList.m_aRecords.begin() + std::ptrdiff_t(before), d.m_UndoList.m_aRecords.end());
        }
        g_nMaxThread = savedThreads;
        SCOPED_TRACE(testing::Message() << count << " selections");
        // One record for each selection, then the header and the caret.
        ASSERT_EQ(runs[0].size(), sels.size() + 2);
        EXPECT_EQ(runs[0][0].topY, int64_t(sels.size() - 1)) << "the last selection first";
        EXPECT_EQ(runs[0][0].flag & HistoryFlag::Continue, 0u) << "the first record opens the group";
        EXPECT_EQ(runs[0].back().Op(), HistoryOp::Caret);
        for (size_t r = 1; r < runs.size(); ++r) {
            ASSERT_EQ(runs[r].size(), runs[0].size()) << "road " << r;
            for (size_t i = 0; i < runs[0].size(); ++i) {
                const CHistoryRecord& a = runs[0][i];
                const CHistoryRecord& b = runs[r][i];
                ASSERT_TRUE(a.string == b.string && a.topY == b.topY && a.bottomY == b.bottomY && a.aux == b.aux &&
                            a.bottomX == b.bottomX && a.revision == b.revision && a.topX == b.topX &&
                            a.flag == b.flag)
                    << "road " << r << ", record " << i;
            }
        }
    }
}

// Seeded: the records of many selections written block by block (WriteSels) on teams of
// two threads and of many, in any order of blocks of any size, then Write, equal the
// records one thread writes at once. A block no thread wrote, a room never opened and a
// block of another array (a copy) leave it to Write, which then writes the records no block
// wrote; so does a block left out while another of the same size is handed out twice (at
// once to two threads, the records as many as the selections all the same); the list never
// grows its capacity and holds only the first record until the room is opened.
TEST_F(HistoryTest, SelectionRecordsWrittenByBlocksOnAnyTeamEqualOneThreadsRecords)
{
    // What goes wrong before Write. The values are computed from the seed below, so their order
    // matters.
    enum class EGap { None, BlockLeftOut, RoomNotOpened, OtherArray, TwiceAndOneLeftOut };
    for (uint32_t seed = 1; seed <= 32; ++seed) {
        std::mt19937 rng(seed);
        // The last eight seeds hand one block out twice. They use the largest count, as two full
        // blocks besides the last are needed.
        const bool twice = seed > 24;
        const size_t count = twice ? 40000 : std::vector<size_t>{0x1001, 0x1002, 9000, 40000}[rng() % 4];
        const int threads = seed % 2 ? 2 : 16;
        // Up to seed 24, remainders 0 to 4 of the seed by 8 leave no gap, and 5, 6 and 7 give
        // values 1, 2 and 3: a block left out, a room not opened, another array.
        const EGap gap = twice ? EGap::TwiceAndOneLeftOut : seed % 8 < 5 ? EGap::None : EGap(seed % 8 - 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << count << " selections, " << threads
                                        << " threads, gap " << int(gap));
        std::vector<CSel> sels(count);
        for (CSel& sel : sels)
            sel = {int64_t(rng() % 100000), int64_t(rng() % 100000), int64_t(rng() % 100000), int32_t(rng() % 5000),
                   int32_t(rng() % 5000), int32_t(rng() % 5000), -1};
        // Records the same selections in a fresh document, at once on one call or by blocks, and
        // gives the records after the step before.
        const auto recorded = [&](bool blocks) {
            CTestDoc d;
            d.m_bModified = seed % 3 == 0;
            d.m_state.m_bNewUndoGroup = true;
            Play(d, "g s");  // a step before: the records go after it
            d.m_state.m_bNewUndoGroup = true;
            const size_t before = d.m_UndoList.Size();
            CSelRecordsLater later;
            d.SaveHistoryCaretPos(0, {1, 2}, {3, 4}, {5, 6}, 0x100000, &sels, blocks ? &later : nullptr);
            if (blocks) {
                EXPECT_TRUE(later.Pending());
                EXPECT_EQ(d.m_UndoList.Size(), before + 1) << "the first record, the room not open yet";
                const size_t capacity = d.m_UndoList.m_aRecords.capacity();
                if (gap != EGap::RoomNotOpened) {
                    // Grows the list within its capacity to one place for each selection. The
                    // header and the caret are still to come with Write.
                    later.OpenRoom();
                    EXPECT_EQ(d.m_UndoList.Size(), before + count) << "room for every selection's record";
                    // The room is unset: whatever it held shows where no record was written.
                    for (size_t i = before + 1; i < before + count; ++i)
                        d.m_UndoList[i] = CHistoryRecord{nullptr, -5, -5, -5, 5, 5, 5, HistoryOp::Marker};
                }
                // Blocks of any size, handed out in a shuffled order to the team's threads.
                // A block handed out twice and one left out: blocks of the check's size, the two
                // of the same size (neither the last).
                std::vector<std::pair<size_t, size_t>> cuts;
                for (size_t from = 0; from < count;) {
                    // In the doubled case the blocks are the size of Grain; otherwise they run
                    // from 1 to 6000 selections, with the last one cut to the count.
                    const size_t to = std::min(count, from + (twice ? CSelRecordsLater::Grain : 1 + rng() % 6000));
                    cuts.emplace_back(from, to);
                    from = to;
                }
                // One past the last block, so that no block is left out unless the row asks for
                // it.
                size_t leftOut = cuts.size();
                std::pair<size_t, size_t> doubled{};
                if (twice) {
                    const size_t full = cuts.size() - 1;
                    const size_t lost = rng() % full;
                    // Steps on from the lost block by 1 to full - 1 places and wraps around, so it
                    // never picks the lost one. With full 9 and lost 7, a random 0 gives block 8
                    // and a random 7 gives block 6.
                    doubled = cuts[(lost + 1 + rng() % (full - 1)) % full];
                    // The lost block is replaced by a copy of an equal one, so the number of
                    // selections written still adds up to all of them. Counting alone would not
                    // notice the hole.
                    cuts[lost] = doubled;
                }
                std::shuffle(cuts.begin(), cuts.end(), rng);
                if (twice) {
                    // The two copies first: two threads take them at once.
                    std::stable_partition(cuts.begin(), cuts.end(), [&](const auto& cut) { return cut == doubled; });
                }
                if (gap == EGap::BlockLeftOut)
                    leftOut = rng() % cuts.size();
                // Equal values at another address. Blocks written from it must not be taken for
                // the selections the records were left for.
                const std::vector<CSel> copy = sels;
                // The shared counter gives each entry of cuts to one thread, so the same range is
                // written twice only where cuts holds it twice.
                std::atomic<size_t> next{0};
                std::vector<std::thread> team;
                for (int t = 0; t < threads; ++t)
                    team.emplace_back([&] {
                        for (size_t c; (c = next.fetch_add(1)) < cuts.size();)
                            if (c != leftOut)
                                later.WriteSels(gap == EGap::OtherArray ? copy : sels, cuts[c].first, cuts[c].second);
                    });
                // Write runs after the team has ended, so no block is still being written while it
                // looks for what is left.
                for (std::thread& t : team)
                    t.join();
                later.Write();
                later.Write();  // a second Write adds nothing
                EXPECT_FALSE(later.Pending());
                EXPECT_EQ(d.m_UndoList.m_aRecords.capacity(), capacity) << "no allocation on any road";
            }
            return std::vector<CHistoryRecord>(d.m_UndoList.m_aRecords.begin() + std::ptrdiff_t(before),
                                               d.m_UndoList.m_aRecords.end());
        };
        // The plain road comes first and draws no random numbers, so the blocks depend on the seed
        // alone.
        const std::vector<CHistoryRecord> once = recorded(false), byBlocks = recorded(true);
        ASSERT_EQ(once.size(), count + 2);
        ASSERT_EQ(byBlocks.size(), once.size());
        for (size_t i = 0; i < once.size(); ++i) {
            const CHistoryRecord& a = once[i];
            const CHistoryRecord& b = byBlocks[i];
            ASSERT_TRUE(a.string == b.string && a.topY == b.topY && a.bottomY == b.bottomY && a.aux == b.aux &&
                        a.bottomX == b.bottomX && a.revision == b.revision && a.topX == b.topX && a.flag == b.flag)
                << "record " << i;
        }
    }
}

// The records of many selections left to Write go, with nothing written and nothing
// allocated, when the list was cleared, cut back or added to after they were left (before
// or after their room was opened): the list keeps what it has then, and a cleared list
// stays without room, also when the records' own end (the destructor) writes them.
TEST_F(HistoryTest, SelectionRecordsLeftToWriteGoWhenTheListChangedBefore)
{
    // The ways the list can change between leaving the records and writing them.
    enum class EChange { Cleared, Cut, AddedTo };
    const struct {
        EChange change;
        bool roomOpenFirst;
        bool byTheEnd;  // written by the destructor, not by Write
    } rows[] = {
        {EChange::Cleared, false, false}, {EChange::Cleared, true, false}, {EChange::Cleared, true, true},
        {EChange::Cut, false, false},     {EChange::Cut, true, false},     {EChange::Cut, false, true},
        {EChange::AddedTo, false, false}, {EChange::AddedTo, true, false}, {EChange::AddedTo, true, true},
    };
    // 6144 selections, over the bound, so the records after the first are sure to wait.
    std::vector<CSel> sels(0x1800);
    for (size_t i = 0; i < sels.size(); ++i)
        sels[i] = {int64_t(sels.size() - i), int64_t(sels.size() - i), int64_t(sels.size() - i), 1, 2, 2, -1};
    const CHistoryRecord added{nullptr, 7, 7, 7, 0, 0, 0, HistoryOp::Marker};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "change " << int(row.change) << ", room open first " << row.roomOpenFirst
                                        << ", by the end " << row.byTheEnd);
        CTestDoc d;
        d.m_state.m_bNewUndoGroup = true;
        Play(d, "g s s");
        d.m_state.m_bNewUndoGroup = true;
        const size_t before = d.m_UndoList.Size();
        const std::vector<CHistoryRecord> kept(d.m_UndoList.m_aRecords.begin(), d.m_UndoList.m_aRecords.end());
        // Outside the block, to compare it after the destructor has run as well.
        size_t capacity = 0;
        {
            CSelRecordsLater later;
            d.SaveHistoryCaretPos(0, {1, 2}, {3, 4}, {5, 6}, 0, &sels, &later);
            ASSERT_TRUE(later.Pending());
            if (row.roomOpenFirst)
                later.OpenRoom();
            switch (row.change) {
            case EChange::Cleared:
                d.m_UndoList.Clear();
                break;
            case EChange::Cut:
                // The open room is unset, and Truncate reads the records it drops: that
                // cut goes by the vector alone.
                if (row.roomOpenFirst)
                    d.m_UndoList.m_aRecords.resize(before - 1);
                else
                    d.m_UndoList.Truncate(before - 1);
                break;
            case EChange::AddedTo:
                d.m_UndoList.Append(added);
                break;
            }
            // Read after the change: a cleared list has given its room back, and neither Write nor
            // the end may fetch it again.
            capacity = d.m_UndoList.m_aRecords.capacity();
            // These calls come after the change and must leave the list as it is, whether or not
            // the room was opened earlier.
            later.OpenRoom();
            later.WriteSels(sels, 0, sels.size());
            if (!row.byTheEnd) {
                later.Write();
                EXPECT_FALSE(later.Pending());
            }
        }
        EXPECT_EQ(d.m_UndoList.m_aRecords.capacity(), capacity) << "nothing allocated";
        switch (row.change) {
        case EChange::Cleared:
            EXPECT_EQ(d.m_UndoList.Size(), 0u);
            break;
        case EChange::Cut:
            ASSERT_EQ(d.m_UndoList.Size(), before - 1);
            for (size_t i = 0; i < before - 1; ++i)
                EXPECT_EQ(d.m_UndoList[i].flag, kept[i].flag) << "record " << i;
            break;
        case EChange::AddedTo: {
            // The list as it was then: what was before, the first selection's record, the
            // room if it was open, the record added last; nothing after it.
            const size_t size = before + (row.roomOpenFirst ? sels.size() : 1) + 1;
            ASSERT_EQ(d.m_UndoList.Size(), size);
            EXPECT_EQ(d.m_UndoList[size - 1].Op(), HistoryOp::Marker);
            EXPECT_EQ(d.m_UndoList[size - 1].topY, 7);
            break;
        }
        }
    }
}

// A caret block that takes at most half the limit of records is recorded whole (the older
// steps let go what they must); a larger one, also one larger than the limit, is recorded
// as the one caret: the history is never given up for the carets, and nothing is told.
TEST_F(HistoryTest, CaretRecordsOverHalfTheLimitAreRecordedAsTheOneCaret)
{
    struct CCase {
        const char* name;
        size_t sels;
        /// The records the block takes.
        size_t records;
    };
    // A block takes a record for each selection, one for the header and one for the caret. The
    // limit is 8: 7 selections need 9 and 4 need 6, both over the half of 4, so one caret is
    // recorded; 2 need exactly 4 and are kept whole.
    const CCase Cases[] = {
        {"a block of more records than the limit", 7, 1},
        {"a block that fits the limit alone, over half of it", 4, 1},
        {"a block of half the limit", 2, 4},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.AppendLines(std::vector<std::u16string>(40, u"line"));
        d.m_pfnMemoryLoad = ForcedLoad;
        d.m_nUndoRecordLimit = 8;
        Play(d, "g s s");
        const size_t before = d.m_UndoList.Size();
        std::vector<CSel> sels(c.sels, CSel{0, 0, 0, 0, 0, 0, 0});
        d.SaveHistoryCaretPos(0, {0, 0}, {0, 0}, {0, 0}, 0, &sels);
        EXPECT_FALSE(d.m_state.m_bHistoryLost);
        EXPECT_TRUE(d.m_prompt.m_asked.empty());
        ASSERT_FALSE(d.m_UndoList.Empty());
        EXPECT_EQ(d.m_UndoList.Back().Op(), HistoryOp::Caret);
        // Two records were there, so the rows end at 3, 3 and 6, all within the limit.
        EXPECT_EQ(d.m_UndoList.Size(), std::min(before + c.records, size_t(d.m_nUndoRecordLimit)))
            << "the step's records and the block (the older steps let go past the limit)";
    }
}

// The start of a cell edit is noted in one of two ways: as a marker of its own when a group start
// is pending, or as a flag on the newest record when none is.
TEST_F(HistoryTest, CellEditStart)
{
    doc.SaveHistoryCsvEditStart();
    EXPECT_TRUE(doc.m_UndoList.Empty()) << "no group pending and no record to mark";
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistoryCsvEditStart();
    ASSERT_EQ(doc.m_UndoList.Size(), 1u);
    EXPECT_EQ(doc.m_UndoList[0].flag, HistoryOp::Marker | HistoryFlag::CsvEditStart);
    EXPECT_TRUE(doc.m_state.m_bNewUndoGroup) << "the group start stays pending";
    Play(doc, "s");
    // The step took the pending start up, so this sets the flag on that step's record and the list
    // stays at 2.
    doc.SaveHistoryCsvEditStart();
    EXPECT_EQ(doc.m_UndoList[1].flag & HistoryFlag::CsvEditStart, HistoryFlag::CsvEditStart);
    doc.m_state.m_bUndoing = true;
    doc.m_state.m_bNewUndoGroup = true;
    // While undoing nothing is noted, even with a group start pending.
    doc.SaveHistoryCsvEditStart();
    EXPECT_EQ(doc.m_UndoList.Size(), 2u);
}

TEST_F(HistoryTest, ListReservationAndClear)
{
    CHistoryList list;
    // A noted reservation. The next Append or Reserve carries it out and sets it back to 0.
    list.m_nPendingReserve = 100;
    list.Append({nullptr, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(list.m_nPendingReserve, 0u);
    EXPECT_EQ(list.m_aRecords.capacity(), 100u) << "grown to exactly the reservation";
    list.m_nPendingReserve = 50;
    list.Reserve();
    EXPECT_EQ(list.m_aRecords.capacity(), 100u) << "a smaller reservation is dropped";
    EXPECT_EQ(list.m_nPendingReserve, 0u);
    // Counts on top of the records there: 1 + 200 = 201.
    EXPECT_TRUE(list.IncReserve(200));
    EXPECT_EQ(list.m_aRecords.capacity(), 201u);
    // The count covers all heaps of the process, so the test looks at the difference.
    const int64_t heaps = g_lHeapCount.load();
    // The list's first text makes its heap; the record before had none. A length of 0 copies the
    // text up to its closing zero.
    list.Append({list.CopyText(u"abc", 0), 2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_lHeapCount.load(), heaps + 1);
    {
        CHistoryList borrower;
        borrower.m_heap.m_hHeap = list.m_heap.m_hHeap;
        // Marks the heap as another list's: this list may put texts in it, but its Clear and its
        // end must leave the heap alone.
        borrower.m_bBorrowed = true;
        borrower.Append({borrower.CopyText(u"def", 0), 3, 0, 0, 0, 0, 0, 0});
        borrower.Clear();
        EXPECT_NE(borrower.m_heap.m_hHeap, nullptr) << "a borrowed heap is not destroyed";
    }
    // The borrower has cleared and gone by now, and the owner's text in the shared heap is still
    // whole.
    EXPECT_EQ(std::u16string(list[1].string), u"abc");
    list.Clear();
    EXPECT_EQ(g_lHeapCount.load(), heaps);
    EXPECT_EQ(list.m_aRecords.capacity(), 0u);
}

// A clock that stands still, so no time passes between the limit's last check and any later look
// at it.
uint64_t FixedClock()
{
    return 5000000;
}

/// While in force, no private heap can be made: the first text of a list runs out of memory.
class CNoNewHeaps {
public:
    // Saves the heap count and the time of the limit's last check, then sets both so that the
    // limit counts as just checked and already reached.
    CNoNewHeaps()
    {
        ov::detail::SetHeapClock(FixedClock);
        m_nChecked = g_qwHeapLimitChecked.load();
        g_qwHeapLimitChecked.store(FixedClock());
        m_nCount = g_lHeapCount.load();
        // Count and limit get the same value, at least 1, so the limit is reached even if no heap
        // exists.
        g_lHeapCount.store(std::max<int64_t>(m_nCount, 1));
        g_lHeapLimit.store(std::max<int64_t>(m_nCount, 1));
    }
    // The old count is put back as it was, so a heap made or destroyed while this is in force
    // would not be counted.
    ~CNoNewHeaps()
    {
        g_lHeapLimit.store(0);
        g_lHeapCount.store(m_nCount);
        g_qwHeapLimitChecked.store(m_nChecked);
        ov::detail::SetHeapClock(nullptr);
    }

private:
    int64_t m_nCount;
    uint64_t m_nChecked;
};

TEST_F(HistoryTest, OutOfMemoryDropsTheUndoListAndTheEditGoesOn)
{
    Play(doc, "g s s");
    // Gives up the heap that the steps' texts were in. The next text then needs a new heap, which
    // is what fails below.
    doc.m_UndoList.Clear();
    doc.m_state.m_bNewUndoGroup = true;
    // A record without a text needs no heap. It opens the group, so the failing step is the
    // group's second record.
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::InsertChar, u'a', nullptr, 0, 0, false, 0);
    doc.m_prompt.m_asked.clear();
    {
        CNoNewHeaps noHeaps;
        // The step still returns 0: the failure costs the history, not the edit.
        EXPECT_EQ(doc.SaveHistory({0, 1}, {0, 1}, HistoryOp::DeleteText, 0, u"text", 0, 0, false, 0), 0);
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_TRUE(doc.m_state.m_bHistoryLost);
        EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"});
        EXPECT_EQ(doc.m_nGroupRecords, 2u) << "the failed record is counted";

        // With the flag still set the next appender would discard its step without trying to copy
        // the text.
        doc.m_state.m_bHistoryLost = false;
        doc.SaveHistoryDeleteFast(0, 2, 3, u"xy", 0);
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_TRUE(doc.m_state.m_bHistoryLost) << "the fast appenders drop the list the same way";

        // While undoing, the redo list's failure goes to the caller's scope.
        doc.m_state.m_bUndoing = true;
        // Giving up the history is no way out in the middle of an undo, so the failure leaves
        // SaveHistory and is caught around the step.
        auto undoStep = [&] { doc.SaveHistory({0, 1}, {0, 1}, HistoryOp::DeleteText, 0, u"t", 0, 0, false, 0); };
        EXPECT_FALSE(ov::CallCatchNoMemory(undoStep));
        doc.m_state.m_bUndoing = false;
    }
    // A group start, since the history was lost above and a plain step would be discarded.
    Play(doc, "g s");
    EXPECT_EQ(doc.m_UndoList.Size(), 1u) << "texts are kept again once heaps can be made";
    EXPECT_NE(doc.m_UndoList[0].string, nullptr);
}

TEST_F(HistoryTest, ClearUndoHistoryDuringAnUndoClearsOnlyTheRedoList)
{
    // The script ends while still undoing, with one record in each list.
    Play(doc, "g s u g s");
    doc.ClearUndoHistory();
    EXPECT_EQ(doc.m_UndoList.Size(), 1u);
    EXPECT_TRUE(doc.m_RedoList.Empty());
    EXPECT_EQ(doc.m_observer.m_events, std::vector<std::string>{"UndoCleared"});
    // Records nothing; it just ends the undo, after which the same call clears the undo list.
    Play(doc, "n");
    doc.ClearUndoHistory();
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

}  // namespace
