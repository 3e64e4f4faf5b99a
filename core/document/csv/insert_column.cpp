// Inserting an empty column C into every line of a range, on all workers over the pieces
// of the document that lie in one mapped view. Cell C is found by the cell scanners of the
// mode (the cells the layout and the views show), and a line without cell C is counted by
// the same scanners and padded so that the new cell still lands at C. The worker is one
// template over storage, cell kind, separator length, text source and the temporary line
// file; the caller keeps the old text and records the undo steps.

#include "core/document/csv/insert_column.h"

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/memory/arena.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_FOR_DOCUMENT = ov::HRESULT(0x80004001u);
/// The padded line would not read back with its new cell at C: the mode cannot hold it.
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr int64_t LongestLine = INT32_MAX;

/// Where cell C starts (-1 when the line lacks it) and the index of the line's last cell,
/// by the mode's cell rules; an empty line has the one empty cell 0.
template <ECsvKind TKind, bool TOneUnit>
CCellCount LocateCell(const CSV* sv, const CColText& text, int32_t column)
{
    const char16_t* p = text.p ? text.p : u"";
    if constexpr (TKind == ECsvKind::Quote) {
        return TOneUnit ? GetColumnRangeQuotedCharCount(sv, p, text.n, column, column, false)
                        : GetColumnRangeQuotedStrCount(sv, p, text.n, column, column, false);
    } else {
        return CsvColumnRangeCount(sv, p, text.n, column, column, false);
    }
}

/// Writes copies of the separator at dst.
void WriteSeparators(char16_t* dst, const char16_t* sep, int32_t k, int64_t copies)
{
    if (k == 1) {
        std::fill_n(dst, copies, sep[0]);
        return;
    }
    for (int64_t i = 0; i < copies; ++i, dst += k)
        std::memcpy(dst, sep, size_t(k) * 2);
}

/// The change a line gets: `copies` separators at `at` (at the line's end when padding).
struct CInsertion {
    int32_t at;
    int64_t copies;
    bool padded;
};

CInsertion InsertionOf(const CCellCount& cell, const CColText& text, int32_t column)
{
    if (cell.m_nStart >= 0)
        return {cell.m_nStart, 1, false};
    const int64_t cells = int64_t(cell.m_nLastCell) + 1;
    return {text.n, cells < column ? column - cells + 1 : 1, true};
}

/// The new text built in out: the line with the separators inserted.
template <class TBuf>
void BuildInserted(TBuf& out, const CColText& text, const CInsertion& ins, const CInsertColumnData* data,
                   int64_t newLen)
{
    const int32_t k = data->m_nDelimiterLen;
    if (out.m_n < newLen + 1)
        out.GetBuf(newLen + 256);
    if (ins.at > 0)
        std::memcpy(out.m_p, text.p, size_t(ins.at) * 2);
    WriteSeparators(out.m_p + ins.at, data->m_pszDelimiter, k, ins.copies);
    if (text.n > ins.at)
        std::memcpy(out.m_p + ins.at + ins.copies * k, text.p + ins.at, size_t(text.n - ins.at) * 2);
    out.m_p[newLen] = 0;
}

/// Marks a line held in memory as rewritten: its text no longer lies in the source file.
void MarkRewritten(CStrLine* rec)
{
    rec->m_wFlags = uint16_t((rec->m_wFlags | LineFlag::Held | LineFlag::Changed) & ~LineFlag::LayoutMark);
    rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    rec->m_cbStored = 0;
}

/// The store of a line held in memory: its block grows in the slot's heap and the units
/// from the insertion point move up; false when the heap has no room.
bool InsertInMemory(CStrLine* rec, const CColText& text, const CInsertion& ins, const CInsertColumnData* data,
                    int32_t newLen, CMyHeap2Base* heap)
{
    // A line read from the source file has no block yet: its text is copied into the new one.
    const bool hadBlock = rec->m_pText && rec->m_pText != &EmptyStrStruct;
    char16_t* p;
    if (hadBlock) {
        p = EnsureLineCapacityInHeap(rec, heap, newLen);
        if (!p)
            return false;
    } else {
        auto* block = static_cast<StrStruct*>(heap->Reserve(StrStructBytes(newLen)));
        if (!block)
            return false;
        block->m_bySpare = 0;
        block->m_nLen = newLen;
        block->m_byCharFlags = 0;
        p = block->Text();
        if (text.n > 0)
            std::memcpy(p, text.p, size_t(text.n) * 2);
        rec->m_pText = block;
    }
    const int64_t added = ins.copies * data->m_nDelimiterLen;
    std::memmove(p + ins.at + added, p + ins.at, size_t(text.n - ins.at) * 2);
    WriteSeparators(p + ins.at, data->m_pszDelimiter, data->m_nDelimiterLen, ins.copies);
    p[newLen] = 0;
    MarkRewritten(rec);
    return true;
}

/// The worker: storage x cell kind x separator length x text source (mapped view or block
/// reader) x temporary line file (the new texts go through the slot's staging buffer).
template <EColStorage TStorage, ECsvKind TKind, bool TOneUnit, bool TMapped, bool TTempFile>
int32_t InsertColumnLines(CDocCore* doc, CInsertColumnData* data, CInsertColumnUniqData* slot)
{
    const int32_t column = data->m_nColumn;
    const int32_t k = data->m_nDelimiterLen;
    CColText text;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            // A line whose text cannot be had is a failure, never rewritten as empty.
            if (!rec || !ReadColumnLine<TStorage, TMapped>(doc, rec, slot->m_bufRead, slot->pThreadContext, text)) {
                // Told in the words of its cause: a changed file, a lost line file, memory.
                status = rec ? LineUnreadStatus(*doc) : E_REFUSED;
                break;
            }
            const CInsertion ins = InsertionOf(LocateCell<TKind, TOneUnit>(data->m_pSV, text, column), text, column);
            const int64_t newLen = int64_t(text.n) + ins.copies * k;
            if (newLen > LongestLine) {
                status = E_LINES_TOO_LARGE;  // refused before anything of the line is stored
                break;
            }
            if (y == data->m_nFaultLine) {
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                status = data->m_nFaultStatus;
                break;
            }
            // A separator inserted at a cell start keeps every cell; separators appended to
            // a short line may not: a last cell ending in the first units of a longer
            // separator, or in a backslash in escape mode, or a quote left open, would take
            // them. Such a line is checked with the scanners before anything is stored.
            bool built = false;
            if (ins.padded) {
                BuildInserted(slot->m_bufNew, text, ins, data, newLen);
                built = true;
                const CCellCount after =
                    LocateCell<TKind, TOneUnit>(data->m_pSV, CColText{slot->m_bufNew.m_p, int32_t(newLen)}, column);
                if (after.m_nStart != newLen || after.m_nLastCell != column) {
                    status = E_CELL_NOT_HELD;
                    break;
                }
            }
            // Without a temporary line file the new text goes into the slot's own heap, as
            // for lines in memory; the layout is invalidated once, after the run.
            if constexpr (TStorage == EColStorage::Mem || !TTempFile) {
                if (!InsertInMemory(rec, text, ins, data, int32_t(newLen), slot->pHeap)) {
                    status = ov::E_OUTOFMEMORY;
                    break;
                }
            } else {
                auto& out = slot->m_bufNew;
                if (!built)
                    BuildInserted(out, text, ins, data, newLen);
                slot->pThreadContext->m_nLine = y;
                const ov::HRESULT stored = rec->StoreTextInLineFile(doc, out.m_p, int32_t(newLen), *slot->pThreadContext);
                if (ov::Failed(stored)) {
                    status = stored;
                    break;
                }
            }
            ++slot->nCount;
        }
    } while (status >= 0 && ClaimNextBlock(*data, first, end));
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

template <EColStorage TStorage, ECsvKind TKind, bool TOneUnit>
int32_t SelectInsertSource(CDocCore* doc, CInsertColumnData* data, CInsertColumnUniqData* slot)
{
    if constexpr (TStorage == EColStorage::Mem) {
        return InsertColumnLines<TStorage, TKind, TOneUnit, false, false>(doc, data, slot);
    } else {
        if (doc->UsesTempFile())
            return data->bMappedView ? InsertColumnLines<TStorage, TKind, TOneUnit, true, true>(doc, data, slot)
                                     : InsertColumnLines<TStorage, TKind, TOneUnit, false, true>(doc, data, slot);
        return data->bMappedView ? InsertColumnLines<TStorage, TKind, TOneUnit, true, false>(doc, data, slot)
                                 : InsertColumnLines<TStorage, TKind, TOneUnit, false, false>(doc, data, slot);
    }
}

template <EColStorage TStorage>
int32_t SelectInsertKind(CDocCore* doc, CInsertColumnData* data, CInsertColumnUniqData* slot)
{
    const bool one = data->m_nDelimiterLen == 1;
    switch (CsvKindOf(*data->m_pSV)) {
    case ECsvKind::Escape:
        return one ? SelectInsertSource<TStorage, ECsvKind::Escape, true>(doc, data, slot)
                   : SelectInsertSource<TStorage, ECsvKind::Escape, false>(doc, data, slot);
    case ECsvKind::Quote:
        return one ? SelectInsertSource<TStorage, ECsvKind::Quote, true>(doc, data, slot)
                   : SelectInsertSource<TStorage, ECsvKind::Quote, false>(doc, data, slot);
    case ECsvKind::Plain:
        break;
    }
    return one ? SelectInsertSource<TStorage, ECsvKind::Plain, true>(doc, data, slot)
               : SelectInsertSource<TStorage, ECsvKind::Plain, false>(doc, data, slot);
}

}  // namespace

CInsertColumnUniqData::~CInsertColumnUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CInsertColumnUniqData::Initialize(CDocCore* doc, CInsertColumnData* /*data*/)
{
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    const int64_t longest = ColumnLineUnits(doc);
    m_bufRead.GetBuf(int(longest));
    m_bufNew.GetBuf(longest);
    return 0;
}

int32_t CDocCore::InsertColumnLoop2(CInsertColumnData* data, CInsertColumnUniqData* slot)
{
    return RunColumnWorker(this, data, slot,
                           [&](auto storage) { return SelectInsertKind<storage.value>(this, data, slot); });
}

ov::HRESULT CDocCore::InsertColumnLoop1(int32_t column, int64_t first, int64_t end, int32_t* threads,
                                        int64_t* rewritten)
{
    if (first >= end)
        return 1;
    const CSV* sv = GetSVFromMode(m_nCsvMode);
    if (!sv || sv->m_nDelimiterLen < 1)
        return E_REFUSED;
    // A line short of the column is padded to it: the column is one the document has, or
    // the one after its last.
    if (const ov::HRESULT refused = CheckColumnArgument(*this, column, u"Insert Column");
        refused < 0)
        return refused;
    if (ColumnsFileBacked(this) && m_nFileCodePage == 65540)
        return E_NOT_FOR_DOCUMENT;
    CInsertColumnData data;
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_pProgress = m_pEditProgress;
    data.m_bUseArena = 1;
    data.bFlushTempFile = 1;
    data.nForceSlots = m_nColumnSlotsForTest;
    data.nMinLinesForTest = m_nColumnMinLinesForTest;
    data.m_pSV = sv;
    data.m_pszDelimiter = sv->m_szDelimiter;
    data.m_nDelimiterLen = sv->m_nDelimiterLen;
    data.m_nColumn = std::max(column, 0);
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    m_bFileOrderIntact = 0;  // the workers' stores find it clear and leave it
    int64_t done = 0;
    int32_t used = 0;
    // The temporary line file takes the new texts of one worker.
    const int kind = UsesTempFile() ? 2 : 0;
    const ov::HRESULT status =
        WalkMapViews<CInsertColumnData, CInsertColumnUniqData, &CDocCore::InsertColumnLoop2>(this, data, &done, kind,
                                                                                             &used);
    if (threads)
        *threads = std::max(*threads, used);
    if (rewritten)
        *rewritten += done;
    return status;
}
