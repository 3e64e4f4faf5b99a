// The document object's whole-document conversion and trimming: the conversion keeps the
// old text of every line for one undo step and puts it back when it fails part-way; the
// trimming records one step of its changed lines.

#include "core/document/basic_doc.h"
#include "core/document/cells/column_layout_step.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

constexpr ov::HRESULT E_NOTHING_TO_CONVERT = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_LOCALE = static_cast<ov::HRESULT>(0x80070057u);
constexpr uint32_t ConversionIdMask = 0xF000Fu;
/// The conversion covers the whole document, whatever the views select.
constexpr uint32_t WholeDocument = 0x100u;
/// The title and message of the progress window: "Converting…".
constexpr uint16_t ConvertingMessage = 537;
constexpr int ProgressInterval = 20000;
/// The status of a run the user cancelled.
constexpr ov::HRESULT ConvertCancelled = static_cast<ov::HRESULT>(0x80004004u);

}  // namespace

ov::HRESULT CBasicDoc::Convert(uint32_t id, const CFullHalfCore* table, const char16_t* text, uint32_t options,
                               const char16_t* locale, int64_t* count)
{
    CEditState& state = GetEditState();
    state.m_bNewUndoGroup = true;
    const int64_t lines = GetLogicalLines();
    if (lines < 1)
        return E_NOTHING_TO_CONVERT;
    const int64_t last = lines - 1;
    CPointU end{GetLineLength(last, true), last};
    if (lines == 1 && end.x == 0)
        return E_NOTHING_TO_CONVERT;
    // A conversion that cannot run over every line, or a locale name it would refuse, is
    // refused before the old text is copied or the too-large question is asked: the
    // history stays as it is.
    const uint32_t kind = id & ConversionIdMask;
    if (const ov::HRESULT refused = ov::conv1::CheckConversion(kind, false); refused < 0)
        return refused;
    if (const ov::HRESULT refused = ov::conv1::CheckCellRange(*this, kind, false, CPointU{-1, -1}, CPointU{-1, -1});
        refused < 0)
        return refused;
    if (locale && std::char_traits<char16_t>::length(locale) > size_t(ConvertLocaleUnits - 1))
        return E_BAD_LOCALE;

    // The layout as the user saw it: the step records it when the converted text fits
    // other widths, so that Undo gives the widths back with the text and Redo fits them.
    std::optional<CColumnRangeStep> layout;
    auto take = [&] { layout.emplace(*this, 0, GetSepPosCount()); };
    if (m_nCsvMode != 0)
        ov::CallCatchNoMemory(take);
    // A document too long to keep for undo would ask whether to go on without it: a
    // conversion that would change none of its lines asks nothing and changes nothing. The
    // look shows the progress (its Cancel ends the command, nothing changed or asked), and a
    // request the run would refuse is refused in the run's words before any question.
    if (!state.m_bHistoryOff && RangeTooLongToKeep(this, CPointU{0, 0}, end)) {
        CDocProgress* looking = GetProgress();
        looking->Begin(ConvertingMessage, nullptr, false, false, false);
        const ov::HRESULT would =
            ConvertWouldChange(looking, CPointU{0, 0}, end, id | WholeDocument, table, text, options, locale);
        looking->End();
        if (would == 0 || would == ConvertCancelled) {
            if (count)
                *count = 0;
            return would == 0 ? 1 : ConvertCancelled;
        }
        if (would < 0 && would != ov::E_FAIL && would != ov::E_OUTOFMEMORY)
            return would;
    }
    // The old text of every line: the undo step, and the way back after a failure.
    CRangeRewrite rewrite(*this, 0, last);
    if (!state.m_bHistoryOff) {
        const ov::HRESULT taken = rewrite.Begin();
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
            return taken;  // 0x80004004 when the user cancelled: nothing converted
    }
    // From here the text changes: no question takes the caller's records out.
    const CAskOverTheHistoryBefore textChanges(*this);

    CDocProgress* progress = GetProgress();
    progress->Begin(ConvertingMessage, nullptr, false, false, false);
    progress->Start(ProgressInterval, 0, ConvertingMessage, false);
    int threads = 1;
    long changed = 0;
    const ov::HRESULT status = DoConvert1(progress, CPointU{0, 0}, end, id | WholeDocument, &threads, table, &changed,
                                          CPointU{-1, -1}, CPointU{-1, -1}, nullptr, text, options, locale);
    progress->End();
    const int64_t linesNow = GetLogicalLines();
    if (linesNow != lines)
        rewrite.MoveBottom(linesNow - lines);

    // A failure with the old text kept rolls every line back, whatever the count says. A
    // cancel without it may have changed lines its count leaves out (a cancelled run adds
    // none): the lines are taken as changed, so they are marked and laid out again.
    const bool cancelled = status == ConvertCancelled;
    const int64_t rewritten = status == 0 || (status < 0 && (rewrite.KeepsOldText() || cancelled))
                                  ? std::max<long>(changed, 1)
                              : status < 0 ? changed
                                           : 0;
    const CRangeRewrite::EOutcome outcome = rewrite.Finish(status, rewritten);
    if (count)
        *count = changed;
    if (status < 0)
        return outcome == CRangeRewrite::EOutcome::KeptChanged ? S_CONVERT_KEPT_CHANGED : status;
    // The frame laid the lines out again and told the views; the column widths follow.
    if (status == 0 && m_nCsvMode != 0) {
        AdjustColumnAuto();
        // Memory running out for the record leaves the widths fitted.
        auto record = [&] {
            if (layout && layout->Changed())
                layout->Record();
        };
        ov::CallCatchNoMemory(record);
    }
    return status;
}

int32_t CBasicDoc::TrimRight(int64_t caretLine, int32_t caretX)
{
    GetEditState().m_bNewUndoGroup = true;
    // The trimmer marks the document modified when a line changed.
    if (!TrimRightLines(caretLine, std::max(caretX, 0)))
        return 0;
    ReCalcPos(false, 0, -1, false);
    NotifyViews(0);
    return 1;
}
