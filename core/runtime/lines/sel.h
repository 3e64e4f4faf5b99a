#pragma once
// CSel: one selection of a view's multi-selection (the least the floor needs;
// the view core adds its operations).

#include <cstdint>

/// One selection: three positions (start, end, caret), each a 64-bit line
/// with a 32-bit character index, and a further 32-bit field that a rebuilt
/// selection sets to -1. A multi-selection is ordered bottom-first.
struct CSel {
    int64_t m_nStartLine;
    int64_t m_nEndLine;
    int64_t m_nCaretLine;
    int32_t m_nStartPos;
    int32_t m_nEndPos;
    int32_t m_nCaretPos;
    int32_t m_nExtra;

    /// True when the first two positions (start and end) are equal.
    bool IsEmpty() const { return m_nStartLine == m_nEndLine && m_nStartPos == m_nEndPos; }
};
