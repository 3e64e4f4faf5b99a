// Steps that give undo up, and steps whose undo must bring back exactly what they changed:
// a replacement run that goes on without undo (too many records, a split long line, the
// memory prompt) takes the older steps and the redo list with it; a column move past the
// last column undoes; a move that changes nothing records nothing; a layout join leaves no
// redo that names moved lines; a combine of duplicates records its rewritten heads; the
// undo of a duplicate removal puts the modified flag back; the join of lines keeps the
// blanks it trims for undo. Each runs in every line storage.

#include "core/document/basic_doc.h"
#include "core/document/history/text_spare.h"
#include "core/document/replace/replace_records.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string Joined(CDocCore& doc)
{
    std::u16string out;
    for (const std::u16string& line : TextLines(doc))
        out += line;
    return out;
}

/// One Undo (redo: one Redo) into done; an exception leaving the core fails the test. Then,
/// thrown or not, restore puts back what the caller changed for it.
void ReplayOnceNothingThrown(CDocCore& doc, bool redo, bool& done, const std::function<void()>& restore = {})
{
    try {
        done = UndoOnce(doc, redo);
    } catch (...) {
        if (restore)
            restore();
        FAIL() << "an exception left the core";
    }
    if (restore)
        restore();
}

/// The text on the storage (FillDocument), then a "P" typed at the start of line 2 as a
/// step of its own (the step before the one a test replays); false when the storage could
/// not be set up.
bool FillWithAStepBefore(CTestDoc& doc, EDocStorage storage, const std::u16string& text,
                         std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, storage, text, file))
        return false;
    CPointU at{0, 2};
    TypeText(doc, at, u"P");
    doc.FinishTypedText(true);
    return true;
}

/// After an Undo that kept no way back for its step: the user was asked once whether to go
/// on without undo, nothing is left to redo, the step before is still offered, and its Undo
/// gives the text as it was filled (filled).
void ExpectNoWayBackAndTheStepBeforeOffered(CTestDoc& doc, const std::u16string& filled)
{
    EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"});
    EXPECT_TRUE(doc.IsRedoEmpty()) << "no way back was kept";
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1) << "the step before is still offered";
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Joined(doc), filled);
}

class StorageTest : public ::testing::TestWithParam<EDocStorage> {};

std::string StorageName(const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); }

// ---- A run that gives undo up -----------------------------------------------------------

struct CGiveUpCase {
    const char* name;
    std::function<void(CReplaceTuning&)> tune;
};

uint32_t FullMemory() { return 100; }

/// A replacement run's tuning that finds the memory full at every record, asking about it
/// at once, with its undo record limit at limit.
void FullMemoryAtEveryRecord(CReplaceTuning& t, int64_t limit)
{
    t.m_nUndoRecordLimit = limit;
    t.m_nMemoryCheckRecords = 1;
    t.m_nProgressInterval = 1;
    t.m_nProgressMs = 0;
    t.m_pfnMemoryLoad = &FullMemory;
}

/// Two replacements of nothing: "12" inserted at first, "34" at second.
std::vector<CReplaceInfo> TwoInsertions(CPointU first, CPointU second)
{
    std::vector<CReplaceInfo> infos(2);
    infos[0].m_ptStart = infos[0].m_ptEnd = first;
    infos[0].m_pText = u"12";
    infos[0].m_nLength = 2;
    infos[1].m_ptStart = infos[1].m_ptEnd = second;
    infos[1].m_pText = u"34";
    infos[1].m_nLength = 2;
    return infos;
}

TEST_P(StorageTest, ARunWithoutUndoTakesTheOlderStepsAndRedoWithIt)
{
    const CGiveUpCase cases[] = {
        {"too_many_records_consented", [](CReplaceTuning& t) { t.m_nUndoRecordLimit = 1; }},
        {"long_line_split", [](CReplaceTuning& t) { t.m_nMaxLineLength = 8; }},
        {"memory_prompt_consented", [](CReplaceTuning& t) { FullMemoryAtEveryRecord(t, 2); }},
    };
    for (const CGiveUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), u"abcdef\nline", file));
        CPointU at{4, 0};
        TypeText(doc, at, u"X");
        // A redo waits too: type on the second line and undo that.
        CPointU second{0, 1};
        TypeText(doc, second, u"R");
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_FALSE(doc.IsRedoEmpty());
        doc.FinishTypedText(true);
        CReplaceTuning tuning;
        c.tune(tuning);
        doc.m_pReplaceTuning = &tuning;
        std::vector<CReplaceInfo> infos = TwoInsertions({0, 0}, {1, 0});
        doc.m_state.m_bNewUndoGroup = true;
        CDocProgress progress;
        EXPECT_GE(doc.ActualReplace(&infos, &progress, 0, false, nullptr, 0, false), 0);
        EXPECT_EQ(Joined(doc), u"12a34bcdXef\nline");
        EXPECT_TRUE(doc.IsUndoEmpty()) << "the typed X would replay onto the new text";
        EXPECT_TRUE(doc.IsRedoEmpty());
        EXPECT_FALSE(doc.m_state.m_bHistoryOff) << "the history is off for that run only";
        EXPECT_FALSE(UndoOnce(doc, false));
        EXPECT_EQ(Joined(doc), u"12a34bcdXef\nline");
        doc.m_pReplaceTuning = nullptr;
        // The next step records again.
        CPointU end{0, 1};
        TypeText(doc, end, u"Q");
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Joined(doc), u"12a34bcdXef\nline");
    }
}

// A step of a typed text, a list of replacements and two typed texts (one group), undone
// and redone while the replacements' run asks whether to go on without undo and the user
// agrees: the replay makes the whole step (the text before it after Undo, after it after
// Redo), the way back is given up as agreed (an Undo leaves nothing to redo, a Redo nothing
// to undo), the other steps of the list replayed stay offered, and the replay reports
// success. After the user agreed, the records left reserve nothing for the way back that
// goes: every text block of a history list failing from then on changes nothing of that.
// Replaced mid-way after the user agreed, the replay ends there and leaves no part of a
// way back in the other list.
const CTestDoc* g_pAgreedDoc = nullptr;
bool FailsOnceAgreed() { return g_pAgreedDoc && !g_pAgreedDoc->m_prompt.m_asked.empty(); }

/// A document replaced by another while the user is asked (when armed).
class CReplacedWhenAskedDoc : public CTestDoc {
public:
    IDocPrompt* GetPrompt() override { return m_bArmed ? &m_replacing : &m_prompt; }
    bool m_bArmed = false;

private:
    class CReplacing : public CScriptedPrompt {
    public:
        explicit CReplacing(CReplacedWhenAskedDoc& doc) : m_doc(doc) {}
        bool ConfirmNoUndo(bool mayCancel) override
        {
            ++m_doc.m_nDocGeneration;
            return m_doc.m_prompt.ConfirmNoUndo(mayCancel);
        }

    private:
        CReplacedWhenAskedDoc& m_doc;
    };
    CReplacing m_replacing{*this};
};

TEST_P(StorageTest, AgreeingToGoOnWithoutUndoInsideAReplayFinishesTheStep)
{
    for (const int mode : {0, 1, 2, 3, 4, 5}) {
        const bool redo = (mode & 1) != 0;
        const bool failAfter = (mode & 2) != 0;
        const bool replaced = (mode & 4) != 0;
        SCOPED_TRACE(redo ? "redo" : "undo");
        SCOPED_TRACE(replaced    ? "document replaced once agreed"
                     : failAfter ? "text blocks fail once agreed"
                                 : "memory as needed");
        CReplacedWhenAskedDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillWithAStepBefore(doc, GetParam(), u"abcdef\nline\nend", file));
        const std::u16string before = Joined(doc);
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{4, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"X", false, false, false, 0, 0, {}), ov::S_OK);
        std::vector<CReplaceInfo> infos = TwoInsertions({0, 0}, {1, 1});
        {
            CDocProgress progress;
            ASSERT_GE(doc.ActualReplace(&infos, &progress, 0, false, nullptr, 0, false), 0);
        }
        at = {0, 1};
        ASSERT_EQ(doc.InsertStringLogical(at, u"Y", false, false, false, 0, 0, {}), ov::S_OK);
        at = {3, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"W", false, false, false, 0, 0, {}), ov::S_OK);
        const std::u16string step = Joined(doc);
        ASSERT_EQ(step, u"12aWbcdXef\nYl34ine\nPend");
        at = {0, 2};
        TypeText(doc, at, u"Q");  // a step after
        doc.FinishTypedText(true);
        const std::u16string after = Joined(doc);
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 3);
        ASSERT_TRUE(UndoOnce(doc, false));
        if (redo) {
            ASSERT_TRUE(UndoOnce(doc, false));
            ASSERT_EQ(Joined(doc), before);
        }
        CReplaceTuning tuning;
        FullMemoryAtEveryRecord(tuning, 1);
        doc.m_pReplaceTuning = &tuning;
        doc.m_prompt.m_asked.clear();
        doc.m_prompt.m_bConfirm = true;
        if (failAfter) {
            g_pAgreedDoc = &doc;
            g_pfnHistoryTextAllocFails = &FailsOnceAgreed;
        }
        doc.m_bArmed = replaced;
        const bool replayed = UndoOnce(doc, redo);
        doc.m_bArmed = false;
        g_pfnHistoryTextAllocFails = nullptr;
        g_pAgreedDoc = nullptr;
        doc.m_pReplaceTuning = nullptr;
        if (replaced) {
            EXPECT_FALSE(replayed);
            EXPECT_TRUE(redo ? doc.IsUndoEmpty() : doc.IsRedoEmpty()) << "no part of a way back";
            continue;
        }
        EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
        EXPECT_TRUE(replayed);
        EXPECT_EQ(Joined(doc), redo ? step : before) << "the whole step";
        EXPECT_FALSE(doc.m_state.m_bHistoryOff);
        if (redo) {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing to undo, as agreed";
            EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1) << "the step after is still to redo";
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(Joined(doc), after);
        } else {
            EXPECT_TRUE(doc.IsRedoEmpty()) << "nothing to redo, as agreed";
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1) << "the step before is still to undo";
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Joined(doc), u"abcdef\nline\nend");
        }
    }
}

// A step of several edits redone while the undo list reaches its record limit part-way:
// the step is made whole, nothing is left to undo, and the user hears once that undo is
// given up (the records after the limit record nothing more for the way back).
TEST_P(StorageTest, ARedoThatReachesTheRecordLimitFinishesTheStepAndTellsOnce)
{
    for (const uint64_t limit : {uint64_t(1), uint64_t(2)}) {
        SCOPED_TRACE(limit);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), u"abcdef\nline\nend", file));
        const std::u16string before = Joined(doc);
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{4, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"X", false, false, false, 0, 0, {}), ov::S_OK);
        at = {0, 1};
        ASSERT_EQ(doc.InsertStringLogical(at, u"Y", false, false, false, 0, 0, {}), ov::S_OK);
        at = {2, 2};
        ASSERT_EQ(doc.InsertStringLogical(at, u"Z", false, false, false, 0, 0, {}), ov::S_OK);
        const std::u16string step = Joined(doc);
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_EQ(Joined(doc), before);
        doc.m_nUndoRecordLimit = limit;
        doc.m_prompt.m_asked.clear();
        EXPECT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Joined(doc), step) << "the whole step";
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_EQ(std::count(doc.m_prompt.m_asked.begin(), doc.m_prompt.m_asked.end(), "ConfirmNoUndo"), 1);
    }
}

// ---- Column moves -----------------------------------------------------------------------

class CColumnDoc {
public:
    CColumnDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_nMode = m_modes.Add(u",", false, false);
    }
    bool Open(EDocStorage storage, const std::u16string& text, size_t columns)
    {
        m_doc = std::make_unique<CBasicDoc>(&m_config, nullptr);
        if (!FillDocument(*m_doc, storage, text, m_file))
            return false;
        m_doc->m_nCsvMode = m_nMode;
        m_doc->m_anSepPos.clear();
        for (size_t i = 0; i < columns; ++i)
            m_doc->m_anSepPos.push_back(int32_t(10 * (i + 1)));
        return true;
    }
    CBasicDoc& doc() { return *m_doc; }

private:
    CConfigCore m_config;
    CTestModes m_modes;
    uint8_t m_nMode = 0;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CBasicDoc> m_doc;
};

struct CMoveCase {
    const char* name;
    int32_t a, b, c;
    bool copy;
    const char16_t* after;  // null: nothing changes and nothing is recorded
};

TEST_P(StorageTest, EveryColumnMoveThatSucceedsUndoesAndOneThatChangesNothingRecordsNothing)
{
    const CMoveCase cases[] = {
        {"run_past_the_last_column_to_the_front", 2, 3, 1, false, u"a,c,b\nd,f,e"},
        {"run_far_past_the_last_column", 1, 9, 0, false, u"b,c,a\ne,f,d"},
        {"copy_of_a_run_past_the_last_column", 2, 5, 0, true, u"c,a,b,c\nf,d,e,f"},
        {"first_column_to_the_end", 0, 0, 3, false, u"b,c,a\ne,f,d"},
        {"columns_that_do_not_exist", 3, 4, 0, false, nullptr},
        {"equal_cells_swapped", 0, 0, 2, false, nullptr},
    };
    for (const CMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnDoc d;
        const std::u16string before = std::string_view(c.name) == "equal_cells_swapped" ? u"s,s,t\nu,u,v"
                                                                                          : u"a,b,c\nd,e,f";
        ASSERT_TRUE(d.Open(GetParam(), before, 3));
        CBasicDoc& doc = d.doc();
        doc.GetEditState().m_bNewUndoGroup = true;
        EXPECT_TRUE(doc.ReorderColumn(c.a, c.b, c.c, c.copy));
        if (!c.after) {
            EXPECT_EQ(doc.GetText(), before);
            EXPECT_TRUE(doc.IsUndoEmpty()) << "no step for a move that changed nothing";
            EXPECT_FALSE(doc.m_bModified);
            continue;
        }
        EXPECT_EQ(doc.GetText(), c.after);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(doc.GetText(), before);
        ASSERT_TRUE(UndoOnce(doc, true)) << "the history is still there";
        EXPECT_EQ(doc.GetText(), c.after);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(doc.GetText(), before);
    }
}

// ---- Combining duplicates and the modified flag ----------------------------------------

TEST_P(StorageTest, DuplicateRemovalRecordsRewrittenHeadsAndUndoRestoresTheFlag)
{
    struct CCase {
        const char* name;
        std::vector<CSel> sels;
        const char16_t* separator;
        std::vector<CSortInfo> keys;
    } const cases[] = {
        {"combine_head_kept_lines_unselected",
         {CSel{2, 2, 2, 0, 0, 0, 0}, CSel{0, 0, 0, 0, 0, 0, 0}},
         u";",
         {{0, 0}, {1, ov::dedup::CombineColumn}}},
        {"combine_whole_document", {}, u";", {{0, 0}, {1, ov::dedup::CombineColumn}}},
        {"plain_removal", {}, nullptr, {{-1, ov::sortdoc::ovRemoveDuplicates}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnDoc d;
        const std::u16string before = c.separator ? u"x,1\nx,2\ny,3" : u"x,1\nx,1\ny,3";
        ASSERT_TRUE(d.Open(GetParam(), before, 2));
        CBasicDoc& doc = d.doc();
        ASSERT_FALSE(doc.m_bModified);
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU start{0, 0}, end{doc.GetLineLength(2, true), 2};
        int64_t count = 0;
        const ov::HRESULT status = doc.OnSortColumn(&c.keys, start, end, &count, u"", c.sels.empty() ? nullptr : &c.sels,
                                                    nullptr, c.separator, 0, nullptr);
        EXPECT_EQ(status, 0);
        const std::u16string after = doc.GetText();
        ASSERT_NE(after, before);
        EXPECT_TRUE(doc.m_bModified) << "the flag follows the text";
        ASSERT_TRUE(UndoOnce(doc, false)) << "a changed head is a step";
        EXPECT_EQ(doc.GetText(), before);
        EXPECT_FALSE(doc.m_bModified) << "the flag is what it was before";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(doc.GetText(), after);
        EXPECT_TRUE(doc.m_bModified);
    }
}

// ---- Joining lines ----------------------------------------------------------------------

TEST_P(StorageTest, TheUndoOfAJoinCoversTheBlanksItTrims)
{
    struct CCase {
        const char* name;
        const char16_t* text;
        CPointU start, end;
        bool ignoreLastLine;
        const char16_t* after;
    } const cases[] = {
        {"end_at_column_0_of_the_last_line", u"a\nb\n  c", {0, 0}, {0, 2}, false, u"a b c"},
        {"end_inside_the_blanks", u"a\n   b\nc", {0, 0}, {1, 1}, false, u"a b\nc"},
        {"end_lowered_to_the_line_above", u"a\n  b\n  c", {0, 0}, {0, 2}, true, u"a b\n  c"},
        {"tab_and_blanks", u"x\n\t y", {0, 0}, {0, 1}, false, u"x y"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct CRestore {
            decltype(g_HostSettings.m_bIgnoreLastCharSJ) saved = g_HostSettings.m_bIgnoreLastCharSJ;
            ~CRestore() { g_HostSettings.m_bIgnoreLastCharSJ = saved; }
        } restore;
        g_HostSettings.m_bIgnoreLastCharSJ = c.ignoreLastLine;
        CColumnDoc d;
        ASSERT_TRUE(d.Open(GetParam(), c.text, 0));
        CBasicDoc& doc = d.doc();
        doc.m_nCsvMode = 0;
        doc.GetEditState().m_bNewUndoGroup = true;
        CPointU end = c.end;
        ASSERT_EQ(doc.DeleteCrWrapLogical(c.start, end, 1, u""), 0);
        EXPECT_EQ(doc.GetText(), c.after);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(doc.GetText(), c.text);
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(doc.GetText(), c.after);
    }
}

// A deletion over many lines records the bookmarks of its lines for Undo; a deletion that
// fits the undo record limit without them still fits with them and asks nothing: under a
// limit the bookmarks' records would pass, the step keeps its way back without them (Undo
// gives the text back); under a limit with room for them, Undo gives the bookmarks back too.
TEST_P(StorageTest, BookmarksRecordedByADeletionNeverCostItsUndo)
{
    std::u16string text;
    for (int y = 0; y < 40; ++y)
        text += u"line " + std::u16string(1, char16_t(u'a' + y % 26)) + u"\n";
    text += u"end";
    // The records the deletion takes with no bookmark.
    uint64_t plain = 0;
    {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        doc.m_state.m_bNewUndoGroup = true;
        CPointU start{0, 0};
        ASSERT_EQ(doc.DeleteStringLogical(start, {0, 40}, false, 0, false), ov::S_OK);
        plain = doc.m_UndoList.Size();
    }
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room for the bookmarks" : "limit of the step without them");
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), text, file));
        for (int64_t y = 0; y < 40; y += 2)
            ASSERT_EQ(doc.BookmarkToggle(y, 1), 1);
        doc.m_nUndoRecordLimit = room ? plain + 22 : plain;
        doc.m_prompt.m_asked.clear();
        doc.m_state.m_bNewUndoGroup = true;
        CPointU start{0, 0};
        ASSERT_EQ(doc.DeleteStringLogical(start, {0, 40}, false, 0, false), ov::S_OK);
        EXPECT_EQ(Joined(doc), u"end");
        EXPECT_TRUE(doc.m_prompt.m_asked.empty()) << doc.m_prompt.m_asked.front();
        EXPECT_EQ(doc.m_UndoList.Size(), room ? plain + 22 : plain);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Joined(doc), text);
        EXPECT_EQ(doc.GetLineCount(), 41);
        for (int64_t y = 0; y < 40; ++y) {
            EXPECT_EQ(doc.IsBookmarkLine(y), room && y % 2 == 0) << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageTest, ::testing::ValuesIn(AllDocStorages), StorageName);

}  // namespace

// A one-line insertion recorded for the fast delete (a step of its own after a typed step),
// undone and redone on every storage: the Undo leaves one record for the way back and the
// Redo puts the text back once (the replay recorded the way back twice, and the Redo threw
// out of the core). With the fast delete's record finding no memory in the Undo, the step is
// still undone whole, the user is told the history could not be kept, nothing is left to
// redo, and the typed step before is still offered to Undo.
TEST_P(StorageTest, TheUndoOfAFastInsertionLeavesOneWayBackAndItsRecordFailingFinishesTheStep)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the fast delete's record finds no memory" : "memory as needed");
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillWithAStepBefore(doc, GetParam(), u"abcdef\nline\nend", file));
        const std::u16string before = Joined(doc);
        doc.m_state.m_bNewUndoGroup = true;
        CPointU pos{2, 1};
        doc.GetStrLine(1)->InsertStringFast(&doc, pos, u"XY", HistoryFlag::FastOrView, false);
        const std::u16string after = Joined(doc);
        ASSERT_EQ(after, u"abcdef\nliXYne\nPend");
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
        doc.m_prompt.m_asked.clear();
        if (fails)
            doc.m_pfnBeforeFastDeleteRecord = [](CDocCore*) { ov::RaiseNoMemory(); };
        bool undone = false;
        ASSERT_NO_FATAL_FAILURE(
            ReplayOnceNothingThrown(doc, false, undone, [&] { doc.m_pfnBeforeFastDeleteRecord = nullptr; }));
        EXPECT_TRUE(undone);
        EXPECT_EQ(Joined(doc), before) << "the whole step";
        if (fails) {
            ASSERT_NO_FATAL_FAILURE(ExpectNoWayBackAndTheStepBeforeOffered(doc, u"abcdef\nline\nend"));
            continue;
        }
        EXPECT_EQ(doc.m_RedoList.Size(), 1u) << "one record for the way back";
        ASSERT_EQ(doc.GetUndoGroupCount(true, -1), 1);
        bool redone = false;
        ASSERT_NO_FATAL_FAILURE(ReplayOnceNothingThrown(doc, true, redone));
        EXPECT_TRUE(redone);
        EXPECT_EQ(Joined(doc), after);
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 2);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Joined(doc), before);
    }
}

// A step of a caret record with three selections and an insertion, after a typed step,
// undone on every storage while the caret records' copy for the way back finds no room:
// - the record limit below them: the way back of a step the undo list held is no new
//   history, so the caret records it opens with are not refused by the limit of records
//   (before, they gave the way back up with a question, and over a view the history with
//   it): nothing is asked, the step before is still offered and Redo gives the step again;
// - no memory for their copy: the step is still undone whole, the user is told that its way
//   back cannot be kept, nothing is left to redo, and the step before is still offered.
TEST_P(StorageTest, TheCaretRecordsOfTheWayBackAreKeptOrTheStepIsUndoneWithoutAWayBack)
{
    struct CCase {
        const char* name;
        std::function<void(CTestDoc&)> arrange, restore;
        bool wayBackKept;
    };
    const uint64_t ownLimit = CTestDoc().m_nUndoRecordLimit;
    const CCase Cases[] = {
        {"the record limit below them", [](CTestDoc& doc) { doc.m_nUndoRecordLimit = 4; },
         [ownLimit](CTestDoc& doc) { doc.m_nUndoRecordLimit = ownLimit; }, true},
        {"no memory for their copy",
         [](CTestDoc& doc) { doc.m_pfnBeforeCaretRecordsCopy = [](CDocCore*) { ov::RaiseNoMemory(); }; },
         [](CTestDoc& doc) { doc.m_pfnBeforeCaretRecordsCopy = nullptr; }, false},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillWithAStepBefore(doc, GetParam(), u"one\ntwo\nthree", file));
        const std::u16string before = Joined(doc);
        // One selection on each line (line, its line twice, start, end twice, 0).
        const std::vector<CSel> sels = {CSel{2, 2, 2, 0, 3, 3, 0}, CSel{1, 1, 1, 1, 2, 2, 0},
                                        CSel{0, 0, 0, 0, 1, 1, 0}};
        doc.m_state.m_bNewUndoGroup = true;
        doc.SaveHistoryCaretPos(2, {2, 1}, {1, 1}, {3, 2}, 0, &sels);
        CPointU at{1, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"XYZ", false, false, false, 0, 0, {}), ov::S_OK);
        ASSERT_EQ(Joined(doc), u"oXYZne\ntwo\nPthree");
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
        doc.m_prompt.m_asked.clear();
        c.arrange(doc);
        bool undone = false;
        ASSERT_NO_FATAL_FAILURE(ReplayOnceNothingThrown(doc, false, undone, [&] { c.restore(doc); }));
        EXPECT_TRUE(undone);
        EXPECT_EQ(Joined(doc), before) << "the whole step";
        if (!c.wayBackKept) {
            ASSERT_NO_FATAL_FAILURE(ExpectNoWayBackAndTheStepBeforeOffered(doc, u"one\ntwo\nthree"));
            continue;
        }
        EXPECT_TRUE(doc.m_prompt.m_asked.empty()) << "nothing asked";
        EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1) << "the step before is still offered";
        ASSERT_FALSE(doc.IsRedoEmpty()) << "the way back was kept";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Joined(doc), u"oXYZne\ntwo\nPthree");
    }
}
