// Stand-ins until the separated-values engine lands (SetCsvCellMode, UpdateClearColor):
// the cell-mode byte switches and the views are told, without detecting a mode.

#include "core/document/doc_core.h"

void CDocCore::SetCsvCellMode(bool on)
{
    if ((m_bCsvCellMode != 0) == on)
        return;
    m_bCsvCellMode = on ? 1 : 0;
    NotifyViews(15);
}

void CDocCore::UpdateClearColor(uint32_t flags, void* param, bool all)
{
    (void)param;
    (void)all;
    // Colours change with the mode: none may come back from the line cache.
    ClearColorCache();
    NotifyViews(flags);
}
