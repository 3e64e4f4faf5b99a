#pragma once
// CUndoMark: where a document's undo history stood when a step opened, so that the step's end
// can tell for sure that nothing was recorded in between (and may take its caret record back).

#include "core/document/doc_core.h"

#include <cstddef>
#include <cstdint>

namespace ov {

struct CUndoMark {
    /// The undo list's place then (it follows the oldest steps the limit lets go).
    CHistoryMark m_place;

    static CUndoMark Of(const CDocCore& doc) { return {doc.m_UndoList.Mark()}; }
    /// Nothing was recorded since the mark: the list still ends at its place (neither added
    /// to, nor cleared, nor cut below it), and the history was neither switched off nor lost
    /// (then edits may have run without records).
    bool NothingRecordedSince(CDocCore& doc) const
    {
        const CEditState& state = doc.GetEditState();
        return doc.m_UndoList.EndsAt(m_place) && !state.m_bHistoryOff && !state.m_bHistoryLost;
    }
};

}  // namespace ov
