// Typing at a caret the user placed past its line's end (virtual space): the edit state
// says so for the length of one key, so that one column just past a CR LF or CR line's
// text is taken as a column there and nowhere else.

#pragma once

#include "core/document/doc_core.h"
#include "core/document/view_data.h"

namespace ov {

/// Whether the caret, with no selection, stands past its line's end where virtual space applies.
inline bool CaretPastLineEnd(CDocCore& doc, const CViewData& d)
{
    return !d.m_bSel && doc.IsVirtualSpace() && d.m_ptLogicalCaret.x > doc.GetLineLength(d.m_ptLogicalCaret.y, false);
}

/// Sets the edit state's virtual-caret flag for one key and puts the old value back after it.
class CVirtualCaretScope {
public:
    CVirtualCaretScope(CEditState& state, bool virtualCaret) : m_state(state), m_bOld(state.m_bVirtualCaret)
    {
        state.m_bVirtualCaret = virtualCaret;
    }
    ~CVirtualCaretScope() { m_state.m_bVirtualCaret = m_bOld; }
    CVirtualCaretScope(const CVirtualCaretScope&) = delete;
    CVirtualCaretScope& operator=(const CVirtualCaretScope&) = delete;

private:
    CEditState& m_state;
    bool m_bOld;
};

}  // namespace ov
