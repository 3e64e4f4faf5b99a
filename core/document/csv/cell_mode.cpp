// The separated-values mode and cell mode of a document and the updates that tell its
// views: the mode setter, the cell-mode switch and the colour-clearing update.

#include "core/document/doc_core.h"

#include <cstdint>

namespace {

constexpr long HintCellMode = 15;
constexpr uint64_t ObserverCellModeSwitched = uint64_t(1) << 47;

}  // namespace

void CDocCore::ChangeCsvMode(uint8_t mode, bool keepSepPos)
{
    m_nCsvMode = mode;
    if (!keepSepPos) {
        m_anSepPos.clear();
        m_anSavedSepWidth.clear();
    }
    // Cells colour differently in another mode: no line may keep the old colours.
    ClearColorCache();
    InvalidateLayout();
}

void CDocCore::SetCsvCellMode(bool on)
{
    if ((m_bCsvCellMode != 0) == on)
        return;
    if (on) {
        if (m_nCsvMode == 0 && !DetectCSV(false))
            return;
        EditDeselectAll(true);
        m_bCsvCellMode = 1;
        if (CanShowCellMode())
            UpdateAllViews(HintCellMode, reinterpret_cast<void*>(intptr_t(1)));
    } else {
        // Ends of cells under edit belong to cell mode: none may outlive it.
        m_aCellEnd.clear();
        if (CanShowCellMode())
            UpdateAllViews(HintCellMode, nullptr);
        m_bCsvCellMode = 0;
    }
    GetObserver()->OnUpdate(ObserverCellModeSwitched);
    if (IsReading())
        return;
    BeforeUpdateViews(0, nullptr, false);
    UpdateAllViews(0, nullptr, 0, 1);
}

void CDocCore::UpdateClearColor(uint32_t flags, void* param, bool all)
{
    // Colours change with the mode and the layout: none may come back from the line cache.
    ClearColorCache();
    BeforeUpdateViews(long(flags), param, all);
    UpdateAllViews(long(flags), param, all ? 1 : 0, 1);
}
