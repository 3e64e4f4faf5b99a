// The threaded find and replace over lines in memory: on seeded documents every worker family
// on 1, 2, 4 and 15 threads, with pieces of 7 lines and first-match blocks of 16, leaves what
// one thread leaves (text, undo records, counts, ranges, bookmarks, found marks, the first
// match, what Undo and Redo give back); the faults (a worker out of memory, a failing
// per-line step, the user's cancel, a worker's text heap exhausted) each end with their own
// status, text and undo agreeing; the set-up refusals; the counts and the replaced text
// against ripgrep on generated corpora.

#include "core/document/replace/mt_mem/dispatch.h"

#include "core/document/find/extract_info.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/document/replace/zone_runner.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/lines/sel.h"
#include "core/search/find_flags.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/replace_tuning_scope.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using find_model::CLine;
using CTexts = std::vector<std::u16string>;

using find_model::Texts;

/// The threaded tuning of these tests: pieces of 7 lines, first-match blocks of 16, any
/// zone split.
constexpr CReplacePieces SevenLinePieces{7, 16, 1};

// Agrees to going on without undo and tallies how often it was asked. A pass that outgrows its
// undo therefore runs to its end, and the undo cap test can compare the tally of one thread with
// that of four.
class CCountingPrompt : public IDocPrompt {
public:
    bool ConfirmNoUndo(bool) override
    {
        ++m_nAsked;
        return true;
    }
    int m_nAsked = 0;
};

// Hands out its own counting prompt as a member, so the pointer GetPrompt returns stays valid for
// as long as the document does.
class CDoc : public find_model::CFindDoc {
public:
    IDocPrompt* GetPrompt() override { return &m_prompt; }
    CCountingPrompt m_prompt;
};

/// A seeded document: words from a small vocabulary, a few empty lines.
std::vector<CLine> SeededLines(uint32_t seed, int count)
{
    // The words are joined without separators, so the space and the hyphen are what put delimiters
    // into a line. 42 and 17 lie inside [10,50] when they stand alone, while side by side they
    // form 4217, which lies outside. "needles" and "needle42" hold the plain find text with
    // something after it.
    static const char16_t* const Words[] = {u"needle",  u"Needle", u"NEEDLE", u"needles", u"id=12;", u"id=7;",
                                            u"x",       u"42",     u"17",     u"ab",      u" ",      u"\u00e9t\u00e9",
                                            u"\u00c9T\u00c9", u"hay", u"needle42", u"-"};
    // The standard fixes the output of mt19937, and the draws are reduced with a plain modulo
    // instead of a library distribution, whose results differ between implementations. A seed
    // therefore names the same document everywhere, and a failure can be repeated from the seed in
    // its trace.
    std::mt19937 rng(seed);
    std::vector<CLine> lines;
    for (int y = 0; y < count; ++y) {
        CLine line;
        // The draw gives 0 to 8 words. A draw of 0 skips the loop and leaves the line empty, which
        // happens about once in nine lines.
        for (int i = int(rng() % 9); i > 0; --i)
            line.text += Words[rng() % std::size(Words)];
        lines.push_back(line);
    }
    // A last line that is not empty stays in every pass.
    lines.push_back({u"z", LineEndNone, false});
    return lines;
}

/// One request of the table.
struct COp {
    const char* name;
    std::u16string find;
    std::u16string replace;
    uint64_t flags;
    uint8_t kind;
    /// 0 a pass through the front end, 1 select all, 2 a first match.
    int shape = 0;
};

/// What the user sees after one Undo or Redo: whether it replayed, the caret and the
/// selections it gives back, the text, the modified flag and what undo and redo offer next.
struct CStepSeen {
    bool ok = false;
    CPointU caret{-1, -1}, selStart{-1, -1}, selEnd{-1, -1};
    std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> sels;
    CTexts texts;
    bool modified = false;
    int64_t undoGroups = 0, redoGroups = 0;
    // Points are compared coordinate by coordinate. A field added to the struct must be added to
    // both tie lists, in the same place, or a difference in it goes unseen.
    bool operator==(const CStepSeen& o) const
    {
        return std::tie(ok, caret.x, caret.y, selStart.x, selStart.y, selEnd.x, selEnd.y, sels, texts, modified,
                        undoGroups, redoGroups) ==
               std::tie(o.ok, o.caret.x, o.caret.y, o.selStart.x, o.selStart.y, o.selEnd.x, o.selEnd.y, o.sels,
                        o.texts, o.modified, o.undoGroups, o.redoGroups);
    }
};

// Replays one step in the direction redo chooses and then reads the document back. The text, the
// modified flag and the group counts are taken after the call, so they describe the state the step
// leaves.
CStepSeen UndoStep(CDocCore& doc, bool redo)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    CStepSeen seen;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    // Starts null because a step may give back no selections. When the call does fill it, the
    // vector belongs to this function, which copies the positions out and then deletes it;
    // deleting a null pointer does nothing.
    std::vector<CSel>* sels = nullptr;
    seen.ok = doc.UndoRedo(seen.caret, redo, seen.selStart, seen.selEnd, f20, f28, sels, false, f29, false, refresh,
                           f30, f31, cell);
    if (sels)
        for (const CSel& sel : *sels)
            seen.sels.emplace_back(sel.m_nStartLine, sel.m_nStartPos, sel.m_nEndLine, sel.m_nEndPos);
    delete sels;
    seen.texts = Texts(doc);
    seen.modified = doc.m_bModified;
    seen.undoGroups = doc.GetUndoGroupCount(false, 100);
    seen.redoGroups = doc.GetUndoGroupCount(true, 100);
    return seen;
}

/// Everything a user can see after a request.
struct CSeen {
    ov::HRESULT status = 0;
    int64_t count = 0;
    long lines = 0;
    // Recorded but left out of operator==, because a threaded run must differ from the one-thread
    // run in just this value. Tests that care about it check it on its own.
    int threads = 0;
    CTexts texts;
    // Each tuple holds the top line, bottom line, top column, bottom column, flag and text of one
    // undo record, in list order, so records merged in the wrong order make two runs unequal.
    std::vector<std::tuple<int64_t, int64_t, uint32_t, uint32_t, uint32_t, std::u16string>> undo;
    std::vector<std::tuple<int64_t, int32_t, int32_t>> sels;
    std::vector<uint8_t> flags;
    CPointU foundStart{-1, -1}, foundEnd{-1, -1};
    bool modified = false;
    int64_t undoGroups = 0;
    bool redoEmpty = true;
    CStepSeen afterUndo, afterRedo;
    bool operator==(const CSeen& o) const
    {
        return std::tie(status, count, lines, texts, undo, sels, flags, foundStart.x, foundStart.y, foundEnd.x,
                        foundEnd.y, modified, undoGroups, redoEmpty, afterUndo, afterRedo) ==
               std::tie(o.status, o.count, o.lines, o.texts, o.undo, o.sels, o.flags, o.foundStart.x, o.foundStart.y,
                        o.foundEnd.x, o.foundEnd.y, o.modified, o.undoGroups, o.redoEmpty, o.afterUndo,
                        o.afterRedo);
    }
};

// Runs one request on a fresh document and photographs the result, so two calls share no state and
// differ just in the worker count. The order inside matters: undo records, flags and counts are
// read before the closing Undo and Redo, which change them.
CSeen RunOp(const std::vector<CLine>& lines, const COp& op, int workers, CPointU start = {}, CPointU end = {})
{
    // Declared before the document, so it is destroyed after it and the tuning stays in force for
    // the document's whole life, including the Undo and Redo at the end.
    CReplaceTuningScope tuning(workers, SevenLinePieces);
    CDoc doc;
    find_model::Fill(doc, lines, false);
    CSeen seen;
    doc.GetEditState().m_bNewUndoGroup = true;
    CPointU out = end;
    std::vector<CSel*> sels;
    int threads = 0;
    if (op.shape == 2) {
        std::u16string find = op.find;
        // A nonzero coordinate in start or end turns the search into one limited to that range, so
        // {3, 20} to {5, 250} gets the flag and the default zero points do not. The other shapes
        // get no such help: their flags must carry the range limit themselves.
        const uint64_t flags = op.flags | (start.y || start.x || end.y || end.x ? ovFindReplaceSelOnly : 0);
        // Without the expression flag the pointer stays null and the call receives null. Otherwise
        // the unique_ptr keeps the compiled expression alive until the search has returned.
        std::unique_ptr<CRegex, CRegexDeleter> regex(
            (flags & ovFindReplaceRegExp) ? NewRegexHost(flags, find.c_str(), nullptr, false) : nullptr);
        // This branch is the one that fills foundStart and foundEnd. For the other shapes both
        // keep their -1 values, so comparing them between runs is harmless.
        seen.status = doc.ReplaceString(nullptr, regex.get(), nullptr, find.c_str(), u"", start, out, flags, false, nullptr,
                                        ReplaceKindFind, false, &threads, &seen.count, &seen.lines, nullptr, false,
                                        CPointU{}, CPointU{}, false, 0, true, &seen.foundStart, &seen.foundEnd, 0, -1,
                                        nullptr);
    } else {
        // The selection list is passed just for shape 1; other shapes pass null and end with an
        // empty list. The thread, match and line counts come back through the pointers.
        seen.status = doc.InitRegexReplaceString(nullptr, op.find, op.replace, start, out, op.flags, false, nullptr,
                                                 op.kind, false, &threads, &seen.count, &seen.lines,
                                                 op.shape == 1 ? &sels : nullptr, -1);
    }
    seen.threads = threads;
    seen.texts = Texts(doc);
    for (const CHistoryRecord& r : doc.m_UndoList.m_aRecords)
        seen.undo.emplace_back(r.topY, r.bottomY, r.topX, r.bottomX, r.flag, std::u16string(r.Text()));
    // A selection is reduced to its start line and two columns, which describes it fully as long
    // as it begins and ends on one line.
    for (const CSel* sel : sels)
        seen.sels.emplace_back(sel->m_nStartLine, int32_t(sel->m_nStartPos), int32_t(sel->m_nEndPos));
    // The list holds owning pointers, so the selections are freed here, after their values were
    // copied.
    for (CSel* sel : sels)
        delete sel;
    // The mask keeps the bookmark and found-mark bits and drops the rest, so a difference in some
    // other line flag does not count as a difference between runs.
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        seen.flags.push_back(uint8_t(doc.RecordAt(y)->m_byFlags & (LINE_BOOKMARK | LINE_FIND_MARK)));
    seen.modified = doc.m_bModified;
    seen.undoGroups = doc.GetUndoGroupCount(false, 100);
    seen.redoEmpty = doc.IsRedoEmpty();
    seen.afterUndo = UndoStep(doc, false);
    // Redo is tried just when Undo replayed something. After a request that changed nothing,
    // afterRedo keeps its defaults in the serial and the threaded run alike, and the two still
    // compare equal.
    if (seen.afterUndo.ok)
        seen.afterRedo = UndoStep(doc, true);
    return seen;
}

// The entries vary the kind of matching (plain, whole word, expression, number range, fuzzy) and
// what is done with a match. The fuzzy count looks for "neddle", which differs from "needle" in
// its third letter alone. The first-match entries search forward with ovFindNext and backward
// without it. Shape 2 goes through ReplaceString, the others through InitRegexReplaceString.
const COp Ops[] = {
    {"replace_plain_ignore_case", u"needle", u"NEEDLE42", 0, ReplaceKindReplace},
    {"replace_plain_match_case", u"Needle", u"n", ovFindReplaceCase, ReplaceKindReplace},
    {"replace_plain_removes", u"needle", u"", 0, ReplaceKindReplace},
    {"replace_word_ignore_case", u"needle", u"pin", ovFindReplaceOnlyWord, ReplaceKindReplace},
    {"replace_word_match_case", u"hay", u"straw", ovFindReplaceOnlyWord | ovFindReplaceCase, ReplaceKindReplace},
    {"replace_regex_groups", u"id=([0-9]+);", u"\\1=di;", ovFindReplaceRegExp | ovFindReplaceCase,
     ReplaceKindReplace},
    {"replace_regex_plain", u"e+d", u"E", ovFindReplaceRegExp, ReplaceKindReplace},
    {"replace_number_range", u"[10,50]", u"N", ovExFindNumberRange, ReplaceKindReplace},
    {"replace_records", u"needle", u"pin", FindCollectRecords, ReplaceKindReplace},
    {"replace_accented", u"\u00e9t\u00e9", u"summer", 0, ReplaceKindReplace},
    {"replace_fuzzy", u"needle", u"pin", ovExFindFuzzy, ReplaceKindReplace},
    {"count_fuzzy", u"neddle", u"", ovExFindFuzzy | ovFindCount, ReplaceKindFind},
    {"count_plain", u"needle", u"", ovFindCount, ReplaceKindFind},
    {"count_word", u"needle", u"", ovFindCount | ovFindReplaceOnlyWord, ReplaceKindFind},
    {"count_regex", u"e+d", u"", ovFindCount | ovFindReplaceRegExp, ReplaceKindFind},
    {"count_number_range", u"[10,50]", u"", ovFindCount | ovExFindNumberRange, ReplaceKindFind},
    {"find_all_lines", u"needle", u"", 0, ReplaceKindFind},
    {"select_all_plain", u"needle", u"", ovFindSelectAll, ReplaceKindFind, 1},
    {"select_all_regex", u"id=[0-9]+", u"", ovFindSelectAll | ovFindReplaceRegExp, ReplaceKindFind, 1},
    {"select_all_word", u"needle", u"", ovFindSelectAll | ovFindReplaceOnlyWord, ReplaceKindFind, 1},
    {"bookmark", u"hay", u"", ovFindBookmark, ReplaceKindFind},
    {"bookmark_regex_with_select_all", u"h.y", u"", ovFindBookmark | ovFindSelectAll | ovFindReplaceRegExp,
     ReplaceKindFind, 1},
    {"found_marks", u"needle", u"", FindMarkFound, ReplaceKindFind},
    {"first_forward", u"NEEDLE", u"", ovFindNext | ovFindReplaceCase, ReplaceKindFind, 2},
    {"first_backward", u"Needle", u"", ovFindReplaceCase, ReplaceKindFind, 2},
    {"first_forward_regex", u"id=7", u"", ovFindNext | ovFindReplaceRegExp, ReplaceKindFind, 2},
    {"first_forward_word", u"needle", u"", ovFindNext | ovFindReplaceOnlyWord, ReplaceKindFind, 2},
};

// The one-thread run serves as the reference and each threaded run is held against it. The fields
// are compared one at a time, so a failure names the part that differs.
TEST(ThreadedReplaceTest, EveryFamilyOnAnyThreadCountLeavesWhatOneThreadLeaves)
{
    const int Threads[] = {2, 4, 15};
    int changed = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Gives 77 to 262 random lines and one fixed last line. The smallest document, 78 lines in
        // pieces of 7, makes about 12 pieces, fewer than 15 workers, which is why the thread count
        // below is checked to be above 1 and not equal to n.
        const std::vector<CLine> lines = SeededLines(seed, 40 + int(seed) * 37);
        for (const COp& op : Ops) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " " << op.name);
            const CSeen serial = RunOp(lines, op, 1);
            EXPECT_LE(serial.threads, 1);
            EXPECT_GE(serial.status, 0) << "the request is one the engine runs";
            // Counts the replace requests whose Undo had something to replay, meaning that they
            // changed the text.
            changed += op.kind == ReplaceKindReplace && serial.afterUndo.ok ? 1 : 0;
            for (const int n : Threads) {
                SCOPED_TRACE(testing::Message() << n << " threads");
                const CSeen threaded = RunOp(lines, op, n);
                EXPECT_GT(threaded.threads, 1) << "the zone ran on several threads";
                EXPECT_EQ(threaded.status, serial.status);
                EXPECT_EQ(threaded.count, serial.count);
                EXPECT_EQ(threaded.lines, serial.lines);
                EXPECT_EQ(threaded.texts, serial.texts);
                EXPECT_EQ(threaded.undo, serial.undo) << "the merged step holds the records in line order";
                EXPECT_EQ(threaded.sels, serial.sels);
                EXPECT_EQ(threaded.flags, serial.flags);
                EXPECT_EQ(threaded.foundStart.y, serial.foundStart.y);
                EXPECT_EQ(threaded.foundStart.x, serial.foundStart.x);
                EXPECT_EQ(threaded.foundEnd.x, serial.foundEnd.x);
                EXPECT_EQ(threaded.modified, serial.modified);
                EXPECT_EQ(threaded.undoGroups, serial.undoGroups);
                EXPECT_EQ(threaded.redoEmpty, serial.redoEmpty);
                EXPECT_TRUE(threaded.afterUndo == serial.afterUndo) << "Undo gives back the same caret, selections and offers";
                EXPECT_TRUE(threaded.afterRedo == serial.afterRedo) << "Redo gives back the same caret, selections and offers";
            }
        }
    }
    // Six seeds times eleven replace requests give 66 chances. Demanding more than 20 real changes
    // keeps the test from passing on documents where nothing matched and all runs were trivially
    // equal.
    EXPECT_GT(changed, 20);
}

// Checks that the first and last line of a range are cut at the same columns whichever worker gets
// them, and that a first match inside a range is the same one.
TEST(ThreadedReplaceTest, RangesAndFirstMatchesOfARangeEqualOneThread)
{
    const std::vector<CLine> lines = SeededLines(11, 300);
    struct CCase {
        const char* name;
        CPointU start, end;
    };
    const CCase cases[] = {
        {"middle", {3, 20}, {5, 250}},
        {"one_line", {0, 40}, {30, 40}},
        {"to_the_end", {2, 1}, {1, 299}},
    };
    // The first three requests carry the range flag themselves. The two first-match requests leave
    // it out, since RunOp adds it when it sees a nonzero coordinate.
    const COp ops[] = {
        {"replace", u"needle", u"pin", ovFindReplaceSelOnly, ReplaceKindReplace},
        {"count", u"needle", u"", ovFindReplaceSelOnly | ovFindCount, ReplaceKindFind},
        {"select_all", u"e", u"", ovFindReplaceSelOnly | ovFindSelectAll, ReplaceKindFind, 1},
        {"first_forward", u"needle", u"", ovFindNext, ReplaceKindFind, 2},
        {"first_backward", u"needle", u"", 0, ReplaceKindFind, 2},
    };
    for (const CCase& c : cases) {
        for (const COp& op : ops) {
            SCOPED_TRACE(testing::Message() << c.name << " " << op.name);
            const CSeen serial = RunOp(lines, op, 1, c.start, c.end);
            for (const int n : {2, 4, 15}) {
                const CSeen threaded = RunOp(lines, op, n, c.start, c.end);
                // Compares the whole snapshot at once. The number of threads used is not part of
                // it, which matters for the one-line range, where there is nothing to share out.
                EXPECT_TRUE(threaded == serial) << n << " threads";
            }
        }
    }
}

TEST(ThreadedReplaceTest, TheTwoIgnoreCaseRulesFindTheSameMatchesOnAsciiAndOneToOnePairs)
{
    // The inline search folds only the find text (its lower and upper forms); the word-check
    // matchers compare ordinally ignoring case. Between spaces a whole-word test changes
    // nothing, so both rules must find the same matches.
    struct CCase {
        const char* name;
        const char16_t* find;
        std::vector<const char16_t*> words;
    };
    // Each list mixes case variants of the find text with words that must not match, such as
    // "needl", one letter short, and "ete", which lacks the accents.
    const CCase cases[] = {
        {"ascii", u"needle", {u"needle", u"NEEDLE", u"NeEdLe", u"nEEDLE", u"needl", u"hay"}},
        {"latin_pairs", u"\u00e9t\u00e9", {u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"\u00c9t\u00e9", u"ete", u"x"}},
        {"cyrillic_pairs", u"\u0436\u0443\u043a", {u"\u0436\u0443\u043a", u"\u0416\u0423\u041a", u"\u0416\u0443\u043a", u"y"}},
        {"greek_pairs", u"\u03c9\u03b1", {u"\u03c9\u03b1", u"\u03a9\u0391", u"\u03a9\u03b1", u"z"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<CLine> lines;
        for (int y = 0; y < 200; ++y) {
            CLine line;
            // Each word gets a space in front and is followed by another space or the line's end,
            // so it stands between delimiters on both sides. That is the condition under which the
            // whole-word test cannot reject a match.
            for (int i = int(rng() % 6); i > 0; --i)
                line.text += std::u16string(u" ") + c.words[rng() % c.words.size()];
            lines.push_back(line);
        }
        lines.push_back({u"end", LineEndNone, false});
        for (const int n : {1, 4}) {
            // The two requests differ in ovFindReplaceOnlyWord alone, and that flag is what moves
            // the search from one comparison rule to the other.
            const COp inlineRule{"inline", c.find, u"", ovFindSelectAll, ReplaceKindFind, 1};
            const COp ordinalRule{"ordinal", c.find, u"", ovFindSelectAll | ovFindReplaceOnlyWord, ReplaceKindFind, 1};
            const CSeen a = RunOp(lines, inlineRule, n);
            const CSeen b = RunOp(lines, ordinalRule, n);
            // Guards the two comparisons that follow: if neither rule found anything, they would
            // hold without showing anything.
            EXPECT_GT(a.count, 0) << n;
            EXPECT_EQ(a.count, b.count) << n;
            EXPECT_EQ(a.sels, b.sels) << n;
        }
    }
}

// ---- Faults -------------------------------------------------------------------------------

/// The per-line step of the plain rewrite fails on one line: the real worker runs up to it.
PFN_ST_MEM_WORKER g_pfnRealRewrite = nullptr;
// At -1 the line lies before any piece, so FailingRewrite passes each piece straight to the real
// worker. It is atomic because several workers read it.
std::atomic<int64_t> g_yFailing{-1};

ov::HRESULT FailingRewrite(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t subset)
{
    const int64_t y = g_yFailing.load();
    if (y < thread->nBlockFirst || y >= thread->nBlockEnd)
        return g_pfnRealRewrite(doc, data, thread, subset);
    const int64_t end = thread->nBlockEnd;
    thread->nBlockEnd = y;
    const ov::HRESULT before = g_pfnRealRewrite(doc, data, thread, subset);
    // The caller's end is put back before returning, so the shortened piece is not visible
    // outside. If the real worker already failed on the lines before y, its status wins over
    // E_FAIL.
    thread->nBlockEnd = end;
    return before < 0 ? before : ov::E_FAIL;
}

/// Holds every worker in its first piece until all have one, so each takes part.
struct CBarrier {
    // Must equal the number of workers that really start. With a larger value the last arrival
    // never comes and the waiting workers spin forever.
    int m_nWorkers = 0;
    std::atomic<int> m_nArrived{0};
    // Indexed by worker number, so at most 16 workers can use one barrier.
    std::atomic<bool> m_abSeen[16] = {};
};
void WaitForAllWorkers(void* context, CThreadReplaceData*, int worker, int64_t)
{
    auto* barrier = static_cast<CBarrier*>(context);
    // exchange returns the old value, so a worker is counted on its first piece and passes
    // straight through on later ones. Counting it twice would open the barrier before the others
    // had arrived.
    if (barrier->m_abSeen[worker].exchange(true))
        return;
    barrier->m_nArrived.fetch_add(1);
    // Without this wait a quick worker could take all the pieces before another got its first, and
    // a fault planted in worker 3 might not happen at all.
    while (barrier->m_nArrived.load() < barrier->m_nWorkers)
        std::this_thread::yield();
}

/// Cancels through the progress object once a worker reaches line 100, and waits until the
/// runner has set the stop byte.
void CancelAtLine100(void* context, CThreadReplaceData* data, int, int64_t first)
{
    // Pieces are judged by their first line. With pieces of 7 the one starting at 98 still passes,
    // and the one starting at 105 is the first to cancel.
    if (first < 100)
        return;
    // The context is the document in this hook, not a barrier as in WaitForAllWorkers, so the
    // tuning must be given the matching pointer.
    static_cast<CDoc*>(context)->m_progress.m_bCancel.store(true);
    // Holding the worker here keeps the pass from finishing before the cancel has taken effect, so
    // the result does not depend on timing.
    while (!data->Aborted())
        std::this_thread::yield();
}

// Stops a pass at different points and checks what remains: the right status, whole lines, a count
// that fits the text, and one undo step that covers just the lines that were rewritten.
TEST(ThreadedReplaceTest, AFaultEndsThePassWithItsOwnStatusAndUndoRestoresTheText)
{
    struct CCase {
        const char* name;
        int fault;  // 0 no memory in worker k, 1 a failing per-line step, 2 the user's cancel, 3 no memory
                    // in the merge
        int worker;
        ov::HRESULT status;
    };
    const CCase cases[] = {
        {"no_memory_worker_0", 0, 0, ov::E_OUTOFMEMORY},
        {"no_memory_worker_3", 0, 3, ov::E_OUTOFMEMORY},
        {"failing_step", 1, 0, ov::E_FAIL},
        {"cancel", 2, 0, ov::E_ABORT},
        {"no_memory_in_the_merge", 3, 0, ov::E_OUTOFMEMORY},
    };
    std::vector<CLine> lines(400);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].text = u"a needle in line " + std::u16string(1, char16_t(u'a' + i % 26));
    lines.back().kind = LineEndNone;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReplaceTuningScope tuning(4, SevenLinePieces);
        CDoc doc;
        find_model::Fill(doc, lines, false);
        const CTexts original = Texts(doc);
        // A local copy of the worker table, in which one slot is exchanged. The installed pointer
        // refers to this copy, so the former table has to be back in place before the copy goes
        // out of scope.
        CStMemWorkerTable table = StMemWorkers();
        const CStMemWorkerTable* before = nullptr;
        CBarrier barrier;
        barrier.m_nWorkers = 4;
        if (c.fault == 0) {
            // Makes the chosen worker fail on its first piece. The barrier sees to it that this
            // worker gets one.
            tuning.m_tuning.m_nFailWorker = c.worker;
            tuning.m_tuning.m_nFailAtPiece = 0;
            tuning.m_tuning.m_pfnBeforePiece = WaitForAllWorkers;
            tuning.m_tuning.m_pContext = &barrier;
        } else if (c.fault == 1) {
            // The request below has no flags, so it matches plainly and ignores case, and this is
            // the slot it runs through. Changing the request's flags means changing the slot too,
            // or the failing step is not reached.
            PFN_ST_MEM_WORKER& slot = table.m_apfn[StMemModeSlot(MATCH_SIMPLE_NOCASE)][size_t(EStMemWorker::RewriteWhole)];
            g_pfnRealRewrite = slot;
            slot = FailingRewrite;
            g_yFailing = 201;
            before = SetStMemWorkersForTest(&table);
        } else if (c.fault == 2) {
            tuning.m_tuning.m_pfnBeforePiece = CancelAtLine100;
            tuning.m_tuning.m_pContext = &doc;
        } else {
            tuning.m_tuning.m_bFailMerge = true;
        }
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU end{};
        int64_t count = 0;
        long changedLines = 0;
        const ov::HRESULT status = doc.InitRegexReplaceString(nullptr, u"needle", u"pin", {}, end, 0, false, nullptr,
                                                              ReplaceKindReplace, false, nullptr, &count,
                                                              &changedLines, nullptr, -1);
        if (c.fault == 1)
            SetStMemWorkersForTest(before);
        EXPECT_EQ(status, c.status);
        // Every line is whole: its old text, or its text replaced; the count says how many.
        const CTexts after = Texts(doc);
        int64_t replaced = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            std::u16string want = original[i];
            // In "a needle in line b" the match starts at column 2 and is 6 units long, so the
            // wanted text is "a pin in line b".
            want.replace(2, 6, u"pin");
            EXPECT_TRUE(after[i] == original[i] || after[i] == want) << "line " << i;
            replaced += after[i] == want ? 1 : 0;
        }
        // The reported count must agree with the text after a failed pass too, since it tells the
        // caller how much was changed before the end.
        EXPECT_EQ(replaced, count);
        if (c.fault == 1) {
            EXPECT_EQ(after[201], original[201]) << "the failing line keeps its text";
        }
        if (c.fault == 3) {
            EXPECT_EQ(replaced, int64_t(lines.size())) << "every line was rewritten before the merge";
        }
        // A fault can strike before the first line is rewritten. Then there must be no undo step
        // at all, and the Undo and Redo checks have nothing to replay.
        if (replaced == 0) {
            EXPECT_TRUE(doc.IsUndoEmpty());
            continue;
        }
        // What several workers rewrote before the fault must form a single group, so that one Undo
        // takes it all back. The Redo that follows leads to the partly replaced text, not to a
        // complete replacement.
        EXPECT_EQ(doc.GetUndoGroupCount(false, 10), 1);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), original) << "one Undo restores the start text";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Texts(doc), after);
    }
}

// Checks that a worker which cannot store more text ends the pass without leaving a damaged line,
// and that the lines rewritten until then can still be undone.
TEST(ThreadedReplaceTest, AWorkersExhaustedTextHeapKeepsTheLineAndTheRewrittenLinesKeepTheirUndo)
{
    std::vector<CLine> lines(3000);
    for (CLine& line : lines)
        line.text = u"needle " + std::u16string(40, u'x');
    lines.back().kind = LineEndNone;
    for (const int worker : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "worker " << worker);
        CReplaceTuningScope tuning(3, SevenLinePieces);
        // A heap with a few hundred bytes left whose next block cannot be made.
        CTextHeap heap;
        // The heap is declared before the document and so is destroyed after it. A rewritten line
        // is 56 units or 112 bytes long, so 600 bytes cannot hold more than five of them.
        ASSERT_EQ(heap.AddBlock(), 0);
        ASSERT_NE(heap.Reserve(int64_t(heap.m_nBlockSize) - 600), nullptr);
        // A next block of 2 to the power 50 bytes cannot be allocated, so the heap is unable to
        // grow. The cast comes before the shift because a shift by 50 does not fit an int.
        heap.m_nNextSize = int64_t(1) << 50;
        tuning.m_tuning.m_nHeapWorker = worker;
        tuning.m_tuning.m_pHeap = &heap;
        CBarrier barrier;
        barrier.m_nWorkers = 3;
        tuning.m_tuning.m_pfnBeforePiece = WaitForAllWorkers;
        tuning.m_tuning.m_pContext = &barrier;
        CDoc doc;
        find_model::Fill(doc, lines, false);
        const CTexts original = Texts(doc);
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU end{};
        int64_t count = 0;
        long changedLines = 0;
        const ov::HRESULT status = doc.InitRegexReplaceString(nullptr, u"needle", u"a longer needle", {}, end, 0,
                                                              false, nullptr, ReplaceKindReplace, false, nullptr,
                                                              &count, &changedLines, nullptr, -1);
        EXPECT_EQ(status, ov::E_OUTOFMEMORY);
        const CTexts after = Texts(doc);
        int64_t replaced = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            replaced += after[i] != original[i] ? 1 : 0;
            EXPECT_TRUE(after[i] == original[i] || after[i] == u"a longer needle " + std::u16string(40, u'x'));
        }
        EXPECT_EQ(replaced, count);
        EXPECT_LT(replaced, int64_t(lines.size())) << "the stop byte ended the others";
        // One record a rewritten line, after the step's shared text.
        ASSERT_EQ(int64_t(doc.m_UndoList.Size()), replaced + 1);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), original);
    }
}

// The limit has to be held against the sum over all workers, since the records end up in one undo
// list.
TEST(ThreadedReplaceTest, TheUndoCapCountsTheReplacementsOfEveryWorker)
{
    // One undo list may hold 2,500 records; 3,000 lines are replaced. Whatever the thread
    // count, the pass replaces every line, gives its undo up and tells the user once.
    std::vector<CLine> lines(3000);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].text = u"a needle in line " + std::u16string(1, char16_t(u'a' + i % 26));
    lines.back().kind = LineEndNone;
    struct CResult {
        ov::HRESULT status = 0;
        int64_t count = 0;
        CTexts texts;
        bool undoEmpty = false;
        int asked = 0;
    };
    auto run = [&](int n) {
        CReplaceTuningScope tuning(n, SevenLinePieces);
        CReplaceTuning replaceTuning;
        // Four workers sharing 3,000 lines evenly make about 750 records each, far below 2,500. A
        // limit checked by each worker for itself would then not be noticed, while the total
        // exceeds it.
        replaceTuning.m_nUndoListLimit = 2500;
        CDoc doc;
        doc.m_pReplaceTuning = &replaceTuning;
        find_model::Fill(doc, lines, false);
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU end{};
        CResult r;
        long changedLines = 0;
        int threads = 0;
        r.status = doc.InitRegexReplaceString(nullptr, u"needle", u"pin", {}, end, 0, false, nullptr,
                                              ReplaceKindReplace, false, &threads, &r.count, &changedLines, nullptr,
                                              -1);
        // 3,000 lines in pieces of 7 give well over 400 pieces, enough for an exact check that all
        // requested workers were used.
        EXPECT_EQ(threads, n);
        r.texts = Texts(doc);
        r.undoEmpty = doc.IsUndoEmpty();
        r.asked = doc.m_prompt.m_nAsked;
        // The tuning is a local of this lambda, so the document lets go of it before both are
        // destroyed.
        doc.m_pReplaceTuning = nullptr;
        return r;
    };
    const CResult serial = run(1);
    EXPECT_EQ(serial.status, 0);
    EXPECT_EQ(serial.count, 3000);
    EXPECT_TRUE(serial.undoEmpty) << "one thread gives undo up";
    const CResult threaded = run(4);
    EXPECT_EQ(threaded.status, serial.status);
    EXPECT_EQ(threaded.count, serial.count);
    EXPECT_EQ(threaded.texts, serial.texts);
    EXPECT_EQ(threaded.undoEmpty, serial.undoEmpty) << "four threads give undo up as one does";
    EXPECT_EQ(threaded.asked, serial.asked);
}

// First calls the zone routine directly with hand-made data, so the refusal is seen without the
// front end. Then checks that a bookmark pass leaves the selection list alone.
TEST(ThreadedReplaceTest, SetUpRefusalsAndTheListsAFilterOrBookmarkPassKeeps)
{
    // A range of columns on a document without a separated-values mode: refused before a
    // worker runs, whatever the document's size and the thread count.
    for (const int n : {1, 4}) {
        for (const int count : {10, 100}) {
            SCOPED_TRACE(testing::Message() << n << " threads, " << count << " lines");
            CReplaceTuningScope tuning(n, SevenLinePieces);
            // With 20 lines for a worker, the 11-line document is too small to be split and the
            // 101-line one is large enough, so the refusal is checked on both sides of that
            // choice.
            tuning.m_tuning.m_nLinesPerWorker = 20;
            CDoc doc;
            find_model::Fill(doc, SeededLines(3, count), false);
            CThreadReplaceData data;
            data.m_pszFind = u"needle";
            data.m_nFindLen = 6;
            data.m_nKind = ReplaceKindFind;
            data.m_nMatchMode = MATCH_SIMPLE_CASE;
            data.m_bColumns = 1;
            data.m_nFirst = 0;
            data.m_nEnd = doc.GetLineCount();
            std::vector<CRange> ranges;
            data.m_pRanges = &ranges;
            ASSERT_EQ(doc.m_nCsvMode, 0);
            // Both start at -1, so finding 0 afterwards shows that the refused call wrote them and
            // did not merely leave them untouched.
            int64_t found = -1;
            int32_t threads = -1;
            EXPECT_EQ(doc.ReplaceStringZone(nullptr, &data, nullptr, &found, &threads), E_NO_SEPARATED_VALUES);
            EXPECT_EQ(found, 0);
            EXPECT_EQ(threads, 0);
            EXPECT_EQ(data.nNextLine.load(), 0) << "no line was handed out";
        }
    }

    // Select all asked together with a bookmark pass: the lines are bookmarked, no range is
    // recorded, on any thread count (the expression's steps record by the request's flags).
    for (const int n : {1, 4}) {
        const CSeen seen = RunOp(SeededLines(3, 100), {"", u"h.y", u"", ovFindBookmark | ovFindSelectAll |
                                                                          ovFindReplaceRegExp, ReplaceKindFind, 1}, n);
        EXPECT_TRUE(seen.sels.empty()) << n;
        // Shows that the pass did match lines, so the empty selection list comes from the bookmark
        // request and not from a search without a result.
        EXPECT_GT(seen.count, 0) << n;
    }
}

// Asks ThreadedZoneWorkers for its decision without running a pass, so the cases need no matching
// text, just a zone of 100 lines and the settings.
TEST(ThreadedReplaceTest, TheWorkerCountIsBoundedByTheHostAndTheZone)
{
    CDoc doc;
    find_model::Fill(doc, SeededLines(5, 100), false);
    CThreadReplaceData data;
    data.m_nFirst = 0;
    data.m_nEnd = 100;
    data.m_nOperation = ReplacePass::Rewrite;
    // The thread limit is a global that other tests use too, so it is saved here and restored
    // after the loop. The loop uses EXPECT and not ASSERT, which would leave the test before the
    // restore.
    const int saved = g_nMaxThread;
    struct CCase {
        const char* name;
        int maxThread;
        int forced;
        int64_t perWorker;
        uint8_t multiLine;
        uint64_t flags;
        uint8_t pass;
        int want;
        /// The kind of the extraction job the request writes into (-1: none).
        int extractKind = -1;
    };
    // hardware_concurrency may return 0 when the number is not known; it then counts as one
    // processor.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // A forced count of 0 leaves the choice to the host's limit and the hardware, while 5 wins
    // over a host limit of 1. "zone_too_small" asks for 8 workers, but 100 lines at 40 for each
    // are enough for 2. Extraction is split for matched and replacement texts; without a job, or
    // for file names, it stays on one thread.
    const CCase cases[] = {
        {"host_one_thread", 1, 0, 1, 0, 0, ReplacePass::Rewrite, 1},
        {"host_two_threads", 2, 0, 1, 0, 0, ReplacePass::Rewrite, std::min(2, int(hardware))},
        {"zone_too_small", 8, 8, 40, 0, 0, ReplacePass::Rewrite, 2},
        {"forced", 1, 5, 1, 0, 0, ReplacePass::Collect, 5},
        {"multi_line", 8, 8, 1, 1, 0, ReplacePass::Collect, 1},
        {"filter", 8, 8, 1, 0, FindFilterPass, ReplacePass::Collect, 1},
        {"extract", 8, 8, 1, 0, 0, ReplacePass::Extract, 1},
        {"extract_matched_texts", 8, 8, 1, 0, 0, ReplacePass::Extract, 8, ExtractMatchedOnly},
        {"extract_replacement_texts", 8, 8, 1, 0, 0, ReplacePass::Extract, 8, ExtractReplacement},
        {"extract_file_names", 8, 8, 1, 0, 0, ReplacePass::Extract, 1, ExtractFileNamesOnly},
        {"insert_column", 8, 8, 1, 0, 0, ReplacePass::Cells, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CThreadedReplaceTuning t;
        t.m_nWorkers = c.forced;
        t.m_nLinesPerWorker = c.perWorker;
        const CThreadedReplaceTuning* before = SetThreadedReplaceTuningForTest(&t);
        g_nMaxThread = c.maxThread;
        data.m_bMultiLine = c.multiLine;
        data.m_nFlags = c.flags;
        data.m_nOperation = c.pass;
        CExtractInfo job;
        // A kind of -1 means there is no job, and turning it into uint8_t would give 255. It is
        // raised to 0 first, and the next line then leaves the job unattached.
        job.m_nKind = uint8_t(std::max(c.extractKind, 0));
        data.m_pExtractInfo = c.extractKind >= 0 ? &job : nullptr;
        EXPECT_EQ(ThreadedZoneWorkers(&doc, &data), c.want);
        // The job dies with this pass of the loop while data lives on, so the pointer is cleared
        // before it can dangle.
        data.m_pExtractInfo = nullptr;
        SetThreadedReplaceTuningForTest(before);
    }
    g_nMaxThread = saved;
}

// ---- Against ripgrep ---------------------------------------------------------------------

/// A generated ASCII corpus in a folder of its own under the test's temporary folder,
/// removed with the object.
class CCorpus {
public:
    explicit CCorpus(uint32_t seed, int lines, int every)
    {
        // The process id and the seed make the folder name distinct, so test processes running
        // side by side do not write into each other's corpus.
        m_dir = std::filesystem::path(testing::TempDir()) / ("mt_mem_rg_" + std::to_string(::getpid()) + "_" +
                                                              std::to_string(seed));
        std::filesystem::create_directories(m_dir);
        m_file = m_dir / "corpus.txt";
        std::mt19937 rng(seed);
        std::ofstream out(m_file, std::ios::binary);
        for (int y = 0; y < lines; ++y) {
            std::string line = "id=" + std::to_string(rng() % 100000) + "; ";
            while (line.size() < 60)
                line += char('a' + rng() % 26);
            // The first test keeps the modulo from dividing by zero, so an every of 0 means no
            // inserted matches. The position is random and may fall inside the id digits, in which
            // case the id expression no longer matches that line.
            if (every > 0 && rng() % uint32_t(every) == 0)
                line.insert(size_t(rng() % line.size()), "needle42");
            // About one line in five gets two further matches, so the number of matches exceeds
            // the number of matching lines and the two counts cannot be mistaken for each other.
            if (rng() % 5 == 0)
                line += " needle42 needle42";
            m_lines.push_back(line);
            out << line << '\n';
        }
    }
    ~CCorpus()
    {
        // The overload with an error code does not throw when the folder cannot be removed, as an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // A copy would own the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    CCorpus(const CCorpus&) = delete;
    CCorpus& operator=(const CCorpus&) = delete;
    std::string Rg(const std::string& args) const
    {
        // The arguments reach the shell as they stand, so the caller must quote those with special
        // characters, as the expression and its $1 replacement are quoted below. The file name is
        // quoted here.
        const std::string command = "rg " + args + " '" + m_file.string() + "'";
        std::string out;
        // If the pipe cannot be opened the result is an empty string, the same as for a search
        // that prints nothing.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[65536];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
                out.append(buf, n);
            ::pclose(pipe);
        }
        return out;
    }
    std::vector<CLine> Lines() const
    {
        std::vector<CLine> out;
        // Widens byte by byte, which is correct because the corpus is pure ASCII.
        for (const std::string& s : m_lines)
            out.push_back({std::u16string(s.begin(), s.end()), LineEndLf, false});
        // The file ends with a line feed: an empty last line.
        out.push_back({u"", LineEndNone, false});
        return out;
    }
    std::filesystem::path m_dir, m_file;
    std::vector<std::string> m_lines;
};

// Puts line feeds between the lines and none after the last. The corpus ends with an empty line,
// so the joined text still ends with a line feed, like the file. Narrowing each unit to a char is
// right for ASCII text alone.
std::string Joined(const CTexts& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        out.append(texts[i].begin(), texts[i].end());
        if (i + 1 < texts.size())
            out += '\n';
    }
    return out;
}

TEST(ThreadedReplaceTest, CountsAndReplacedTextEqualRipgrep)
{
    for (const uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // With seed 1 about one line in three gets an inserted match, with seed 2 about one in
        // fifty, so both dense and sparse matches are tried.
        const CCorpus corpus(seed, 3000, seed == 1 ? 3 : 50);
        const std::vector<CLine> lines = corpus.Lines();
        // ripgrep prints nothing when it finds no match, and stoll throws on an empty string; the
        // leading "0" turns that into 0. Other numbers are unchanged, since "0123" is read in base
        // ten, and parsing stops at the line feed.
        const int64_t rgLines = std::stoll("0" + corpus.Rg("-c -F needle42"));
        const int64_t rgMatches = std::stoll("0" + corpus.Rg("--count-matches -F needle42"));
        for (const int n : {1, 4, 15}) {
            SCOPED_TRACE(testing::Message() << n << " threads");
            // Without ovFindCount the engine counts matching lines, like -c. With the flag it
            // counts the matches themselves, like --count-matches.
            EXPECT_EQ(RunOp(lines, {"", u"needle42", u"", ovFindReplaceCase, ReplaceKindFind}, n).count, rgLines);
            EXPECT_EQ(RunOp(lines, {"", u"needle42", u"", ovFindReplaceCase | ovFindCount, ReplaceKindFind}, n).count,
                      rgMatches);
            const CSeen literal = RunOp(lines, {"", u"needle42", u"NEEDLE42", ovFindReplaceCase, ReplaceKindReplace}, n);
            EXPECT_EQ(literal.count, rgMatches);
            // --passthru also prints the lines without a match, so the output is the whole file
            // after the replacement and can be compared with the whole document.
            EXPECT_EQ(Joined(literal.texts), corpus.Rg("--passthru -F needle42 -r NEEDLE42"));
            const CSeen groups = RunOp(lines, {"", u"id=([0-9]+);", u"\\1=di;", ovFindReplaceCase | ovFindReplaceRegExp,
                                             ReplaceKindReplace},
                                     n);
            // Group 1 is written \1 for the engine and $1 for ripgrep. Both turn "id=123;" into
            // "123=di;".
            EXPECT_EQ(Joined(groups.texts), corpus.Rg("--passthru 'id=([0-9]+);' -r '$1=di;'"));
        }
    }
}

}  // namespace
