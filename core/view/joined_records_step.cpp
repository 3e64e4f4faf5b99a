#include "core/view/joined_records_step.h"

#include "core/view/basic_view.h"

namespace ov {

namespace {

/// The caret record's mode that appends to the undo list and keeps the redo list.
constexpr unsigned char KeepRedo = 2;
/// The layout pass that joins records running over lines, its messages quiet.
constexpr uint32_t LayoutJoinRecordsQuiet = 0x28;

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
    return m_view.m_pDoc->ValidateCsv(-1, top, bottom, LayoutJoinRecordsQuiet);
}

}  // namespace ov
