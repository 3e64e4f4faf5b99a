// The format conversion of a document: ConvertCsv (the checks, the range, the check pass
// and the writing pass inside the whole-range rewrite frame, the mode switch after a pass
// that succeeded), the per-worker entry and its dispatchers by storage and pass, and the
// per-slot record with its merge of the rejected cell.

#include "core/document/csv/convert.h"

#include "core/document/cells/line_text_read.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/csv/convert_impl.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <memory>
#include <optional>

using namespace ov::convert;

namespace {

constexpr ov::HRESULT E_NOT_FOR_DOCUMENT = ov::HRESULT(0x80004001u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = ov::HRESULT(0xA0000027u);
constexpr uint32_t ProgressTitle = 537;
constexpr uint32_t ProgressMessage = 534;
constexpr int ProgressEveryLines = 20000;

/// The dispatcher of one storage kind and pass: the worker by target and source kind.
template <EColStorage TStorage, EConvertPass TPass>
int32_t ConvertCsvDispatch(CDocCore* doc, CConvertCsvData* data, CConvertCsvUniqData* slot)
{
    // The cell commands run their own workers (RunCellCommand); only conversions come here.
    if (data->m_nCmd != 0)
        return E_BAD_ARGUMENT;
    const EConvertSource source = ConvertSourceOf(data->m_pSrcCsv);
    PFN_CONVERT_WORKER worker = data->m_pDstCsv ? PickConvertToMode<TStorage, TPass>(source)
                                                : PickConvertToFixedWidth<TStorage, TPass>(source);
    if (!worker)
        return E_BAD_ARGUMENT;
    return worker(doc, data, slot);
}

template <EColStorage TStorage>
int32_t ConvertCsvDispatchPass(CDocCore* doc, CConvertCsvData* data, CConvertCsvUniqData* slot)
{
    return data->m_nCmd == 0 && data->m_bCheckOnly
               ? ConvertCsvDispatch<TStorage, EConvertPass::Check>(doc, data, slot)
               : ConvertCsvDispatch<TStorage, EConvertPass::Write>(doc, data, slot);
}

/// The caret records a conversion's step opens with, written after the check pass (the
/// caret the last step left closes that step first), inside a checkpoint taken before
/// them: Drop takes them out again and puts the history back (the redo list the records
/// cleared, the caret note they flushed) when the conversion leaves no step of its own;
/// Commit lets them stand.
class CCaretRecords {
public:
    CCaretRecords(CDocCore& doc, const CDocCore::CCaretBefore* before) : m_doc(doc)
    {
        if (!before)
            return;
        m_checkpoint.emplace(doc);
        doc.FlushCaretNote();
        m_mark = doc.m_UndoList.Mark();
        doc.SaveHistoryCaretPos(0, before->m_ptCaret, before->m_ptSelStart, before->m_ptSelEnd, before->m_nViewFlags,
                                before->m_bMulti ? &before->m_aSels : nullptr);
        m_recorded = doc.m_UndoList.Mark();
    }
    CCaretRecords(const CCaretRecords&) = delete;
    CCaretRecords& operator=(const CCaretRecords&) = delete;
    void Drop()
    {
        if (!m_checkpoint || !m_checkpoint->Open())
            return;
        if (m_doc.m_UndoList.EndsAt(m_recorded))
            m_doc.UndoHistory(m_mark);
        m_checkpoint->Restore();
    }
    void Commit()
    {
        if (m_checkpoint)
            m_checkpoint->Commit();
    }

private:
    CDocCore& m_doc;
    std::optional<CHistoryCheckpoint> m_checkpoint;
    CHistoryMark m_mark, m_recorded;
};

}  // namespace

EConvertSource ConvertSourceOf(const CSV* mode)
{
    if (!mode)
        return EConvertSource::FixedWidth;
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return EConvertSource::Esc;
    case ECsvKind::Quote:
        return EConvertSource::Quoted;
    case ECsvKind::Plain:
        break;
    }
    return EConvertSource::Plain;
}

CConvertCsvUniqData::~CConvertCsvUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CConvertCsvUniqData::Initialize(CDocCore* doc, CConvertCsvData* /*data*/)
{
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    const int64_t longest = ColumnLineUnits(doc);
    m_buf.GetBuf(int(longest));
    return 0;
}

ov::HRESULT CConvertCsvUniqData::Merge(CConvertCsvData& data, ov::HRESULT status)
{
    if (status < 0) {
        CRejectedCell earliest{data.m_nInvalidCol, data.m_nInvalidLine};
        earliest.TakeEarlier(CRejectedCell{m_nInvalidCol, m_nInvalidLine});
        data.m_nInvalidCol = earliest.m_nColumn;
        data.m_nInvalidLine = earliest.m_nLine;
    }
    return status;
}

int32_t CDocCore::ThreadConvertCsv1(CConvertCsvData* data, CConvertCsvUniqData* slot)
{
    // The check pass stages nothing, so its flush writes nothing.
    return RunColumnWorker(this, data, slot,
                           [&](auto storage) { return ConvertCsvDispatchPass<storage.value>(this, data, slot); });
}

ov::HRESULT CDocCore::ConvertCsv(int32_t target, int32_t count, const int32_t* positions, uint32_t flags,
                                 uint16_t command, int32_t* threads, const CCaretBefore* caretBefore)
{
    if (m_bReadOnly || IsReading() || IsCellEditVetoed())
        return ov::convert::E_REFUSED;
    // The cell commands have their own workers and frame.
    if (command != 0)
        return RunCellCommand(command, positions, count, flags, threads);

    const CSV* src = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    const CSV* dst = target > 0 && target <= 0xFF ? GetSVFromMode(uint8_t(target)) : nullptr;
    if ((target && !dst) || (!target && !src) || (dst && dst->m_nDelimiterLen < 1) ||
        (src && src->m_nDelimiterLen < 1))
        return E_BAD_ARGUMENT;
    // From fixed width: column ends that are positive and ascend.
    if (!src) {
        if (!positions || count < 1)
            return E_BAD_ARGUMENT;
        for (int32_t i = 0; i < count; ++i)
            if (positions[i] < 1 || (i && positions[i] <= positions[i - 1]))
                return E_BAD_ARGUMENT;
    }
    if (ColumnsFileBacked(this) && m_nFileCodePage == 65540)
        return E_NOT_FOR_DOCUMENT;
    // Into fixed width every record must be one line: a document holding line breaks inside
    // its lines is refused (0xA0000048) before anything changes.
    const std::vector<int32_t> ends = m_anSepPos;
    if (!dst) {
        if (ends.empty())
            return ov::convert::E_REFUSED;
        const ov::HRESULT breaks = RemoveInlineNL(true);
        if (breaks < 0)
            return breaks;
    }

    int64_t start = 0, end = 0;
    GetRestrictRange(start, end, 0);
    end = std::min(end, GetLogicalLines());
    if (end > start && GetLineLength(end - 1, true) == 0)
        --end;
    if (start >= end)
        return 0;

    CConvertCsvData data;
    data.m_nWholeFirst = start;
    data.m_nFirst = start;
    data.m_nEnd = end;
    data.nForceSlots = m_nColumnSlotsForTest;
    data.nMinLinesForTest = m_nColumnMinLinesForTest;
    data.m_pSrcCsv = src;
    data.m_pDstCsv = dst;
    if (src) {
        data.m_pnPositions = dst ? nullptr : ends.data();
        data.m_nPositions = dst ? 0 : uint32_t(ends.size());
    } else {
        data.m_pnPositions = positions;
        data.m_nPositions = uint32_t(count);
    }
    data.m_nFlags = flags;
    data.m_nTabWidth = std::max(GetConfigTabSpace(), 1);
    if (ColumnsFileBacked(this))
        ReleasePendingLines();
    int32_t used = 0;
    auto report = [&](ov::HRESULT status) {
        if (threads)
            *threads = std::max(*threads, used);
        if (status < 0 && data.m_nInvalidLine >= 0)
            ReportInvalidCell(data.m_nInvalidCol, data.m_nInvalidLine);
        return status;
    };

    // One progress display from the check pass to the end of the writing pass: a Stop at
    // any point of it ends the conversion (a second begin would forget a Stop given
    // between the passes).
    CDocProgress* progress = m_pEditProgress;
    if (progress) {
        progress->Begin(ProgressTitle, nullptr, true, false, false);
        progress->Start(ProgressEveryLines, end, ProgressMessage, false);
    }
    struct CProgressEnd {
        CDocProgress* progress;
        ~CProgressEnd()
        {
            if (progress)
                progress->End();
        }
    } progressEnd{progress};
    const auto stopped = [progress] { return progress && progress->m_bCancel.load(); };

    // The check pass, before anything changes: into fixed width always for the cell
    // counts (a line that cannot be laid out would fail the writing pass part-way), and
    // for the widths with ovCsvPromptInvalid; into a mode that can neither quote nor
    // escape with ovCsvPromptInvalid. It reports to the progress, whose Stop ends it.
    const bool plainTarget = dst && ConvertSourceOf(dst) == EConvertSource::Plain;
    if (!dst || (plainTarget && (flags & ovCsvPromptInvalid))) {
        data.m_bCheckOnly = 1;
        data.m_bCheckWidths = uint8_t(!dst && (flags & ovCsvPromptInvalid) ? 1 : 0);
        data.bWarmTempFile = 1;
        data.m_pProgress = progress;
        const ov::HRESULT checked =
            WalkMapViews<CConvertCsvData, CConvertCsvUniqData, &CDocCore::ThreadConvertCsv1>(this, data, nullptr, 0,
                                                                                            &used);
        if (void (*const checkedSeam)(CDocCore&) = m_pfnConvertCheckedForTest)
            checkedSeam(*this);
        if (checked < 0)
            return report(checked);
        data.m_bCheckOnly = 0;
        data.m_bCheckWidths = 0;
        data.bWarmTempFile = 0;
        data.m_bStop.store(false, std::memory_order_relaxed);
        if (progress)
            progress->Start(ProgressEveryLines, end, ProgressMessage, false);
    }
    // A Stop given before the writing pass begins changes nothing.
    if (stopped())
        return report(E_PASS_ABORTED);

    // The writing pass inside the rewrite frame: the old text is kept even when the
    // history is discarded, so that a failure part-way puts it back.
    if (flags & ovCsvDiscardUndo)
        ClearUndoHistory();
    else if (!(flags & ovCsvUndoGroupRaised))
        GetEditState().m_bNewUndoGroup = true;
    CCaretRecords caretRecords(*this, flags & ovCsvDiscardUndo ? nullptr : caretBefore);
    CRangeRewrite rewrite(*this, start, end - 1);
    const ov::HRESULT taken = rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
        caretRecords.Drop();
        return report(taken);
    }
    data.m_pProgress = progress;
    data.m_bUseArena = 1;
    data.bFlushTempFile = 1;
    data.m_bRecycleArena = uint8_t(m_bColumnRecycleForTest ? 1 : 0);
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    m_bFileOrderIntact = 0;
    int64_t rewritten = 0;
    // The temporary line file takes the new texts of one worker.
    const int kind = UsesTempFile() ? 2 : 0;
    const uint8_t oldMode = m_nCsvMode;
    ov::HRESULT status = WalkMapViews<CConvertCsvData, CConvertCsvUniqData, &CDocCore::ThreadConvertCsv1>(
        this, data, &rewritten, kind, &used);
    if (status >= 0) {
        // The target mode, with the separator positions kept (into fixed width they are
        // the column ends), goes in before the range is laid out again.
        ChangeCsvMode(uint8_t(target), true);
        status = 0;
    }
    const int64_t changed = RewrittenLines(status, rewritten);
    const CRangeRewrite::EOutcome outcome = rewrite.Finish(status, changed);
    // A conversion that rewrote no line still switched the mode: its step holds the switch
    // alone, so that Undo takes the conversion back too.
    // Not after the user agreed to go on without undo: that history is gone.
    const bool modeOnly = status >= 0 && outcome == CRangeRewrite::EOutcome::Nothing &&
                          oldMode != uint8_t(target) && !(flags & ovCsvDiscardUndo) && rewrite.KeepsOldText();
    if (outcome != CRangeRewrite::EOutcome::Done && !modeOnly)
        caretRecords.Drop();
    else
        caretRecords.Commit();
    // The mode goes into the same undo step as the text: undo switches it back (the view
    // turns cell selection mode on again when the step's caret record is over cells).
    if (((outcome == CRangeRewrite::EOutcome::Done && rewrite.KeepsOldText()) || modeOnly) &&
        oldMode != uint8_t(target))
        SaveHistory({0, 0}, {0, 0}, HistoryOp::CsvMode, oldMode, nullptr, 0, 0, true, RevisionModified);
    if (status >= 0 && outcome == CRangeRewrite::EOutcome::Nothing)
        NotifyViews(0);
    if (flags & ovCsvDiscardUndo)
        ClearUndoHistory();
    return report(rewrite.Told(status, outcome, !(flags & ovCsvDiscardUndo)));
}
