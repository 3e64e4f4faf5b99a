// Deleting the selection, whatever it is (cells, a stream, a box, every selection of a
// multi-selection), and deleting whole lines. A box is deleted line by line in place,
// with the undo history reserved once and the view lines recomputed once.

#include "core/view/view_core.h"

#include "core/document/cells/column_layout_step.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/cell_command_progress.h"
#include "core/view/filter_limit_refusal.h"
#include "core/view/one_undo_group.h"
#include "core/view/selection_before.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int Stopped = int(0x80004004u);
constexpr int Failure = int(0x80004005u);
constexpr int NoMemory = int(0x8007000Eu);
constexpr int NoRecord = int(0x8000FFFFu);

/// The line that line y of the text before is on after the joins (the lines each ran from
/// and to, ascending and apart; the lines after a join's first went into it).
int64_t LineAfterJoins(const std::vector<std::pair<int64_t, int64_t>>& joins, int64_t y)
{
    int64_t now = y;
    for (const auto& [from, to] : joins) {
        if (from >= y)
            break;
        now -= std::min(to, y) - from;
    }
    return now;
}

}  // namespace

template <bool TFilter, bool TKeep, bool TColumn0>
int CViewCore::DeleteBoxLines(IViewCoreHooks& hooks, int64_t top, int64_t bottom, int32_t left, int32_t right,
                              CDocProgress& progress, bool& madeCaret, bool& deleted)
{
    CDocCore& doc = *m_pDoc;
    std::vector<CSel>* sels = m_pData->m_pSelArray;
    int status = 1;
    ov::CProgressCounter counter(progress, m_tuning.m_pfnClock);
    const int64_t total = bottom - top + 1;
    for (int64_t line = bottom; line >= top; --line) {
        bool skip = false;
        if constexpr (TFilter)
            skip = doc.IsFilterHiddenLine(line);
        if (!skip) {
            if constexpr (TColumn0) {
                if (doc.GetLineLength(line, true) == 0) {
                    if constexpr (TKeep) {
                        sels->push_back(MakeSel({0, line}, {0, line}, {0, line}));
                        madeCaret = true;
                    }
                    skip = true;
                }
            }
        }
        if (!skip) {
            CStrLine* rec = doc.GetStrLine(line);
            if (!rec)
                return NoRecord;
            int32_t start = -1, end = -1;
            doc.GetSelBoxSub(line, left, right, &start, &end, true);
            if (start >= 0) {
                const int32_t len = rec->GetLength();
                end = std::min(end, len);
                if (start < end) {
                    doc.DeleteStringFast(rec, start, end, line);
                    hooks.SetLogicalCaret({start, line}, false);
                    status = 0;
                    deleted = true;
                }
                if constexpr (TKeep) {
                    sels->push_back(MakeSel({start, line}, {start, line}, {start, line}));
                    madeCaret = true;
                }
            }
        }
        if (!counter.Step(bottom - line + 1, total))
            return Stopped;
    }
    return status;
}

ov::HRESULT CViewCore::WholeRowsOfCellCut(bool& wholeRows, int64_t& firstRow, int64_t& lastRow)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    wholeRows = false;
    if (!InCellSelMode() || d.m_bCellEdit || d.m_ptCell.y < 0)
        return 0;
    const int32_t leftCol = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
    const int32_t rightCol = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
    firstRow = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
    lastRow = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
    if (!d.m_bLine && leftCol == 0) {
        // Whether the rectangle reaches the last column is told by the rows' own cells:
        // the layout is first widened to every cell of the rows, so that a layout left
        // short never makes the deletion of whole rows take cells nobody selected. Cell
        // mode names the cells of each line (a line of a record over several lines shows
        // its own), so the lines' cells are counted, as the selection names them.
        constexpr uint32_t ByLines = 2;
        doc.AdjustSepPos(-1, firstRow, lastRow + 1, 1198, nullptr, ByLines);
    }
    if (!d.m_bLine && !(leftCol == 0 && rightCol >= doc.GetSepPosCount() - 1))
        return 0;
    wholeRows = true;
    // The rows are records: one running over several lines (a quoted cell holding a line
    // break) goes whole, never its first or later lines alone.
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return 0;
    ov::HRESULT grown = 0;
    auto grow = [&] {
        const CCellCommandProgress progress(doc, m_tuning.m_pBoxProgress);
        grown = ov::conv1::GrowToRecords(doc, *mode, firstRow, lastRow, doc.m_pEditProgress);
    };
    if (!ov::CallCatchNoMemory(grow))
        grown = ov::E_OUTOFMEMORY;
    return grown < 0 ? grown : 0;
}

int CViewCore::DeleteStringCore(IViewCoreHooks& hooks, bool scroll, bool updateView, bool keepCarets,
                                bool removeCells, bool notify, int sideMode, bool noSelRecord, bool sideFlag)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (doc.m_bReadOnly || doc.IsReading() || !SelInsideRestrict() ||
        (doc.IsFilterApplied() && doc.GetViewLineCount() <= 0))
        return 1;

    // Cells.
    if (InCellSelMode() && !d.m_bCellEdit && d.m_ptCell.y >= 0) {
        const int32_t leftCol = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
        const int32_t rightCol = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
        const int64_t topLine = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const int64_t bottomLine = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const CPointU anchor = d.m_ptCellAnchor, cell = d.m_ptCell;
        int mode = 1;
        // The layout as the user saw it, taken once before the rows' cells widen it: the
        // step of a cut of whole rows records every column of it, that of a removal of cells
        // the removed ones, so that Undo gives that layout back; a removal that records
        // nothing puts it back.
        std::optional<CColumnRangeStep> rowsLayout, cellsLayout;
        std::optional<CDocCore::CColumnLayout> seen;
        auto putBack = [&] {
            if (rowsLayout && seen && rowsLayout->Changed())
                doc.PutColumnLayout(*seen);
        };
        if (removeCells) {
            bool wholeRows = false;
            int64_t firstRow = topLine, lastRow = bottomLine;
            auto take = [&] {
                rowsLayout.emplace(doc, 0, doc.GetSepPosCount());
                cellsLayout.emplace(doc, leftCol, rightCol - leftCol + 1);
                seen.emplace(doc.TakeColumnLayout());
            };
            if (!ov::CallCatchNoMemory(take))
                return int(ov::E_OUTOFMEMORY);
            if (const ov::HRESULT grown = WholeRowsOfCellCut(wholeRows, firstRow, lastRow); grown < 0) {
                putBack();
                return int(grown);
            }
            if (wholeRows) {
                // The selected cells are recorded with the rows, so that Undo gives them
                // back selected; a deletion that changes nothing takes its record back.
                // The columns no row left has go from the layout: the step records the
                // layout with the rows, so that Undo gives both back and Redo takes both.
                const ov::COneUndoGroup group(doc.GetEditState());
                CHistoryCheckpoint checkpoint(doc);
                const CHistoryMark point = SaveHistorySel(0);
                const CHistoryMark recorded = doc.m_UndoList.Mark();
                doc.EditDeselectAll(true);
                const CPointU from{0, firstRow};
                hooks.SetLogicalCaret(from, false);
                const CPointU to = lastRow + 1 < doc.GetLineCount()
                                       ? CPointU{0, lastRow + 1}
                                       : CPointU{doc.GetLineLength(lastRow, true), lastRow};
                CPointU caret = from;
                const int status = doc.DeleteStringLogical(caret, to, false, 0, false);
                if (doc.m_UndoList.EndsAt(recorded)) {
                    if (checkpoint.Open()) {
                        doc.UndoHistory(point);
                        checkpoint.Restore();
                    }
                    putBack();
                } else if (status == 0) {
                    // The layout fitted to the rows left: as many columns as the widest of
                    // them has (the widths of those columns kept), a record over several
                    // lines read as one row; also where the cut grew to take such a record
                    // whole.
                    auto fit = [&] {
                        const std::vector<int32_t> kept = doc.m_anSepPos;
                        if (kept.size() > 1) {
                            doc.m_anSepPos.resize(1);
                            doc.CheckSepCountOfRows(0, doc.GetLineCount(), nullptr);
                            const size_t wanted = std::max<size_t>(doc.m_anSepPos.size(), 1);
                            doc.m_anSepPos = kept;
                            if (wanted < kept.size()) {
                                doc.m_anSepPos.resize(wanted);
                                doc.InvalidateLayout();
                                doc.AdjustColumnsOfRows();
                            }
                        }
                        if (rowsLayout->Changed())
                            rowsLayout->Record();
                    };
                    // Memory running out here leaves the rows cut and the layout as it was.
                    ov::CallCatchNoMemory(fit);
                }
                hooks.JumpToCell({leftCol, firstRow}, true, false);
                if (updateView)
                    doc.NotifyViews(0);
                return status;
            }
            mode = 2;
        }
        // A deletion that changes nothing takes its record back and keeps what Redo offers.
        CHistoryCheckpoint checkpoint(doc);
        const CHistoryMark point = SaveHistorySel(0);
        const CHistoryMark recorded = doc.m_UndoList.Mark();
        // Removed cells take their columns out of the layout (the widths are fitted to the
        // cells left): the step records the layout's columns (as taken before the removal),
        // so that Undo gives the text its columns back with the cells, and Redo takes them
        // again.
        std::optional<CColumnRangeStep>& layout = cellsLayout;
        int status = 0;
        std::vector<std::pair<int64_t, int64_t>> joins;
        {
            // Records read whole show their progress, and Stop ends the deletion.
            const CCellCommandProgress progress(doc, m_tuning.m_pBoxProgress);
            status = doc.DeleteCell(leftCol, rightCol, topLine, bottomLine + 1, mode, true, &joins);
        }
        // Cut back only when the cells are as they were: a deletion that recorded nothing
        // (cells already empty) keeps what Redo offers too.
        const bool none = doc.m_UndoList.EndsAt(recorded);
        if (none && checkpoint.Open()) {
            doc.UndoHistory(point);
            checkpoint.Restore();
        }
        if (none)
            putBack();
        if (status == 0) {
            // The lines from 64 above the block to 64 below it, the last of them included
            // (a removal that changed no text leaves the layout as the user saw it).
            if (!none)
                doc.CheckSepCountOfRows(std::max<int64_t>(topLine - 64, 0),
                                        std::min(bottomLine + 65, doc.GetLineCount()), nullptr);
            // Memory running out for the layout's record leaves the cells removed: Undo
            // gives the text back and the layout widens to it when it is next checked.
            auto record = [&] { layout->Record(); };
            if (layout && !doc.m_UndoList.EndsAt(recorded) && layout->Changed())
                ov::CallCatchNoMemory(record);
            // Removed or cleared cells leave the cells selected: the caret, which the change
            // leaves where it was (past the end of a shortened line), goes to the current cell
            // (a cut, Clear Contents and Delete or Back over whole columns alike), where Redo
            // puts it too.
            // Cells whose line breaks went with them leave the lines below them higher up:
            // the selected cells go with their rows to the lines they stand on now.
            CPointU nowAnchor = anchor, nowCell = cell;
            if (!joins.empty() && PosEqual(d.m_ptCellAnchor, anchor) && PosEqual(d.m_ptCell, cell)) {
                nowAnchor.y = LineAfterJoins(joins, anchor.y);
                nowCell.y = LineAfterJoins(joins, cell.y);
                d.m_ptCellAnchor = nowAnchor;
                d.m_ptCell = nowCell;
            }
            if (PosEqual(d.m_ptCellAnchor, nowAnchor) && PosEqual(d.m_ptCell, nowCell) &&
                nowCell.y < doc.GetLogicalLines()) {
                const CPointU at = doc.CellToLogical(nowCell, nullptr);
                if (!PosEqual(at, d.m_ptLogicalCaret))
                    hooks.SetLogicalCaretPosCurr(at, 5);
            }
        }
        if (updateView)
            doc.NotifyViews(0);
        return status;
    }

    // Box geometry.
    int32_t left = 0, right = 0;
    const bool keep = keepCarets && g_HostSettings.m_bEnableMultiSel;
    if (d.m_bBox) {
        left = int32_t(doc.LogicalToView(d.m_ptSelStart, false, true).x);
        right = int32_t(doc.LogicalToView(d.m_ptSelEnd, false, true).x);
        if (left > right)
            std::swap(left, right);
        if (!keep && left == right && !d.m_pSelArray)
            return 0;
    }
    CPointU top = d.m_ptSelStart, bottom = d.m_ptSelEnd;
    if (PosLess(bottom, top))
        std::swap(top, bottom);
    // A deletion that changes nothing takes its record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark point = noSelRecord ? CHistoryMark() : SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    // A box has every line of its rows before one changes: over a file read in place that
    // changed on disk nothing is deleted (the selection and the caret stay), and the user
    // is told why.
    // A stream deletion needs the lines it starts and ends on (those between go whole).
    // The box's lines are taken under the deletion's progress window, whose Cancel ends the
    // deletion before any line changed.
    CProgressDlg localProgress;
    CDocProgress& progress = m_tuning.m_pBoxProgress ? *m_tuning.m_pBoxProgress : localProgress;
    if (!d.m_pSelArray) {
        const bool box = d.m_bBox != 0;
        // One load pass over both ends, ended before the words are chosen (a failed check
        // has dropped what it loaded by then).
        CSourceLoadPass pass(doc);
        ov::HRESULT taken = 0;
        if (box) {
            progress.Start(20000, bottom.y - top.y, 534, false);
            progress.m_wTitle = 538;
            taken = TakeSourceLines(doc, top.y, bottom.y + 1, progress);
        }
        for (const int64_t y : {top.y, bottom.y}) {
            if (box)
                break;
            taken = TakeSourceLines(doc, y, y + 1);
            if (taken != 0)
                break;
        }
        if (taken == 0 && pass.Loaded() > 0)
            taken = pass.End();
        if (taken == ov::E_ABORT) {
            pass.End();
            checkpoint.Restore();
            return Stopped;
        }
        if (taken != 0) {
            pass.End();
            checkpoint.Restore();
            if (!TellSourceChanged(hooks, top.y, bottom.y))
                hooks.ReportError(taken);
            return taken;
        }
    }
    // A stream deletion that deletes nothing (Cancel at the question whether to go on
    // without undo) leaves the selection and the caret as it found them.
    const ov::CSelectionBefore selectionBefore(d);
    hooks.SetLogicalCaret(top, false);
    if (!g_HostSettings.m_bKeepCaretXPos)
        d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);

    // Every selection.
    if (d.m_pSelArray) {
        if (hooks.IsFilterEditLimited() && !d.m_pSelArray->empty() &&
            d.m_pSelArray->back().m_nStartLine != d.m_pSelArray->back().m_nEndLine && ov::FilterLimitPromptRefuses(hooks)) {
            // Refused: the caret and the selections stay as they were.
            checkpoint.Restore();
            selectionBefore.PutBack(*this, d);
            return Stopped;
        }
        const CPointU target = d.m_pSelArray->empty() ? top : SelStart(d.m_pSelArray->back());
        const std::vector<std::u16string> bs{std::u16string(1, char16_t(0x0008))};
        const int status = ReplaceBoxStrArrayCore(hooks, &bs, 0, 0, 0, 0, 0, false, sideMode, 0, false, sideFlag, 0);
        // Nothing deleted past the selection record: the history stays as it was.
        if (doc.m_UndoList.EndsAt(recorded))
            checkpoint.Restore();
        if (!keep) {
            doc.EditDeselectAll(true);
            hooks.SetLogicalCaretPosCurr(target, updateView ? 7 : 1);
        }
        return status;
    }

    top = doc.LimitLogical(top, d.m_bSeparateCrLf);
    bottom = doc.LimitLogical(bottom, d.m_bSeparateCrLf);
    if (top.y != bottom.y && ov::FilterLimitPromptRefuses(hooks)) {
        // Refused: the caret and the selection stay as they were.
        checkpoint.Restore();
        selectionBefore.PutBack(*this, d);
        return Stopped;
    }
    // The document's deselect resets the active view's box flag to the sticky setting;
    // what is deleted is what was selected.
    const bool box = d.m_bBox != 0;
    doc.EditDeselectAll(notify);

    // Stream.
    if (!box) {
        CPointU caret = top;
        const uint64_t changesBefore = doc.m_nModifyCount.load(std::memory_order_relaxed);
        int status = hooks.DeleteStringLogicalCheckMarkdown(caret, bottom);
        if (status < 0) {
            // A deletion that failed after it changed text keeps its records.
            if (doc.m_UndoList.EndsAt(recorded))
                doc.UndoHistory(point);
            if (doc.m_nModifyCount.load(std::memory_order_relaxed) == changesBefore)
                selectionBefore.PutBack(*this, d);
            if (status == int(0xA0000027u))
                status = 1;
            else
                hooks.ReportError(status);
        }
        caret = d.m_ptLogicalCaret;
        hooks.SetLogicalCaretPosCurr(caret, (updateView ? 6u : 0u) | (g_HostSettings.m_bKeepCaretXPos ? 0u : 1u));
        if (doc.GetLineCount() == 1 && doc.GetLineLength(0, true) == 0 && !doc.m_File.IsOpen() &&
            !doc.UsesTempFile()) {
            // The document is empty: give its text storage back.
            CStrLine* rec = doc.RecordAt(0);
            rec->m_pText = &EmptyStrStruct;
            doc.FreeAllHeap(true);
        }
        return status;
    }

    // Box.
    progress.Start(20000, bottom.y - top.y, 534, false);
    progress.m_wTitle = 538;
    hooks.BeginEdit(0);
    d.m_bBox = g_HostSettings.m_bStickySelBox;
    if (d.m_pSelArray)
        d.m_pSelArray->clear();
    int64_t firstLine = top.y;
    if (doc.LogicalToView(top.y, false) < doc.LogicalToView(top, false, true).y)
        ++firstLine;
    const int64_t lastLine = std::min(bottom.y, doc.GetLineCount() - 1);
    if (keep && !d.m_pSelArray) {
        bool made = false;
        auto reserve = [&] {
            d.m_pSelArray = new std::vector<CSel>;
            d.m_pSelArray->reserve(size_t(std::max<int64_t>(lastLine - firstLine + 1, 0)));
            made = true;
        };
        if (!ov::CallCatchNoMemory(reserve) || !made) {
            // Nothing deleted: no step, Redo as it was, and the user told.
            DeleteSelArray();
            checkpoint.Restore();
            hooks.EndEdit(0);
            hooks.ReportError(NoMemory);
            return NoMemory;
        }
    }
    if (lastLine - firstLine >= 256 && doc.CheckUndoOverflow(lastLine - firstLine + 1, true)) {
        checkpoint.Restore();
        hooks.EndEdit(0);
        return Stopped;
    }
    CEditState& state = doc.GetEditState();
    if (state.m_bHistoryOff) {
        doc.ClearUndoHistory();
        state.m_bHistoryLost = true;
    } else {
        // A box of no width deletes nothing on any row: it needs no room. Rows the box
        // passes beyond their end record nothing either: the count is a bound, so it
        // reserves memory only and leaves the limit to the records that come (a step whose
        // records fit keeps its undo).
        const int64_t rows = left == right ? 0 : std::max<int64_t>(lastLine - firstLine + 1, 0);
        doc.ReserveUndoRoom(uint64_t(rows));
    }
    const bool filter = doc.IsFilterApplied();
    const bool keepArray = keep && d.m_pSelArray;
    const bool column0 = left == 0;
    bool madeCaret = false;
    using PFN = int (CViewCore::*)(IViewCoreHooks&, int64_t, int64_t, int32_t, int32_t, CDocProgress&, bool&, bool&);
    static constexpr PFN Deleters[8] = {
        &CViewCore::DeleteBoxLines<true, true, true>,   &CViewCore::DeleteBoxLines<true, true, false>,
        &CViewCore::DeleteBoxLines<true, false, true>,  &CViewCore::DeleteBoxLines<true, false, false>,
        &CViewCore::DeleteBoxLines<false, true, true>,  &CViewCore::DeleteBoxLines<false, true, false>,
        &CViewCore::DeleteBoxLines<false, false, true>, &CViewCore::DeleteBoxLines<false, false, false>,
    };
    const int member = (filter ? 0 : 4) + (keepArray ? 0 : 2) + (column0 ? 0 : 1);
    bool deleted = false;
    int status = (this->*Deleters[member])(hooks, firstLine, lastLine, left, right, progress, madeCaret, deleted);
    // Rows deleted before a cancel or a missing record stay deleted: their undo records
    // stay as one step, the document is marked modified and the view lines recomputed.
    const bool changed = deleted;
    if (keepArray) {
        if (madeCaret) {
            std::vector<CSel>& sels = *d.m_pSelArray;
            // Bottom-first already; the caret of the bottom line.
            CPointU end{std::min<int64_t>(bottom.x, doc.GetLineLength(lastLine, true)), lastLine};
            auto it = std::find_if(sels.begin(), sels.end(), [&](const CSel& s) { return s.m_nCaretLine == lastLine; });
            if (it != sels.end())
                end = SelCaret(*it);
            d.m_bKeepColumnTyping = 1;
            d.m_ptSelStart = top;
            d.m_ptSelEnd = end;
            d.m_bSel = 1;
            d.m_bBox = 1;
        } else {
            DeleteSelArray();
            hooks.EndEdit(0);
            if (!changed)
                doc.UndoHistory(point);
            return Failure;
        }
    }
    hooks.EndEdit(0);
    if (changed) {
        doc.SetModifiedFlag(true);
        doc.SetViewLines(firstLine, std::max<int64_t>(lastLine - firstLine + 1, 1), -1, false);
        doc.NotifyViews(0);
    } else {
        doc.UndoHistory(point);
    }
    if (!g_HostSettings.m_bKeepCaretXPos)
        d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
    if (updateView) {
        if (doc.m_nCsvMode == 0)
            hooks.ScrollToCaret(scroll);
        hooks.CaretLineEdited(false);
    }
    return status;
}

int CViewCore::DeleteLineCore(IViewCoreHooks& hooks, int64_t first, int64_t last)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // A refused deletion (a line that cannot be loaded) leaves the selection as it was.
    const CPointU selStart = d.m_ptSelStart, selEnd = d.m_ptSelEnd;
    const uint8_t sel = d.m_bSel, box = d.m_bBox, selMode = d.m_nSelMode;
    const uint64_t changes = doc.m_nModifyCount.load(std::memory_order_relaxed);
    d.m_ptSelStart = {0, first};
    const int64_t cellColumn = d.m_ptCell.x;
    int64_t rtop = 0, rbottom = doc.GetLineCount();
    doc.GetRestrictRange(rtop, rbottom, 0);
    if (first < rtop || first >= rbottom || last >= rbottom)
        return 0;
    d.m_ptSelEnd = last + 1 >= rbottom ? CPointU{doc.GetLineLength(last, true), last} : CPointU{0, last + 1};
    if (PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
        return 0;
    d.m_bSel = 1;
    if (!g_HostSettings.m_bStickySelBox)
        d.m_bBox = 0;
    d.m_nSelMode = 0;
    const uint8_t cellMode = doc.m_bCsvCellMode;
    doc.m_bCsvCellMode = 0;
    const int status = DeleteStringCore(hooks, false, false, false, false, true, -1, true, true);
    doc.m_bCsvCellMode = cellMode;
    if (status < 0 && doc.m_nModifyCount.load(std::memory_order_relaxed) == changes) {
        d.m_ptSelStart = selStart;
        d.m_ptSelEnd = selEnd;
        d.m_bSel = sel;
        d.m_bBox = box;
        d.m_nSelMode = selMode;
        return 0;
    }
    const int result = status == 0 ? 1 : 0;
    if (InCellSelMode()) {
        hooks.JumpToCell({cellColumn, first}, true, true);
        return result;
    }
    if (g_HostSettings.m_bKeepCaretXPos)
        hooks.SetCaretFromView({d.m_nRememberedX, d.m_ptViewCaret.y});
    else
        hooks.SetLogicalCaret({d.m_ptLogicalCaret.x, first}, false);
    hooks.ScrollToCaret(0);
    return result;
}
