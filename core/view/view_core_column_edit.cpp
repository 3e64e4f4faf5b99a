// CViewCore: the view side of the column commands of a separated-values document. Each
// command decides which columns it applies to and whether it may run, hands the work to
// the document's column engine, and selects the result again: the whole columns when
// whole columns were selected, otherwise the moved cells or the caret in the first
// affected column.
#include "core/document/cells/column_layout_step.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/csv/column_entries.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/cell_command_progress.h"
#include "core/view/one_undo_group.h"
#include "core/view/undo_mark.h"
#include "core/view/view_core.h"
#include "core/view/view_core_celltext.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr ov::HRESULT E_COLUMNS_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CELL_NOT_VERIFIED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_RESTRICTED_SPLIT = ov::HRESULT(0xA0000019u);
/// Caret flags of a caret put into the first affected column.
constexpr unsigned CaretIntoColumn = 0x41;

}  // namespace

using ov::COneUndoGroup;

namespace {

/// The filter condition of the column commands: no filter, the filter off, or a line shown.
bool AnyLineShown(const CDocCore& doc)
{
    return !doc.IsFilterApplied() || doc.GetViewLineCount() != 0;
}

}  // namespace

ov::HRESULT CViewCore::ColumnEditRefusalCore() const
{
    const CDocCore& doc = *m_pDoc;
    if (doc.AnyRestrict())
        return E_RESTRICTED_SPLIT;
    if (doc.m_nCsvMode != 0 && doc.MayHideLines())
        return E_COLUMNS_LINES_HIDDEN;
    return E_COLUMNS_REFUSED;
}

bool CViewCore::CanEditColumnsCore() const
{
    CDocCore& doc = *m_pDoc;
    // A question (the menus ask it to enable their items): the filter limit is read, its
    // notice never shown; the commands refused by it say so in words.
    if (doc.AnyRestrict() || doc.m_nCsvMode == 0 || doc.IsFilterLimited())
        return false;
    return AnyLineShown(doc);
}

/// Puts the caret into column at the caret's line after a column command without a cell
/// or column selection.
void CViewCore::CaretIntoColumnCore(IViewCoreHooks& hooks, int32_t column)
{
    hooks.EditDeselect();
    hooks.SetLogicalCaretPosCurr(m_pDoc->CellToLogical({column, m_pData->m_ptLogicalCaret.y}, nullptr),
                                 CaretIntoColumn);
}

/// Selects the cells from topLeft to bottomRight with the anchor at the bottom-right.
void CViewCore::SelectCellsAgainCore(IViewCoreHooks& hooks, CPointU topLeft, CPointU bottomRight)
{
    hooks.JumpToCell(bottomRight, true, false);
    hooks.JumpToCell(topLeft, false, true);
    // A jump to a cell past a line's last cell stops at that cell. A line of a record that
    // runs over several lines has cells of its own, fewer than the record's: the columns the
    // cells went to may lie past them. The rectangle keeps the columns it names (a line
    // lacking one shows nothing selected there, as under whole columns), so that the cells
    // stay selected over the other lines, and whole columns stay whole columns.
    CViewData& d = *m_pData;
    const int64_t columns = m_pDoc->GetSepPosCount();
    if (!InCellSelMode() || d.m_ptCell.y != topLeft.y || d.m_ptCellAnchor.y != bottomRight.y ||
        topLeft.x < 0 || bottomRight.x < topLeft.x || bottomRight.x >= columns ||
        (d.m_ptCell.x == topLeft.x && d.m_ptCellAnchor.x == bottomRight.x))
        return;
    const bool caretCut = d.m_ptCell.x != topLeft.x;
    d.m_ptCellAnchor.x = bottomRight.x;
    d.m_ptCell.x = topLeft.x;
    d.m_nRememberedCellX = int32_t(topLeft.x);
    // The caret of a cell its line lacks stands at the line's end, where the cell would begin.
    if (caretCut)
        hooks.SetLogicalCaret(m_pDoc->CellToLogical(topLeft, nullptr), false);
    CheckCellColSelectCore();
    hooks.InvalidateSel();
}

int CViewCore::InsertColumnCore(IViewCoreHooks& hooks, bool right, int64_t* count)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (hooks.DoCsvEdit(0) == -1)
        return 1;
    int32_t first = 0, last = 0;
    const bool whole = GetSelectedColumnRangeCore(first, last);
    const int32_t columns = doc.GetSepPosCount();
    int32_t index = first;
    if (right)
        index = last + 1 < columns ? last + 1 : -1;
    // A column is inserted at index, or appended.
    const CColumnRangeStep layout(doc, index < 0 ? columns : index, 0);
    // Nothing inserted takes the record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const ov::HRESULT r = doc.SetColumn(index, 0, 0, nullptr, nullptr, nullptr, 0x10, count, true, -1, nullptr);
    if (r > 0 || (r < 0 && doc.m_UndoList.EndsAt(recorded))) {
        // Nothing was inserted (or a refusal changed no line): the selection's record
        // describes no step, and the selection stays as it was.
        doc.UndoHistory(mark);
        return r;
    }
    // The selection goes once the column is in (the new column is selected below).
    hooks.EditDeselect();
    if (r < 0)
        return r;  // lines changed before the failure keep their undo records
    layout.Record();
    if (index < 0)
        index = doc.GetSepPosCount() - 1;
    if (whole) {
        d.m_nSelColFirst = d.m_nSelColLast = index;
        SelectColumnStartEndCore(hooks, false, false);
        return 0;
    }
    CPointU cell{index, d.m_ptLogicalCaret.y};
    if (InCellSelMode()) {
        d.m_ptCellAnchor.x = d.m_ptCell.x = index;
        cell.y = d.m_ptCell.y;
    }
    SelectCellLogicalCore(hooks, doc.CellToLogical(cell, nullptr));
    return 0;
}

ov::HRESULT CViewCore::DeleteColumnCore(int32_t first, int32_t last, unsigned flags, bool layoutAlone) const
{
    CDocCore& doc = *m_pDoc;
    if (doc.AnyRestrict())
        return 1;
    const CColumnRangeStep layout(doc, std::min(first, last), std::abs(last - first) + 1);
    // Columns that no line holds text of (a table of empty lines): no line changes, so
    // nothing is deleted; the layout, the caret and what Redo offers stay. Remove Empty
    // Columns lets the widths of such columns go alone. The layout is copied before any
    // record is made: memory running out records nothing.
    CDocCore::CColumnLayout before;
    auto take = [&] { before = doc.TakeColumnLayout(); };
    if (!ov::CallCatchNoMemory(take))
        return ov::E_OUTOFMEMORY;
    // Nothing deleted takes the record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = SaveHistorySel(0);
    const ov::CUndoMark selRecorded = ov::CUndoMark::Of(doc);
    ov::HRESULT r = 0;
    {
        // Records read whole show their progress, and Stop ends the deletion.
        const CCellCommandProgress progress(doc, m_tuning.m_pBoxProgress);
        r = doc.DeleteColumns(first, last, int(flags));
    }
    if (r != 0) {
        doc.UndoHistory(mark);
    } else if (selRecorded.NothingRecordedSince(doc) && (!layoutAlone || !layout.Changed())) {
        if (layout.Changed())
            doc.PutColumnLayout(before);
        doc.UndoHistory(mark);
        checkpoint.Restore();
        return 1;
    } else {
        layout.Record();  // undo gives the widths back with the cells
    }
    return r;
}

bool CViewCore::GetDeleteColumnRangeCore(IViewCoreHooks& hooks, int32_t& first, int32_t& last)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    first = last = -1;
    if (doc.m_nCsvMode == 0 && doc.m_nCodePage != 65540)
        return false;
    if (!hooks.NotifyReadOnlyHeadings() || doc.AnyRestrict())
        return false;
    if (!InCellSelMode()) {
        GetSelectedColumnRangeCore(first, last);
        return true;
    }
    if (d.m_bCellEdit && hooks.DoCsvEdit(0) == -1)
        return false;
    first = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
    last = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
    return true;
}

int CViewCore::MoveColumnCore(IViewCoreHooks& hooks, int32_t first, int32_t last, int32_t to, unsigned kind)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool whole = kind != ovColumnDelete && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0;
    const bool cells = !whole && InCellSelMode();
    CPointU topLeft{first, 0}, bottomRight{last, 0};
    if (cells)
        GetCellTopBottom(topLeft, bottomRight);
    if (kind == ovColumnDelete) {
        const ov::HRESULT r = DeleteColumnCore(first, last, 2);
        if (r != 0)
            return r;
        first = std::max(std::min(std::min(first, last), doc.GetSepPosCount() - 1), 0);
        if (cells)
            hooks.JumpToCell({first, d.m_ptCell.y}, true, true);
        else
            CaretIntoColumnCore(hooks, first);
        hooks.TextEdited(2);
        return 0;
    }
    const bool copy = kind == ovColumnCopy;
    // The caret and selections go with the step, so that undo gives them back; a refused
    // move leaves no record (and what redo offers stays).
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = SaveHistorySel(2);
    const ov::CUndoMark selRecorded = ov::CUndoMark::Of(doc);
    const bool done = doc.ReorderColumn(first, last, to, copy);
    if (done && selRecorded.NothingRecordedSince(doc)) {
        // No line changed (a table of empty lines): nothing done, no step; the caret, the
        // selection and what Redo offers stay.
        doc.UndoHistory(mark);
        checkpoint.Restore();
        return 1;
    }
    if (!done) {
        doc.UndoHistory(mark);
        // A move over records that failed part-way where its records could not be taken
        // back gave up the history: the text changed, and the window is told.
        if (doc.m_bReorderByRecords)
            hooks.TextEdited(2);
        // A move refused because the file read in place changed on disk says so.
        const ov::HRESULT changed = CheckSourceUnchanged(doc);
        if (changed < 0)
            return changed;
        return doc.m_nReorderStatus < 0 ? doc.m_nReorderStatus : 1;
    }
    const int32_t lo = std::min(first, last), hi = std::max(first, last);
    const int32_t shift = to > hi && !copy ? to - hi - 1 : to - lo;
    if (whole) {
        d.m_nSelColFirst = first + shift;
        d.m_nSelColLast = last + shift;
        SelectColumnStartEndCore(hooks, false, false);
        return 0;
    }
    if (cells) {
        topLeft.x += shift;
        bottomRight.x += shift;
        // Rows below a record a copied line break made longer stand lower now.
        topLeft.y = doc.LineAfterReorder(topLeft.y);
        bottomRight.y = doc.LineAfterReorder(bottomRight.y);
        SelectCellsAgainCore(hooks, topLeft, bottomRight);
    } else {
        CaretIntoColumnCore(hooks, lo + shift);
    }
    hooks.TextEdited(2);
    return 0;
}

bool CViewCore::CanMoveColumnLeftRightCore() const
{
    const CDocCore& doc = *m_pDoc;
    return !doc.MayHideLines() && !m_pData->m_bCellEdit && doc.m_nCsvMode != 0 && !doc.AnyRestrict();
}

bool CViewCore::MoveColumnLeftRightCore(IViewCoreHooks& hooks, bool right)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (InCellSelMode()) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        const int32_t target = right ? int32_t(bottomRight.x) + 2 : int32_t(topLeft.x) - 1;
        const bool moved = doc.ReorderColumn(int32_t(topLeft.x), int32_t(bottomRight.x), target, false);
        if (moved) {
            const int64_t step = right ? 1 : -1;
            topLeft.x += step;
            bottomRight.x += step;
            SelectCellsAgainCore(hooks, topLeft, bottomRight);
            hooks.TextEdited(2);
        }
        return moved;
    }
    const bool whole = d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0;
    // Columns selected from right to left move as those selected from left to right.
    int32_t f = std::min(d.m_nSelColFirst, d.m_nSelColLast), l = std::max(d.m_nSelColFirst, d.m_nSelColLast);
    if (!whole) {
        const bool box = d.m_bBox && d.m_bSel;
        f = l = ColumnAtLogical(d.m_ptLogicalCaret, box);
        hooks.EditDeselect();
    }
    const int32_t t = right ? l + 2 : f - 1;
    const ov::CUndoMark moveRecorded = ov::CUndoMark::Of(doc);
    if (!doc.ReorderColumn(f, l, t, false))
        return false;
    {
        // The widths fitted after the move go with its step, so that Undo gives the
        // columns back as they were (a move that changed nothing has no step to go with).
        std::optional<CColumnRangeStep> fit;
        if (!moveRecorded.NothingRecordedSince(doc))
            fit.emplace(doc, 0, doc.GetSepPosCount());
        doc.AdjustColumnAuto();
        if (fit && fit->Changed())
            fit->Record();
    }
    const int32_t w = std::abs(l - f);
    const int32_t newFirst = l <= t ? t - w - 1 : t;
    if (whole) {
        d.m_nSelColFirst = newFirst;
        d.m_nSelColLast = l <= t ? t - 1 : t + w;
        SelectColumnStartEndCore(hooks, false, false);
    } else {
        hooks.SetLogicalCaretPosCurr(doc.CellToLogical({newFirst, d.m_ptLogicalCaret.y}, nullptr), CaretIntoColumn);
    }
    hooks.TextEdited(2);
    return true;
}

ov::HRESULT CViewCore::CombineColumnsCore(IViewCoreHooks& hooks, int32_t first, int32_t last, unsigned flags,
                                          const char16_t* separator, unsigned flags2, const char16_t* text)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool whole = d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0;
    const bool cells = !whole && InCellSelMode();
    CPointU topLeft, bottomRight;
    if (cells)
        GetCellTopBottom(topLeft, bottomRight);
    const CColumnRangeStep layout(doc, std::min(first, last), std::abs(last - first) + 1);
    const COneUndoGroup group(doc.GetEditState());
    const CHistoryMark mark = SaveHistorySel(2);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const ov::HRESULT r = doc.CombineColumns(first, last, flags, separator ? separator : u"", flags2, text);
    // A refused or failed combine that recorded nothing changed nothing: the caret and
    // selection stay where the user left them.
    const bool unchanged = r < 0 && doc.m_UndoList.EndsAt(recorded);
    if (r == 0)
        layout.Record();
    else
        DropSelRecordIfUnchanged(mark, recorded);
    if (unchanged) {
        hooks.TextEdited(2);
        return r;
    }
    if (whole) {
        // The combined column is the leftmost, however the columns were selected.
        d.m_nSelColFirst = d.m_nSelColLast = std::min(first, last);
        SelectColumnStartEndCore(hooks, false, false);
        return r;
    }
    if (cells)
        SelectCellsAgainCore(hooks, topLeft, {topLeft.x, bottomRight.y});
    else
        CaretIntoColumnCore(hooks, first);
    hooks.TextEdited(2);
    return r;
}

ov::HRESULT CViewCore::CanSplitColumnCore(IViewCoreHooks& hooks, int kind) const
{
    CDocCore& doc = *m_pDoc;
    if (uint32_t(kind) == ovSplitIntoColumns && doc.AnyRestrict())
        return E_RESTRICTED_SPLIT;
    if (doc.m_nCsvMode == 0)
        return E_COLUMNS_REFUSED;
    if (!AnyLineShown(doc) || doc.IsFilterLimitPrompt())
        return E_COLUMNS_LINES_HIDDEN;
    return hooks.DoCsvEdit(0) == -1 ? E_CELL_NOT_VERIFIED : 0;
}

ov::HRESULT CViewCore::SplitColumnCore(IViewCoreHooks& hooks, const int32_t* columns, int32_t count, int kind,
                                       const char16_t* separator, int32_t limit, unsigned flags,
                                       const char16_t* locale)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    doc.GetEditState().m_bNewUndoGroup = true;
    const int32_t selFirst = d.m_nSelColFirst, selLast = d.m_nSelColLast;
    int32_t added = 0;
    // Undo gives the layout back with the cells: the run from the first split column to
    // the last.
    const int32_t* const end = columns + std::max(count, 0);
    const int32_t low = count > 0 ? *std::min_element(columns, end) : 0;
    const int32_t high = count > 0 ? *std::max_element(columns, end) : -1;
    const CColumnRangeStep layout(doc, low, int32_t(std::min<int64_t>(int64_t(high) - low + 1, INT32_MAX)));
    const COneUndoGroup group(doc.GetEditState());
    const CHistoryMark mark = SaveHistorySel(2);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    auto split = [&] {
        const ov::HRESULT r =
            doc.SplitColumn(columns, count, uint32_t(kind), separator, limit, &added, flags, locale);
        if (r == 0)
            layout.Record();
        else
            DropSelRecordIfUnchanged(mark, recorded);
        return r;
    };
    if (selFirst < 0 || selLast < 0) {
        const bool cells = InCellSelMode();
        CPointU topLeft, bottomRight;
        if (cells)
            GetCellTopBottom(topLeft, bottomRight);
        const ov::HRESULT r = split();
        if (cells) {
            SelectCellsAgainCore(hooks, topLeft, bottomRight);
        } else if (r == 0) {
            // A split that changed nothing keeps the selection.
            hooks.EditDeselect();
            // A split into lines may leave the caret's line shorter: the caret stays inside
            // its text, where Redo puts it too.
            const CPointU inside = doc.AdjustLogicalPos(d.m_ptLogicalCaret, false);
            if (inside.x != d.m_ptLogicalCaret.x || inside.y != d.m_ptLogicalCaret.y)
                hooks.SetLogicalCaret(inside, false);
        }
        hooks.TextEdited(2);
        return r;
    }
    const ov::HRESULT r = split();
    d.m_nSelColFirst = std::min(selFirst, selLast);
    d.m_nSelColLast = std::max(selFirst, selLast) + added;
    SelectColumnStartEndCore(hooks, false, false);
    return r;
}

int64_t CViewCore::GetColumnStringCore(char16_t* buffer, uint64_t size, uint8_t flags, int32_t first,
                                       int32_t last) const
{
    CDocCore* doc = m_pDoc;
    const unsigned cellMode = doc->m_bCsvCellMode ? 1 : 2;
    // An empty last line is no record: it gives no row.
    return GetCellsText(doc, buffer, size, std::min(first, last), std::max(first, last), 0, doc->LayoutLineCount(),
                        cellMode, uint8_t(flags & ColumnTextLineEnd), (flags & ColumnTextCodePoints) != 0);
}

ov::HRESULT CViewCore::RemoveEmptyColumnsCore() const
{
    CDocCore& doc = *m_pDoc;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return 1;
    const int32_t n = doc.GetSepPosCount();
    // Every run's deletion goes into the one undo step of the command.
    doc.GetEditState().m_bNewUndoGroup = true;
    std::vector<uint8_t> empty(size_t(n), 1);
    // A line that cannot be loaded judges no column empty: nothing is deleted, and the user
    // is told why.
    if (const ov::HRESULT loaded = doc.ContainNonEmpty(empty, mode->m_chQ); loaded < 0) {
        doc.GetPrompt()->ShowErrorCode(int32_t(loaded), 0, 0x30);
        return loaded;
    }
    // Right to left, one deletion per run of empty columns, so that the indexes of the
    // runs still to come stay where they are. The runs deleted before one that stops stay,
    // as the command's one undo step: the Stop is then told as stopped part-way, kept as a
    // step Undo takes back (or, where the history went with them, as kept without undo).
    const CHistoryMark start = doc.m_UndoList.Mark();
    auto fail = [&](ov::HRESULT r) {
        if (r != ov::HRESULT(0x80004004u) || doc.m_UndoList.EndsAt(start))
            return r;
        return doc.m_UndoList.HoldsRecordsAfter(start) ? S_COLUMNS_STOPPED_KEPT_AS_STEP : StatusConvertStoppedKept;
    };
    int32_t runEnd = -1;
    for (int32_t c = n - 1; c >= 0; --c) {
        if (empty[size_t(c)]) {
            if (runEnd < 0)
                runEnd = c;
            continue;
        }
        if (runEnd >= 0) {
            if (const ov::HRESULT r = DeleteColumnCore(c + 1, runEnd, 2, true); r < 0)
                return fail(r);
            runEnd = -1;
        }
    }
    if (runEnd >= 0)
        if (const ov::HRESULT r = DeleteColumnCore(0, runEnd, 2, true); r < 0)
            return fail(r);
    return 0;
}

void CViewCore::CheckHeadingNotSelectedCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const int64_t h = doc.m_nHeadingLines;
    if (h <= 0)
        return;
    if (!g_HostSettings.m_bNoEditHeadings)
        return;
    if (d.m_bSel) {
        const int64_t headEndView = doc.LogicalToView(h, false);
        if (d.m_ptSelStart.y < h) {
            if (d.m_bBox)
                SetSelStart({GetSelStart().x, headEndView});
            else
                d.m_ptSelStart = {0, h};
        }
        if (d.m_ptSelEnd.y < h) {
            if (d.m_bBox)
                SetSelEnd({GetSelEnd().x, headEndView});
            else
                d.m_ptSelEnd = {0, h};
        }
        if (PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
            hooks.SetSel(false);
        doc.NotifyViews(0);
    }
    if (d.m_ptLogicalCaret.y < h) {
        // The caret goes to the first line below the headings.
        d.m_ptLogicalCaret = doc.AdjustLogicalPos({0, h}, d.m_bCellEdit != 0);
        hooks.CaretMoved();
    }
}
