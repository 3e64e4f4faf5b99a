#pragma once
// CUndoMark: where a document's undo history stood when a step opened, so that the step's end
// can tell for sure that nothing was recorded in between (and may take its caret record back).

#include "core/document/doc_core.h"

#include <cstddef>
#include <cstdint>

namespace ov {

struct CUndoMark {
    size_t m_nSize = 0;
    uint64_t m_nClears = 0;

    static CUndoMark Of(const CDocCore& doc) { return {doc.m_UndoList.Size(), doc.m_UndoList.m_nClears}; }
    /// Nothing was recorded since the mark: the list was neither added to nor cleared, and the
    /// history was neither switched off nor lost (then edits may have run without records).
    bool NothingRecordedSince(CDocCore& doc) const
    {
        const CEditState& state = doc.GetEditState();
        return doc.m_UndoList.Size() == m_nSize && doc.m_UndoList.m_nClears == m_nClears && !state.m_bHistoryOff &&
               !state.m_bHistoryLost;
    }
};

}  // namespace ov
