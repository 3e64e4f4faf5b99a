// The history of replace-all: replacement lists with merging, differences only and the
// CR LF correction, the prompt that drops collected undo texts, replacement records
// collected by an undo, and replaced-text runs with a shared old text.

#include "core/document/history/replace_history.h"
#include "core/document/replace/replace_records.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <string>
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
