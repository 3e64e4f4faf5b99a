// CViewCore: selections over a rectangle of lines: a range of separated-values cells (as
// cells of cell mode, text, whole lines, a box, or one selection per cell filled on the
// worker pool) and one caret per line of a line range.
#include "core/view/view_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <vector>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);
/// A view column beyond any line: a box to it reaches every line's end.
constexpr int64_t BeyondAnyLine = 0x4000000;

/// The text of a line; empty when it has none.
CStrPtrT<char16_t> LineText(CDocCore& doc, int64_t line, CLineBuf& buf)
{
    CStrPtrT<char16_t> text;
    if (const CStrLine* rec = doc.GetStrLine(line))
        rec->GetStrPtrBuf(&doc, text, buf);
    if (!text.m_p)
        text = {u"", 0};
    return text;
}

}  // namespace

void CViewCore::GetCellTopBottom(CPointU& topLeft, CPointU& bottomRight) const
{
    topLeft = m_pData->m_ptCellAnchor;
    bottomRight = m_pData->m_ptCell;
    if (bottomRight.y < topLeft.y)
        std::swap(topLeft, bottomRight);
    if (bottomRight.x < topLeft.x)
        std::swap(topLeft.x, bottomRight.x);
}

/// The start of a column of a line with its length (kind 2: over the separator that
/// follows), read from the line's text wherever it is stored; -1 with length 0 when the line
/// lacks the column, with report the column then becoming the line's last one.
int32_t CViewCore::ColumnPos(int64_t line, unsigned kind, int32_t& column, int32_t& length, bool report) const
{
    CDocCore& doc = *m_pDoc;
    CLineBuf buf;
    const CStrPtrT<char16_t> text = LineText(doc, line, buf);
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    length = 0;
    if (!mode)
        return -1;
    int32_t reached = column;
    const int32_t start = ScanCellSpan(*mode, text.m_p, text.m_nLen, column, column, length, kind == 2, nullptr,
                                       nullptr, report ? &reached : nullptr);
    if (start < 0 && report)
        column = reached;
    return start;
}

/// The start of a cell of a line and its length; the line's length when it lacks the cell.
int32_t CViewCore::CellStartOnLine(int64_t line, unsigned kind, int32_t column, int32_t& length) const
{
    const int32_t start = ColumnPos(line, kind, column, length, false);
    return start >= 0 ? start : m_pDoc->GetLineLength(line, false);
}

/// The splitting separators of a line (its cell count less one).
int32_t CViewCore::CountLineSeparators(int64_t line) const
{
    CDocCore& doc = *m_pDoc;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return 0;
    CLineBuf buf;
    const CStrPtrT<char16_t> text = LineText(doc, line, buf);
    return CsvColumnRangeCount(mode, text.m_p, text.m_nLen, 0, 0, false).m_nLastCell;
}

ov::HRESULT CViewCore::SelectCellRangeCore(IViewCoreHooks& hooks, int32_t column1, int32_t column2, int64_t line1,
                                           int64_t line2, bool cellMode, unsigned mode, bool lines, bool box)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const int32_t left = std::min(column1, column2), right = std::max(column1, column2);
    hooks.SearchDeselect();
    CPointU caret;
    if (cellMode) {
        d.m_ptCell = {left, line1};
        d.m_nRememberedCellX = left;
        d.m_ptCellAnchor = {right, line2};
        d.m_nSelColFirst = left;
        d.m_nSelColLast = right;
        d.m_bLine = 0;
        caret = doc.CellToLogical({right, line2}, nullptr);
    } else {
        hooks.EditDeselect();
        const int64_t columns = int64_t(doc.m_anSepPos.size());
        const bool wholeLines = mode == 3 || lines;
        const bool allColumns = left == 0 && right >= columns - 1;
        if (line1 == line2) {
            SelectCellsOnLine(line1, left, right, mode, wholeLines || allColumns, wholeLines);
        } else if ((mode == 2 || mode == 3) && !box && (wholeLines || allColumns)) {
            d.m_bBox = 0;
            d.m_ptSelStart = {0, line1};
            d.m_ptSelEnd = line2 < doc.GetRestrictBottom() - 1 ? CPointU{0, line2 + 1} : doc.GetLogicalBottomPos(false);
            d.m_bLine = wholeLines;
            d.m_bSel = 1;
        } else if (mode == 2 || mode == 3) {
            d.m_bBox = 1;
            const int64_t xLeft = left == 0 ? 0 : doc.GetSepPos(left - 1);
            const int64_t xRight = right < columns ? doc.GetSepPos(right) : BeyondAnyLine;
            d.m_ptSelStart = doc.ViewToLogical({xLeft, doc.LogicalToView(line1, false)}, 0x10, -1);
            d.m_ptSelEnd = doc.ViewToLogical({xRight, doc.LogicalToView(line2, false)}, 0x10, -1);
            d.m_bSel = 1;
        } else {
            const ov::HRESULT status = SelectEveryCell(hooks, line1, line2, left, right);
            if (status != 0)
                return status;
        }
        caret = d.m_ptSelEnd;
    }
    hooks.SetLogicalCaretPosCurr(caret, 0x41);
    hooks.InvalidateSel();
    hooks.TextEdited(4);
    return 0;
}

void CViewCore::SelectCellsOnLine(int64_t line, int32_t left, int32_t right, unsigned mode, bool whole,
                                  bool lineFlag)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    d.m_bBox = 0;
    if (whole) {
        d.m_ptSelStart = {0, line};
        d.m_ptSelEnd = {0, line + 1};
        if (line + 1 >= doc.GetLineCount()) {
            CStrLine* last = doc.GetLineCount() > 0 ? doc.GetStrLine(doc.GetLineCount() - 1) : nullptr;
            const int32_t length = last && !doc.IsReading() ? last->GetLengthLocked(&doc, true) : 0;
            d.m_ptSelEnd = {length, std::max<int64_t>(doc.GetLineCount() - 1, 0)};
        }
        d.m_bLine = lineFlag;
    } else {
        if (!doc.GetStrLine(line))
            return;
        int32_t length = 0;
        const int32_t start = CellStartOnLine(line, mode, left, length);
        int32_t end = start + length;
        if (left != right) {
            const int32_t last = CellStartOnLine(line, mode, right, length);
            end = last + length;
        }
        d.m_ptSelStart = {start, line};
        d.m_ptSelEnd = {end, line};
    }
    if (!PosEqual(d.m_ptSelStart, d.m_ptSelEnd))
        d.m_bSel = 1;
}

// One selection per cell. The array is reserved for the whole rectangle before any part
// starts, so that appending the parts never moves it. Any part that runs out of memory
// leaves an incomplete array, which would be taken for the cells: it is dropped instead.
ov::HRESULT CViewCore::SelectEveryCell(IViewCoreHooks& hooks, int64_t line1, int64_t line2, int32_t left,
                                       int32_t right)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    if (!d.m_pSelArray)
        d.m_pSelArray = new std::vector<CSel>;
    std::vector<CSel>& sels = *d.m_pSelArray;
    sels.clear();
    d.m_iCurSel = -1;
    d.m_ptSelStart = d.m_ptSelEnd = {0, 0};
    d.m_bBox = 0;
    if (doc.m_File.IsOpen())
        doc.ReleasePendingLines();
    // Only lines of the document have cells to reserve room for.
    line1 = std::max<int64_t>(line1, 0);
    line2 = std::min(line2, doc.GetLineCount() - 1);
    const int64_t n = std::max<int64_t>(line2 + 1 - line1, 0);
    const int threads = n > 0 ? doc.GetNumOfThreads(n + 1, false, m_tuning.m_nLinesPerThread, true) : 1;
    ov::HRESULT status = 0;
    // A count past what a vector can hold fails as an allocation would.
    uint64_t wanted = 0;
    const bool fits = !__builtin_mul_overflow(uint64_t(n), uint64_t(int64_t(right) - left) + 1, &wanted) &&
                      wanted <= sels.max_size();
    if (!fits || !TryReserveSelArray(sels, size_t(wanted)))
        status = NoMemoryStatus;
    else if (threads <= 1)
        status = FillCellPart<false>(sels, 0, line1, line2 + 1, left, right);
    else
        status = FillCellParts(sels, threads, line1, line2 + 1, left, right);
    if (status != 0) {
        DeleteSelArray();
        d.m_ptSelStart = d.m_ptSelEnd = d.m_ptLogicalCaret;
        d.m_bSel = 0;
        hooks.NoMemory();
        hooks.InvalidateSel();
        return NoMemoryStatus;
    }
    if (!sels.empty()) {
        d.m_ptSelStart = SelStart(sels.back());
        d.m_ptSelEnd = SelEnd(sels.front());
    }
    d.m_bBox = 1;
    d.m_bSel = 1;
    return 0;
}

template <bool TWorker>
ov::HRESULT CViewCore::FillCellPart(std::vector<CSel>& out, int part, int64_t first, int64_t end, int32_t left,
                                    int32_t right) const
{
    ov::HRESULT status = m_pDoc->SelectCellRangeLoop<TWorker>(&out, first, end, left, right);
    if (status == 0 && m_tuning.m_pfnCellPartFilled)
        status = ov::RunNoMemoryScope([&] { m_tuning.m_pfnCellPartFilled(part); });
    return status;
}

// Parts 0 .. threads - 2 run on the pool, each into a vector of its own; the last part runs
// here straight into the array. Every part comes out bottom line first, so appending the
// pool's parts from the last to the first keeps the array descending.
ov::HRESULT CViewCore::FillCellParts(std::vector<CSel>& sels, int threads, int64_t first, int64_t end, int32_t left,
                                     int32_t right) const
{
    const int64_t chunk = (end - first) / threads;
    std::vector<std::vector<CSel>> parts;
    // Declared after the parts: going out of scope, the handles wait for their tasks first.
    std::vector<ov::AsyncDetail::HANDLE<ov::HRESULT>> tasks;
    ov::HRESULT status = 0;
    auto run = [&] {
        parts.resize(size_t(threads - 1));
        tasks.reserve(size_t(threads - 1));
        for (int k = 0; k < threads - 1; ++k) {
            std::vector<CSel>* out = &parts[size_t(k)];
            const int64_t partFirst = first + k * chunk;
            tasks.emplace_back(ov::RunAsync([this, out, k, partFirst, chunk, left, right] {
                return FillCellPart<true>(*out, k, partFirst, partFirst + chunk, left, right);
            }));
        }
        status = FillCellPart<true>(sels, threads - 1, first + (threads - 1) * chunk, end, left, right);
        for (const auto& task : tasks)
            if (task.Get() != 0)
                status = NoMemoryStatus;
        tasks.clear();
        if (status != 0)
            return;
        for (int k = threads - 2; k >= 0; --k)
            sels.insert(sels.end(), parts[size_t(k)].begin(), parts[size_t(k)].end());
    };
    if (!ov::CallCatchNoMemory(run))
        status = NoMemoryStatus;
    return status;
}

void CViewCore::VerticalSelectionCore(IViewCoreHooks& hooks, int32_t column, int64_t firstLine, int64_t endLine)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    firstLine = std::max<int64_t>(firstLine, 0);
    endLine = std::min(endLine, doc.GetLineCount());
    if (endLine <= firstLine || !g_HostSettings.m_bEnableMultiSel)
        return;
    if (doc.IsFilterApplied() && doc.GetViewLineCount() == 0)
        return;
    hooks.EditDeselect();
    if (!d.m_pSelArray)
        d.m_pSelArray = new std::vector<CSel>;
    std::vector<CSel>& sels = *d.m_pSelArray;
    sels.clear();
    d.m_iCurSel = -1;
    const int64_t last = endLine - 1;
    d.m_bBox = 1;
    const bool mayHide = doc.MayHideLines();
    auto fill = [&] {
        if (sels.capacity() < size_t(endLine - firstLine)) {
            std::vector<CSel>().swap(sels);
            sels.reserve(size_t(endLine - firstLine));
        }
        CLineBuf buf;
        for (int64_t line = last; line >= firstLine; --line) {
            if (mayHide && doc.IsHiddenLine(line))
                continue;
            const int32_t x = CaretAtViewColumn(line, column, buf);
            sels.push_back(CSel{line, line, line, x, x, x, -1});
        }
    };
    if (!ov::CallCatchNoMemory(fill)) {
        DeleteSelArray();
        d.m_bBox = 0;
        hooks.NoMemory();
        return;
    }
    d.m_ptSelStart = {sels.empty() ? 0 : sels.back().m_nStartPos, firstLine};
    d.m_ptSelEnd = {sels.empty() ? 0 : sels.front().m_nStartPos, last};
    d.m_bKeepColumnTyping = 1;
    hooks.SetSel(true);
    hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x40);
}

/// The character index of a caret of a vertical selection: column 0 the line start, -1 its
/// end, else the index at that view column of the line's first row (0 for a line without text).
int32_t CViewCore::CaretAtViewColumn(int64_t line, int32_t column, CLineBuf& buf) const
{
    CDocCore& doc = *m_pDoc;
    if (column == 0)
        return 0;
    if (column == -1)
        return doc.GetLineLength(line, false);
    CStrLine* rec = doc.GetStrLine(line);
    if (!rec)
        return 0;
    const CStrPtrT<char16_t> text = LineText(doc, line, buf);
    if (text.m_nLen == 0)
        return 0;
    const int64_t x = doc.IsSimpleLine(line) ? rec->DevToPosFixed(&doc, text.m_p, text.m_nLen, column, 0, 0, line)
                                             : rec->DevToPosUnicode(&doc, text.m_p, text.m_nLen, column, 0, 0, line);
    return int32_t(std::clamp<int64_t>(x, 0, text.m_nLen));
}
