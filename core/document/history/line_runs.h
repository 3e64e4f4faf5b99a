#pragma once
// Removing runs of whole lines with undo: the text of every run of removed lines is recorded
// as a deletion first, then the line records go in one pass.

#include <cstdint>

class CDocCore;
class CDocProgress;

/// Ranges of at least this many lines record the empty-line removal as one deletion of the
/// span from the first to the last empty line and one insertion of what remains of it.
inline constexpr int64_t WholeSpanRecordLines = 100000;

/// Removes the lines of [first, end) marked for deletion (the find mark), after recording
/// each run of them as one deletion (a run on the document's last line ends at the end of
/// its text). The number removed (the narrowing end follows it), or -1 when a recording
/// failed or the user declined: nothing is removed, the marks stay and no record of this
/// call is left in the history. progress is unused (callers pass null).
int64_t DeleteFlaggedLines(CDocCore* doc, CDocProgress* progress, int64_t first, int64_t end);

/// Removes the empty lines of [first, end) (end at most the document's last line, which
/// stays), recording each run as one deletion, or for WholeSpanRecordLines lines or more
/// the whole span as one deletion followed by an insertion of the span that remains. The
/// number removed, or -1 as for DeleteFlaggedLines.
int64_t RemoveEmptyLinesRange(CDocCore* doc, CDocProgress* progress, int64_t first, int64_t end);
