// Exchanging rows and columns of a separated-values document. The cells of every line are
// found on the worker pool from the line's own storage (memory, a UTF-16 or byte-encoding
// file read in place, the temporary line file); the new lines are built in blocks sized
// from the column totals and written behind the old ones; only when every one of them is
// written do the old lines go, so a failure leaves the document and its history as they
// were.

#include "core/document/doc_core.h"

#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/same_count.h"
#include "core/document/csv/validate_run.h"
#include "core/document/history/range_text.h"
#include "core/document/read/thread_buf.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_LAID_OUT = ov::HRESULT(0xA0000014u);
/// The user stopped the layout: told as every column command's Stop is (not at all).
constexpr ov::HRESULT E_TRANSPOSE_STOPPED = ov::HRESULT(0x80004004u);
/// A transposed line would read as other cells: the mode cannot hold the table transposed.
constexpr ov::HRESULT E_CELL_NOT_HELD = E_TABLE_NOT_HELD;
constexpr int64_t TransposeLimit = 0x4000000;
/// Most position parts, and the least lines of one.
constexpr int64_t MaxPositionParts = 1024;
constexpr int64_t LeastPartLines = 256;

using CPosTable = std::vector<std::vector<CBeginEnd>>;

/// The column layout as the user sees it (widths, the widths hidden columns keep, the
/// alignments), put back when the transpose it was taken for ends without a change: a
/// refused transpose leaves the table laid out as it was.
class CLayoutKept {
public:
    explicit CLayoutKept(CDocCore& doc)
        : m_doc(doc), m_sepPos(doc.m_anSepPos), m_saved(doc.m_anSavedSepWidth), m_align(doc.m_abColumnAlign)
    {
    }
    CLayoutKept(const CLayoutKept&) = delete;
    CLayoutKept& operator=(const CLayoutKept&) = delete;
    ~CLayoutKept()
    {
        if (m_kept) {
            m_doc.m_anSepPos = std::move(m_sepPos);
            m_doc.m_anSavedSepWidth = std::move(m_saved);
            m_doc.m_abColumnAlign = std::move(m_align);
        }
    }
    /// The table changed: its new layout stands.
    void Release() { m_kept = false; }

private:
    CDocCore& m_doc;
    std::vector<int32_t> m_sepPos, m_saved;
    std::vector<uint8_t> m_align;
    bool m_kept = true;
};

/// The cells of lines [first, end) into table, read from the document's storage.
template <EColStorage TStorage>
int32_t TransposeGetPosArrayKind(CDocCore* doc, int64_t first, int64_t end, CPosTable& table)
{
    const CSV* sv = GetSVFromMode(doc->m_nCsvMode);
    if (!sv)
        return E_REFUSED;
    std::unique_ptr<CThreadBuf> ctx;
    CLineBuf buf;
    if constexpr (TStorage != EColStorage::Mem) {
        ctx = std::make_unique<CThreadBuf>(doc, false, false);
        const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    CColText text;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = doc->RecordAt(y);
        if (!ReadColumnLine<TStorage, false>(doc, rec, buf, ctx.get(), text))
            return E_REFUSED;
        std::vector<CBeginEnd>& cells = table[size_t(y)];
        cells.clear();
        CsvColumnRangeOf(sv, text.p ? text.p : u"", text.n, 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    }
    return 0;
}

int32_t TransposeGetPosArrayMem(CDocCore* doc, int64_t first, int64_t end, CPosTable& table)
{
    return TransposeGetPosArrayKind<EColStorage::Mem>(doc, first, end, table);
}
int32_t TransposeGetPosArrayW(CDocCore* doc, int64_t first, int64_t end, CPosTable& table)
{
    return TransposeGetPosArrayKind<EColStorage::W>(doc, first, end, table);
}
int32_t TransposeGetPosArrayA(CDocCore* doc, int64_t first, int64_t end, CPosTable& table)
{
    return TransposeGetPosArrayKind<EColStorage::A>(doc, first, end, table);
}

/// Reserve pass body: line y's cells get exactly one entry per column (a missing cell is
/// empty, at the end of the last cell).
void TransposeReservePosArrays(CPosTable& table, int64_t columns, int64_t y)
{
    std::vector<CBeginEnd>& list = table[size_t(y)];
    const CBeginEnd none{list.empty() ? 0 : list.back().m_nEnd, list.empty() ? 0 : list.back().m_nEnd};
    list.resize(size_t(columns), none);
}

/// Whether every new line reads as the cells it was made of: a cell ending in a backslash
/// (escape modes), in the first units of a longer separator, or a quote that a later
/// cell's quote closes would take the separator written after it, and the line would read
/// as other cells. Only lines that may read otherwise are scanned again.
bool TransposedLinesRead(const CSV& mode, const CPosTable& table, const std::vector<StrStruct*>& blocks)
{
    std::vector<CBeginEnd> got;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const StrStruct* block = blocks[k];
        const char16_t* p = block->Text();
        const int32_t n = block->m_nLen;
        if (!JoinMayReadOtherwise(mode, std::u16string_view(p, size_t(n))) && mode.m_nDelimiterLen <= 1)
            continue;
        got.clear();
        CsvColumnRangeOf(&mode, p, n, 0, INT32_MAX, nullptr, false, &got, nullptr, nullptr);
        if (got.size() != table.size())
            return false;
        for (size_t y = 0; y < table.size(); ++y) {
            const CBeginEnd& was = table[y][k];
            if (got[y].m_nEnd - got[y].m_nBegin != was.m_nEnd - was.m_nBegin)
                return false;
        }
    }
    return true;
}

/// Column-length pass body: the total length of column k's cells over every line.
void TransposeSumColumnLengths(const CPosTable& table, std::vector<int64_t>& sums, int64_t k)
{
    int64_t sum = 0;
    for (const auto& list : table)
        sum += list[size_t(k)].m_nEnd - list[size_t(k)].m_nBegin;
    sums[size_t(k)] = sum;
}

/// The new lines, one block each, filled line by line from the old lines' cells: line k
/// of the result is cell k of every old line, joined by the delimiter.
template <EColStorage TStorage, bool TOneUnit>
int32_t TransposeWriteColumns(CDocCore* doc, int64_t columns, const CPosTable& table, int64_t lines,
                              const char16_t* delimiter, int32_t delimiterLength,
                              const std::vector<int64_t>& sums, std::vector<StrStruct*>& blocks)
{
    blocks.assign(size_t(columns), nullptr);
    std::vector<char16_t*> at(static_cast<size_t>(columns), nullptr);
    for (int64_t k = 0; k < columns; ++k) {
        const int64_t n = sums[size_t(k)] + int64_t(delimiterLength) * (lines - 1);
        StrStruct* block = doc->AllocText(n);
        if (!block)
            return ov::E_OUTOFMEMORY;
        block->m_nLen = int32_t(n);
        block->m_byCharFlags = 0;
        block->m_bySpare = 0;
        blocks[size_t(k)] = block;
        at[size_t(k)] = block->Text();
    }
    std::unique_ptr<CThreadBuf> ctx;
    CLineBuf buf;
    if constexpr (TStorage != EColStorage::Mem) {
        ctx = std::make_unique<CThreadBuf>(doc, false, false);
        const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    CColText text;
    for (int64_t y = 0; y < lines; ++y) {
        // A line that cannot be read fails the pass: its cells would be stale units.
        if (!ReadColumnLine<TStorage, false>(doc, doc->RecordAt(y), buf, ctx.get(), text))
            return E_REFUSED;
        const std::vector<CBeginEnd>& cells = table[size_t(y)];
        for (int64_t k = 0; k < columns; ++k) {
            char16_t*& q = at[size_t(k)];
            if (y) {
                if constexpr (TOneUnit)
                    *q++ = delimiter[0];
                else {
                    std::memcpy(q, delimiter, size_t(delimiterLength) * 2);
                    q += delimiterLength;
                }
            }
            const CBeginEnd& cell = cells[size_t(k)];
            const int32_t n = std::min(cell.m_nEnd, text.n) - cell.m_nBegin;
            if (n > 0) {
                std::memcpy(q, text.p + cell.m_nBegin, size_t(n) * 2);
                q += n;
            }
        }
    }
    for (int64_t k = 0; k < columns; ++k)
        *at[size_t(k)] = 0;
    return 0;
}

int32_t TransposeWriteColumnsW(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s, int32_t n,
                               const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::W, true>(d, c, t, l, s, n, m, b);
}
int32_t TransposeWriteColumnsW2(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s, int32_t n,
                                const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::W, false>(d, c, t, l, s, n, m, b);
}
int32_t TransposeWriteColumnsA(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s, int32_t n,
                               const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::A, true>(d, c, t, l, s, n, m, b);
}
int32_t TransposeWriteColumnsA2(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s, int32_t n,
                                const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::A, false>(d, c, t, l, s, n, m, b);
}
int32_t TransposeWriteColumnsMem(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s,
                                 int32_t n, const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::Mem, true>(d, c, t, l, s, n, m, b);
}
int32_t TransposeWriteColumnsMem2(CDocCore* d, int64_t c, const CPosTable& t, int64_t l, const char16_t* s,
                                  int32_t n, const std::vector<int64_t>& m, std::vector<StrStruct*>& b)
{
    return TransposeWriteColumns<EColStorage::Mem, false>(d, c, t, l, s, n, m, b);
}

// Appends the new lines behind the document's records (one record each, text in memory,
// the document's default line end).
ov::HRESULT AppendTransposedLines(CDocCore* doc, const std::vector<StrStruct*>& blocks)
{
    for (StrStruct* block : blocks) {
        const int64_t at = doc->m_aLines.m_nCount;
        CStrLine* rec = reinterpret_cast<CStrLine*>(doc->m_aLines.InsertAt(at));
        if (!rec)
            return E_LINES_TOO_LARGE;
        rec->m_pText = block->m_nLen ? block : &EmptyStrStruct;
        rec->MarkEdited(doc);
        rec->SetLineEnd(doc->m_byDefReturnType);
    }
    return ov::S_OK;
}

}  // namespace

template <bool TParallel>
int32_t CDocCore::TransposeGetPosArray2(int64_t first, int64_t end, std::vector<std::vector<CBeginEnd>>* table,
                                        int /*unused*/)
{
    OnThreadStart(nullptr, nullptr);
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = TransposeGetPosArrayMem(this, first, end, *table); break;
        case EColStorage::W: status = TransposeGetPosArrayW(this, first, end, *table); break;
        case EColStorage::A: status = TransposeGetPosArrayA(this, first, end, *table); break;
        }
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    return status;
}

template int32_t CDocCore::TransposeGetPosArray2<true>(int64_t, int64_t, std::vector<std::vector<CBeginEnd>>*, int);

ov::HRESULT CDocCore::TransposeCore()
{
    m_nTransposeRefusal = 0;
    const ov::HRESULT r = TransposeLines();
    if (r >= 0 || m_nTransposeRefusal != 0)
        return r;
    // A table past the size limit is refused in words of its own.
    if (r == E_LINES_TOO_LARGE)
        m_nTransposeRefusal = E_TRANSPOSE_TOO_LONG;
    return r;
}

ov::HRESULT CDocCore::TransposeLines()
{
    const int64_t n = GetLogicalLines();
    if (n == 0 || (n == 1 && IsLineEmpty(0)))
        return ov::S_OK;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || m_nCodePage == 65540)
        return E_REFUSED;
    const int64_t s = SepLength(*mode);
    if (n + s * n > TransposeLimit)
        return E_LINES_TOO_LARGE;
    // The table is laid out anew for the transpose: every way out without a change puts
    // the layout the user saw back.
    CLayoutKept layout(*this);
    ClearSepPosArray(true);
    const int32_t laid = ValidateCsv(-1, 0, -1, 40);
    if (laid != 0) {
        // What the layout found is told in words: ragged lines, quotes that do not enclose
        // a cell or run over lines, a cancel, memory running out.
        const uint32_t found = uint32_t(laid);
        const bool quotes = (found & (SepResult::BadQuotes | SepResult::TextChanged)) != 0;
        m_nTransposeRefusal = (found & SepResult::BadCount)      ? E_TRANSPOSE_RAGGED
                              : (found & SepResult::Stopped)     ? E_TRANSPOSE_STOPPED
                              : (found & SepResult::OutOfMemory) ? ov::E_OUTOFMEMORY
                              : quotes                           ? E_TRANSPOSE_QUOTES
                                                                 : 0;
        return (laid & 0x10) ? E_NOT_LAID_OUT : E_REFUSED;
    }
    const int64_t columns = int64_t(m_anSepPos.size());
    if (columns == 0) {
        m_nTransposeRefusal = E_TRANSPOSE_NO_COLUMNS;
        return E_REFUSED;
    }
    int64_t lastLine = 0;
    const int32_t lastLen = GetLastStrLine(&lastLine);
    const int64_t lines = lastLine + (lastLen > 0 || lastLine == 0 ? 1 : 0);
    if (lines < 1)
        return ov::S_OK;
    const int64_t oldLast = lines - 1;
    const int32_t oldLastLen = GetLineLength(oldLast, true);

    std::unique_ptr<char16_t[]> oldText;
    int64_t oldLength = 0;
    // The records the layout joined keep their breaks inside their lines on Undo.
    std::vector<CDeletedPiece> oldPieces;
    const ov::HRESULT taken =
        GetRangeText(this, CPointU{0, 0}, CPointU{oldLastLen, oldLast}, &oldText, &oldLength, &oldPieces);
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    if (UsesTempFile())
        ReleasePendingLines();

    // The cells of every line, in parts on the pool (the last part on this thread).
    CPosTable cells;
    std::vector<int64_t> sums(static_cast<size_t>(columns), 0);
    std::vector<StrStruct*> blocks;
    ov::HRESULT built = 0;
    auto build = [&] {
        cells.resize(size_t(lines));
        const int64_t longest = std::max<int64_t>({int64_t(m_nMaxLineLength), int64_t(m_nLongestLine), 1});
        const int64_t least = std::max<int64_t>(LeastPartLines / std::max<int64_t>(longest / 4096, 1), 16);
        const int64_t parts =
            std::clamp<int64_t>(std::min<int64_t>(std::max(g_nMaxThread, 1), lines / least), 1, MaxPositionParts);
        const int64_t chunk = lines / parts;
        {
            std::vector<ov::AsyncDetail::HANDLE<int32_t>> tasks;
            tasks.reserve(size_t(parts - 1));
            for (int64_t k = 0; k + 1 < parts; ++k) {
                const int64_t from = k * chunk;
                tasks.emplace_back(ov::RunAsync([this, from, chunk, &cells] {
                    return TransposeGetPosArray2<true>(from, from + chunk, &cells, 0);
                }));
            }
            built = TransposeGetPosArray2<true>((parts - 1) * chunk, lines, &cells, 0);
            for (const auto& task : tasks)
                if (const int32_t r = task.Get(); r < 0 && built >= 0)
                    built = r;
        }
        if (built < 0)
            return;
        // Every line gets exactly one entry per column (missing cells are empty), then the
        // column totals size the new lines.
        ParallelSortDetail::ParallelFor<int64_t>(
            lines, 4096, [&](int64_t y) { TransposeReservePosArrays(cells, columns, y); });
        ParallelSortDetail::ParallelFor<int64_t>(columns, 16,
                                                 [&](int64_t k) { TransposeSumColumnLengths(cells, sums, k); });
        const int64_t longestNew = *std::max_element(sums.begin(), sums.end()) + s * lines;
        if (longestNew >= TransposeLimit) {
            built = E_LINES_TOO_LARGE;
            return;
        }
        const bool one = s == 1;
        const EColStorage storage = ColumnStorageOf(this);
        auto pass = storage == EColStorage::Mem ? (one ? TransposeWriteColumnsMem : TransposeWriteColumnsMem2)
                    : storage == EColStorage::W ? (one ? TransposeWriteColumnsW : TransposeWriteColumnsW2)
                                                : (one ? TransposeWriteColumnsA : TransposeWriteColumnsA2);
        built = pass(this, columns, cells, lines, mode->m_szDelimiter, int32_t(s), sums, blocks);
        // A table the mode cannot hold transposed is refused before any line changes.
        if (built >= 0 && !TransposedLinesRead(*mode, cells, blocks))
            built = E_CELL_NOT_HELD;
    };
    if (!ov::CallCatchNoMemory(build))
        built = ov::E_OUTOFMEMORY;
    if (built < 0)
        return built;

    SaveCrLfDef();
    const int64_t countBefore = GetLineCount();
    ov::HRESULT written;
    if (m_pfnTransposeWriter) {
        std::vector<std::u16string> fresh;
        for (const StrStruct* block : blocks)
            fresh.emplace_back(block->Text(), size_t(block->m_nLen));
        written = m_pfnTransposeWriter(this, fresh);
    } else {
        written = AppendTransposedLines(this, blocks);
    }
    if (ov::Failed(written)) {
        // The old lines stay; the new lines written so far go again.
        DeleteLinesCore(countBefore, GetLineCount());
        InvalidateLayout();
        return written;
    }
    // The new lines take the place of the old ones, before an empty last line.
    layout.Release();
    SaveHistoryRevision(0, lines);
    const int64_t added = GetLineCount() - countBefore;
    const uint8_t lastEnd = RecordAt(oldLast)->GetLineEnd();
    if (countBefore > lines) {
        // The empty last line stands between the old and the new lines: it goes behind
        // the new ones. The records move among themselves: the loaded lines' list lets
        // them go first (it would name other lines afterwards).
        LetGoLoadedLines(lines, countBefore + added);
        const uint32_t bytes = m_aLines.RecordBytes();
        std::vector<char> empty(m_aLines.RecordAt(lines), m_aLines.RecordAt(lines) + bytes);
        m_aLines.MoveLineSlots(lines, countBefore, added);
        std::memcpy(m_aLines.RecordAt(lines + added), empty.data(), bytes);
    }
    DeleteLinesCore(0, lines);
    // The new last line keeps the old last line's end, also before an empty last line: the
    // undo step's old text ends before that line end, which Undo leaves as it finds it.
    if (added > 0)
        RecordAt(added - 1)->SetLineEnd(lastEnd);
    SetViewLines(0, GetLineCount(), 0, true);
    if (int64_t(m_anSepPos.size()) > lines)
        m_anSepPos.resize(size_t(lines));
    InvalidateLayout();
    AdjustColumnAuto();
    if (taken == ov::S_OK) {
        SaveTakenText(this, CPointU{0, 0}, CPointU{oldLastLen, oldLast}, HistoryOp::DeleteText | HistoryFlag::ByCommand,
                      oldText.get(), oldLength, oldPieces, true, GetLineRevision(0));
        const int64_t newLast = std::max<int64_t>(added - 1, 0);
        SaveHistory(CPointU{0, 0}, CPointU{GetLineLength(newLast, true), newLast}, 3, 0, nullptr, 0, 0, true,
                    GetLineRevision(0));
    }
    SetModifiedFlagInternal(true);
    return ov::S_OK;
}
