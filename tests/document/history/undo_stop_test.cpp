// An undo or redo of a long step stopped by the user at one of its progress reports: the
// records replayed become a step of the other list, the rest stays a step of this one, the
// document reads as modified, and undoing or redoing the rest gives exactly the text before
// or after the step. The replay's 500 ms gate reads an injected clock.

#include "core/document/history/replay_clock.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/replace_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

/// A clock a second further on at every read: every report the records allow is made.
int64_t FastClock()
{
    static int64_t now = 0;
    return now += 1000;
}

struct CFastClock {
    CFastClock() { ov::history::SetReplayClockForTest(FastClock); }
    ~CFastClock() { ov::history::SetReplayClockForTest(nullptr); }
};

/// Answers "stop" at the n-th report; counts the reports.
class CStopAt : public CDocProgress {
public:
    explicit CStopAt(int n) : m_nStopAt(n) {}
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports < m_nStopAt; }
    int m_nStopAt;
    int m_nReports = 0;
};

/// Answers "stop" from the n-th report on and sets the cancelled flag there, as the progress
/// window's Stop does; counts the reports.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int n) : m_nStopAt(n) {}
    bool ReportPos(int64_t, int64_t, bool) override
    {
        if (++m_nReports >= m_nStopAt)
            m_bCancel = true;
        return !m_bCancel;
    }
    int m_nStopAt;
    int m_nReports = 0;
};

/// What the user sees: the text, the modified flag, what undo and redo offer.
struct CSeen {
    std::vector<std::u16string> lines;
    bool modified = false;
    bool canUndo = false, canRedo = false;
    bool operator==(const CSeen&) const = default;
};

CSeen SeenIn(CTestDoc& doc)
{
    return {TextLines(doc), doc.m_bModified != 0, !doc.IsUndoEmpty(), !doc.IsRedoEmpty()};
}

/// A document of lines "ab", unmodified (as just saved).
void OpenSavedLines(CTestDoc& doc, int64_t lines)
{
    doc.AppendLines(std::vector<std::u16string>(size_t(lines), u"ab"));
    doc.m_bModified = 0;
}

/// One step of a character typed on each of lines lines (combined into one group, as a
/// script's combined undo does).
void TypeOnEveryLine(CTestDoc& doc, int64_t lines, char16_t ch)
{
    CEditState& state = doc.GetEditState();
    state.m_bNewUndoGroup = true;
    state.m_nCombineUndo = 2;
    for (int64_t y = 0; y < lines; ++y)
        doc.InsertCharLogical({1, y}, ch, 0xFF, false);
    doc.GetMacroRecorder()->FinishInsert(true);
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
}

/// One replace step applied as a list: "a" of every line's "ab" becomes "X".
void ReplaceOnEveryLine(CTestDoc& doc, int64_t lines)
{
    static const char16_t X[] = u"X";
    std::vector<CReplaceInfo> infos;
    for (int64_t y = 0; y < lines; ++y) {
        CReplaceInfo info;
        info.m_pText = X;
        info.m_nLength = 1;
        info.m_ptStart = {0, y};
        info.m_ptEnd = {1, y};
        infos.push_back(info);
    }
    constexpr uint64_t LiteralLineBreaks = uint64_t(1) << 32;
    doc.GetEditState().m_bNewUndoGroup = true;
    CDocProgress plain;
    ASSERT_EQ(doc.ActualReplace(&infos, &plain, LiteralLineBreaks, true, nullptr, 0, false), 0);
    doc.SetModifiedFlag(true);  // as the replace command does
    doc.GetEditState().m_bNewUndoGroup = true;
}

}  // namespace

// A stop during the undo or redo of a replace step applied as a list (its records are applied
// at once), at each report in turn, inside the batch's own reports or while the batch is
// collected: the stop waits for the batch's end, never cuts it, and never loses a history.
// After the replay every line is of one state or the other; the text is a whole state or
// both ways are offered and the document reads as modified; finishing the way gives the text
// of the whole step with its modified flag, and the other way all the way back gives the rest.
TEST(UndoStop, AStopNeverCutsABatchOfReplacements)
{
    const CFastClock clock;
    for (const int64_t lines : {30000, 50000}) {
        for (const bool redo : {false, true}) {
            for (int stopAt = 1; stopAt <= 4; ++stopAt) {
                SCOPED_TRACE(testing::Message() << lines << " lines, redo " << redo << ", stop at " << stopAt);
                CTestDoc doc;
                OpenSavedLines(doc, lines);
                const CSeen before = SeenIn(doc);
                ReplaceOnEveryLine(doc, lines);
                const CSeen after = SeenIn(doc);
                ASSERT_TRUE(after.modified);
                if (redo) {
                    ASSERT_TRUE(UndoOnce(doc, false));
                }
                const CSeen& from = redo ? before : after;
                const CSeen& to = redo ? after : before;

                CCancelAt stop(stopAt);
                doc.m_pEditProgress = &stop;
                const bool whole = UndoOnce(doc, redo);
                doc.m_pEditProgress = nullptr;
                const CSeen part = SeenIn(doc);
                int64_t replayed = 0;
                for (int64_t y = 0; y < lines; ++y) {
                    const bool isTo = part.lines[size_t(y)] == to.lines[size_t(y)];
                    ASSERT_TRUE(isTo || part.lines[size_t(y)] == from.lines[size_t(y)]) << "line " << y;
                    replayed += isTo ? 1 : 0;
                }
                EXPECT_EQ(replayed, lines) << "a batch of replacements is applied whole";
                EXPECT_TRUE(whole);
                EXPECT_EQ(part, (CSeen{to.lines, to.modified, redo, !redo}));
                // All the way back and forth: both histories are whole.
                ASSERT_TRUE(UndoOnce(doc, !redo));
                EXPECT_EQ(SeenIn(doc), (CSeen{from.lines, from.modified, !redo, redo}))
                    << "back the other way";
            }
        }
    }
}

// A replay that begins with its progress already stopped (the rollback of an operation the
// user stopped undoes what it applied) is asked for no stop: it replays the whole step.
TEST(UndoStop, AReplayBegunAfterAStopReplaysTheWholeStep)
{
    const CFastClock clock;
    CTestDoc doc;
    OpenSavedLines(doc, 50000);
    const CSeen before = SeenIn(doc);
    TypeOnEveryLine(doc, 50000, u'x');
    CCancelAt stopped(1);
    stopped.m_bCancel = true;
    doc.m_pEditProgress = &stopped;
    EXPECT_TRUE(UndoOnce(doc, false));
    doc.m_pEditProgress = nullptr;
    EXPECT_EQ(SeenIn(doc), (CSeen{before.lines, false, false, true}));
}

// Seeded: a step over many lines, undone (or undone and redone) with a stop at the k-th
// report; after every replay the text, the modified flag and the offers are those of a
// reference: a stopped replay leaves lines of either state with both offers and the modified
// flag on, the next replay in the same way finishes the step, and the whole text before and
// after the step comes back.
TEST(UndoStop, AStoppedReplaySplitsTheStepAndTheRestFinishesIt)
{
    const CFastClock clock;
    std::mt19937 random(20270101);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int64_t lines = 45000 + int64_t(random() % 30000);
        const int stopAt = 1 + int(random() % 2);
        const bool redoToo = round % 2 == 1;
        CTestDoc doc;
        OpenSavedLines(doc, lines);  // saved here
        const CSeen before = SeenIn(doc);
        TypeOnEveryLine(doc, lines, u'x');
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
        const CSeen after = SeenIn(doc);
        ASSERT_TRUE(after.modified);
        if (redoToo) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(SeenIn(doc).lines, before.lines);
        }
        const bool redo = redoToo;
        const CSeen& from = redo ? before : after;
        const CSeen& to = redo ? after : before;

        CStopAt stop(stopAt);
        doc.m_pEditProgress = &stop;
        EXPECT_FALSE(UndoOnce(doc, redo)) << "a stopped replay is not a whole step";
        doc.m_pEditProgress = nullptr;
        EXPECT_EQ(stop.m_nReports, stopAt);
        const CSeen part = SeenIn(doc);
        // Every line is of one state or the other, some of each: the undo goes from the last
        // line up, so the lines it replayed are the last ones; its redo then from the first.
        int64_t replayed = 0;
        for (int64_t y = 0; y < lines; ++y)
            replayed += part.lines[size_t(y)] == to.lines[size_t(y)] ? 1 : 0;
        EXPECT_GT(replayed, 0);
        EXPECT_LT(replayed, lines);
        for (int64_t y = 0; y < lines; ++y) {
            const bool done = redo ? y < replayed : y >= lines - replayed;
            ASSERT_EQ(part.lines[size_t(y)], (done ? to : from).lines[size_t(y)]) << "line " << y;
        }
        EXPECT_TRUE(part.modified) << "the text is neither state";
        EXPECT_TRUE(part.canUndo);
        EXPECT_TRUE(part.canRedo);

        // The rest in the same way: the text the whole step gives.
        ASSERT_TRUE(UndoOnce(doc, redo));
        CSeen done = SeenIn(doc);
        EXPECT_EQ(done.lines, to.lines);
        EXPECT_EQ(done.modified, to.modified);
        EXPECT_EQ(redo ? done.canRedo : done.canUndo, false) << "nothing more that way";
        // Back the other way: the two parts are two steps there.
        ASSERT_TRUE(UndoOnce(doc, !redo));
        ASSERT_TRUE(UndoOnce(doc, !redo));
        done = SeenIn(doc);
        EXPECT_EQ(done.lines, from.lines);
        EXPECT_EQ(done.modified, from.modified);
    }
}

// Without a stop the same step is replayed whole, reporting on the way: the clock's gate lets
// a report through every 20,000 records.
TEST(UndoStop, AnUnstoppedReplayReportsAndReplaysTheWholeStep)
{
    const CFastClock clock;
    CTestDoc doc;
    OpenSavedLines(doc, 50000);
    const CSeen before = SeenIn(doc);
    TypeOnEveryLine(doc, 50000, u'x');
    CStopAt never(1000);
    doc.m_pEditProgress = &never;
    EXPECT_TRUE(UndoOnce(doc, false));
    doc.m_pEditProgress = nullptr;
    EXPECT_GE(never.m_nReports, 2);
    const CSeen undone = SeenIn(doc);
    EXPECT_EQ(undone.lines, before.lines);
    EXPECT_FALSE(undone.modified);
    EXPECT_FALSE(undone.canUndo);
    EXPECT_TRUE(undone.canRedo);
}

// Seeded model check over a mix of step kinds (a character typed on every line, a replace
// step applied as a list over every line's first character), undone and redone with stops at
// a random report, and new steps between: after every replay the text, the modified flag and
// what undo and redo offer are those of a reference holding the text each way leads to. A
// stopped replay leaves every line of one state or the other with the way back offered, or,
// where the step cannot split (a batch of replacements), the whole step replayed.
TEST(UndoStop, ASeededMixOfStepKindsStoppedAtRandomReportsKeepsEveryWayTruthful)
{
    const CFastClock clock;
    std::mt19937 random(20270102);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int64_t lines = 41000 + int64_t(random() % 20000);
        CTestDoc doc;
        OpenSavedLines(doc, lines);
        CSeen now = SeenIn(doc);
        std::vector<CSeen> undoTo, redoTo;  // the text each step of the lists leads to
        char16_t next = u'C';
        auto expectSeen = [&](const char* what) {
            now.canUndo = !undoTo.empty();
            now.canRedo = !redoTo.empty();
            const CSeen seen = SeenIn(doc);
            ASSERT_EQ(seen.lines, now.lines) << what;
            EXPECT_EQ(seen.modified, now.modified) << what;
            EXPECT_EQ(seen.canUndo, now.canUndo) << what;
            EXPECT_EQ(seen.canRedo, now.canRedo) << what;
        };
        for (int move = 0; move < 14; ++move) {
            SCOPED_TRACE(testing::Message() << "move " << move);
            const unsigned kind = random() % 4;
            if (kind == 0 || (undoTo.empty() && redoTo.empty())) {
                // A new step: it takes the redo list away.
                undoTo.push_back(now);
                redoTo.clear();
                const char16_t ch = next++;
                if (random() % 2) {
                    TypeOnEveryLine(doc, lines, ch);
                } else {
                    static char16_t text[2];
                    text[0] = ch;
                    std::vector<CReplaceInfo> infos;
                    for (int64_t y = 0; y < lines; ++y) {
                        CReplaceInfo info;
                        info.m_pText = text;
                        info.m_nLength = 1;
                        info.m_ptStart = {0, y};
                        info.m_ptEnd = {1, y};
                        infos.push_back(info);
                    }
                    doc.GetEditState().m_bNewUndoGroup = true;
                    CDocProgress plain;
                    ASSERT_EQ(doc.ActualReplace(&infos, &plain, uint64_t(1) << 32, true, nullptr, 0, false), 0);
                    doc.SetModifiedFlag(true);
                    doc.GetEditState().m_bNewUndoGroup = true;
                }
                now = SeenIn(doc);
                now.modified = true;
                expectSeen("after a new step");
                continue;
            }
            const bool redo = undoTo.empty() || (!redoTo.empty() && random() % 2);
            std::vector<CSeen>& ahead = redo ? redoTo : undoTo;
            std::vector<CSeen>& behind = redo ? undoTo : redoTo;
            const CSeen target = ahead.back();
            CCancelAt stop(1 + int(random() % 4));
            doc.m_pEditProgress = random() % 3 ? &stop : nullptr;
            UndoOnce(doc, redo);
            doc.m_pEditProgress = nullptr;
            const std::vector<std::u16string> seen = TextLines(doc);
            behind.push_back(now);
            if (seen == target.lines) {
                // Whole: the step moved to the other list.
                ahead.pop_back();
                now = target;
            } else {
                // Split: every line of one state or the other; the rest stays this way's step.
                for (int64_t y = 0; y < lines; ++y)
                    ASSERT_TRUE(seen[size_t(y)] == target.lines[size_t(y)] || seen[size_t(y)] == now.lines[size_t(y)])
                        << "line " << y << " is of neither state";
                now.lines = seen;
                now.modified = true;
            }
            expectSeen(redo ? "after a redo" : "after an undo");
        }
        // All the way back: the text and the flag of the start.
        while (!undoTo.empty()) {
            ASSERT_TRUE(UndoOnce(doc, false));
            redoTo.push_back(now);
            now = undoTo.back();
            undoTo.pop_back();
            expectSeen("undoing all");
        }
        EXPECT_FALSE(doc.m_bModified != 0);
    }
}
