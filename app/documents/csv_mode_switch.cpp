#include "app/documents/csv_mode_switch.h"

#include "core/document/basic_doc.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <new>

/// What the document was before the switch touched it.
struct CCsvSwitchBefore {
    uint8_t mode = 0;
    int64_t lines = 0;
    CHistoryMark undoRecords;
    uint8_t modified = 0;
    CDocCore::CColumnLayout layout;
    std::vector<CDocValidatorMsg> messages;
};

namespace {

// Flags the layout is given.
constexpr uint32_t LayoutResetColumns = 0x1;
constexpr uint32_t LayoutJoinRecords = 0x8;
constexpr uint32_t LayoutQuiet = 0x2;
// Bits of the layout's result.
constexpr uint32_t LayoutStopped = 0x4;
constexpr uint32_t LayoutTextChanged = 0x2;
constexpr uint32_t LayoutPieceUnchecked = 0x8000000;
constexpr uint32_t LayoutOutOfMemory = 0x10000000;

/// Puts doc back as before: records the split made into several lines are joined again
/// (under a progress no Stop reaches, the undo records of the split and the join dropped,
/// since the text is what it was), then the old mode, layout and messages return.
ov::HRESULT PutBack(CBasicDoc& doc, CCsvSwitchBefore& before, ov::HRESULT status)
{
    if (doc.GetLogicalLines() != before.lines && uint32_t(status) == 0x8007001Eu &&
        doc.m_UndoList.HoldsRecordsAfter(before.undoRecords)) {
        // The file changed: nothing is read from it again, the history gives the lines back.
        CDocProgress quiet;
        CDocProgress* const user = doc.m_pProgress;
        doc.m_pProgress = &quiet;
        doc.UndoHistory(before.undoRecords);
        doc.m_pProgress = user;
    } else if (doc.GetLogicalLines() != before.lines && uint32_t(status) == 0x8007001Eu) {
        // Joined with no undo record: split again (the joined text lies in memory).
        CDocProgress quiet;
        CDocProgress* const user = doc.m_pProgress;
        doc.m_pProgress = &quiet;
        doc.RemoveInlineNL(false);
        doc.m_pProgress = user;
        if (doc.m_UndoList.HoldsRecordsAfter(before.undoRecords))
            doc.UndoHistory(before.undoRecords);
    } else if (doc.GetLogicalLines() != before.lines) {
        CDocProgress quiet;
        CDocProgress* const user = doc.m_pProgress;
        doc.m_pProgress = &quiet;
        doc.AdjustColumns(before.mode, LayoutJoinRecords, nullptr);
        doc.m_pProgress = user;
        if (doc.m_UndoList.HoldsRecordsAfter(before.undoRecords))
            doc.UndoHistory(before.undoRecords);
    }
    doc.ChangeCsvMode(before.mode, true);
    doc.PutColumnLayout(before.layout);
    doc.m_aValidatorMsg = std::move(before.messages);
    if (doc.m_bModified != before.modified)
        doc.SetModifiedFlagInternal(before.modified != 0);
    return status;
}

}  // namespace

ov::HRESULT OVPrepareCsvModeSwitch(CBasicDoc& doc, int64_t mode, COVCsvModeSwitch& job)
{
    if (mode < 0 || mode > int64_t(g_SVArray.size()) || (mode != 0 && !GetSVFromMode(uint8_t(mode))))
        return ov::E_INVALIDARG;
    if (doc.IsReading())
        return E_CSV_MODE_WHILE_READING;
    const uint8_t next = uint8_t(mode);
    if (next == doc.m_nCsvMode)
        return ov::S_FALSE;
    auto before = std::make_shared<CCsvSwitchBefore>();
    before->mode = doc.m_nCsvMode;
    before->lines = doc.GetLogicalLines();
    before->undoRecords = doc.m_UndoList.Mark();
    before->modified = doc.m_bModified;
    before->layout = doc.TakeColumnLayout();
    before->messages = doc.m_aValidatorMsg;
    job.m_nMode = next;
    job.m_pBefore = std::move(before);
    return ov::S_OK;
}

ov::HRESULT OVRunCsvModeSwitch(CBasicDoc& doc, COVCsvModeSwitch& job)
{
    CCsvSwitchBefore& before = *job.m_pBefore;
    const uint8_t next = job.m_nMode;
    // Lines lying in the mapped file are read only while it is as it was opened.
    const CSourceWatch watch(doc);
    if (const ov::HRESULT changed = watch.Check(); ov::Failed(changed))
        return changed;
    const CSV* oldMode = GetSVFromMode(before.mode);
    // The old mode held records over several lines as one line each: the breaks inside
    // them become line breaks again, so that no mode ever reads them as text of a cell.
    if (oldMode && oldMode->m_bAllowNL) {
        const ov::HRESULT split = doc.RemoveInlineNL(false);
        if (ov::Failed(split))
            return PutBack(doc, before, split);
    }
    const CSV* nextMode = GetSVFromMode(next);
    const uint32_t flags = LayoutResetColumns | (nextMode && nextMode->m_bAllowNL ? LayoutJoinRecords : 0);
    // The user's Stop in the progress area ends the layout.
    CDocProgress& progress = *doc.GetProgress();
    progress.Begin(0, nullptr, true, false, false);
    if (job.m_bShowProgress)
        progress.Show();
    doc.m_nLayoutStatus = 0;
    uint32_t result = 0;
    try {
        result = uint32_t(doc.AdjustColumns(next, flags, nullptr));
    } catch (const std::bad_alloc&) {
        // Out of memory inside the layout: the old mode, layout and records come back.
        progress.End();
        return PutBack(doc, before, ov::E_OUTOFMEMORY);
    }
    const bool stopped = (result & LayoutStopped) || progress.m_bCancel.load();
    progress.End();
    // Text read from a file changed meanwhile is no text of it: the switch is undone whole.
    if (const ov::HRESULT changed = watch.Check(); ov::Failed(changed))
        return PutBack(doc, before, changed);
    ov::HRESULT status = ov::S_OK;
    if (ov::Failed(doc.m_nLayoutStatus))
        status = doc.m_nLayoutStatus;
    else if (result & (LayoutOutOfMemory | LayoutPieceUnchecked))
        status = ov::E_OUTOFMEMORY;
    else if (next != 0 && stopped)
        status = ov::E_ABORT;
    if (ov::Failed(status) && !(result & LayoutTextChanged))
        return PutBack(doc, before, status);
    // Joined in part before the failure: the text is whole and the new mode stays, but the
    // failure is the answer.
    return status;
}

void OVFinishCsvModeSwitch(CBasicDoc& doc)
{
    if (doc.m_nCsvMode == 0)
        doc.SetCsvCellMode(false);
    doc.UpdateClearColor(0, nullptr, true);
}

ov::HRESULT OVSwitchCsvMode(CBasicDoc& doc, int64_t mode)
{
    COVCsvModeSwitch job;
    job.m_bShowProgress = true;
    if (const ov::HRESULT status = OVPrepareCsvModeSwitch(doc, mode, job); status != ov::S_OK)
        return status;
    const ov::HRESULT status = OVRunCsvModeSwitch(doc, job);
    OVFinishCsvModeSwitch(doc);
    return status;
}

uint8_t OVDetectCsvModeAtOpen(CBasicDoc& doc)
{
    // A document read again keeps the mode it had and is laid out anew in it.
    if (doc.IsReading())
        return 0;
    // Stop on the reading row reaches the layout; a stop left over ends with it.
    CDocProgress& progress = *doc.GetProgress();
    progress.m_bCancel = false;
    doc.RouteStopTo(&progress);
    struct CStopRouted {
        CBasicDoc& doc;
        ~CStopRouted() { doc.RouteStopTo(nullptr); }
    } routed{doc};
    // Lines lying in the mapped file are read only while it is as it was opened.
    const CSourceWatch watch(doc);
    const uint8_t mode = doc.DetectCSV(false) ? doc.m_nCsvMode : 0;
    if (mode == 0)
        return 0;
    if (progress.m_bCancel.load()) {
        doc.ChangeCsvMode(0);
        return 0;
    }
    if (const ov::HRESULT changed = watch.Check(); ov::Failed(changed)) {
        doc.ChangeCsvMode(0);
        doc.GetPrompt()->ShowErrorCode(changed, 0, 0);
        return 0;
    }
    const CSV* record = GetSVFromMode(mode);
    const bool fresh = doc.IsUndoEmpty() && doc.IsRedoEmpty();
    const CHistoryMark undoRecords = doc.m_UndoList.Mark();
    const uint8_t modified = doc.m_bModified;
    const int64_t lines = doc.GetLogicalLines();
    const uint32_t flags =
        LayoutResetColumns | LayoutQuiet | (record && record->m_bAllowNL ? LayoutJoinRecords : 0);
    doc.m_nLayoutStatus = 0;
    const uint32_t result = uint32_t(doc.AdjustColumns(mode, flags, nullptr));
    const ov::HRESULT changed = watch.Check();
    const bool failed = (result & (LayoutStopped | LayoutOutOfMemory | LayoutPieceUnchecked)) ||
                        ov::Failed(doc.m_nLayoutStatus) || progress.m_bCancel.load() || ov::Failed(changed);
    if (failed && doc.GetLogicalLines() != lines && doc.m_UndoList.HoldsRecordsAfter(undoRecords)) {
        // The records joined go back to the lines read, as they lie in the file.
        CDocProgress quiet;
        CDocProgress* const user = doc.m_pProgress;
        doc.m_pProgress = &quiet;
        doc.UndoHistory(undoRecords);
        doc.m_pProgress = user;
    }
    // The records joined are the file's records: the read's text, not an edit of it.
    if (fresh && (!doc.IsUndoEmpty() || !doc.IsRedoEmpty()))
        doc.ClearUndoHistory();
    if (doc.m_bModified != modified)
        doc.SetModifiedFlagInternal(modified != 0);
    if (failed) {
        // A layout that could not finish shows no columns: lines still joined (no undo
        // record held them) are split again out of the mode.
        if (doc.GetLogicalLines() != lines && record && record->m_bAllowNL) {
            CDocProgress quiet;
            CDocProgress* const user = doc.m_pProgress;
            doc.m_pProgress = &quiet;
            doc.RemoveInlineNL(false);
            doc.m_pProgress = user;
            if (fresh && (!doc.IsUndoEmpty() || !doc.IsRedoEmpty()))
                doc.ClearUndoHistory();
            if (doc.m_bModified != modified)
                doc.SetModifiedFlagInternal(modified != 0);
        }
        doc.ChangeCsvMode(0);
        doc.m_nLayoutStatus = 0;
        if (ov::Failed(changed))
            doc.GetPrompt()->ShowErrorCode(changed, 0, 0);
        return 0;
    }
    return mode;
}

void OVTakeCsvModeDefaults(CBasicDoc& doc, bool autoCell)
{
    const CSV* record = GetSVFromMode(doc.m_nCsvMode);
    doc.m_nHeadingLines = record ? std::clamp<int64_t>(record->m_nHeading, 0, doc.GetLogicalLines()) : 0;
    doc.m_nHeadingColumns =
        record ? std::clamp<int32_t>(record->m_nRowHeading, 0, int32_t(doc.GetSepPosCount())) : 0;
    doc.m_nFrozenLines = doc.m_nHeadingLines;
    doc.m_nFrozenColumns = std::max(doc.m_nHeadingColumns, 0);
    doc.SetCsvCellMode(record && autoCell);
}
