#pragma once
// CSelectionBefore: the stream or box selection and the caret of a view as a command found
// them, put back when the command changed nothing after it deselected (Cancel at the
// question whether to go on without undo, a copy that failed before a cut).

#include "core/view/view_core.h"

namespace ov {

class CSelectionBefore {
public:
    explicit CSelectionBefore(const CViewData& d)
        : m_bSel(d.m_bSel != 0), m_bBox(d.m_bBox != 0), m_start(d.m_ptSelStart), m_end(d.m_ptSelEnd),
          m_caret(d.m_ptLogicalCaret)
    {
    }
    /// Puts the selection and the caret back in view (whose data d is).
    void PutBack(CViewCore& view, CViewData& d) const
    {
        d.m_bSel = m_bSel ? 1 : 0;
        d.m_bBox = m_bBox ? 1 : 0;
        d.m_ptSelStart = m_start;
        d.m_ptSelEnd = m_end;
        view.SetLogicalCaretData(m_caret, d.m_bCaretRowEnd != 0);
    }

private:
    bool m_bSel, m_bBox;
    CPointU m_start, m_end, m_caret;
};

}  // namespace ov
