#pragma once
// The ranges a deletion takes while the filter hides lines: the text of the shown lines
// only, each run of shown lines as one range; and the lines a command over a range of lines
// passes over.

#include "core/document/doc_core.h"

namespace ov {

/// Whether a command that changes every line of a range (comment, uncomment, trim, tabify)
/// passes over this one: a line the filter (or the Markdown view) hides is never changed
/// unseen. Undo and Redo replay what was recorded, hidden lines included.
inline bool EditSkipsHiddenLine(CDocCore& doc, int64_t line)
{
    const CEditState& state = doc.GetEditState();
    return !state.m_bUndoing && !state.m_bRedoing && doc.MayHideLines() && doc.IsHiddenLine(line);
}

/// Calls visit(from, to) for each run of shown lines in [start, end), bottom-up so that the
/// ranges above keep their places while the ones below go; visit returns false to stop. A
/// hidden line keeps its text and both line breaks around it: a run that starts inside its
/// first line and stops before a hidden line ends at the end of its last line's text, so the
/// head of that first line never joins the hidden line. A run may be empty (its start is
/// still the deletion's start when it is the top-most one).
template <class FVisit>
bool ForEachShownRun(CDocCore& doc, CPointU start, CPointU end, FVisit&& visit)
{
    int64_t runEnd = -1;  // the open run's last line
    for (int64_t y = end.y; y >= start.y; --y) {
        const bool hidden = doc.IsHiddenLine(y);
        if (!hidden && runEnd < 0)
            runEnd = y;
        if (runEnd < 0 || (!hidden && y > start.y))
            continue;
        const int64_t first = hidden ? y + 1 : y;
        const CPointU from = first == start.y ? start : CPointU{0, first};
        CPointU to = runEnd == end.y ? end : CPointU{0, runEnd + 1};
        if (runEnd != end.y && from.x > 0)
            to = CPointU{doc.GetLineLength(runEnd, true), runEnd};
        runEnd = -1;
        if (!visit(from, to))
            return false;
    }
    return true;
}

}  // namespace ov
