#pragma once
// The one undo step of a sort or a duplicate removal over a table whose quoted cells may
// hold line breaks, as the Sort dialogs run one: the caret and the selection are recorded,
// then every record of the lines that runs over several lines is joined into one line (its
// breaks kept inside it), then the command runs, all in that step. Undo of the step gives
// back the lines as they were, each break a line end again, with the caret and selection of
// before the join.

#include "core/document/history/history_list.h"
#include "core/view/one_undo_group.h"

#include <cstdint>
#include <optional>

namespace ov {

class CBasicView;

class CJoinedRecordsStep {
public:
    /// Begins the step: the command's start (a typing run closed), the records held in one
    /// group (COneUndoGroup), and the caret and selection recorded (what Redo offers kept:
    /// a step that changes nothing takes the record away again).
    explicit CJoinedRecordsStep(CBasicView& view);
    /// Ends the step; one in which nothing changed leaves no record.
    ~CJoinedRecordsStep();
    CJoinedRecordsStep(const CJoinedRecordsStep&) = delete;
    CJoinedRecordsStep& operator=(const CJoinedRecordsStep&) = delete;

    /// Joins every record of the lines [top, bottom) (bottom -1: to the end) that runs over
    /// several lines into one line, the pass's messages quiet; the pass's result (the
    /// layout's bits: 0x2 text changed, 0x4 stopped, 0x8000000 and 0x10000000 memory). The
    /// caret and the selections keep their text: on a joined line at their distance in
    /// characters from the range's start (past a line's end: from that end), below the range
    /// on their lines moved up.
    int32_t Join(int64_t top, int64_t bottom);

private:
    CBasicView& m_view;
    /// Made once the command has begun (a typing run it closes is a step of its own).
    std::optional<COneUndoGroup> m_group;
    /// Where the caret record starts and the undo list's end right after it.
    CHistoryMark m_mark, m_recorded;
};

}  // namespace ov
