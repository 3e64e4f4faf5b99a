// Undo and redo: caret and selection groups, caret-only groups, modified flag and line
// marks after saves, replace-all runs, the list shown to the user, and the merge of
// worker histories that drops the history once and discards the later lists.

#include "core/document/history/listed_lines.h"
#include "core/document/history/replace_history.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_string.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct CUndoOut {
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    ~CUndoOut() { delete sels; }
};

bool Replay(CTestDoc& doc, bool redo, CUndoOut& out)
{
    doc.m_state.m_bNewUndoGroup = true;
    return doc.UndoRedo(out.caret, redo, out.selStart, out.selEnd, out.f20, out.f28, out.sels, false, out.f29, false,
                        out.refresh, out.f30, out.f31, out.cell);
}

CSel MakeSel(int64_t line, int32_t from, int32_t to)
{
    return CSel{line, line, line, from, to, to, 0};
}

/// Takes every line's marks off, as after opening a file.
void ClearMarks(CTestDoc& doc)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        doc.RecordAt(y)->m_wFlags &= uint16_t(~LineFlag::Changed);
        doc.RecordAt(y)->m_byFlags &= uint8_t(~LINE_CHANGED_BEFORE);
    }
}

/// A document whose lines carry no mark yet, as after opening a file.
void OpenLines(CTestDoc& doc, const std::vector<std::u16string>& lines)
{
    doc.AppendLines(lines);
    ClearMarks(doc);
    doc.m_bModified = 0;
}

/// The text on the storage (FillDocument) with no line marked, as after opening a file.
bool FillUnmarked(CTestDoc& doc, EDocStorage storage, const std::u16string& text,
                  std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, storage, text, file))
        return false;
    ClearMarks(doc);
    return true;
}

void Save(CTestDoc& doc)
{
    doc.SetHistoryFlagModified();
    doc.SetModifiedFlag(false);
}

bool Unsaved(CTestDoc& doc, int64_t y)
{
    return (doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0;
}

bool Saved(CTestDoc& doc, int64_t y)
{
    return (doc.RecordAt(y)->m_byFlags & LINE_CHANGED_BEFORE) != 0;
}

/// One letter a line: 'C' changed since the last save, else 'b' changed before it, else '.'.
std::string MarkLetters(CTestDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += Unsaved(doc, y) ? 'C' : Saved(doc, y) ? 'b' : '.';
    return out;
}

/// Both marks of every line: 'C' or '.', 'b' or '.', and a space.
std::string MarkPairs(CTestDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += std::string(Unsaved(doc, y) ? "C" : ".") + (Saved(doc, y) ? "b" : ".") + " ";
    return out;
}

/// Types letter at the start of line y as a typing run of its own.
void TypeLetterAt(CTestDoc& doc, int64_t y, char16_t letter)
{
    CPointU caret{0, y};
    TypeText(doc, caret, std::u16string(1, letter));
    doc.GetMacroRecorder()->FinishInsert(true);
}

/// The undo size limit for a scope; the one before is given back however the scope ends.
class CUndoSizeLimit {
public:
    explicit CUndoSizeLimit(unsigned units) : m_nBefore(g_HostSettings.m_nMaxUndoSize)
    {
        g_HostSettings.m_nMaxUndoSize = units;
    }
    ~CUndoSizeLimit() { g_HostSettings.m_nMaxUndoSize = m_nBefore; }
    CUndoSizeLimit(const CUndoSizeLimit&) = delete;
    CUndoSizeLimit& operator=(const CUndoSizeLimit&) = delete;

private:
    unsigned m_nBefore;
};

/// A Redo with the undo size limit at 8 units, the question whether to go on without undo
/// answered by agree (the questions asked before forgotten); whether the step was redone.
bool RedoOverTheLimit(CTestDoc& doc, bool agree)
{
    doc.m_prompt.m_asked.clear();
    doc.m_prompt.m_bConfirm = agree;
    const CUndoSizeLimit limit(8);
    return UndoOnce(doc, true);
}

TEST(UndoRedoTest, CaretGroupReturnsCaretSelectionFlagsAndSelectionsInOrder)
{
    CTestDoc doc;
    OpenLines(doc, {u"one", u"two", u"three"});
    const std::vector<CSel> sels = {MakeSel(2, 0, 3), MakeSel(1, 1, 2), MakeSel(0, 0, 1)};
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistoryCaretPos(2, {2, 1}, {1, 1}, {3, 2}, 0x30100000, &sels);
    CUndoOut out;
    ASSERT_TRUE(Replay(doc, false, out));
    EXPECT_EQ(out.caret.x, 2);
    EXPECT_EQ(out.caret.y, 1);
    EXPECT_EQ(out.selStart.x, 1);
    EXPECT_EQ(out.selStart.y, 1);
    EXPECT_EQ(out.selEnd.x, 3);
    EXPECT_EQ(out.selEnd.y, 2);
    EXPECT_TRUE(out.f20);
    EXPECT_FALSE(out.f28) << "the selection records replayed after the caret record clear it";
    EXPECT_TRUE(out.f29);
    EXPECT_FALSE(out.f30);
    ASSERT_NE(out.sels, nullptr);
    ASSERT_EQ(out.sels->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*out.sels)[i].m_nStartLine, sels[i].m_nStartLine);
        EXPECT_EQ((*out.sels)[i].m_nEndPos, sels[i].m_nEndPos);
        EXPECT_EQ((*out.sels)[i].m_nExtra, -1);
    }
}

TEST(UndoRedoTest, CaretOnlyGroupIsRemovedAndTheNextUndoReachesTheEditBeforeIt)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc"});
    CPointU caret{3, 0};
    TypeText(doc, caret, u"x");
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistoryCaretPos(2, {1, 0}, {1, 0}, {1, 0}, 0, nullptr);
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
    CUndoOut first;
    ASSERT_TRUE(Replay(doc, false, first));
    EXPECT_EQ(first.caret.x, 1);
    EXPECT_EQ(first.sels, nullptr);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1) << "the caret group is gone";
    EXPECT_EQ(doc.TextOf(0), u"abcx");
    CUndoOut second;
    ASSERT_TRUE(Replay(doc, false, second));
    EXPECT_EQ(doc.TextOf(0), u"abc");
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

TEST(UndoRedoTest, ModifiedFlagAndLineMarksAfterSaves)
{
    {
        SCOPED_TRACE("edit, undo: no mark");
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def"});
        CPointU caret{1, 1};
        TypeText(doc, caret, u"z");
        EXPECT_TRUE(Unsaved(doc, 1));
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_FALSE(Unsaved(doc, 1));
        EXPECT_FALSE(Saved(doc, 1));
    }
    {
        SCOPED_TRACE("save, edit, undo: not modified, saved mark only");
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def"});
        Save(doc);
        CPointU caret{1, 1};
        TypeText(doc, caret, u"z");
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_FALSE(Unsaved(doc, 1));
        EXPECT_TRUE(Saved(doc, 1));
    }
    {
        SCOPED_TRACE("edit, save, undo that edit: modified, unsaved mark");
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def"});
        CPointU caret{1, 1};
        TypeText(doc, caret, u"z");
        doc.GetMacroRecorder()->FinishInsert(true);
        Save(doc);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_TRUE(Unsaved(doc, 1));
        EXPECT_EQ(doc.TextOf(1), u"def");
    }
}

TEST(UndoRedoTest, ReplaceAllUndoesInOneRunAndFillsTheRedoList)
{
    constexpr int64_t Lines = 300000;
    CTestDoc doc;
    std::vector<std::u16string> lines(size_t(Lines), u"foo bar");
    OpenLines(doc, lines);
    doc.m_state.m_bNewUndoGroup = true;
    for (int64_t y = 0; y < Lines; ++y)
        doc.RecordAt(y)->ReplaceSub(&doc, 4, u"bar", 3, u"quux", 4, y, 0, true);
    ASSERT_EQ(doc.m_UndoList.Size(), size_t(Lines));
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    CUndoOut out;
    ASSERT_TRUE(Replay(doc, false, out));
    EXPECT_TRUE(doc.m_UndoList.Empty());
    // The text every record took out is kept once, as the step's shared text in front.
    ASSERT_EQ(doc.m_RedoList.Size(), size_t(Lines) + 1);
    EXPECT_EQ(doc.m_RedoList[0].Op(), HistoryOp::SharedText);
    EXPECT_EQ(doc.m_RedoList[0].Text(), u"quux");
    for (size_t k = 1; k < doc.m_RedoList.Size(); ++k) {
        ASSERT_EQ(doc.m_RedoList[k].Op(), HistoryOp::ReplaceText);
        ASSERT_TRUE(doc.m_RedoList[k].flag & HistoryFlag::SharedOld);
    }
    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1);
    EXPECT_EQ(doc.TextOf(0), u"foo bar");
    EXPECT_EQ(doc.TextOf(Lines - 1), u"foo bar");
    CUndoOut again;
    ASSERT_TRUE(Replay(doc, true, again));
    EXPECT_EQ(doc.TextOf(0), u"foo quux");
    EXPECT_EQ(doc.TextOf(Lines / 2), u"foo quux");
    EXPECT_EQ(doc.TextOf(Lines - 1), u"foo quux");
    EXPECT_EQ(doc.m_UndoList.Size(), size_t(Lines) + 1);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    EXPECT_TRUE(doc.m_RedoList.Empty());
}

// A listed-lines record shows in the undo list what it stands for (one replacement a changed
// line, the line's old text; two or more show no text), the same whether the step's caret
// record opens its group or the record opens it itself.
TEST(UndoRedoTest, AListedLinesRecordOpeningItsGroupShowsWhatItStandsFor)
{
    struct CRow {
        const char* name;
        std::vector<int64_t> lines;
        std::vector<int32_t> newLengths;  ///< -2: unchanged
        std::u16string text;              ///< the lines' old texts one after another
        std::vector<std::pair<std::u16string, uint32_t>> want;
    };
    const std::pair<std::u16string, uint32_t> replaced{u"beta", HistoryOp::ReplaceText | UndoInfoNotModified};
    const CRow rows[] = {
        {"one changed line", {1}, {4}, u"beta", {replaced}},
        {"one changed, one unchanged", {1, 3}, {4, -2}, u"betadelta", {replaced}},
        {"two changed lines", {1, 3}, {4, 5}, u"betadelta", {{u"", HistoryOp::ReplaceText | UndoInfoNotModified}}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entries = [&](bool caretFirst) {
            CTestDoc doc;
            OpenLines(doc, {u"alpha", u"BETA", u"gamma", u"DELTA"});
            std::vector<int32_t> oldLengths;
            for (const int64_t y : row.lines)
                oldLengths.push_back(y == 1 ? 4 : 5);
            const std::vector<uint64_t> marks(1, 0);
            CListedLinesStep step;
            step.lines = row.lines.data();
            step.oldLengths = oldLengths.data();
            step.newLengths = row.newLengths.data();
            step.marks = marks.data();
            step.text = row.text.data();
            step.count = int64_t(row.lines.size());
            const int64_t units = ListedLinesUnits(step.count, int64_t(row.text.size()));
            std::vector<char16_t> buffer(size_t(units) + 1);
            WriteListedLines(buffer.data(), step);
            doc.m_state.m_bNewUndoGroup = true;
            if (caretFirst)
                doc.SaveHistory({0, 1}, {0, 1}, HistoryOp::Caret, 0, nullptr, 0, 0, false, RevisionModified);
            CHistoryRecord record{nullptr, row.lines.front(), row.lines.back(), 0, 0, 0, 0,
                                  HistoryOp::Nothing | HistoryFlag::ListedLines |
                                      (caretFirst ? HistoryFlag::Continue : 0)};
            record.SetText(doc.m_UndoList.CopyText(buffer.data(), units), units);
            doc.m_UndoList.Append(record);
            std::vector<CUndoInfo> list;
            doc.GetUndoInfoArrayCore(list, -1, false, false);
            std::vector<std::pair<std::u16string, uint32_t>> out;
            for (const CUndoInfo& e : list)
                out.emplace_back(e.m_strText, e.m_nCode);
            return out;
        };
        EXPECT_EQ(entries(true), row.want) << "after the step's caret record";
        EXPECT_EQ(entries(false), row.want) << "opening its group";
    }
}

TEST(UndoRedoTest, ListShowsMixedGroupsAsReplacementAndLineFeedsByTheirString)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc"});
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::DeleteText, 0, u"old", 0, 0, false, 0);
    doc.SaveHistory({0, 0}, {3, 0}, HistoryOp::InsertRange, 0, u"new", 0, 0, false, 0);
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 1}, {0, 1}, HistoryOp::InsertChar, u'\t', nullptr, 0, 0, false, 0);
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 1}, {0, 1}, HistoryOp::InsertChar, u'\n', nullptr, 0, 0, false, 0);
    std::vector<CUndoInfo> list;
    doc.GetUndoInfoArrayCore(list, -1, false, false);
    ASSERT_EQ(list.size(), 3u);
    char16_t lineFeed[64] = {};
    LoadDocString(636, lineFeed, 64);
    EXPECT_EQ(list[0].m_strText, std::u16string(lineFeed));
    list.erase(list.begin());
    EXPECT_EQ(list[0].m_strText, u" ") << "a tab shows as a space";
    EXPECT_EQ(list[0].m_nCode & 0xFF, HistoryOp::InsertChar);
    EXPECT_EQ(list[1].m_strText, u"");
    EXPECT_EQ(list[1].m_nCode & 0xFF, HistoryOp::ReplaceText);
    EXPECT_TRUE(list[1].m_nCode & UndoInfoNotModified);
}

TEST(UndoRedoTest, InstalledListsKeepTheirTextsAfterTheSourceListsGo)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc"});
    {
        CHistoryList undo, redo;
        undo.Append({undo.CopyText(u"xy", 0), 0, 0, 0, 0, RevisionModified, 1, HistoryOp::DeleteText});
        doc.SetUndoRedoList(&undo, &redo);
        EXPECT_TRUE(undo.m_bBorrowed);
    }
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.TextOf(0), u"axybc");
}

TEST(UndoRedoTest, WorkerListsOverTheLimitDropTheHistoryOnceAndLaterListsAreDiscarded)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc"});
    doc.m_nUndoRecordLimit = 100;
    std::vector<CHistoryList> workers(4);
    for (CHistoryList& worker : workers) {
        ASSERT_TRUE(LendUndoHeap(doc, worker));
        for (int i = 0; i < 40; ++i)
            worker.Append({worker.CopyText(u"old text", 0), 0, 0, 0, 3, RevisionModified, 0, HistoryOp::ReplaceText});
    }
    doc.m_state.m_bNewUndoGroup = true;
    int first = doc.m_bModified;
    for (CHistoryList& worker : workers)
        doc.CombineThreadHistory(&worker, first, false);
    EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"});
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_TRUE(doc.m_state.m_bHistoryLost);
    for (const CHistoryList& worker : workers)
        EXPECT_TRUE(worker.Empty());
    // The next operation records normally into the same heap.
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::DeleteText, 0, u"kept", 0, 0, false, 0);
    ASSERT_EQ(doc.m_UndoList.Size(), 1u);
    EXPECT_EQ(std::u16string(doc.m_UndoList[0].string), u"kept");
}

TEST(UndoRedoTest, WorkerListsBecomeOneGroupWithTheirTextsInTheSharedHeap)
{
    CTestDoc doc;
    OpenLines(doc, {u"xxxx", u"yyyy"});
    std::vector<CHistoryList> workers(2);
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(LendUndoHeap(doc, workers[size_t(w)]));
        doc.RecordAt(w)->ReplaceSub(&doc, 0, u"", 0, u"", 0, w, 0, false);
        workers[size_t(w)].Append({workers[size_t(w)].CopyText(w ? u"yy" : u"xx", 0), w, w, 0, 1, RevisionModified, 0,
                                   HistoryOp::ReplaceText});
        // The workers replaced two units by one.
        CStrLine* rec = doc.GetStrLine(w);
        rec->ReplaceSub(&doc, 0, rec->GetText(), 2, u"z", 1, w, 0, false);
    }
    doc.m_state.m_bNewUndoGroup = true;
    int first = 1;
    doc.CombineThreadHistory(&workers[0], first, false);
    doc.CombineThreadHistory(&workers[1], first, false);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1);
    EXPECT_EQ(doc.TextOf(0), u"zxx");
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(doc.TextOf(0), u"xxxx");
    EXPECT_EQ(doc.TextOf(1), u"yyyy");
    EXPECT_TRUE(doc.m_bModified) << "the first record carried the modified state";
}

// Long worker lists are marked on the parallel loop: the merged list, flag for flag, is the
// one a single thread gives, with or without the workers' own flags kept.
TEST(UndoRedoTest, LongWorkerListsMergeAsOnOneThread)
{
    auto merge = [](bool keepWorkerFlags) {
        CTestDoc doc;
        OpenLines(doc, {u"abc"});
        std::vector<CHistoryList> workers(3);
        for (size_t w = 0; w < workers.size(); ++w) {
            EXPECT_TRUE(LendUndoHeap(doc, workers[w]));
            for (uint32_t i = 0; i < 150000; ++i) {
                const uint32_t flag = HistoryOp::ReplaceText | ((i % 3) ? 0 : HistoryFlag::Continue) |
                                      ((i % 5) ? 0 : HistoryFlag::SharedOld);
                workers[w].Append({nullptr, int64_t(i), int64_t(i), int64_t(w), i % 7, RevisionModified, i % 11, flag});
            }
        }
        doc.m_state.m_bNewUndoGroup = true;
        int first = 0;
        EXPECT_EQ(doc.ReserveUndoHistory(450000, false), 0);
        for (CHistoryList& worker : workers)
            doc.CombineThreadHistory(&worker, first, keepWorkerFlags);
        return CHistoryRecords(doc.m_UndoList.m_aRecords);
    };
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "worker flags kept" : "worker flags marked");
        const int saved = g_nMaxThread;
        g_nMaxThread = 8;  // as the host sets it on a machine of several cores
        const CHistoryRecords parallel = merge(keep);
        g_nMaxThread = 1;
        const CHistoryRecords serial = merge(keep);
        g_nMaxThread = saved;
        ASSERT_EQ(parallel.size(), 450000u);
        ASSERT_EQ(serial.size(), parallel.size());
        EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size() * sizeof(CHistoryRecord)), 0);
        const uint32_t bits = HistoryFlag::ModifiedBefore | HistoryFlag::Continue;
        EXPECT_FALSE(parallel[0].flag & HistoryFlag::Continue) << "the first record opens the group";
        size_t marked = 0;
        for (size_t i = 1; i < parallel.size(); ++i) {
            const uint32_t own = HistoryOp::ReplaceText | ((i % 150000 % 3) ? 0 : HistoryFlag::Continue) |
                                 ((i % 150000 % 5) ? 0 : HistoryFlag::SharedOld);
            const bool expectMarked = !keep || i % 150000 == 0;
            marked += parallel[i].flag == (expectMarked ? own | bits : own);
        }
        EXPECT_EQ(marked, parallel.size() - 1);
    }
}

// ---- Line ends between CR and LF through edits, undo and redo -------------------------

struct CBreakLine {
    std::u16string text;
    uint8_t kind;
};

enum class EBreakEdit { Insert, Type, Delete, BackSpace, DeleteBookmarked };

struct CBreakCase {
    const char* name;
    std::vector<CBreakLine> lines;  // the last line's kind is not text
    EBreakEdit edit;
    CPointU at, to;        // to: the end of a deletion
    std::u16string text;   // inserted, or the typed character ("\n": an Enter with CR LF)
    std::u16string after;  // the whole text after the edit and after its redo
};

/// The whole text as a reader of the document sees it.
std::u16string FlatText(CTestDoc& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    return doc.GetSelCStringLogical({0, 0}, {doc.GetLineLength(last, true), last}, 0, 0, false, false);
}

void ApplyBreakEdit(CTestDoc& doc, const CBreakCase& c)
{
    doc.m_state.m_bNewUndoGroup = true;
    CPointU at = c.at;
    switch (c.edit) {
    case EBreakEdit::Insert:
        ASSERT_EQ(doc.InsertStringLogical(at, c.text.c_str(), false, false, false, 0, 0, {}), ov::S_OK);
        break;
    case EBreakEdit::Type:
        if (c.text == u"\n")
            doc.InsertCharLogical(at, u'\n', LineEndCrLf, true);
        else
            doc.InsertCharLogical(at, c.text[0], 0xFF, true);
        break;
    case EBreakEdit::Delete:
        ASSERT_EQ(doc.DeleteStringLogical(at, c.to, false, 0, true), ov::S_OK);
        break;
    case EBreakEdit::BackSpace: doc.BackSpaceLogical(at, true); break;
    case EBreakEdit::DeleteBookmarked: EXPECT_GT(doc.BookmarkDelete(nullptr), 0); break;
    }
}

const CBreakCase BreakCases[] = {
    {"delete_ending_between_cr_and_lf_takes_the_cr",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndCrLf}, {u"ef", LineEndNone}},
     EBreakEdit::Delete, {1, 0}, {3, 1}, u"", u"a\nef"},
    {"delete_from_and_to_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndCrLf}, {u"ef", LineEndNone}},
     EBreakEdit::Delete, {3, 0}, {3, 1}, u"", u"ab\r\nef"},
    {"delete_starting_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndLf}, {u"ef", LineEndNone}},
     EBreakEdit::Delete, {3, 0}, {1, 1}, u"", u"ab\rd\nef"},
    {"delete_of_the_lf_alone",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Delete, {3, 0}, {0, 1}, u"", u"ab\rcd"},
    {"delete_of_the_cr_alone",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Delete, {2, 0}, {3, 0}, u"", u"ab\ncd"},
    {"delete_joining_a_cr_line_with_an_lf_line",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Delete, {1, 0}, {0, 1}, u"", u"a\ncd"},
    {"text_inserted_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {3, 0}, {}, u"xy", u"ab\rxy\ncd"},
    {"lines_inserted_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {3, 0}, {}, u"x\ry\r\nz", u"ab\rx\ry\r\nz\ncd"},
    {"text_ending_in_cr_inserted_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {3, 0}, {}, u"x\r", u"ab\rx\r\ncd"},
    {"lf_inserted_after_a_cr_line",
     {{u"ab", LineEndCr}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {0, 1}, {}, u"\n", u"ab\r\ncd"},
    {"text_starting_with_lf_inserted_after_a_cr_line",
     {{u"ab", LineEndCr}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {0, 1}, {}, u"\nx\ry", u"ab\r\nx\rycd"},
    {"lf_inserted_past_the_cr_of_a_cr_line",
     {{u"ab", LineEndCr}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {3, 0}, {}, u"\nxy", u"ab\r\nxycd"},
    {"cr_inserted_at_the_end_of_an_lf_line",
     {{u"ab", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {2, 0}, {}, u"x\r", u"abx\r\ncd"},
    {"cr_inserted_at_the_end_of_an_lf_line_before_a_cr_line",
     {{u"ab", LineEndLf}, {u"", LineEndCr}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {2, 0}, {}, u"\r", u"ab\r\n\rcd"},
    {"character_typed_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Type, {3, 0}, {}, u"q", u"ab\rq\ncd"},
    {"enter_typed_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Type, {3, 0}, {}, u"\n", u"ab\r\r\n\ncd"},
    {"enter_typed_at_the_start_of_an_lf_line_after_a_cr_line",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Type, {0, 1}, {}, u"\n", u"ab\r\r\n\ncd"},
    {"backspace_after_a_cr_line_before_an_lf",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::BackSpace, {0, 1}, {}, u"", u"ab\ncd"},
    {"backspace_takes_the_lf_of_an_empty_line_after_a_cr_line",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::BackSpace, {0, 2}, {}, u"", u"ab\rcd"},
    {"delete_of_a_cr_before_an_empty_lf_line_and_more",
     {{u"ab", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Delete, {1, 0}, {0, 2}, u"", u"a\ncd"},
    {"lines_ending_in_cr_put_at_the_end_of_an_lf_line",
     {{u"ab", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {2, 0}, {}, u"x\ny\r", u"abx\ny\r\ncd"},
    {"two_crs_put_at_the_start_of_an_empty_lf_line",
     {{u"ab", LineEndCrLf}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {0, 1}, {}, u"\r\r", u"ab\r\n\r\r\ncd"},
    {"delete_over_a_cr_line_before_an_empty_lf_line",
     {{u"ab", LineEndLf}, {u"c", LineEndCr}, {u"", LineEndLf}, {u"d", LineEndLf}, {u"ef", LineEndNone}},
     EBreakEdit::Delete, {1, 0}, {1, 3}, u"", u"a\nef"},
    {"delete_over_a_cr_line_before_two_empty_lf_lines",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Delete, {1, 0}, {1, 3}, u"", u"ad"},
    {"lf_put_at_the_start_of_an_empty_lf_line_after_a_cr_line",
     {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {0, 1}, {}, u"\n\r", u"ab\r\n\r\ncd"},
    {"lf_then_cr_inserted_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
     EBreakEdit::Insert, {3, 0}, {}, u"\n\r", u"ab\r\n\r\ncd"},
};

// Opens the case's lines with their line-end kinds.
void OpenBreakLines(CTestDoc& doc, const CBreakCase& c)
{
    std::vector<std::u16string> texts;
    for (const CBreakLine& l : c.lines)
        texts.push_back(l.text);
    OpenLines(doc, texts);
    for (size_t i = 0; i < c.lines.size(); ++i)
        doc.RecordAt(int64_t(i))->SetLineEnd(c.lines[i].kind);
}

// Applies the edit, then undo, redo and undo again: each gives the text and the line count
// back. Undo and redo give the lines back too: a later step's positions rely on them.
void ExpectEditUndoRedo(CTestDoc& doc, const CBreakCase& c, std::u16string (*text)(CTestDoc&))
{
    const std::u16string before = text(doc);
    const int64_t linesBefore = doc.GetLineCount();
    ApplyBreakEdit(doc, c);
    EXPECT_EQ(text(doc), c.after);
    const int64_t linesAfter = doc.GetLineCount();
    EXPECT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(text(doc), before) << "undo";
    EXPECT_EQ(doc.GetLineCount(), linesBefore) << "undo";
    EXPECT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(text(doc), c.after) << "redo";
    EXPECT_EQ(doc.GetLineCount(), linesAfter) << "redo";
    EXPECT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(text(doc), before) << "second undo";
    EXPECT_EQ(doc.GetLineCount(), linesBefore) << "second undo";
}

TEST(UndoRedoTest, LineEndsBetweenCrAndLfFollowTheTextThroughUndoAndRedo)
{
    for (bool lineFile : {false, true}) {
        for (const CBreakCase& c : BreakCases) {
            SCOPED_TRACE(std::string(c.name) + (lineFile ? " line file" : " arena"));
            CTestDoc doc;
            if (lineFile) {
                ASSERT_TRUE(doc.m_TempLineFile.Open());
            }
            OpenBreakLines(doc, c);
            ExpectEditUndoRedo(doc, c, FlatText);
        }
    }
}


// The same edits on a filtered document, a narrowed range and with undo char by char.
struct CBreakSetupCase {
    CBreakCase edit;
    std::vector<int64_t> hidden;        // lines hidden by a filter (none: no filter)
    int64_t restrictTop = -1, restrictBottom = -1;  // the narrowed range, when set
    bool byChar = false;
    int64_t enterCrAt = -1;  // a line ended by an Enter typed with CR ends first (own undo step)
    std::vector<int64_t> bookmarked = {};
};

const CBreakSetupCase BreakSetupCases[] = {
    {{"filtered_whole_lines_over_a_cr_line_before_an_empty_lf_line",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {0, 0}, {0, 4}, u"", u"b\nc"},
     {3}},
    {{"filtered_part_lines_over_a_cr_line_before_an_empty_lf_line",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {1, 0}, {1, 4}, u"", u"a\r\nb\n"},
     {3}},
    {{"filtered_runs_around_a_hidden_line_after_a_pair",
      {{u"x", LineEndCr}, {u"", LineEndLf}, {u"h", LineEndLf}, {u"y", LineEndCr}, {u"", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {0, 0}, {0, 5}, u"", u"h\nc"},
     {2}},
    {{"filtered_delete_of_a_visible_cr_line_before_a_hidden_empty_lf_line",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {0, 0}, {0, 4}, u"", u"\nc"},
     {2}},
    {{"filtered_delete_of_an_empty_lf_line_after_a_hidden_cr_line",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {0, 0}, {0, 4}, u"", u"x\rc"},
     {1}},
    {{"narrowed_delete_over_a_cr_line_before_an_empty_lf_line",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Delete, {0, 1}, {1, 3}, u"", u"a\n\nc"},
     {}, 1, 4},
    {{"narrowed_insert_between_cr_and_lf",
      {{u"a", LineEndLf}, {u"x", LineEndCrLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Insert, {2, 1}, {}, u"y\nz", u"a\nx\ry\nz\nb\nc"},
     {}, 1, 3},
    {{"narrowed_enter_typed_between_cr_and_lf",
      {{u"a", LineEndLf}, {u"x", LineEndCrLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::Type, {2, 1}, {}, u"\n", u"a\nx\r\r\n\nb\nc"},
     {}, 1, 3},
    {{"char_by_char_delete_over_a_cr_line_before_an_empty_lf_line",
      {{u"ab", LineEndLf}, {u"c", LineEndCr}, {u"", LineEndLf}, {u"d", LineEndLf}, {u"ef", LineEndNone}},
      EBreakEdit::Delete, {1, 0}, {1, 3}, u"", u"a\nef"},
     {}, -1, -1, true},
    {{"char_by_char_character_typed_between_cr_and_lf",
      {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}},
      EBreakEdit::Type, {3, 0}, {}, u"q", u"ab\rq\ncd"},
     {}, -1, -1, true},
    {{"char_by_char_enter_typed_at_the_start_of_an_lf_line_after_a_cr_line",
      {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
      EBreakEdit::Type, {0, 1}, {}, u"\n", u"ab\r\r\n\ncd"},
     {}, -1, -1, true},
    {{"char_by_char_backspace_after_a_cr_line_before_an_lf",
      {{u"ab", LineEndCr}, {u"", LineEndLf}, {u"cd", LineEndNone}},
      EBreakEdit::BackSpace, {0, 1}, {}, u"", u"ab\ncd"},
     {}, -1, -1, true},
    // The lines as they are after the Enter: "ab" CR, "" LF, "cd" LF, "ef".
    {{"delete_over_the_pair_left_by_enter_typed_on_an_lf_line",
      {{u"ab", LineEndLf}, {u"cd", LineEndLf}, {u"ef", LineEndNone}},
      EBreakEdit::Delete, {1, 0}, {1, 2}, u"", u"ad\nef"},
     {}, -1, -1, false, 0},
    {{"filtered_delete_over_the_pair_left_by_enter_typed_on_an_lf_line",
      {{u"ab", LineEndLf}, {u"cd", LineEndLf}, {u"ef", LineEndLf}, {u"gh", LineEndNone}},
      EBreakEdit::Delete, {0, 0}, {0, 4}, u"", u"cd\ngh"},
     {1}, -1, -1, false, 0},
    {{"bookmarked_cr_line_and_empty_lf_line_deleted",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::DeleteBookmarked, {}, {}, u"", u"a\nb\nc"},
     {}, -1, -1, false, -1, {1, 2}},
    {{"bookmarked_cr_line_before_an_empty_lf_line_deleted",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::DeleteBookmarked, {}, {}, u"", u"a\n\nb\nc"},
     {}, -1, -1, false, -1, {1}},
    {{"bookmarked_lines_around_a_pair_deleted",
      {{u"a", LineEndLf}, {u"x", LineEndCr}, {u"", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}},
      EBreakEdit::DeleteBookmarked, {}, {}, u"", u"x\r\nc"},
     {}, -1, -1, false, -1, {0, 3}},
};

/// The whole text, hidden lines too.
std::u16string AllText(CTestDoc& doc)
{
    const auto off = doc.m_bFilterOff;
    doc.m_bFilterOff = 1;
    std::u16string text = FlatText(doc);
    doc.m_bFilterOff = off;
    return text;
}

TEST(UndoRedoTest, LineEndsBetweenCrAndLfFollowTheTextWhenFilteredNarrowedOrByChar)
{
    for (bool lineFile : {false, true}) {
        for (const CBreakSetupCase& s : BreakSetupCases) {
            const CBreakCase& c = s.edit;
            SCOPED_TRACE(std::string(c.name) + (lineFile ? " line file" : " arena"));
            CTestDoc doc;
            if (lineFile) {
                ASSERT_TRUE(doc.m_TempLineFile.Open());
            }
            OpenBreakLines(doc, c);
            if (!s.hidden.empty()) {
                SetFilterInForce(doc, true);
                for (int64_t y : s.hidden)
                    doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            }
            doc.m_nRestrictTop = s.restrictTop;
            doc.m_nRestrictBottom = s.restrictBottom;
            doc.m_state.m_bUndoCharByChar = s.byChar;
            for (int64_t y : s.bookmarked)
                ASSERT_EQ(doc.BookmarkToggle(y, 1), 1) << y;
            if (s.enterCrAt >= 0) {
                doc.m_state.m_bNewUndoGroup = true;
                CPointU at{doc.GetLineLength(s.enterCrAt, true), s.enterCrAt};
                doc.InsertCharLogical(at, u'\n', LineEndCr, true);
            }
            ExpectEditUndoRedo(doc, c, AllText);
        }
    }
}

}  // namespace

namespace {

struct CStrandCase {
    const char* name;
    /// Records a group that the replay cannot apply (after an ordinary edit).
    void (*record)(CTestDoc& doc);
};

const CStrandCase StrandCases[] = {
    {"replacement_the_engine_refuses",
     [](CTestDoc& d) {
         // Columns past the end of the line: the replace engine refuses the record.
         d.SaveHistory({20, 0}, {25, 0}, HistoryOp::Replacement, 0, u"q", 0, 0, false, RevisionModified);
     }},
    {"column_move_without_a_mode",
     [](CTestDoc& d) { d.SaveHistory({0, 0}, {2, 0}, HistoryOp::Columns, 0, nullptr, 0, 0, false, 0); }},
    {"deletion_outside_the_document",
     [](CTestDoc& d) { d.SaveHistory({0, 1}, {5, 9}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, 0); }},
};

}  // namespace

// A group whose record cannot be replayed would stay at the end of the list and stop
// every later undo: the user is told once and the history goes.
TEST(UndoRedoTest, UnreplayableRecordDropsTheHistoryOnceInsteadOfStrandingIt)
{
    for (const CStrandCase& c : StrandCases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def"});
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{0, 0};
        doc.InsertStringLogical(at, u"X", false, false, false, 0, 0, CDocCore::CInsertOptions{});
        doc.m_state.m_bNewUndoGroup = true;
        c.record(doc);
        EXPECT_FALSE(UndoOnce(doc, false));
        EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo"});
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_TRUE(doc.m_RedoList.Empty());
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_FALSE(UndoOnce(doc, false)) << "nothing left to undo";
        EXPECT_EQ(doc.m_prompt.m_asked.size(), 1u) << "told once";
        EXPECT_EQ(TextLines(doc), (std::vector<std::u16string>{u"Xabc\n", u"def"}));
        // Editing and undo go on normally.
        doc.m_state.m_bNewUndoGroup = true;
        at = {1, 1};
        doc.InsertStringLogical(at, u"Y", false, false, false, 0, 0, CDocCore::CInsertOptions{});
        EXPECT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), (std::vector<std::u16string>{u"Xabc\n", u"def"}));
    }
}

// Clearing the history while worker lists still hold texts in the undo list's heap keeps
// that heap: the workers go on writing into it and their texts arrive intact.
TEST(UndoRedoTest, ClearingTheHistoryKeepsAHeapLentToWorkerLists)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc"});
    doc.m_state.m_bNewUndoGroup = true;
    doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::DeleteText, 0, u"before", 0, 0, false, 0);
    CHistoryList worker;
    ASSERT_TRUE(LendUndoHeap(doc, worker));
    worker.Append({worker.CopyText(u"old text", 0), 0, 0, 0, 3, RevisionModified, 0, HistoryOp::ReplaceText});
    doc.ClearUndoHistory();
    EXPECT_TRUE(doc.m_UndoList.Empty());
    ASSERT_NE(doc.m_UndoList.m_heap.m_hHeap, nullptr) << "still lent";
    worker.Append({worker.CopyText(u"more text", 0), 0, 0, 0, 3, RevisionModified, 0, HistoryOp::ReplaceText});
    doc.m_state.m_bNewUndoGroup = true;
    int first = doc.m_bModified;
    doc.CombineThreadHistory(&worker, first, false);
    ASSERT_EQ(doc.m_UndoList.Size(), 2u);
    EXPECT_EQ(std::u16string(doc.m_UndoList[0].string), u"old text");
    EXPECT_EQ(std::u16string(doc.m_UndoList[1].string), u"more text");
    EXPECT_EQ(doc.m_UndoList.m_nLoans, 0u);
    doc.ClearUndoHistory();
    EXPECT_EQ(doc.m_UndoList.m_heap.m_hHeap, nullptr) << "given back: the heap goes with the history";
}

// The caret record of a multi-selection step gives the undo list room ahead: a short list
// doubles as appending would, a long one (1,500,000 records, 72 MB) grows by half and is
// never doubled; the step's records are all there.
TEST(UndoRedoTest, CaretRecordGrowsTheUndoListAhead)
{
    struct Row {
        size_t records;
        bool doubles;
    };
    for (const Row& row : {Row{16, true}, Row{1500000, false}}) {
        SCOPED_TRACE(std::to_string(row.records) + " records");
        CTestDoc doc;
        OpenLines(doc, {u"one", u"two", u"three"});
        CHistoryRecords& records = doc.m_UndoList.m_aRecords;
        records.resize(row.records, CHistoryRecord{});
        records.shrink_to_fit();
        const size_t capacity = records.capacity();
        const std::vector<CSel> sels = {MakeSel(2, 0, 3), MakeSel(1, 1, 2), MakeSel(0, 0, 1)};
        doc.SaveHistoryCaretPos(2, {2, 1}, {1, 1}, {3, 2}, 0, &sels);
        EXPECT_EQ(records.size(), row.records + sels.size() + 2) << "every record of the step";
        if (row.doubles) {
            EXPECT_GE(records.capacity(), 2 * capacity);
        } else {
            EXPECT_GE(records.capacity(), capacity + capacity / 2);
            EXPECT_LT(records.capacity(), 2 * capacity) << "a long list is not doubled";
        }
    }
}

// A step of two deletions whose Redo reaches, at its second, a text longer than the undo size
// limit: the user is asked whether to go on without undo and declines. The first deletion is
// put back: the text, every line's marks, the modified flag (also with the document saved just
// before the Redo, where a half replay left it unmodified over a changed text) and what Undo
// and Redo offer are as before; with the limit raised the Redo is made whole.
TEST(UndoRedoTest, DecliningToGoOnWithoutUndoAtALaterRecordPutsTheEarlierOnesBack)
{
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved before the Redo" : "unsaved");
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def", u"a long line of text", u"ghi"});
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{0, 0};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {1, 0}, false, 0, false)));
        at = {0, 2};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {19, 2}, false, 0, false)));
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
        const std::vector<std::u16string> after = TextLines(doc);
        ASSERT_TRUE(UndoOnce(doc, false));
        if (saved)
            Save(doc);
        const std::vector<std::u16string> before = TextLines(doc);
        const std::string marksBefore = MarkPairs(doc);
        const bool modifiedBefore = doc.m_bModified != 0;
        const bool redone = RedoOverTheLimit(doc, false);
        EXPECT_FALSE(redone);
        EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
        EXPECT_EQ(TextLines(doc), before);
        // Every line has its exact mark back, also the line the Redo changed and the way
        // back gave back after a save.
        EXPECT_EQ(MarkPairs(doc), marksBefore);
        EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1) << "the step is still offered whole";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), after);
        EXPECT_TRUE(doc.m_bModified != 0);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), before);
        EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
    }
}

// A step of two deletions (part of a line, or whole lines, without marks) whose Redo
// declined at its second record is put back: every line has its exact mark back (changed,
// changed before a save, none), with the document saved after the Undo or not, on every
// storage; the text, the modified flag and what Undo and Redo offer are as before.
TEST(UndoRedoTest, TheWayBackOfADeclinedRedoGivesEveryLineItsExactMark)
{
    struct CFirst {
        const char* name;
        CPointU from, to;
    };
    // Lines 2 and 3 show no mark: the first record changes them.
    const CFirst firsts[] = {{"part of a line", {0, 2}, {1, 2}}, {"whole lines", {0, 2}, {0, 4}}};
    for (const EDocStorage storage : AllDocStorages)
        for (const CFirst& first : firsts)
            for (const bool saved : {false, true}) {
                SCOPED_TRACE(std::string(DocStorageName(storage)) + ", " + first.name +
                             (saved ? ", saved after the Undo" : ", unsaved"));
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillUnmarked(doc, storage, u"abc\ndef\nghi\njkl\na long line of text\nmno\npqr", file));
                // Lines 1, 5 and 6 changed: after the save they show the mark of lines
                // changed before it, else the unsaved mark.
                for (const int64_t y : {1, 5, 6})
                    TypeLetterAt(doc, y, u'z');
                doc.m_state.m_bNewUndoGroup = true;
                CPointU at = first.from;
                ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, first.to, false, 0, false)));
                const int64_t longLine = first.to.y > first.from.y ? 2 : 4;
                at = {0, longLine};
                ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {19, longLine}, false, 0, false)));
                ASSERT_TRUE(UndoOnce(doc, false));
                if (saved)
                    Save(doc);
                const std::vector<std::u16string> before = TextLines(doc);
                const std::string marksBefore = MarkLetters(doc);
                ASSERT_EQ(marksBefore.substr(0, 4), saved ? ".b.." : ".C..");
                const bool modifiedBefore = doc.m_bModified != 0;
                const int64_t undos = doc.GetUndoGroupCount(false, -1);
                const bool redone = RedoOverTheLimit(doc, false);
                EXPECT_FALSE(redone);
                EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
                EXPECT_EQ(TextLines(doc), before);
                EXPECT_EQ(MarkLetters(doc), marksBefore) << "every line's exact mark";
                EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
                EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undos);
                EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1) << "the step is still offered whole";
            }
}

// Seeded: lines with every kind of mark (none, changed, changed before a save, both), a step of
// one to three short deletions (inside a line, over line breaks, whole lines, some over marked
// lines) and then one longer than the undo size limit; Undo, a save or not, and the Redo the
// user declines at the long deletion. The way back puts every line back with its exact marks
// (also a line the Redo deleted), the text, the modified flag and what Undo and Redo offer, on
// every storage; with the limit back the Redo is made whole and its Undo gives the text back.
TEST(UndoRedoTest, TheWayBackOfADeclinedRedoGivesDeletedLinesTheirMarksInSeededSteps)
{
    const std::u16string longLine = u"a long line of text";
    int deletedMarked = 0;
    for (const EDocStorage storage : AllDocStorages)
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            std::mt19937 rng(seed);
            auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            const bool saved = pick(0, 1) != 0;
            SCOPED_TRACE(std::string(DocStorageName(storage)) + ", seed " + std::to_string(seed) +
                         (saved ? ", saved after the Undo" : ", unsaved"));
            // Short lines, then the long line last.
            std::vector<std::u16string> lines;
            for (int k = pick(3, 8); k > 0; --k) {
                std::u16string line;
                for (int n = pick(0, 4); n > 0; --n)
                    line += char16_t(u'a' + pick(0, 5));
                lines.push_back(line);
            }
            lines.push_back(longLine);
            std::u16string text;
            for (size_t y = 0; y < lines.size(); ++y)
                text += lines[y] + (y + 1 < lines.size() ? u"\n" : u"");
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillUnmarked(doc, storage, text, file));
            // Marks: a letter typed before a save (changed before it), one after it (changed),
            // both or none, line by line.
            std::vector<int> kinds;
            for (size_t y = 0; y + 1 < lines.size(); ++y)
                kinds.push_back(pick(0, 3));
            const auto typeInto = [&](int bit, char16_t letter) {
                for (size_t y = 0; y < kinds.size(); ++y)
                    if (kinds[y] & bit)
                        TypeLetterAt(doc, int64_t(y), letter);
            };
            typeInto(2, u'z');
            Save(doc);
            typeInto(1, u'y');
            // The step: short deletions above the long line, each at most 8 units, then the
            // long line's text.
            doc.m_state.m_bNewUndoGroup = true;
            const int shorts = pick(1, 3);
            for (int k = 0; k < shorts; ++k) {
                const std::vector<std::u16string> now = TextLines(doc);
                std::u16string whole;
                for (const std::u16string& line : now)
                    whole += line;
                // Offsets above the long line's own text (which starts after the last break).
                const int64_t above = int64_t(whole.size()) - int64_t(longLine.size());
                if (above <= 1)
                    break;
                const int64_t from = pick(0, int(above - 2));
                const int64_t to = std::min<int64_t>(from + pick(1, 8), above - 1);
                const auto place = [&](int64_t offset) {
                    CPointU p{0, 0};
                    for (const std::u16string& line : now) {
                        if (offset < int64_t(line.size()))
                            return CPointU{int32_t(offset), p.y};
                        offset -= int64_t(line.size());
                        ++p.y;
                    }
                    return p;
                };
                CPointU at = place(from);
                ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, place(to), false, 0, false)));
            }
            const int64_t last = doc.GetLineCount() - 1;
            ASSERT_EQ(TextLines(doc).back(), longLine);
            CPointU at{0, last};
            ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {int32_t(longLine.size()), last}, false, 0, false)));
            const std::vector<std::u16string> after = TextLines(doc);
            ASSERT_TRUE(UndoOnce(doc, false));
            if (saved)
                Save(doc);
            const std::vector<std::u16string> before = TextLines(doc);
            const std::string marksBefore = MarkPairs(doc);
            const bool modifiedBefore = doc.m_bModified != 0;
            const int64_t undos = doc.GetUndoGroupCount(false, -1), redos = doc.GetUndoGroupCount(true, -1);
            if (TextLines(doc).size() > after.size() && marksBefore.find('b') != std::string::npos)
                ++deletedMarked;
            const bool redone = RedoOverTheLimit(doc, false);
            EXPECT_FALSE(redone);
            EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
            EXPECT_EQ(TextLines(doc), before);
            EXPECT_EQ(MarkPairs(doc), marksBefore) << "every line's exact marks";
            EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undos);
            EXPECT_EQ(doc.GetUndoGroupCount(true, -1), redos) << "the step is still offered whole";
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(TextLines(doc), after);
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(TextLines(doc), before);
            if (::testing::Test::HasFailure())
                return;
        }
    EXPECT_GT(deletedMarked, 40) << "steps that deleted whole lines while some line showed a saved mark";
}

// Seeded, the other way: a step of one to four insertions (some with line breaks, making
// lines) and a save after it or not, undone with each allocation failing in turn. Where the
// Undo stops part-way with the text as it was (its way back put back what it had taken out),
// every line has its exact marks back (changed, or changed before the save, also a line the
// Undo had deleted), and the modified flag and what Undo and Redo offer are as before (no
// revision run the failed record wrote is left as a step to redo); the Undo after it gives the
// text before the step; on every storage.
TEST(UndoRedoTest, TheWayBackOfAFailedUndoGivesDeletedLinesTheirMarksInSeededSteps)
{
    int rolledBack = 0, madeWhole = 0, halfChanged = 0, notPutBack = 0;
    for (const EDocStorage storage : AllDocStorages)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const bool saved = seed % 2 == 0;
            bool fired = true;
            for (int64_t k = 1; fired && k < 4000; ++k) {
                std::mt19937 rng(seed);
                auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
                SCOPED_TRACE(std::string(DocStorageName(storage)) + ", seed " + std::to_string(seed) +
                             (saved ? ", saved after the step" : ", unsaved") + ", allocation " + std::to_string(k));
                std::u16string text;
                for (int lines = pick(2, 5); lines > 0; --lines) {
                    for (int n = pick(0, 4); n > 0; --n)
                        text += char16_t(u'a' + pick(0, 5));
                    if (lines > 1)
                        text += u"\n";
                }
                CTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillUnmarked(doc, storage, text, file));
                // Some lines changed before a save, before the step.
                for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                    if (pick(0, 1))
                        TypeLetterAt(doc, y, u'z');
                Save(doc);
                const std::vector<std::u16string> before = TextLines(doc);
                doc.m_state.m_bNewUndoGroup = true;
                for (int n = pick(1, 4); n > 0; --n) {
                    std::u16string piece;
                    for (int u = pick(1, 6); u > 0; --u)
                        piece += pick(0, 2) ? char16_t(u'p' + pick(0, 3)) : u'\n';
                    const std::vector<std::u16string> now = TextLines(doc);
                    const int64_t y = pick(0, int(now.size()) - 1);
                    const std::u16string& line = now[size_t(y)];
                    const int32_t length = int32_t(line.size()) - (!line.empty() && line.back() == u'\n' ? 1 : 0);
                    CPointU at{pick(0, length), y};
                    ASSERT_FALSE(ov::Failed(doc.InsertStringLogical(at, piece.c_str(), false, false, false, 0, 0,
                                                                    CDocCore::CInsertOptions{})));
                }
                if (saved)
                    Save(doc);
                const std::vector<std::u16string> after = TextLines(doc);
                const std::string marksAfter = MarkPairs(doc);
                const bool modifiedAfter = doc.m_bModified != 0;
                const int64_t undos = doc.GetUndoGroupCount(false, -1), redos = doc.GetUndoGroupCount(true, -1);
                const size_t redoSize = doc.m_RedoList.Size(), undoSize = doc.m_UndoList.Size();
                const auto recordOf = [](CHistoryList& list) {
                    if (list.Empty())
                        return std::string("none");
                    const CHistoryRecord& r = list.Back();
                    return std::to_string(r.flag) + " " + std::to_string(r.topY) + "-" + std::to_string(r.bottomY) +
                           " " + std::to_string(r.revision);
                };
                const std::string lastRedo = recordOf(doc.m_RedoList), lastUndo = recordOf(doc.m_UndoList);
                doc.m_prompt.m_bConfirm = false;
                bool undone = false;
                {
                    CAllocationCountdown countdown(k);
                    undone = UndoOnce(doc, false);
                    fired = countdown.Fired();
                }
                if (undone) {
                    ++madeWhole;
                    continue;
                }
                // Stopped with the text as it was and the step still offered: put back whole.
                if (TextLines(doc) != after || doc.GetUndoGroupCount(false, -1) != undos) {
                    // Not put back (memory ran out inside a record's own edit, or after the
                    // text was back as before the step): the history is given up, so no
                    // step is offered over a text it does not describe; a text of neither
                    // state is modified.
                    const bool neither = TextLines(doc) != after && TextLines(doc) != before;
                    ++(neither ? halfChanged : notPutBack);
                    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 0) << "an Undo not put back";
                    EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 0) << "an Undo not put back";
                    if (neither) {
                        EXPECT_TRUE(doc.m_bModified != 0) << "a half-changed text";
                    }
                    if (::testing::Test::HasFailure())
                        return;
                    continue;
                }
                if (after.size() > before.size())
                    ++rolledBack;
                EXPECT_EQ(MarkPairs(doc), marksAfter) << "every line's exact marks";
                EXPECT_EQ(doc.m_bModified != 0, modifiedAfter);
                EXPECT_EQ(doc.GetUndoGroupCount(true, -1), redos) << "no step of the way back is offered";
                // Both lists exactly as before (a view then keeps its caret and selection).
                EXPECT_EQ(doc.m_RedoList.Size(), redoSize) << "the other list";
                EXPECT_EQ(recordOf(doc.m_RedoList), lastRedo) << "the other list's last record";
                EXPECT_EQ(doc.m_UndoList.Size(), undoSize) << "the list replayed";
                EXPECT_EQ(recordOf(doc.m_UndoList), lastUndo) << "the list replayed: its last record";
                ASSERT_TRUE(UndoOnce(doc, false));
                EXPECT_EQ(TextLines(doc), before);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    EXPECT_GT(rolledBack, 20) << "Undos put back whole after a failure, of steps that made lines";
    EXPECT_GT(madeWhole, 20) << "Undos the failure did not stop";
    // Both kinds of Undo not put back came up and were checked, none passed over.
    EXPECT_GT(halfChanged, 0) << "Undos that stopped half-changed, their history given up";
    EXPECT_GT(notPutBack, 0) << "Undos that failed with the text as before the step, their history given up";
}

// A step of three deletions whose Redo reaches, at its second, a text longer than the undo
// size limit, and the user agrees to go on without undo (a guard: this road kept the list
// replayed before too): the step is made whole (the text as after the whole step, on every
// storage), the history is given up as agreed (nothing to undo), and the steps still to
// redo stay offered.
TEST(UndoRedoTest, AgreeingToGoOnWithoutUndoPartWayThroughARedoFinishesTheStep)
{
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, u"abc\ndef\na long line of text\nghi\njkl", file));
        const std::vector<std::u16string> before = TextLines(doc);
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{0, 0};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {1, 0}, false, 0, false)));
        at = {0, 2};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {19, 2}, false, 0, false)));
        at = {1, 3};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {2, 3}, false, 0, false)));
        const std::vector<std::u16string> step = TextLines(doc);
        at = {0, 4};
        TypeText(doc, at, u"Z");  // a later step, still to redo after the agreed one
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
        const std::vector<std::u16string> after = TextLines(doc);
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_EQ(TextLines(doc), before);
        const bool redone = RedoOverTheLimit(doc, true);
        EXPECT_EQ(doc.m_prompt.m_asked, std::vector<std::string>{"ConfirmNoUndo cancel"});
        EXPECT_EQ(TextLines(doc), step) << "the whole step";
        EXPECT_TRUE(redone);
        EXPECT_TRUE(doc.m_bModified != 0);
        EXPECT_TRUE(doc.IsUndoEmpty()) << "the history given up as agreed";
        EXPECT_EQ(doc.GetUndoGroupCount(true, -1), 1) << "the later step is still offered";
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), after);
    }
}

// A Redo that continues the step before it in the undo list (as while steps are combined)
// cannot be put back by the way back when the user declines at its second record: the
// history goes, and the user hears that it could not be kept, not that memory ran out.
TEST(UndoRedoTest, DecliningWhereTheWayBackCannotRunTellsThatTheHistoryWentNotThatMemoryRanOut)
{
    CTestDoc doc;
    OpenLines(doc, {u"abc", u"def", u"a long line of text", u"ghi"});
    doc.m_state.m_bNewUndoGroup = true;
    CPointU at{0, 3};
    ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {1, 3}, false, 0, false)));
    doc.m_state.m_bNewUndoGroup = true;
    at = {0, 0};
    ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {1, 0}, false, 0, false)));
    at = {0, 2};
    ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {19, 2}, false, 0, false)));
    ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 2);
    ASSERT_TRUE(UndoOnce(doc, false));
    doc.m_state.m_nCombineUndo = 1;
    const bool redone = RedoOverTheLimit(doc, false);
    doc.m_state.m_nCombineUndo = 0;
    EXPECT_FALSE(redone);
    ASSERT_FALSE(doc.m_prompt.m_asked.empty());
    EXPECT_EQ(doc.m_prompt.m_asked.front(), "ConfirmNoUndo cancel");
    for (const std::string& told : doc.m_prompt.m_asked)
        EXPECT_EQ(told.find("Message 1461"), std::string::npos) << "no memory ran out";
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_TRUE(doc.IsRedoEmpty());
}

// A step of an insertion and a long deletion, undone with each allocation failing in turn:
// where the failure makes the Undo ask whether to go on without undo and the user declines,
// the way back deletes the long text again without asking a second time (the undo size
// limit is far below it), and the text is the text before or after the Undo (or, where the
// memory ran out inside an edit after it changed the text, the history is given up).
TEST(UndoRedoTest, TheWayBackOfADeclinedUndoNeverAsksAgain)
{
    bool declined = false;
    bool fired = true;
    for (int64_t k = 1; fired && k < 5000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CTestDoc doc;
        OpenLines(doc, {u"abc", u"def", u"a long line of text", u"ghi"});
        const std::vector<std::u16string> before = TextLines(doc);
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at{1, 0};
        ASSERT_EQ(doc.InsertStringLogical(at, u"XYZ", false, false, false, 0, 0, {}), ov::S_OK);
        at = {0, 2};
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, {19, 2}, false, 0, false)));
        ASSERT_EQ(doc.GetUndoGroupCount(false, -1), 1);
        const std::vector<std::u16string> after = TextLines(doc);
        doc.m_prompt.m_asked.clear();
        doc.m_prompt.m_bConfirm = false;
        {
            const CUndoSizeLimit limit(8);
            CAllocationCountdown countdown(k);
            UndoOnce(doc, false);
            fired = countdown.Fired();
        }
        const std::vector<std::u16string> text = TextLines(doc);
        // Memory running out inside an edit after it changed the text gives the history up
        // (the lines marked changed); otherwise the text is one of the two.
        const bool givenUp = doc.IsUndoEmpty() && doc.IsRedoEmpty();
        EXPECT_TRUE(text == before || text == after || givenUp) << [&] {
            std::string out;
            for (const auto& l : text)
                out += std::string(l.begin(), l.end()) + "|";
            for (const std::string& told : doc.m_prompt.m_asked)
                out += " [" + told + "]";
            return out + " undos " + std::to_string(doc.GetUndoGroupCount(false, -1)) + " redos " +
                   std::to_string(doc.GetUndoGroupCount(true, -1));
        }();
        int asked = 0;
        for (const std::string& told : doc.m_prompt.m_asked)
            asked += told == "ConfirmNoUndo cancel";
        EXPECT_LE(asked, 1) << "asked once at most";
        if (asked == 1 && text == after) {
            declined = true;
            EXPECT_EQ(doc.GetUndoGroupCount(false, -1), 1) << "the step is still offered whole";
            EXPECT_TRUE(doc.IsRedoEmpty());
        }
    }
    EXPECT_TRUE(declined) << "an allocation made the Undo ask";
}

// A guard (the replay kept these marks before the way back was added too): lines changed
// before a save and then deleted (whole, several, or joined to the line above) come back by
// Undo with the mark they had: "changed before a save" ('b'), the lines around them as they
// were; Redo deletes them again and a second Undo gives the same marks.
TEST(UndoRedoTest, LinesDeletedAfterASaveComeBackWithTheirSavedChangeMark)
{
    struct CCase {
        const char* name;
        CPointU from, to;
    };
    const CCase cases[] = {
        {"one_whole_line", {0, 2}, {0, 3}},
        {"two_whole_lines", {0, 1}, {0, 3}},
        {"joined_to_the_line_above", {3, 0}, {0, 2}},
        {"from_inside_a_line_into_the_next", {1, 2}, {2, 3}},
    };
    for (const EDocStorage storage : AllDocStorages)
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(DocStorageName(storage)) + " " + c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillUnmarked(doc, storage, u"abc\ndef\nghi\njkl\nmno", file));
        // Lines 1 to 3 changed, then saved: each shows the mark of a line changed before.
        for (int64_t y = 1; y <= 3; ++y)
            TypeLetterAt(doc, y, u'z');
        Save(doc);
        const std::vector<std::u16string> before = TextLines(doc);
        ASSERT_EQ(MarkLetters(doc), ".bbb.");
        doc.m_state.m_bNewUndoGroup = true;
        CPointU at = c.from;
        ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(at, c.to, false, 0, false)));
        ASSERT_NE(TextLines(doc), before);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), before);
        // A line the deletion changed and the Undo gave back after the save carries the
        // saved-change mark too (the line a join ended on).
        const std::string want = c.from.x > 0 && c.from.y == 0 ? "bbbb." : ".bbb.";
        EXPECT_EQ(MarkLetters(doc), want) << "the lines come back as they were saved";
        EXPECT_FALSE(doc.m_bModified);
        ASSERT_TRUE(UndoOnce(doc, true));
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(MarkLetters(doc), want);
    }
}
