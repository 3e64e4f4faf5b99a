// CViewCore: selections framed by the whole document (select all, invert, a box as one
// selection per line, bookmarked lines), bookmark toggling and the selection in undo.
#include "core/view/view_core.h"

#include "core/document/doc_parallel.h"
#include "core/document/history/caret_record_flags.h"
#include "core/document/history/history_list.h"
#include "core/document/workpool/async_task.h"
#include "core/document/replace/replace_predicates.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/locks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000E);
constexpr ov::HRESULT AbortStatus = ov::HRESULT(0x80004004);

bool IsBookmarked(CDocCore& doc, int64_t line) { return doc.GetNextBookmark(line - 1, line + 1) == line; }

/// One row of a box as a selection, its record read without the lines lock (a document
/// held in memory); false when the row gives none. As GetSelBoxSub leaves them, a line
/// without a record gives the positions 0.
bool BoxRowOfRecord(CDocCore& doc, int64_t line, int32_t left, int32_t right, bool virtualSpace, CSel& out)
{
    int32_t x1 = 0, x2 = 0;
    if (line >= 0 && line < doc.GetLogicalLines()) {
        if (CStrLine* rec = doc.RecordAt(line); rec && rec->InMemory())
            doc.GetSelBoxSubOfRecord(*rec, line, left, right, &x1, &x2, virtualSpace);
    }
    if (x1 < 0 || x1 > x2)
        return false;
    out = CSel{line, line, line, x1, x2, x2, -1};
    return true;
}

}  // namespace

bool CViewCore::SelectAllCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (doc.IsEmpty() || doc.IsReading())
        return false;
    d.m_bBox = 0;
    d.m_nSelMode = 0;
    DeleteSelArray();
    hooks.SearchDeselect();
    const bool csv = doc.m_nCsvMode != 0;
    const int64_t top = std::max<int64_t>(doc.GetRestrictTop(0), doc.m_nHeadingLines);
    const int32_t headCols = std::max<int32_t>(doc.m_nHeadingColumns, 0);
    const int32_t x0 = csv ? int32_t(doc.CellToLogical({headCols, top}, nullptr).x) : 0;
    const bool cellMode = InCellSelMode();
    if (cellMode && d.m_bCellEdit && DoCsvEditCore(hooks, 0, false, nullptr) == -1)
        return true;
    const CPointU bottomCell = doc.GetBottomCell();
    const int32_t columns = int32_t(doc.m_anSepPos.size());
    auto selectColumns = [&] {
        d.m_nSelColFirst = headCols;
        d.m_nSelColLast = columns - 1;
        if (headCols > 0)
            SelectColumnStartEndCore(hooks, true, true);
        return true;
    };
    bool whole = !csv || (doc.m_nHeadingLines <= 0 && headCols <= 0);
    if (!whole && cellMode) {
        const int64_t minCol = std::min(d.m_ptCellAnchor.x, d.m_ptCell.x);
        const int64_t minLine = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        whole = minCol == headCols && minLine == top;
        if (!whole && headCols > 0)
            return selectColumns();
        if (!whole) {
            hooks.JumpToCell({0, top}, true, false);
            d.m_ptCell = bottomCell;
            d.m_bLine = 1;
            d.m_nLineSelView1 = top;
            d.m_nLineSelView2 = doc.LogicalToView(bottomCell.y, false);
            return selectColumns();
        }
    } else if (!whole) {
        CPointU selTop = d.m_ptSelStart, selBottom = d.m_ptSelEnd;
        if (PosLess(selBottom, selTop))
            std::swap(selTop, selBottom);
        whole = d.m_bSel == 1 && PosEqual(selTop, CPointU{x0, top});
        if (!whole && headCols > 0)
            return selectColumns();
        if (!whole) {
            const CPointU bottom = doc.GetLogicalBottomPos(false);
            int64_t anchorLine = top;
            if (d.m_bSel == 1 && top != 0 && PosEqual(selTop, CPointU{x0, top}) && PosEqual(selBottom, bottom))
                anchorLine = std::max<int64_t>(doc.m_nRestrictTop, 0);
            d.m_bLine = 1;
            d.m_nLineSelView1 = top;
            d.m_nLineSelView2 = doc.LogicalToView(bottomCell.y, false);
            d.m_ptSelStart = {x0, anchorLine};
            d.m_ptSelEnd = bottom;
            hooks.SetLogicalCaretPosCurr(bottom, 0x40);
            hooks.SetSel(true);
            return selectColumns();
        }
    }
    const int64_t t = doc.GetRestrictTop(0);
    if (cellMode) {
        hooks.JumpToCell({0, t}, true, false);
        d.m_ptCell = bottomCell;
    } else {
        d.m_ptSelStart = {0, t};
        d.m_ptSelEnd = doc.GetLogicalBottomPos(false);
        hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x40);
        hooks.SetSel(true);
    }
    d.m_bLine = 1;
    d.m_nLineSelView1 = t;
    d.m_nLineSelView2 = doc.LogicalToView(bottomCell.y, false);
    d.m_nSelColFirst = 0;
    d.m_nSelColLast = columns - 1;
    return true;
}

bool CViewCore::InvertSelectionCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (d.m_bSel != 1)
        return false;
    if (!d.m_pSelArray) {
        const ov::HRESULT made = SetSelArrayCore(hooks, false);
        if (made == NoMemoryStatus)
            hooks.NoMemory();
        // Without every line of the box the complement would be wrong: stop.
        if (made == NoMemoryStatus || made == AbortStatus)
            return false;
    }
    if (!d.m_pSelArray)
        d.m_pSelArray = new std::vector<CSel>;
    const CPointU end = DocumentEnd();
    std::vector<CSel>& sels = *d.m_pSelArray;
    auto piece = [](CPointU a, CPointU b) { return MakeSel(a, b, b); };
    if (sels.size() >= 2) {
        std::vector<CSel> pieces;
        pieces.reserve(sels.size() + 1);
        if (PosLess(SelEnd(sels.front()), end))
            pieces.push_back(piece(SelEnd(sels.front()), end));
        for (size_t i = 1; i < sels.size(); ++i)
            pieces.push_back(piece(SelEnd(sels[i]), SelStart(sels[i - 1])));
        if (!PosEqual(SelStart(sels.back()), CPointU{0, 0}))
            pieces.push_back(piece({0, 0}, SelStart(sels.back())));
        sels.clear();
        if (pieces.size() == 1) {
            hooks.EditDeselect();
            d.m_ptSelStart = SelStart(pieces[0]);
            d.m_ptSelEnd = SelEnd(pieces[0]);
            hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x40);
        } else {
            sels.swap(pieces);
        }
        hooks.SetSel(true);
        return true;
    }
    CPointU top, bottom;
    if (sels.size() == 1) {
        top = SelStart(sels[0]);
        bottom = SelEnd(sels[0]);
    } else {
        top = d.m_ptSelStart;
        bottom = d.m_ptSelEnd;
        if (PosLess(bottom, top))
            std::swap(top, bottom);
    }
    if (PosEqual(top, CPointU{0, 0}) && PosEqual(bottom, end)) {
        hooks.EditDeselect();
        return true;
    }
    sels.clear();
    if (PosLess(bottom, end))
        sels.push_back(piece(bottom, end));
    if (!PosEqual(top, CPointU{0, 0}))
        sels.push_back(piece({0, 0}, top));
    hooks.SetSel(true);
    return true;
}

void CViewCore::RestoreBox(const CBoxShape& box)
{
    CViewData& d = *m_pData;
    delete d.m_pSelArray;
    d.m_pSelArray = nullptr;
    d.m_iCurSel = -1;
    d.m_ptSelStart = box.start;
    d.m_ptSelEnd = box.end;
    d.m_bSel = 1;
    d.m_bBox = 1;
    SetLogicalCaretData(box.caret, false);
    CopySelToSearchSel();
}

ov::HRESULT CViewCore::SetSelArrayCore(IViewCoreHooks& hooks, bool flag)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    ov::HRESULT result = 1;
    if (d.m_bSel == 1 && d.m_bBox == 1) {
        ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
        d.m_nSelMode = 0;
        CPointU vTop, vBottom;
        GetSelTopBottom(vTop, vBottom, false);
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        if (d.m_pSelArray && d.m_iCurSel == -1 && d.m_pSelArray->empty())
            top = bottom = CPointU{0, 0};
        const int64_t count = bottom.y - top.y + 1;
        hooks.BeginProgress(count);
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>;
        d.m_pSelArray->clear();
        // Room for every line of the box, so that no append below can reallocate.
        if (!TryReserveSelArray(*d.m_pSelArray, size_t(count))) {
            DeleteSelArray();
            hooks.EndProgress();
            return NoMemoryStatus;
        }
        int64_t topLine = top.y;
        if (doc.LogicalToView(topLine, false) < vTop.y)
            ++topLine;
        if (doc.m_nCsvMode != 0 && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
            // A failed per-cell fill leaves no array (reported to the pane already).
            if (SelectCellRangeCore(hooks, d.m_nSelColFirst, d.m_nSelColLast, top.y, bottom.y, false, 1, false,
                                    false) != 0) {
                hooks.EndProgress();
                return AbortStatus;
            }
        } else {
            const bool mayHide = doc.MayHideLines() && !doc.GetEditState().m_bUndoing &&
                                 !doc.GetEditState().m_bRedoing;
            d.m_bBox = 0;
            if (doc.ReadsLinesInPlace())
                doc.ReleasePendingLines();
            const int threads = BoxRowThreads(bottom.y - topLine + 1);
            const ov::HRESULT filled = threads > 1 ? FillBoxRowParts(hooks, threads, bottom.y, topLine, int32_t(vTop.x),
                                                                     int32_t(vBottom.x), flag, mayHide)
                                                   : 0;
            if (filled != 0) {
                DeleteSelArray();
                d.m_bBox = 1;
                hooks.EndProgress();
                return filled;
            }
            if (threads <= 1) {
                for (int64_t line = bottom.y; line >= topLine; --line) {
                    if (!(mayHide && doc.IsHiddenLine(line))) {
                        int32_t x1 = 0, x2 = 0;
                        doc.GetSelBoxSub(line, int32_t(vTop.x), int32_t(vBottom.x), &x1, &x2, flag);
                        if (x1 >= 0 && x1 <= x2)
                            d.m_pSelArray->push_back(CSel{line, line, line, x1, x2, x2, -1});
                    }
                    if (!hooks.ContinueProgress()) {
                        DeleteSelArray();
                        d.m_bBox = 1;
                        hooks.EndProgress();
                        return AbortStatus;
                    }
                }
            }
            d.m_bBox = 1;
        }
        hooks.EndProgress();
        result = top.x == bottom.x ? 1 : 0;
    }
    if (d.m_pSelArray && d.m_pSelArray->empty())
        DeleteSelArray();
    return result;
}

int CViewCore::BoxRowThreads(int64_t rows) const
{
    CDocCore& doc = *m_pDoc;
    // Lines of a file or of the temporary line file are loaded as they are read, and cells
    // and tables keep layouts of their own: those rows stay on the calling thread.
    if (rows < 2 || doc.m_File.m_bFileBased || doc.UsesTempFile() || doc.m_nCsvMode != 0 || doc.m_pMarkdown)
        return 1;
    return std::min(doc.GetNumOfThreads(rows + 1, false, m_tuning.m_nLinesPerThread, true), MaxParallelSlots);
}

// Part k writes the rows from k * chunk rows above the bottom down into the array from slot
// k * chunk on (never past its own slots: a part has at most chunk rows); the parts then
// close up in order. The calling thread makes the last part and tells the pane of each of
// its rows; when the pane cancels, the pool's parts stop at their next row.
ov::HRESULT CViewCore::FillBoxRowParts(IViewCoreHooks& hooks, int threads, int64_t bottom, int64_t top, int32_t left,
                                       int32_t right, bool virtualSpace, bool mayHide)
{
    CDocCore& doc = *m_pDoc;
    std::vector<CSel>& sels = *m_pData->m_pSelArray;
    const int64_t rows = bottom - top + 1;
    const int64_t chunk = (rows + threads - 1) / threads;
    const int parts = int((rows + chunk - 1) / chunk);
    // Inside the reservation: nothing is allocated. The pages are faulted in on the pool.
    ov::PrefaultPages(sels.data(), uint64_t(rows) * sizeof(CSel));
    sels.resize(size_t(rows));
    std::array<int64_t, MaxParallelSlots> made{};
    std::atomic<bool> stop{false};
    // Runs inside an out-of-memory scope on every thread: a failing allocation (the width of
    // a long line) stops every part and ends the fill as out of memory.
    const auto fill = [&](int k, bool calling) {
        if (m_tuning.m_pfnBoxRowPart)
            m_tuning.m_pfnBoxRowPart(k);
        const int64_t first = bottom - int64_t(k) * chunk;
        const int64_t last = std::max(top, first - chunk + 1);
        CSel* out = sels.data() + size_t(int64_t(k) * chunk);
        int64_t n = 0;
        for (int64_t line = first; line >= last && !stop.load(std::memory_order_relaxed); --line) {
            if (!(mayHide && doc.IsHiddenLine(line)) && BoxRowOfRecord(doc, line, left, right, virtualSpace, out[n]))
                ++n;
            if (calling && !hooks.ContinueProgress())
                stop.store(true, std::memory_order_relaxed);
        }
        made[size_t(k)] = n;
    };
    const auto part = [&](int k, bool calling) {
        const int32_t failed = ov::RunNoMemoryScope([&] { fill(k, calling); });
        if (failed != 0)
            stop.store(true);
        return failed;
    };
    ov::HRESULT status = 0;
    {
        // Declared after what the parts use: going out of scope, the handles wait first.
        std::vector<ov::AsyncDetail::HANDLE<int>> tasks;
        auto run = [&] {
            tasks.reserve(size_t(parts - 1));
            for (int k = 0; k + 1 < parts; ++k)
                tasks.emplace_back(ov::RunAsync([&part, k] { return part(k, false); }));
            if (part(parts - 1, true) != 0)
                status = NoMemoryStatus;
            for (const auto& task : tasks)
                if (task.Get() != 0)
                    status = NoMemoryStatus;
        };
        if (!ov::CallCatchNoMemory(run)) {
            stop.store(true);
            status = NoMemoryStatus;
        }
    }
    if (status == 0 && stop.load())
        status = AbortStatus;
    if (status != 0)
        return status;
    size_t end = size_t(made[0]);
    for (int k = 1; k < parts; ++k) {
        const CSel* from = sels.data() + size_t(int64_t(k) * chunk);
        if (sels.data() + end != from)
            std::memmove(static_cast<void*>(sels.data() + end), from, size_t(made[size_t(k)]) * sizeof(CSel));
        end += size_t(made[size_t(k)]);
    }
    sels.resize(end);
    return 0;
}

CHistoryMark CViewCore::SaveHistorySel(unsigned char kind) const { return SaveHistorySel(kind, nullptr); }

CHistoryMark CViewCore::SaveHistorySel(unsigned char kind, CSelRecordsLater* later) const
{
    // The caret the last step left closes that step first: a command that then changes
    // nothing drops only its own records.
    if (kind != 1)
        m_pDoc->FlushCaretNote();
    // The place where the records start follows the trim their first record may make.
    const CHistoryMark mark = m_pDoc->m_UndoList.Mark();
    const CSelRecord r = SelRecordNow();
    m_pDoc->SaveHistoryCaretPos(kind, r.caret, r.first, r.second, r.flags, m_pData->m_pSelArray, later);
    return mark;
}

void CViewCore::DropSelRecordIfUnchanged(const CHistoryMark& mark, const CHistoryMark& recorded) const
{
    if (m_pDoc->m_UndoList.EndsAt(recorded))
        m_pDoc->UndoHistory(mark);
}

CDocCore::CCaretBefore CViewCore::CaretBeforeNow() const
{
    const CSelRecord r = SelRecordNow();
    CDocCore::CCaretBefore before;
    before.m_ptCaret = r.caret;
    before.m_ptSelStart = r.first;
    before.m_ptSelEnd = r.second;
    before.m_nViewFlags = r.flags;
    if (const std::vector<CSel>* sels = m_pData->m_pSelArray) {
        before.m_bMulti = true;
        before.m_aSels = *sels;
    }
    return before;
}

void CViewCore::NoteCaretAfterEdit() const
{
    if (!m_pDoc->IsCaretNoteBehind())
        return;
    // A typing run still open has not ended its step (the records since the note may be
    // the step it goes on in, a selection typed over): recorded, it notes the caret its last
    // key left. Noted now, the caret would close that step before the run's next key.
    if (!m_pDoc->GetMacroRecorder()->InsertText().empty())
        return;
    // The edits since the note are another pane's: its caret, not this one's, ends them.
    if (m_pDoc->m_pNoteView && m_pDoc->m_pNoteView != this)
        return;
    const CSelRecord r = SelRecordNow();
    m_pDoc->NoteCaretAfterEdit(r.caret, r.first, r.second, r.flags, m_pData->m_pSelArray);
}

void CViewCore::TakeCaretNote() const
{
    if (m_pDoc->m_pNoteView == this)
        return;
    // Another pane's edits were not noted yet: this pane cannot tell where they left that
    // pane's caret, so their redo gives back the caret of their undo instead.
    if (m_pDoc->IsCaretNoteBehind())
        m_pDoc->ForgetCaretNote();
    m_pDoc->m_pNoteView = this;
}

void CViewCore::SaveHistorySelBeforeReplay(bool redo) const
{
    const CSelRecord r = SelRecordNow();
    m_pDoc->SaveHistoryCaretBeforeReplay(redo, r.caret, r.first, r.second, r.flags, m_pData->m_pSelArray);
}

CViewCore::CSelRecord CViewCore::SelRecordNow() const
{
    const CViewData& d = *m_pData;
    const bool cellMode = InCellSelMode();
    // No record holds a position outside the document: its undo could not be replayed.
    const int64_t lines = m_pDoc->GetLogicalLines();
    auto inside = [&](CPointU p) { return p.y < 0 || p.y >= lines || p.x < 0 ? FitLogical(p) : p; };
    const CPointU caret = inside(d.m_ptLogicalCaret);
    CPointU first = caret, second = caret;
    if (cellMode) {
        // A cell left below the last line (the lines under it went) is recorded on the last
        // line; its column stays (a cell past a line's last separator is an empty cell of it).
        auto insideCell = [&](CPointU cell) {
            if (cell.y >= lines)
                cell.y = std::max<int64_t>(lines - 1, 0);
            return cell;
        };
        first = insideCell(d.m_ptCellAnchor);
        second = insideCell(d.m_ptCell);
    } else if (d.m_bSel == 1) {
        first = inside(d.m_ptSelStart);
        second = inside(d.m_ptSelEnd);
    }
    const bool emptyColumns = HasEmptyColumnSel();
    if (emptyColumns)
        first = second = inside(d.m_ptSelStart);
    uint32_t flags = 0;
    if (d.m_bBox) {
        flags |= 0x00100000;
        if (m_pDoc->m_nCsvMode != 0 && d.m_nSelColFirst >= 0)
            flags |= 0x40000000;
    }
    // Selected columns whose text is empty select nothing: the record keeps them as columns.
    // Whole columns of a table of one row are a stream of text, not a box: the record
    // keeps them as columns too, so that Undo and Redo select those columns again.
    const bool streamColumns = !cellMode && !d.m_bBox && d.m_bSel == 1 && !d.m_pSelArray &&
                               m_pDoc->m_nCsvMode != 0 && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0;
    if (emptyColumns || streamColumns)
        flags |= 0x40000000;
    // Whole columns, as a box or as a stream of text, whose ends do not read back as their
    // columns (a conversion of the columns left an end on a short line, at an empty last
    // cell, or where the cell after the last column starts): the record keeps the columns.
    if (((d.m_bBox && (flags & 0x40000000)) || streamColumns) && !cellMode && d.m_bSel == 1 && !emptyColumns &&
        d.m_nSelColLast >= 0 && second.y >= first.y)
        flags |= KeepColumnsInRecord(first, second, d.m_bBox != 0);
    if (d.m_bLine)
        flags |= 0x10000000;
    if (d.m_bKeepColumnTyping)
        flags |= 0x20000000;
    if (cellMode) {
        flags |= 0x80000000;
        if (m_pDoc->m_nCsvMode != 0 && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
            flags |= 0x40000000;  // whole columns
            // The pair runs from the active cell to the anchor: the record keeps its order.
            if (!emptyColumns && d.m_ptCellAnchor.x != d.m_ptCell.x && d.m_nSelColFirst == int32_t(d.m_ptCell.x) &&
                d.m_nSelColLast == int32_t(d.m_ptCellAnchor.x))
                flags |= HistoryFlag::ColumnsFromActiveCell;
        }
    }
    return {caret, first, second, flags};
}

uint32_t CViewCore::KeepColumnsInRecord(CPointU& start, CPointU& end, bool box) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const int32_t first = std::min(d.m_nSelColFirst, d.m_nSelColLast);
    const int32_t last = std::max(d.m_nSelColFirst, d.m_nSelColLast);
    int32_t readFirst = -1, readLast = -1;
    ColumnsOfEnds(start, end, box, readFirst, readLast);
    uint32_t kept = 0;
    // A column is kept in place of an end only where the replay can put the end back from
    // it: the end stands where the column's cell (the cell after the last column) starts.
    if (readLast != last && last < INT32_MAX && PosEqual(doc.CellToLogical({int64_t(last) + 1, end.y}, nullptr), end)) {
        end.x = last;
        kept |= HistoryFlag::EndColumnKept;
    }
    if (readFirst != first && PosEqual(doc.CellToLogical({int64_t(first), start.y}, nullptr), start)) {
        start.x = first;
        kept |= HistoryFlag::StartColumnKept;
    }
    return kept;
}

void CViewCore::ColumnsOfEnds(CPointU start, CPointU end, bool box, int32_t& first, int32_t& last) const
{
    CDocCore& doc = *m_pDoc;
    const int32_t startLength = doc.GetLineLength(start.y, true);
    // The column holding the start, also past the line's end: a short top line has fewer
    // cells than the first selected column, and the start lies in the layout's column past
    // its text.
    const bool startPast = start.x > startLength;
    first = doc.ViewToColumn(int32_t(doc.LogicalToView(start, false, startPast).x), startPast);
    // The column holding the character before the end, also past the line's end, where a
    // box of columns may reach.
    last = BoxEndColumn(end);
    // Whole columns of one row as a stream of text: an end at the start of the next line
    // closes the row's last cell.
    if (!box && end.x == 0 && end.y > start.y) {
        const CPointU rowEnd{doc.GetLineLength(end.y - 1, true), end.y - 1};
        last = doc.LogicalToCell(rowEnd, false, false);
    }
}

int32_t CViewCore::BoxEndColumn(CPointU end) const
{
    CDocCore& doc = *m_pDoc;
    if (end.x <= 0)
        return doc.LogicalToCell(end, true, true);
    const bool past = end.x > doc.GetLineLength(end.y, true);
    return doc.ViewToColumn(int32_t(doc.LogicalToView(end, false, past).x) - 1, false);
}

ov::HRESULT CViewCore::SelectBookmarkedLinesCore(IViewCoreHooks& hooks, CDocProgress* progress)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const int64_t lines = doc.GetLogicalLines();
    if (progress)
        progress->Start(20000, lines, 534, false);
    hooks.EditDeselect();
    delete d.m_pSelArray;
    d.m_pSelArray = new std::vector<CSel>;
    std::optional<ov::CProgressCounter> counter;
    if (progress)
        counter.emplace(*progress, m_tuning.m_pfnClock);
    bool cancelled = false;
    for (int64_t line = lines - 1; line >= 0; --line) {
        if (IsBookmarked(doc, line)) {
            const CPointU end = line + 1 == lines ? CPointU{doc.GetLineLength(line, false), line} : CPointU{0, line + 1};
            d.m_pSelArray->push_back(MakeSel({0, line}, end, end));
        }
        if (line > 0 && counter && !counter->Step(lines - line, lines)) {
            cancelled = true;
            break;
        }
    }
    if (!d.m_pSelArray->empty()) {
        hooks.SetSel(true);
        return cancelled ? AbortStatus : 0;
    }
    DeleteSelArray();
    return cancelled ? AbortStatus : 1;
}

void CViewCore::BookmarkToggleCore(unsigned char mode) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool cellMode = InCellSelMode();
    const bool currentCell = cellMode && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
    if (d.m_bSel != 1 && !currentCell) {
        doc.BookmarkToggleLine(d.m_ptLogicalCaret.y, mode);
        return;
    }
    // A range's end line counts unless the range ends at character 0 of a later line.
    auto lastLine = [](CPointU top, CPointU bottom) { return bottom.x == 0 && bottom.y > top.y ? bottom.y - 1 : bottom.y; };
    if (d.m_pSelArray) {
        for (const CSel& s : *d.m_pSelArray) {
            const int64_t last = lastLine(SelStart(s), SelEnd(s));
            for (int64_t line = s.m_nStartLine; line <= last; ++line)
                doc.BookmarkToggle(line, mode);
        }
        doc.SaveHistoryBookmark();
        return;
    }
    int64_t first = 0, last = -1;
    if (currentCell) {
        first = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        last = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
    } else {
        CPointU top = d.m_ptSelStart, bottom = d.m_ptSelEnd;
        if (PosLess(bottom, top))
            std::swap(top, bottom);
        first = top.y;
        last = lastLine(top, bottom);
    }
    for (int64_t line = first; line <= last; ++line)
        if (!doc.IsFilterHiddenLine(line))
            doc.BookmarkToggle(line, mode);
    doc.SaveHistoryBookmark();
}
