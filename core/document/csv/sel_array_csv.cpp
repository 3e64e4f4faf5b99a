// A block of cells as a multi-selection: one selection and one cell-end entry per existing
// cell, greater line first and within a line greater column first. The worker is one
// template over storage, edit kind, filter, mapped view, cell kind and separator length;
// the dispatchers below choose the instance once per worker range.

#include "core/document/csv/sel_array_csv.h"

#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int StorageMem = 0, StorageWide = 1, StorageByte = 2;
constexpr int CellEscape = 0, CellQuoted = 1, CellPlain = 2;
/// Largest column and cell offset of a request.
constexpr int64_t ColumnMost = std::numeric_limits<int32_t>::max();

/// The text of a line. False when the line has stored text that could not be read: a
/// failed read is never taken for an empty line.
template <int TStorage, bool TMapView>
bool LineTextOf(CDocCore* doc, const CStrLine* rec, CSetSelArrayUniqData* slot, CStrPtrT<char16_t>& text)
{
    if (rec->m_pText) {
        text.m_p = rec->m_pText->Text();
        text.m_nLen = rec->m_pText->m_nLen;
        return true;
    }
    if (rec->m_cbStored == 0)
        return true;
    if constexpr (TStorage == StorageMem) {
        (void)doc, (void)slot;
        return false;
    } else {
        if constexpr (TStorage == StorageWide) {
            if constexpr (TMapView)
                rec->GetTextPtrCtx2(doc, text, slot->m_buf, slot->pThreadContext);
            else
                rec->GetTextPtrCtx(doc, text, slot->m_buf, slot->pThreadContext);
        } else {
            if constexpr (TMapView)
                rec->GetStrPtrBufCtx2(doc, text, slot->m_buf, slot->pThreadContext);
            else
                rec->GetStrPtrBufCtx(doc, text, slot->m_buf, slot->pThreadContext);
        }
        if (!text.m_p)
            return false;
        // Stored bytes that decode to nothing are a failed conversion.
        return TStorage != StorageByte || text.m_nLen > 0;
    }
}

/// Cell `cell` of the line: its start (-1 when the line lacks it) and length.
template <int TCellKind, bool TOneUnit>
int32_t CellOf(const CSV& mode, const char16_t* text, int32_t len, int32_t cell, int32_t& cellLen)
{
    if constexpr (TCellKind == CellEscape) {
        return TOneUnit ? CsvColumnRangeEscEditChar(&mode, text, len, cell, cell, &cellLen, false, nullptr, nullptr)
                        : CsvColumnRangeEscEditStr(&mode, text, len, cell, cell, &cellLen, false, nullptr, nullptr);
    } else if constexpr (TCellKind == CellQuoted) {
        return TOneUnit ? GetColumnRangeQuotedChar(&mode, text, len, cell, cell, &cellLen, false)
                        : GetColumnRangeQuotedStr(&mode, text, len, cell, cell, &cellLen, false);
    } else {
        return TOneUnit ? GetColumnRangePlainEditChar(&mode, text, len, cell, cell, &cellLen, false, nullptr, nullptr)
                        : GetColumnRangePlainEditStr(&mode, text, len, cell, cell, &cellLen, false, nullptr, nullptr);
    }
}

/// What the request says about every selection.
struct CSelShape {
    int32_t nCellFrom;
    int32_t nCellTo;
};

/// The selection of the cell [start, end) of line y. Offsets are clamped to the cell, so
/// a short cell never hands its neighbour's text or a position past the line's end.
template <bool TCaret>
CSel SelOfCell(const CSelShape& shape, int64_t y, int32_t start, int32_t end)
{
    if (shape.nCellFrom != -1) {
        const int32_t from = int32_t(std::clamp<int64_t>(int64_t(start) + shape.nCellFrom, start, end));
        const int32_t to = int32_t(std::clamp<int64_t>(int64_t(start) + shape.nCellTo, start, end));
        return CSel{y, y, y, from, to, to, -1};
    }
    if constexpr (TCaret)
        return CSel{y, y, y, end, end, end, -1};
    else
        return CSel{y, y, y, start, end, end, -1};
}

/// Every cell of text (vector form), appended to cells; the last one ends at len.
template <int TCellKind, bool TOneUnit>
void CellsOf(const CSV& mode, const char16_t* text, int32_t len, std::vector<CBeginEnd>& cells)
{
    if constexpr (TCellKind == CellEscape) {
        if constexpr (TOneUnit)
            CsvColumnRangeEscVecChar(&mode, text, len, false, cells);
        else
            CsvColumnRangeEscVecStr(&mode, text, len, false, cells);
    } else if constexpr (TCellKind == CellQuoted) {
        if constexpr (TOneUnit)
            GetColumnRangeQuotedVecChar(&mode, text, len, false, cells);
        else
            GetColumnRangeQuotedVecStr(&mode, text, len, false, cells);
    } else {
        if constexpr (TOneUnit)
            GetColumnRangePlainVecEditChar(&mode, text, len, false, cells, nullptr, nullptr);
        else
            GetColumnRangePlainVecEditStr(&mode, text, len, false, cells, nullptr, nullptr);
    }
}

/// Units of a line the cell scan takes at a time.
constexpr int64_t ScanWindowUnits = 1024;

/// Appends the cells firstCol..lastCol of one non-empty line, greater column first. From
/// the start of cell firstCol (a cell start is a boundary in every mode) plain and escape
/// cells are scanned in windows: every cell of a window but its last is final, the last one
/// (cut by the window's end) is scanned again from its start with the next window. A
/// narrow block on a wide line so reads little past its last cell, a wide block reads each
/// unit about once. Quoted cells take the rest of the line at once: a quote the window
/// would cut off no longer pairs, and the cells before it would split differently.
/// The line's entries are then turned round.
template <bool TCaret, int TCellKind, bool TOneUnit>
void AppendLineCells(const CSV& mode, const CSelShape& shape, const char16_t* text, int32_t len, int64_t y,
                     int32_t firstCol, int32_t lastCol, int64_t window, CSetSelArrayUniqData* slot)
{
    int32_t cellLen = 0;
    int32_t pos = CellOf<TCellKind, TOneUnit>(mode, text, len, firstCol, cellLen);
    if (pos < 0)
        return;
    if constexpr (TCellKind == CellQuoted)
        window = len;
    std::vector<CBeginEnd>& cells = slot->m_lineCells;
    const size_t mark = slot->m_selArray.size();
    int64_t c = firstCol;
    for (;;) {
        const int32_t stop = int32_t(std::min<int64_t>(len, pos + window));
        cells.clear();
        CellsOf<TCellKind, TOneUnit>(mode, text + pos, stop - pos, cells);
        const bool whole = stop == len;
        const size_t final = whole ? cells.size() : cells.size() - 1;
        if (final == 0 && !whole) {
            window *= 2;  // one cell longer than the window
            continue;
        }
        for (size_t k = 0; k < final && c <= lastCol; ++k, ++c) {
            const int32_t start = pos + cells[k].m_nBegin, end = pos + cells[k].m_nEnd;
            slot->m_cellPosArray.push_back(CCellPos{int32_t(c), y, start, end});
            slot->m_selArray.push_back(SelOfCell<TCaret>(shape, y, start, end));
        }
        if (c > lastCol || whole)
            break;
        pos += cells[final].m_nBegin;
    }
    std::reverse(slot->m_selArray.begin() + ptrdiff_t(mark), slot->m_selArray.end());
    std::reverse(slot->m_cellPosArray.begin() + ptrdiff_t(mark), slot->m_cellPosArray.end());
}

}  // namespace

CSetSelArrayUniqData::~CSetSelArrayUniqData()
{
    delete pThreadContext;
}

int64_t SelArrayReserveCount(int64_t lines, int32_t firstCol, int32_t lastCol)
{
    if (lines <= 0 || lastCol < firstCol)
        return 0;
    const int64_t columns = int64_t(lastCol) - firstCol + 1;
    int64_t product = 0;
    if (__builtin_mul_overflow(lines, columns, &product))
        return SelArrayReserveBudget;
    return std::min(product, SelArrayReserveBudget);
}

ov::HRESULT CSetSelArrayUniqData::Initialize(CDocCore* doc, const CSetSelArrayData* data)
{
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace()) {
        pThreadContext = new CThreadBuf(doc, false, false);
        int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        if (doc->m_nFileCodePage == 65540)
            longest *= 3;
        m_buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    const int64_t wanted = SelArrayReserveCount(nBlockEnd - nBlockFirst, data->m_nFirstCol,
                                                std::min(data->m_nLastCol, data->m_nReserveLastCol));
    m_selArray.reserve(size_t(wanted));
    m_cellPosArray.reserve(size_t(wanted));
    m_lineCells.reserve(64);
    return 0;
}

template <int TStorage, bool TCaret, bool TFilter, bool TMapView, int TCellKind, bool TOneUnit>
int32_t CDocCore::SetSelArrayCsv2Cells(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    const int32_t firstCol = data->m_nFirstCol, lastCol = data->m_nLastCol;
    const int64_t begin = std::max<int64_t>(slot->nBlockFirst, 0);
    int64_t y = std::min(slot->nBlockEnd, GetLineCount()) - 1;
    if (!mode || lastCol < firstCol || y < begin)
        return 0;
    const CSelShape shape{data->m_nCellFrom, data->m_nCellTo};
    const CSetSelArraySeams* seams = data->m_pSeams;
    const int64_t failLine = seams ? seams->nReadFailLine : -1;
    const int64_t noMemoryLine = seams ? seams->nNoMemoryLine : -1;
    const int64_t window = seams && seams->nScanWindow > 0 ? seams->nScanWindow : ScanWindowUnits;
    const int64_t perPage = m_aLines.m_nLinesPerChunk;
    const int64_t stride = m_aLines.RecordBytes();
    // Last line first; within a page of the line array the record pointer steps back, at a
    // page's first record the walk looks up the last record of the page before.
    while (y >= begin) {
        const char* record = m_aLines.RecordAt(y);
        if (!record)
            return E_SEL_ARRAY_READ;
        const int64_t stop = std::max(begin, perPage > 0 ? y - y % perPage : int64_t(0));
        for (; y >= stop; --y, record -= stride) {
            const CStrLine* rec = reinterpret_cast<const CStrLine*>(record);
            if constexpr (TFilter) {
                if (rec->m_byFlags & LINE_HIDDEN)
                    continue;
            }
            if (y == noMemoryLine)
                ov::RaiseNoMemory();
            CStrPtrT<char16_t> text;
            if (!LineTextOf<TStorage, TMapView>(this, rec, slot, text) || y == failLine)
                return E_SEL_ARRAY_READ;
            if (text.m_nLen <= 0)
                continue;  // an empty line has no cell to edit, not even column 0
            AppendLineCells<TCaret, TCellKind, TOneUnit>(*mode, shape, text.m_p, text.m_nLen, y, firstCol, lastCol,
                                                         window, slot);
        }
    }
    return 0;
}

template <int TStorage, bool TCaret, bool TFilter, bool TMapView>
int32_t CDocCore::SetSelArrayCsv2Mode(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 0;
    const bool one = mode->m_nDelimiterLen == 1;
    switch (CsvKindOf(*mode)) {
    case ECsvKind::Escape:
        return one ? SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellEscape, true>(data, slot)
                   : SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellEscape, false>(data, slot);
    case ECsvKind::Quote:
        return one ? SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellQuoted, true>(data, slot)
                   : SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellQuoted, false>(data, slot);
    case ECsvKind::Plain:
        break;
    }
    return one ? SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellPlain, true>(data, slot)
               : SetSelArrayCsv2Cells<TStorage, TCaret, TFilter, TMapView, CellPlain, false>(data, slot);
}

namespace {

/// The file-backed choice by edit kind, filter and mapped view.
template <int TStorage>
int32_t FileBackedMode(CDocCore* doc, const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    const bool caret = data->m_nEditKind == 1, filter = doc->IsFilterApplied(), view = data->m_bInMapView == 1;
    if (caret) {
        if (filter)
            return view ? doc->SetSelArrayCsv2Mode<TStorage, true, true, true>(data, slot)
                        : doc->SetSelArrayCsv2Mode<TStorage, true, true, false>(data, slot);
        return view ? doc->SetSelArrayCsv2Mode<TStorage, true, false, true>(data, slot)
                    : doc->SetSelArrayCsv2Mode<TStorage, true, false, false>(data, slot);
    }
    if (filter)
        return view ? doc->SetSelArrayCsv2Mode<TStorage, false, true, true>(data, slot)
                    : doc->SetSelArrayCsv2Mode<TStorage, false, true, false>(data, slot);
    return view ? doc->SetSelArrayCsv2Mode<TStorage, false, false, true>(data, slot)
                : doc->SetSelArrayCsv2Mode<TStorage, false, false, false>(data, slot);
}

}  // namespace

int32_t CDocCore::SetSelArrayCsv2W(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return FileBackedMode<StorageWide>(this, data, slot);
}

int32_t CDocCore::SetSelArrayCsv2A(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return FileBackedMode<StorageByte>(this, data, slot);
}

int32_t CDocCore::SetSelArrayCsv2MemCaret(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return SetSelArrayCsv2Mode<StorageMem, true, true, false>(data, slot);
}

int32_t CDocCore::SetSelArrayCsv2MemCaretAll(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return SetSelArrayCsv2Mode<StorageMem, true, false, false>(data, slot);
}

int32_t CDocCore::SetSelArrayCsv2MemCell(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return SetSelArrayCsv2Mode<StorageMem, false, true, false>(data, slot);
}

int32_t CDocCore::SetSelArrayCsv2MemCellAll(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    return SetSelArrayCsv2Mode<StorageMem, false, false, false>(data, slot);
}

int32_t CDocCore::SetSelArrayCsv2(const CSetSelArrayData* data, CSetSelArrayUniqData* slot)
{
    int32_t status = 0;
    auto run = [&] {
        if (UsesTempFile() || ReadsLinesInPlace()) {
            const uint32_t page = m_nFileCodePage;
            const bool wide = page == 65537 || page == 65538 || page == 65540;
            status = wide ? SetSelArrayCsv2W(data, slot) : SetSelArrayCsv2A(data, slot);
            return;
        }
        const bool caret = data->m_nEditKind == 1, filter = IsFilterApplied();
        if (caret)
            status = filter ? SetSelArrayCsv2MemCaret(data, slot) : SetSelArrayCsv2MemCaretAll(data, slot);
        else
            status = filter ? SetSelArrayCsv2MemCell(data, slot) : SetSelArrayCsv2MemCellAll(data, slot);
    };
    if (!ov::CallCatchNoMemory(run))
        return E_PASS_NO_MEMORY;
    return status;
}

ov::HRESULT CDocCore::SetSelArrayCsv1(std::vector<CSel>& sels, CPointU first, CPointU last, uint32_t kind,
                                      int64_t cellFrom, int64_t cellTo)
{
    sels.clear();
    m_aCellEnd.clear();
    CSetSelArrayData data;
    if (IsReading() || OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 0;
    const int64_t x1 = std::clamp<int64_t>(std::min(first.x, last.x), 0, ColumnMost);
    const int64_t x2 = std::clamp<int64_t>(std::max(first.x, last.x), x1, ColumnMost);
    const int64_t top = std::max<int64_t>(std::min(first.y, last.y), 0);
    const int64_t end = std::min(std::max(first.y, last.y) + 1, GetLineCount());
    if (top >= end)
        return 1;
    const auto offset = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, ColumnMost)); };
    data.m_nRequestFirst = top;
    data.m_pSelArray = &sels;
    data.m_pCellEndArray = &m_aCellEnd;
    data.m_nFirstCol = int32_t(x1);
    data.m_nLastCol = int32_t(x2);
    // The reservation counts with the document's columns, not with a whole-row block's
    // last column.
    data.m_nReserveLastCol = int32_t(std::min<int64_t>(x2, std::max<int64_t>(int64_t(m_anSepPos.size()), x1 + 1) - 1));
    data.m_nCellFrom = offset(cellFrom);
    data.m_nCellTo = offset(cellTo);
    data.m_nEditKind = uint8_t(std::min<uint32_t>(kind, 255));
    data.m_pSeams = m_pSetSelArraySeams;
    ov::HRESULT status = 1;
    auto walk = [&] {
        CEnumMapView views(this, top, end);
        int64_t pieceFirst = top, pieceEnd = end;
        bool inView = false;
        ov::HRESULT next = views.Init(pieceFirst, pieceEnd, &inView);
        if (next < 0) {
            // No enumeration (another one is live, or no view could be had): one piece,
            // read through the general file access.
            pieceFirst = top;
            pieceEnd = end;
            inView = false;
            next = 1;
        }
        for (;;) {
            data.m_nPieceFirst = pieceFirst;
            data.m_nPieceEnd = pieceEnd;
            data.m_bInMapView = inView ? 1 : 0;
            const ov::HRESULT r = DoParallelSetSelArray(this, data);
            if (r < 0) {
                status = r;
                return;
            }
            if (status != 0)
                status = r;  // 0 once any piece built entries
            if (next == 1)
                return;
            next = views.GetNext(pieceFirst, pieceEnd);
            if (next < 0) {
                status = next;  // the rest of the block could not be reached
                return;
            }
            if (next != 0)
                return;
        }
    };
    if (!ov::CallCatchNoMemory(walk))
        status = E_PASS_NO_MEMORY;
    if (status < 0) {
        // Never a block that silently lacks cells.
        sels.clear();
        m_aCellEnd.clear();
    }
    return status;
}
