// Cell drag and drop of the view core: where dragged cells would land, dropping cells,
// whole columns or whole rows there (moving or copying), and selecting what was dropped.
#include "core/view/view_core.h"

#include "core/document/history/history_checkpoint.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <string>

namespace {

constexpr unsigned SideCells = 0;
constexpr unsigned SideColumns = 1;
constexpr unsigned SideRows = 2;
constexpr ov::HRESULT Failed = ov::HRESULT(0x80004005u);

}  // namespace

int CViewCore::CellDropSideCore(const CViewData& data, CPointU cell, bool allowed, CPointU& target) const
{
    if (!allowed)
        return SideCells;
    if (data.m_nSelColFirst >= 0) {
        target.y = cell.y;
        target.x = std::min<int64_t>(target.x, m_pDoc->GetSepPosCount());
        return SideColumns;
    }
    if (data.m_bLine) {
        target.x = cell.x;
        target.y = std::min<int64_t>(target.y, m_pDoc->GetLogicalLines());
        return SideRows;
    }
    return SideCells;
}

bool CViewCore::DropCellsCore(IViewCoreHooks& hooks, CViewCore& source, IViewCoreHooks& sourceHooks, CPointU target,
                              unsigned side, const char16_t* text, bool flag, bool copy, CCellDropResult& result,
                              const char16_t* textEnd)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // An end before the text, or an end without a text, drops nothing.
    if (textEnd && (!text || textEnd < text))
        return false;
    if (!text)
        text = textEnd = u"";
    if (!textEnd)
        textEnd = text + std::char_traits<char16_t>::length(text);
    CPointU topLeft, bottomRight;
    source.GetCellTopBottom(topLeft, bottomRight);
    const int64_t dc = bottomRight.x - topLeft.x, dl = bottomRight.y - topLeft.y;
    const int64_t c = target.x, l = target.y;
    // Every change of a drop is one step: on a failure what was done already is undone for
    // real and the history is put back as it was.
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = doc.m_UndoList.Mark();
    const uint64_t undoClears = doc.m_UndoList.m_nClears, redoClears = doc.m_RedoList.m_nClears;
    const uint8_t modified = doc.m_bModified;
    const uint32_t kind = d.m_bBox && NextCrLfW(text, textEnd) != nullptr ? 3 : 1;
    // The dragged cells typed at a cell: what a drop writes, and what puts emptied source
    // cells back when the records of their deletion are gone.
    auto typeAt = [&](CPointU cell) {
        hooks.JumpToCell(cell, true, true);
        if (text == textEnd)
            return 0;
        if (m_tuning.m_bFailCellDropTyping)
            return int(Failed);
        return InsertTypedStringCore(hooks, text, kind, false, false, false, false, false, false, false, textEnd,
                                     false, 0, false);
    };
    bool emptied = false;
    // The cell selection goes with the step: Undo shows the cells as they were dragged.
    SaveHistorySel(0);
    auto rollBack = [&](ov::HRESULT status) {
        const bool historyKept = doc.m_UndoList.m_nClears == undoClears && doc.m_RedoList.m_nClears == redoClears &&
                                 !doc.GetEditState().m_bHistoryOff;
        if (historyKept && doc.UndoRecordsAfter(mark)) {
            checkpoint.Restore();
            doc.m_bModified = modified;
        } else {
            // The records of the source's deletion went with the history: the cells are
            // typed back where they were, and the history stays as it is now.
            if (emptied) {
                const bool fail = m_tuning.m_bFailCellDropTyping;
                m_tuning.m_bFailCellDropTyping = false;
                CEditState& state = doc.GetEditState();
                const bool off = state.m_bHistoryOff;
                state.m_bHistoryOff = true;
                typeAt(topLeft);
                state.m_bHistoryOff = off;
                m_tuning.m_bFailCellDropTyping = fail;
            }
            doc.GetEditState().m_bHistoryLost = true;
            checkpoint.Commit();
        }
        hooks.ReportError(status);
        hooks.TextEdited(1);
        return false;
    };

    if (side == SideRows) {
        CPointU p = doc.CellToLogical({c, l}, nullptr);
        if (p.y < l) {
            // Past the end: a new last line receives the rows.
            p = CPointU{doc.GetLineLength(p.y, false), p.y};
            const int64_t lines = doc.GetLogicalLines();
            p = doc.InsertCharLogical(p, 10, 0xFF, false);
            if (doc.GetLogicalLines() == lines)
                return rollBack(Failed);
        }
        ov::HRESULT status = 0;
        doc.ReplaceLargeString(p, text, {0, topLeft.y}, {0, bottomRight.y + 1}, flag, copy, 1, nullptr, &status,
                               textEnd);
        if (status < 0)
            return rollBack(status);
        checkpoint.Commit();
        result.m_nFirstRow = l;
        result.m_nLastRow = l + dl;
        if (!copy && l >= bottomRight.y) {
            result.m_nFirstRow = l - dl - 1;
            result.m_nLastRow = l - 1;
        }
        return true;
    }
    if (side == SideColumns) {
        // A refusal with a reason (a record that would read as other cells, a line that
        // cannot be read, memory) is told in its words.
        if (!doc.ReorderColumn(int32_t(topLeft.x), int32_t(bottomRight.x), int32_t(c), copy))
            return rollBack(doc.m_nReorderStatus < 0 ? doc.m_nReorderStatus : Failed);
        checkpoint.Commit();
        result.m_nFirstColumn = int32_t(c);
        result.m_nLastColumn = int32_t(c + dc);
        if (!copy && c >= bottomRight.x) {
            result.m_nFirstColumn = int32_t(c - dc - 1);
            result.m_nLastColumn = int32_t(c - 1);
        }
        return true;
    }

    const bool sourceColumns = source.m_pData->m_nSelColFirst >= 0;
    const bool wholeRows = d.m_bLine != 0;
    if (!copy) {
        const int deleted = source.DeleteStringCore(sourceHooks, false, false, false, false, true, -1, false, true);
        if (deleted < 0)
            return rollBack(deleted);
        emptied = true;
    }
    for (int64_t y = doc.GetLogicalLines() - 1; y < l; ++y) {
        const int64_t lines = doc.GetLogicalLines();
        doc.InsertCharLogical(CPointU{doc.GetLineLength(y, false), y}, 10, 0xFF, false);
        if (doc.GetLogicalLines() == lines)
            return rollBack(Failed);
    }
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (mode && mode->m_nDelimiterLen > 0 && c > 0) {
        doc.EnsureCellExist(CPointU{c, l});
        if (doc.GetStrLine(l) && doc.GetStrLine(l)->CountDelimiters(&doc) < c)
            return rollBack(Failed);
    }
    if (m_tuning.m_pfnBeforeCellDropTyping)
        m_tuning.m_pfnBeforeCellDropTyping(doc);
    const int typed = typeAt(target);
    if (typed < 0)
        return rollBack(typed);
    checkpoint.Commit();
    if (sourceColumns && l == 0) {
        result.m_nFirstColumn = int32_t(c);
        result.m_nLastColumn = int32_t(c + dc);
    } else if (wholeRows && c == 0) {
        result.m_nFirstRow = l;
        result.m_nLastRow = l + dl;
    } else {
        hooks.JumpToCell(CPointU{c + dc, l + dl}, true, true);
        if (dc != 0 || dl != 0)
            hooks.JumpToCell(CPointU{c, l}, false, false);
    }
    return true;
}

void CViewCore::SelectDroppedCellsCore(IViewCoreHooks& hooks, const CCellDropResult& result)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (result.m_nFirstColumn >= 0) {
        doc.AdjustColumnAuto();
        d.m_nSelColFirst = result.m_nFirstColumn;
        d.m_nSelColLast = result.m_nLastColumn;
        SelectColumnStartEndCore(hooks, false, false);
    } else if (result.m_nFirstRow >= 0) {
        hooks.JumpToCell(CPointU{std::max(doc.GetSepPosCount() - 1, 0), result.m_nLastRow}, true, false);
        hooks.JumpToCell(CPointU{0, result.m_nFirstRow}, false, true);
        d.m_bLine = 1;
        d.m_nLineSelView1 = result.m_nFirstRow;
        d.m_nLineSelView2 = result.m_nLastRow;
        hooks.TextEdited(1);
    }
}
