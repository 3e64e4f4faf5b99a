#include "app/documents/csv_mode_switch.h"

#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"

namespace {

constexpr uint32_t LayoutResetColumns = 0x1;
constexpr uint32_t LayoutJoinRecords = 0x8;
constexpr uint32_t LayoutStopped = 0x4;
constexpr uint32_t LayoutTextChanged = 0x2;

}  // namespace

ov::HRESULT OVSwitchCsvMode(CBasicDoc& doc, int64_t mode)
{
    if (mode < 0 || mode > int64_t(g_SVArray.size()) || (mode != 0 && !GetSVFromMode(uint8_t(mode))))
        return ov::E_INVALIDARG;
    if (doc.IsReading())
        return E_CSV_MODE_WHILE_READING;
    const uint8_t next = uint8_t(mode);
    const uint8_t old = doc.m_nCsvMode;
    if (next == old)
        return ov::S_FALSE;
    const CSV* oldMode = GetSVFromMode(old);
    // The old mode held records over several lines as one line each: the breaks inside
    // them become line breaks again, so that no mode ever reads them as text of a cell.
    if (oldMode && oldMode->m_bAllowNL) {
        const ov::HRESULT split = doc.RemoveInlineNL(false);
        if (ov::Failed(split))
            return split;
    }
    // Cells and their edits belong to a separated-values mode.
    if (next == 0)
        doc.SetCsvCellMode(false);
    CDocCore::CColumnLayout before = doc.TakeColumnLayout();
    const std::vector<CDocValidatorMsg> messages = doc.m_aValidatorMsg;
    const CSV* nextMode = GetSVFromMode(next);
    const uint32_t flags = LayoutResetColumns | (nextMode && nextMode->m_bAllowNL ? LayoutJoinRecords : 0);
    // The user's Stop in the progress area ends the layout.
    CDocProgress& progress = *doc.GetProgress();
    progress.Begin(0, nullptr, true, false, false);
    progress.Show();
    doc.m_nLayoutStatus = 0;
    const int32_t result = doc.AdjustColumns(next, flags, nullptr);
    const bool stopped = (uint32_t(result) & LayoutStopped) || progress.m_bCancel.load();
    progress.End();
    if (next != 0 && stopped && !(uint32_t(result) & LayoutTextChanged)) {
        // Stopped (or failed) before any record was joined: the document stays as it was.
        const ov::HRESULT status = ov::Failed(doc.m_nLayoutStatus) ? doc.m_nLayoutStatus : ov::E_ABORT;
        doc.ChangeCsvMode(old, true);
        doc.PutColumnLayout(before);
        doc.m_aValidatorMsg = messages;
        doc.UpdateClearColor(0, nullptr, true);
        return status;
    }
    doc.UpdateClearColor(0, nullptr, true);
    return ov::S_OK;
}
