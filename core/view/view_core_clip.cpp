// Clipboard commands: the selected text and its type for copy and cut, pasting text of a
// selected-text type, and the caret step by one logical line.

#include "core/view/view_core.h"

#include "core/document/cells/column_layout_step.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <optional>

namespace {

constexpr ov::HRESULT FailStatus = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);

bool KeepsLineEnds(const CDocCore& doc) { return doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf; }

}  // namespace

ov::HRESULT CViewCore::CopyTextCore(std::u16string& text, unsigned& type, bool quote)
{
    text.clear();
    type = 1;
    CViewData& d = *m_pData;
    if (!(InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit) && !d.m_bSel)
        return 1;
    const uint8_t lineEnd = KeepsLineEnds(*m_pDoc) ? 0 : 2;
    const int64_t n = GetSelStringBufCore(nullptr, 0, &type, quote, lineEnd, false, false, false);
    if (n < 0)
        return ov::HRESULT(n);
    if (n <= 1)
        return 1;
    int64_t r = 0;
    bool cut = false;
    auto fill = [&] {
        text.assign(size_t(n), u'\0');
        r = GetSelStringBufCore(text.data(), uint64_t(n), &type, quote, lineEnd, false, false, false, &cut);
    };
    const bool filled = ov::CallCatchNoMemory(fill);
    // Only a whole text goes out: a fill that failed or stopped at the capacity gives none.
    if (!filled || r < 1 || cut) {
        text.clear();
        text.shrink_to_fit();
        return !filled ? NoMemoryStatus : r < 0 ? ov::HRESULT(r) : FailStatus;
    }
    // The length returned keeps U+0000 units; the pane decides what the pasteboard can carry.
    text.resize(size_t(r - 1));
    d.m_nSelMode = 0;
    return 0;
}

ov::HRESULT CViewCore::CutTextCore(IViewCoreHooks& hooks, std::u16string& text, unsigned& type)
{
    text.clear();
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool cellRange = InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
    if (doc.m_bReadOnly || doc.IsReading() || (!cellRange && !d.m_bSel) || !SelInsideRestrict())
        return 1;
    if (cellRange && !d.m_bSel && hooks.DoCsvEdit(0) == -1)
        return 1;
    // A cut of whole rows takes the whole records they touch: the clipboard gets those rows,
    // so that what a paste gives back is what went. A refused growth cuts nothing.
    // The judge of whole rows fits the layout to the rows' cells: the layout the user saw
    // is put back before the removal, which takes it as the one its undo step gives back.
    bool wholeRows = false;
    int64_t firstRow = 0, lastRow = 0;
    std::optional<CDocCore::CColumnLayout> seen;
    auto take = [&] { seen.emplace(doc.TakeColumnLayout()); };
    if (cellRange && !ov::CallCatchNoMemory(take))
        return ov::E_OUTOFMEMORY;
    auto putBack = [&] {
        if (seen && (seen->m_anSepPos != doc.m_anSepPos || seen->m_anSavedSepWidth != doc.m_anSavedSepWidth ||
                     seen->m_abColumnAlign != doc.m_abColumnAlign))
            doc.PutColumnLayout(*seen);
    };
    if (cellRange)
        if (const ov::HRESULT grown = WholeRowsOfCellCut(wholeRows, firstRow, lastRow); grown < 0) {
            putBack();
            return grown;
        }
    const CPointU anchor = d.m_ptCellAnchor, cell = d.m_ptCell;
    if (wholeRows) {
        const bool down = d.m_ptCellAnchor.y <= d.m_ptCell.y;
        d.m_ptCellAnchor.y = down ? firstRow : lastRow;
        d.m_ptCell.y = down ? lastRow : firstRow;
    }
    const ov::HRESULT hr = CopyTextCore(text, type, false);
    d.m_ptCellAnchor = anchor;
    d.m_ptCell = cell;
    putBack();
    if (hr != 0)
        return hr;
    // Cut cells are removed from their lines; the removal puts the caret on the current cell.
    // A removal refused (the file changed on disk after the copy read it, no memory) cut
    // nothing: no text is handed out for the clipboard either.
    const ov::HRESULT removed = DeleteStringCore(hooks, false, true, true, true, true, -1, false, true);
    if (removed < 0)
        text.clear();
    return removed;
}

void CViewCore::PasteTextCore(IViewCoreHooks& hooks, const std::u16string& text, unsigned type, bool quote,
                              bool withNewlines, const std::vector<uint8_t>* collapsed)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (doc.m_bReadOnly || doc.IsReading() || text.empty() || (d.m_bSel && !SelInsideRestrict()))
        return;
    doc.GetEditState().m_bNewUndoGroup = true;
    const bool wrap = withNewlines && doc.m_byWrapMode != 0;
    std::vector<uint8_t> state;
    if (collapsed && type != 3 && g_HostSettings.m_bShowOutline)
        state = *collapsed;
    if (type != 2) {
        PasteStringSubCore(hooks, text.data(), text.data() + text.size(), type, false, quote, wrap,
                           !KeepsLineEnds(doc), false, state, false, false);
        return;
    }
    // Whole lines go in at the line's start: the step records the caret first, so that Undo
    // puts it back where the paste found it, not at the line's start (also when memory runs
    // out after the lines went in). A paste that changed no text takes the record back and
    // keeps what Redo offers.
    CHistoryCheckpoint checkpoint(doc);
    const uint64_t modified = doc.m_nModifyCount.load(), unmodified = doc.m_nUnmodifyCount.load();
    SaveHistorySel(0);
    PasteStringSubCore(hooks, text.data(), text.data() + text.size(), type, false, quote, wrap, !KeepsLineEnds(doc),
                       false, state, false, false);
    if (doc.m_nModifyCount.load() - modified == doc.m_nUnmodifyCount.load() - unmodified)
        checkpoint.Restore();
    else
        checkpoint.Commit();
}

void CViewCore::PasteStringSubCore(IViewCoreHooks& hooks, const char16_t* begin, const char16_t* end, unsigned& type,
                                   bool multiByte, bool prefix, bool wrap, bool convertLineEnds, bool select,
                                   const std::vector<uint8_t>& collapsed, bool passOn, bool passOnLast)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const char* bytesBegin = reinterpret_cast<const char*>(begin);
    const char* bytesEnd = reinterpret_cast<const char*>(end);
    if (g_bTempFileWrite) {
        const uint64_t megabytes = g_bUseFileBased ? uint64_t(std::max(g_nTempFileSize, 1)) : 0x7FFFFFFFull;
        const uint64_t length = multiByte ? uint64_t(bytesEnd - bytesBegin) : uint64_t(end - begin);
        if (length > (megabytes << 20) && !doc.UsesTempFile() && !doc.ReadsLinesInPlace())
            doc.SetWriteTempSub();
    }
    int64_t line = d.m_ptLogicalCaret.y;
    if (d.m_bSel) {
        if (d.m_pSelArray)
            line = d.m_pSelArray->empty() ? 0 : d.m_pSelArray->back().m_nStartLine;
        else
            line = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
    }
    if (type == 1 && d.m_bBox) {
        const bool lineBreak = multiByte ? std::find_if(bytesBegin, bytesEnd, [](char c) {
                                               return c == '\r' || c == '\n';
                                           }) != bytesEnd
                                         : std::find_if(begin, end, [](char16_t c) {
                                               return c == u'\r' || c == u'\n';
                                           }) != end;
        if (lineBreak)
            type = 3;
    }
    const CPointU cell = d.m_ptCell, anchor = d.m_ptCellAnchor;
    // Cells pasted past the last column widen the document: the layout takes the new
    // columns with the cells and the step records them, so that Undo narrows the layout
    // back to the text it gives back and Redo widens it again.
    std::optional<CColumnRangeStep> layout;
    const bool cells = type == 4 && doc.m_nCsvMode != 0;
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    auto take = [&] { layout.emplace(doc, doc.GetSepPosCount(), 0); };
    if (cells && !ov::CallCatchNoMemory(take))
        return;
    InsertTypedStringCore(hooks, begin, type, prefix, wrap, multiByte, convertLineEnds, select, false, false, end,
                          passOn, 0, passOnLast);
    if (layout && !doc.m_UndoList.EndsAt(recorded)) {
        const int64_t breaks = multiByte ? std::count(bytesBegin, bytesEnd, '\n') : std::count(begin, end, u'\n');
        // The lines the cells went to: from the top of the target, one a line of the text.
        const int64_t count = doc.GetLineCount();
        const int64_t top = std::clamp<int64_t>(std::min(line, cell.y < 0 ? line : std::min(cell.y, anchor.y)), 0,
                                                std::max<int64_t>(count - 1, 0));
        // A paste of several lines is checked once by rows (a record over several lines
        // read whole); one line by itself.
        if (breaks > 0)
            doc.CheckSepCountOfRows(top, std::min(count, top + breaks + 1), nullptr);
        else
            doc.CheckSepCount(top, std::min(count, top + 1), nullptr, false, false);
        // Memory running out for the layout's record leaves the cells pasted.
        auto record = [&] { layout->Record(); };
        if (layout->Changed())
            ov::CallCatchNoMemory(record);
    }
    if (type == 4 && InCellSelMode()) {
        hooks.JumpToCell(anchor, true, false);
        hooks.JumpToCell(cell, false, true);
    }
    if (type != 3 && !collapsed.empty())
        doc.CollapseArray(line, collapsed, true);
}

void CViewCore::LogicalLineCore(IViewCoreHooks& hooks, bool down)
{
    int64_t y = m_pData->m_ptLogicalCaret.y;
    if (down) {
        if (y < m_pDoc->GetLogicalLines() - 1)
            ++y;
    } else if (y > 0) {
        --y;
    }
    hooks.LogicalJump(CPointU{0, y}, CPointU{-1, -1}, true, -1);
}
