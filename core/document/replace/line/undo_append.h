#pragma once
// The undo records of replace steps: one replaced range of one line appended to a worker's
// own undo list, with the policy for a list that grows too large (the undo is given up,
// never the replace).

#include "core/document/doc_core.h"
#include "core/document/history/history_list.h"

#include <cstddef>

/// Appends one replace step (kind 9) to `list`: [start, end) is the inserted text in the
/// line after the replacement, `removed` (`n` units, need not be terminated) the text it
/// replaced, copied NUL-terminated into the list's heap (an empty text as one NUL unit),
/// `revision` the line's revision. When the list already holds the document's record limit
/// (0x8000000, `CReplaceTuning::m_nUndoListLimit`) or memory runs out, the operation's undo
/// is given up instead: the list is emptied, its private heap destroyed (a borrowed heap
/// stays), the document's `m_bDiscardUndo` set to 1, and the record is not added. The
/// caller's thread owns the list; takes no lock.
void AppendReplaceRecord(CDocCore* doc, CHistoryList* list, CPointU start, CPointU end, const char16_t* removed,
                         size_t n, int revision);

/// The same for a step whose removed text is the request's find string: no text is stored
/// and the kind word is 0x2000009 (the undo takes the find string).
void AppendReplaceRecordNoText(CDocCore* doc, CHistoryList* list, const CPointU& start, const CPointU& end,
                               int revision);

/// Gives the operation's undo up on `list`: the list emptied and its heap released as
/// above, the document's `m_bDiscardUndo` set.
void GiveUpReplaceUndo(CDocCore* doc, CHistoryList* list);
