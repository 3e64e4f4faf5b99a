#include "core/view/joined_records_step.h"

#include "core/view/basic_view.h"

namespace ov {

namespace {

/// The caret record's mode that appends to the undo list and keeps the redo list.
constexpr unsigned char KeepRedo = 2;
/// The layout pass that joins records running over lines, its messages quiet.
constexpr uint32_t LayoutJoinRecordsQuiet = 0x28;
/// The layout's bit: the pass changed the text (it joined lines).
constexpr int32_t LayoutTextChanged = 0x2;

}  // namespace

CJoinedRecordsStep::CJoinedRecordsStep(CBasicView& view) : m_view(view)
{
    m_view.BeginCommand(false);
    m_group.emplace(m_view.m_pDoc->GetEditState());
    // The caret as it is before the join moves lines up opens the step: Undo puts it back.
    m_mark = m_view.SaveHistorySel(KeepRedo);
    m_recorded = m_view.m_pDoc->m_UndoList.Mark();
}

CJoinedRecordsStep::~CJoinedRecordsStep()
{
    m_view.DropSelRecordIfUnchanged(m_mark, m_recorded);
    m_group.reset();
    // The next command opens a step of its own.
    m_view.m_pDoc->GetEditState().m_bNewUndoGroup = true;
}

int32_t CJoinedRecordsStep::Join(int64_t top, int64_t bottom)
{
    CBasicDoc& doc = *m_view.m_pDoc;
    const int64_t lines = doc.GetLineCount();
    const int64_t end = bottom < 0 || bottom > lines ? lines : bottom;
    // The caret keeps its text: inside the joined lines it keeps its distance in characters
    // from their start (a break inside a record counts as it did as a line end), below them
    // it moves up with its line. Left where it was, it would stand on another line, below a
    // narrowed range the join has made shorter.
    const CPointU caret = m_view.m_ViewData.m_ptLogicalCaret;
    const bool inside = caret.y >= top && caret.y < end;
    CPointU moved = caret;
    const int32_t result = doc.AdjustSepPos(-1, top, bottom, 0, inside ? &moved : nullptr, LayoutJoinRecordsQuiet);
    if (result < 0 || !(result & LayoutTextChanged))
        return result;
    if (!inside && caret.y >= end)
        moved.y = caret.y - (lines - doc.GetLineCount());
    if (!PosEqual(moved, caret))
        m_view.SetLogicalCaret(doc.LimitLogical(moved, false), false);
    return result;
}

}  // namespace ov
