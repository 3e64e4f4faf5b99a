#pragma once
// COneUndoGroup: keeps every history record made in its life in the one undo group the
// first record opens, so that a command's caret record and the whole-range rewrites after
// it (which would open groups of their own) undo as one step.

#include "core/document/doc_core.h"

namespace ov {

/// Holds every record made in its life in the one undo group the first record opens (the
/// caret record before a whole-range rewrite that would open a group of its own), unless
/// the user already combines undo steps.
class COneUndoGroup {
public:
    /// hold false: a group that holds nothing (for a caller that decides at run time).
    explicit COneUndoGroup(CEditState& state, bool hold = true)
        : m_state(state), m_bOwn(hold && state.m_nCombineUndo == 0)
    {
        if (m_bOwn)
            m_state.m_nCombineUndo = 2;
    }
    ~COneUndoGroup()
    {
        if (m_bOwn)
            m_state.m_nCombineUndo = 0;
    }
    COneUndoGroup(const COneUndoGroup&) = delete;
    COneUndoGroup& operator=(const COneUndoGroup&) = delete;

private:
    CEditState& m_state;
    bool m_bOwn;
};

}  // namespace ov
