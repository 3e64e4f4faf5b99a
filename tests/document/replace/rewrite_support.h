#pragma once
// Support of the rewrite pass tests: a replace all as the find engine runs it over a
// document in memory (a new undo step, the thread's records in the undo list's heap,
// merged into the history afterwards with the step's marker), over the whole document, a
// stream range, a box of view columns or a range of separated-values columns.

#include "tests/document/find/find_model.h"
#include "tests/document/replace/collect_support.h"

#include "core/document/history/replace_history.h"
#include "tests/support/document/rewrite_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rewrite_test {

using namespace collect_test;

/// A box of view columns [left, right) over the lines of a ranged request.
struct CBox {
    int32_t left = 0;
    int32_t right = -1;
};

struct CRewrite {
    ov::HRESULT status = 0;
    int64_t replaced = 0;
    int64_t lines = 0;
    CPointU end;
    int64_t records = 0;
    bool stopped = false;
    /// The thread's list still held a heap of its own after the pass.
    bool ownHeap = false;
};

/// A replace all as the find engine will run it: a new undo step, the thread's records in
/// the undo list's heap, merged into the history afterwards with the step's marker.
inline CRewrite ReplaceAll(CDocCore& doc, std::u16string find, uint64_t flags, const std::u16string& replace,
                           bool ranged = false, CPointU start = {}, CPointU end = {}, int64_t column = -1,
                           bool lendHeap = true, const CBox* box = nullptr, const CNumRange* numRange = nullptr,
                           const CFuzzyFind* fuzzy = nullptr, int64_t lastColumn = -1)
{
    // An insert column is an extraction of matched texts into a new cell.
    const int extractKind = (flags & ovExFindInsertColumn) ? 3 : -1;
    const CReplaceCodes codes =
        ChooseReplaceCodes(find.c_str(), flags, numRange != nullptr, extractKind, ReplaceKindReplace);
    if (!(flags & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy)))
        MakeLowerFast(find.data(), find.data(), long(find.size()));
    std::u16string upper = find;
    MakeUpperFast(find.data(), upper.data(), long(find.size()));
    CThreadReplaceData data;
    ov::test::FillRewriteTexts(data, codes, find, replace, flags);
    data.m_pszFindUpper = codes.bFindUpper ? upper.c_str() : nullptr;
    data.m_bWholeDoc = ranged ? 0 : 1;
    data.m_nFirst = ranged ? start.y : 0;
    data.m_nEnd = ranged ? end.y + 1 : doc.GetLineCount();
    data.m_ptStart = start;
    data.m_ptEnd = end;
    data.m_bColumns = column >= 0 ? 1 : 0;
    data.m_ptColFirst.x = column;
    data.m_ptColLast.x = lastColumn >= 0 ? lastColumn : column;
    if (box) {
        data.m_bBox = 1;
        data.m_xBoxLeft = box->left;
        data.m_xBoxRight = box->right;
    }
    data.m_pNumRange = numRange;
    data.m_pFuzzyFind = fuzzy;
    CRegexPtr regex;
    if (flags & ovFindReplaceRegExp)
        regex.reset(NewRegexHost(flags, find.c_str(), nullptr, false));
    CThreadUniqueData thread;
    thread.nBlockFirst = data.m_nFirst;
    thread.nBlockEnd = data.m_nEnd;
    thread.m_pRegex = regex.get();
    doc.GetEditState().m_bNewUndoGroup = true;
    if (lendHeap) {
        EXPECT_TRUE(LendUndoHeap(doc, thread.m_History));
    }
    const int modified = doc.m_bModified ? 1 : 0;
    CRewrite out;
    out.status = ReplaceStrST(&doc, &data, &thread);
    out.replaced = thread.nCount;
    out.lines = data.m_nResultLines.load();
    out.end = data.m_ptEnd;
    out.records = int64_t(thread.m_History.Size());
    out.stopped = data.m_bStop.load();
    out.ownHeap = !lendHeap && thread.m_History.m_heap.m_hHeap != nullptr;
    int state = modified;
    if (out.lines > 0) {
        doc.m_RedoList.Clear();
        // Records of a replacement that removed exactly the find text keep no text: the
        // step's shared text, recorded before them, is that text.
        doc.SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, find.c_str(), int64_t(find.size()),
                        modified ? 2 : 1, false, RevisionModified, nullptr);
    }
    doc.CombineThreadHistory(&thread.m_History, state, false);
    if (lendHeap) {
        thread.m_History.m_heap.m_hHeap = nullptr;
        thread.m_History.m_bBorrowed = false;
    }
    if (out.lines > 0) {
        doc.SetModifiedFlag(true);
        doc.SetViewLines(0, doc.GetLogicalLines(), -1, false);
    }
    return out;
}

using find_model::Texts;

}  // namespace rewrite_test
