#pragma once
// CTooLongWatch: what a replacement stopped by a line made too long tells, decided from what
// the pass really did: whether lines changed, and whether they are kept as an undo step.

#include "core/document/doc_core.h"
#include "core/document/replace/replace_too_long.h"

#include <cstdint>

namespace ov {

/// Some lines were replaced before the replacement stopped, but without an undo step (the
/// history was given up during the pass, or is off): they stay changed, marked modified.
inline constexpr HRESULT E_REPLACE_LINE_TOO_LONG_NO_UNDO = static_cast<HRESULT>(0xA00000B1u);

struct CTooLongWatch {
    /// The undo list's place and the document's count of changes marked, when the pass began.
    CHistoryMark m_place;
    uint64_t m_nMarked = 0;

    static CTooLongWatch Of(const CDocCore& doc)
    {
        return {doc.m_UndoList.Mark(), MarkedChanges(doc)};
    }
    /// The status to tell for a pass's status: a refusal for a line made too long says
    /// nothing changed only when no line changed; lines kept as one step Undo takes back only
    /// when that step was recorded and the history is neither given up nor off; else that
    /// the changed lines stay without undo. Any other status stays as it is.
    HRESULT Tell(CDocCore& doc, HRESULT status) const
    {
        if (status != E_REPLACE_LINE_TOO_LONG)
            return status;
        const CEditState& state = doc.GetEditState();
        if (!doc.m_UndoList.EndsAt(m_place) && !state.m_bHistoryOff && !state.m_bHistoryLost)
            return E_REPLACE_LINE_TOO_LONG_PART_KEPT;
        return MarkedChanges(doc) != m_nMarked ? E_REPLACE_LINE_TOO_LONG_NO_UNDO : status;
    }

private:
    /// Each marking of the document as modified moves this; a clearing of the flag does not.
    static uint64_t MarkedChanges(const CDocCore& doc)
    {
        return doc.m_nModifyCount.load(std::memory_order_relaxed) - doc.m_nUnmodifyCount.load(std::memory_order_relaxed);
    }
};

}  // namespace ov
