#pragma once
// RunRewriteStep: a whole-table rewrite of the document (the Pivot Table and Unpivot
// dialogs' rewrites) as one undo step of its own that gives the caret and the selection of
// before back with the text, and leaves the history as it was when it changed nothing.

#include "core/document/history/history_checkpoint.h"
#include "core/view/basic_view.h"
#include "core/view/one_undo_group.h"

#include <cstdint>

namespace ov {

/// Runs rewrite(doc) behind a record of the caret and the selection, in one undo group.
/// When the rewrite recorded nothing (it changed nothing, or refused), that record goes and
/// the history is put back: Redo offers what it offered, the modified flag is as it was.
/// With the history off or given up a rewrite changes text without a record, so nothing is
/// put back then: the modified flag it set stays. Answers the rewrite's status.
template <class TRewrite>
int32_t RunRewriteStep(CBasicView& view, TRewrite&& rewrite)
{
    /// The history record kind of a bare selection.
    constexpr unsigned char SelectionRecord = 0;
    CBasicDoc& doc = *view.m_pDoc;
    // A step of its own: the rewrite's records never join the edit before it.
    view.BeginCommand(false);
    const COneUndoGroup group(doc.GetEditState());
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = view.SaveHistorySel(SelectionRecord);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const int32_t status = int32_t(rewrite(doc));
    const CEditState& state = doc.GetEditState();
    if (!doc.m_UndoList.EndsAt(recorded) || state.m_bHistoryOff || state.m_bHistoryLost) {
        checkpoint.Commit();
    } else if (checkpoint.Open()) {
        view.DropSelRecordIfUnchanged(mark, recorded);
        checkpoint.Restore();
    }
    return status;
}

}  // namespace ov
