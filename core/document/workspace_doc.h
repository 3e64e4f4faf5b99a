#pragma once
// CWorkspaceDoc: what a workspace keeps of one document. So far the pane's caret and scroll
// position; the workspace adds its own fields.

#include <cstdint>

struct CWorkspaceDoc {
    /// The logical caret (character index, line).
    int64_t nCaretX = 0;
    int64_t nCaretY = 0;
    /// The first visible view column and view row.
    int64_t nScrollX = 0;
    int64_t nScrollY = 0;
};
