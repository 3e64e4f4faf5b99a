// Column setting: the range loop over mapped-view pieces, the per-worker body, and one
// worker template over the storage kind (the line reader and store), the cell kind (the
// locator of cell_locate.h and the quote step of cell_quote.h) and the variant (a block of
// columns, or one column with a one-unit or string separator). Each line ends with its old
// or its new text; queued texts reach the temporary line file on every way out.

#include "core/document/csv/set_column_loops.h"

#include "core/csv/cell_locate.h"
#include "core/csv/cell_quote.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/sep_line_source.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

namespace {

constexpr ov::HRESULT E_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
constexpr int64_t LongestLine = INT32_MAX;
/// Lines marked on the calling thread alone below this many.
constexpr int64_t ParallelMarkLines = 0x40000;

void NoteFailedLine(CSetColumnData& data, int64_t line)
{
    int64_t seen = data.m_nFailedLine.load(std::memory_order_relaxed);
    while ((seen < 0 || line < seen) &&
           !data.m_nFailedLine.compare_exchange_weak(seen, line, std::memory_order_relaxed)) {
    }
}

/// The next piece at cursor: the text up to the line delimiter (the cursor moves past it)
/// or up to the text's end (the cursor becomes null).
std::u16string_view TakePiece(const CSetColumnData& data, const char16_t*& cursor)
{
    const char16_t* end = data.m_pszTextEnd;
    const auto left = static_cast<unsigned long>(end - cursor);
    const char16_t* at = nullptr;
    if (data.m_nLineDelimiterLen == 1)
        at = wmemchr_fast(cursor, data.m_pszLineDelimiter[0], left);
    else if (end - cursor >= data.m_nLineDelimiterLen)
        at = wmemstr(cursor, end, data.m_pszLineDelimiter, data.m_nLineDelimiterLen);
    const std::u16string_view piece(cursor, size_t((at ? at : end) - cursor));
    cursor = at ? at + data.m_nLineDelimiterLen : nullptr;
    return piece;
}

/// Claims the next range under the text lock and gives it its pieces: none when the
/// worker's cursor ran out (the shared cursor then too).
bool ClaimWithPieces(CSetColumnData& data, int64_t& first, int64_t& end, const char16_t*& cursor)
{
    std::unique_lock<std::recursive_mutex> lock(data.m_lockText, std::try_to_lock);
    for (int round = 0; !lock.owns_lock() && round < 256; ++round) {
        std::this_thread::yield();
        lock.try_lock();
    }
    if (!lock.owns_lock())
        lock.lock();
    if (!ClaimNextBlock(data, first, end))
        return false;
    if (!cursor)
        data.m_pszNextText = nullptr;
    cursor = data.m_pszNextText;
    if (cursor)
        data.m_pszNextText = SkipStrCountW(cursor, data.m_pszTextEnd, data.m_pszLineDelimiter,
                                           data.m_nLineDelimiterLen, long(end - first));
    return true;
}

/// Stores a line's new text: in place when the line's own block is long enough (lines in
/// memory), else in the worker's arena heap or, for file-backed lines, through the line
/// store. 0 or the store's failure.
template <EColStorage TStorage>
ov::HRESULT StoreLine(CDocCore* doc, CStrLine* rec, int64_t line, const char16_t* text, int64_t n,
                      CSetColumnUniqData* slot)
{
    const bool inMemory = TStorage == EColStorage::Mem || rec->m_pText;
    if (inMemory && (TStorage == EColStorage::Mem || !doc->UsesTempFile())) {
        if (n == 0) {
            rec->m_pText = &EmptyStrStruct;
        } else {
            if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
                StrStruct* block = doc->AllocText(n, slot->pHeap);
                if (!block)
                    return ov::E_OUTOFMEMORY;
                rec->m_pText = block;
            }
            std::memmove(rec->m_pText->Text(), text, size_t(n) * 2);
            rec->m_pText->Text()[n] = 0;
            rec->m_pText->m_nLen = int32_t(n);
        }
        MarkLineModified(rec);
        if (doc->m_bFileOrderIntact)
            doc->m_bFileOrderIntact = 0;
        return 0;
    }
    slot->pThreadContext->m_nLine = line;
    return rec->StoreTextInLineFile(doc, text, int32_t(n), *slot->pThreadContext);
}

template <EColStorage TStorage>
bool ReadLine(CDocCore* doc, const CSetColumnData* data, CStrLine* rec, CSetColumnUniqData* slot, CColText& text)
{
    if (data->bMappedView)
        return ReadColumnLine<TStorage, true>(doc, rec, slot->m_bufLine, slot->pThreadContext, text);
    return ReadColumnLine<TStorage, false>(doc, rec, slot->m_bufLine, slot->pThreadContext, text);
}

/// The new line made of the old cells with [column, lastColumn] set to the stored cell
/// newCell (an insert puts it in front of column instead; missing cells before it read as
/// empty ones; a range variant sets only the cells the line has) must read as those
/// cells: a stray quote of an old cell can open a section that a quote of the new cell
/// closes (or the other way round), the end of a cell can make a longer separator with
/// the one after it. A quoting mode writes the cells again so that they read so; false
/// when the mode cannot. cells is scratch.
bool KeepSetCells(const CSV& mode, std::u16string_view old, std::u16string& line, int32_t column,
                  int32_t lastColumn, std::u16string_view newCell, bool insert, bool range,
                  std::vector<CBeginEnd>& cells, std::vector<std::u16string_view>& want)
{
    if (!JoinMayReadOtherwise(mode, line))
        return true;
    cells.clear();
    CsvColumnRangeOf(&mode, old.data(), int32_t(old.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr,
                     nullptr);
    want.clear();
    for (const CBeginEnd& c : cells)
        want.push_back(old.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    if (want.empty())
        want.emplace_back();
    if (range) {
        for (size_t j = size_t(column); j <= size_t(lastColumn) && j < want.size(); ++j)
            want[j] = newCell;
    } else {
        if (want.size() < size_t(column))
            want.resize(size_t(column));
        if (insert || want.size() == size_t(column))
            want.insert(want.begin() + column, newCell);
        else
            want[size_t(column)] = newCell;
    }
    return KeepLineReadingAs(mode, line, want);
}

}  // namespace

EColStorage SetColumnStorageOf(const CDocCore* doc)
{
    if (!ColumnsFileBacked(doc))
        return EColStorage::Mem;
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? EColStorage::W : EColStorage::A;
}

CSetColumnUniqData::~CSetColumnUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CSetColumnUniqData::Initialize(CDocCore* doc, CSetColumnData* data)
{
    if (StartColumnSlot(doc, *this, EColumnHeap::Given)) {
        const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, int64_t(doc->m_nWrapWidth));
        m_bufLine.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    }
    if (data->HasPieces() && data->m_pszNextText) {
        m_pszText = data->m_pszNextText;
        data->m_pszNextText = SkipStrCountW(m_pszText, data->m_pszTextEnd, data->m_pszLineDelimiter,
                                            data->m_nLineDelimiterLen, long(nBlockEnd - nBlockFirst));
    }
    return 0;
}

template <EColStorage TStorage, ECsvKind TKind, ESetColVariant TVariant>
int32_t SetColumnLoop2(CDocCore* doc, CSetColumnData* data, CSetColumnUniqData* slot)
{
    const CSV& mode = *data->m_pMode;
    const char16_t* sep = data->m_pszDelimiter;
    const int32_t sepLen = TVariant == ESetColVariant::Char ? 1 : data->m_nDelimiterLen;
    const bool insert = TVariant != ESetColVariant::Range && (data->m_dwFlags & SetColumnInsert);
    const bool pieces = TVariant != ESetColVariant::Range && data->HasPieces();
    const bool skipHidden = data->m_dwFlags & SetColumnSkipHidden;
    const int32_t column = data->m_nColumn;
    const std::u16string_view cellText(data->m_pszCellText, size_t(data->m_nCellTextLen));
    std::u16string cell;
    std::u16string& line = slot->m_bufNew;
    std::vector<CBeginEnd> cells;
    std::vector<std::u16string_view> wantCells;
    CColText text;
    int32_t status = insert ? 0 : 1;
    int64_t typed = 0;
    const char16_t* cursor = slot->m_pszText;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    for (;;) {
        for (int64_t y = first; y < end && status >= 0; ++y) {
            if (skipHidden && doc->IsHiddenLine(y))
                continue;
            CStrLine* rec = doc->RecordAt(y);
            if (!rec || !ReadLine<TStorage>(doc, data, rec, slot, text)) {
                // Never taken for an empty line: told as the cause the read noted.
                status = int32_t(ColumnFailureStatus(ov::E_FAIL));
                NoteFailedLine(*data, y);
                break;
            }
            const std::u16string_view old(text.p ? text.p : u"", size_t(text.n));
            line.clear();
            int64_t typedStart = -1, typedEnd = -1;
            if constexpr (TVariant == ESetColVariant::Range) {
                if (text.n == 0)
                    continue;
                int64_t copied = 0;
                for (int32_t j = column; j <= data->m_nLastColumn; ++j) {
                    const CCellSpot spot = LocateCell<TKind>(mode, text.p, text.n, j);
                    if (spot.m_nReached != j)
                        break;  // the line lacks this column and every later one
                    line.append(old.substr(size_t(copied), size_t(spot.m_nStart - copied)));
                    line.append(cellText);
                    copied = spot.m_nStart + spot.m_nLength;
                }
                line.append(old.substr(size_t(copied)));
                if (!KeepSetCells(mode, old, line, column, data->m_nLastColumn, cellText, false, true, cells,
                                  wantCells)) {
                    status = E_CELL_NOT_HELD;
                    NoteFailedLine(*data, y);
                    break;
                }
            } else {
                const CCellSpot spot = LocateCell<TKind>(mode, text.p, text.n, column);
                const bool has = spot.m_nReached == column;
                const int64_t at = has ? spot.m_nStart : text.n;
                const int64_t removed = has && !insert ? spot.m_nLength : 0;
                if (!has && text.n > 0 && !(pieces && !cursor && !insert) &&
                    int64_t(old.size()) + sepLen <= LongestLine) {
                    // Padding starts with a separator after the line's last cell: a cell that
                    // ends in a backslash (escape modes) or in the first units of a longer
                    // separator would take it in, and the new cell would land elsewhere.
                    cell.assign(old);
                    cell.append(sep, size_t(sepLen));
                    const int32_t next = spot.m_nReached + 1;
                    const CCellSpot padded = LocateCell<TKind>(mode, cell.data(), int32_t(cell.size()), next);
                    if (padded.m_nReached != next || padded.m_nStart != int64_t(cell.size())) {
                        status = E_CELL_NOT_HELD;
                        NoteFailedLine(*data, y);
                        break;
                    }
                }
                cell.clear();
                if (pieces && !cursor) {
                    if (!insert)
                        break;  // the pieces ran out: the rest stays as it is
                    // An empty new cell: one separator, or enough to reach the column.
                    const int64_t cells = has ? column + 1 : int64_t(spot.m_nReached) + 1;
                    const int64_t seps = has || cells >= column ? 1 : column + 1 - cells;
                    for (int64_t k = 0; k < seps; ++k)
                        cell.append(sep, size_t(sepLen));
                } else {
                    if (!has)
                        for (int32_t k = spot.m_nReached; k < column; ++k)
                            cell.append(sep, size_t(sepLen));
                    typedStart = at + int64_t(cell.size());
                    if (pieces) {
                        const std::u16string_view piece = TakePiece(*data, cursor);
                        if (CellNeedsQuoting(mode, piece.data(), int64_t(piece.size()), data->m_dwFlags))
                            AppendQuotedCell(mode, piece.data(), int64_t(piece.size()), cell);
                        else
                            cell.append(piece);
                    } else {
                        cell.append(cellText);
                    }
                    typedEnd = at + int64_t(cell.size());
                    if (insert && has)
                        cell.append(sep, size_t(sepLen));
                }
                if (int64_t(old.size()) - removed + int64_t(cell.size()) > LongestLine) {
                    status = E_SET_LINE_TOO_LONG;
                    NoteFailedLine(*data, y);
                    break;
                }
                line.append(old.substr(0, size_t(at)));
                line.append(cell);
                line.append(old.substr(size_t(at + removed)));
                // The new cell's stored text (the pieces ran out: an empty cell), a view of line.
                const std::u16string_view newCell =
                    typedStart >= 0 ? std::u16string_view(line).substr(size_t(typedStart), size_t(typedEnd - typedStart))
                                    : std::u16string_view();
                const size_t before = line.size();
                if (!KeepSetCells(mode, old, line, column, -1, newCell, insert, false, cells, wantCells)) {
                    status = E_CELL_NOT_HELD;
                    NoteFailedLine(*data, y);
                    break;
                }
                if (typedStart >= 0 && line.size() != before) {
                    // Written again: the typed cell's places are those of its cell now.
                    cells.clear();
                    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells,
                                     nullptr, nullptr);
                    if (size_t(column) < cells.size()) {
                        typedStart = cells[size_t(column)].m_nBegin;
                        typedEnd = cells[size_t(column)].m_nEnd;
                    }
                }
            }
            if (int64_t(line.size()) > LongestLine) {
                status = E_SET_LINE_TOO_LONG;
                NoteFailedLine(*data, y);
                break;
            }
            if (y == data->m_nFaultLine) {
                NoteFailedLine(*data, y);
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                status = data->m_nFaultStatus;
                break;
            }
            // A line whose new text is the text it holds is not stored: it keeps its place in
            // the source file and its changed mark as they were.
            const bool differs = std::u16string_view(line) != old;
            if (differs) {
                const ov::HRESULT stored = StoreLine<TStorage>(doc, rec, y, line.data(), int64_t(line.size()), slot);
                if (ov::Failed(stored)) {
                    status = stored;
                    NoteFailedLine(*data, y);
                    break;
                }
                ++slot->nCount;  // counted as it is stored: an escape later keeps the count
            }
            if (TVariant == ESetColVariant::Range ? differs : true)
                status = 0;
            if (!insert && typedStart >= 0 && data->m_pTypedCells) {
                CTypedCells& out = *data->m_pTypedCells;
                const int64_t index = out.m_yEnd - 1 - y;
                if (index >= 0 && size_t(index) < out.m_cellEnds.size() && size_t(index) < out.m_sels.size()) {
                    out.m_cellEnds[size_t(index)] = CCellPos{column, y, int32_t(typedStart), int32_t(typedEnd)};
                    const int32_t anchor = int32_t(out.m_bKeepSel ? typedStart : typedEnd);
                    out.m_sels[size_t(index)] = CSel{y, y, y, anchor, int32_t(typedEnd), int32_t(typedEnd), -1};
                    ++typed;
                }
            }
            if (pieces && !insert && !cursor)
                break;  // this line took the last piece
        }
        if (status < 0)
            break;
        const bool more = pieces ? ClaimWithPieces(*data, first, end, cursor) : ClaimNextBlock(*data, first, end);
        if (!more)
            break;
    }
    data->m_nTypedCount.fetch_add(typed, std::memory_order_relaxed);
    return status;
}

template <EColStorage TStorage>
int32_t SetColumnLoop2(CDocCore* doc, CSetColumnData* data, CSetColumnUniqData* slot)
{
    const bool block = data->m_nColumn < data->m_nLastColumn;
    const bool oneUnit = data->m_nDelimiterLen == 1;
#define OV_SET_COLUMN_PICK(K)                                                                                 \
    if (block)                                                                                                \
        return SetColumnLoop2<TStorage, K, ESetColVariant::Range>(doc, data, slot);                           \
    return oneUnit ? SetColumnLoop2<TStorage, K, ESetColVariant::Char>(doc, data, slot)                       \
                   : SetColumnLoop2<TStorage, K, ESetColVariant::Str>(doc, data, slot);
    switch (CsvKindOf(*data->m_pMode)) {
    case ECsvKind::Escape:
        OV_SET_COLUMN_PICK(ECsvKind::Escape)
    case ECsvKind::Quote:
        OV_SET_COLUMN_PICK(ECsvKind::Quote)
    case ECsvKind::Plain:
        break;
    }
    OV_SET_COLUMN_PICK(ECsvKind::Plain)
#undef OV_SET_COLUMN_PICK
}

int32_t CDocCore::SetColumnLoop2(CSetColumnData* data, CSetColumnUniqData* slot)
{
    OnThreadStart(data, slot);
    TakeLineReadFailure();  // a cause noted on this thread before the run is none of its own
    int32_t status = 0;
    auto run = [&] {
        switch (SetColumnStorageOf(this)) {
        case EColStorage::Mem:
            status = ::SetColumnLoop2<EColStorage::Mem>(this, data, slot);
            break;
        case EColStorage::W:
            status = ::SetColumnLoop2<EColStorage::W>(this, data, slot);
            break;
        case EColStorage::A:
            status = ::SetColumnLoop2<EColStorage::A>(this, data, slot);
            break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        status = ov::E_OUTOFMEMORY;
        if (data->m_nFailedLine.load(std::memory_order_relaxed) < 0)
            NoteFailedLine(*data, slot->nBlockFirst);
    }
    // Texts queued for the temporary line file are written on every way out: their lines
    // already point at them.
    return EndWritingSlot(this, *data, slot->pThreadContext, status);
}

int32_t CDocCore::SetColumnLoop1(int32_t column, int64_t first, int64_t end, const char16_t* text,
                                 const char16_t* textEnd, const char16_t* lineDelimiter, uint32_t flags,
                                 const char16_t* cellText, int32_t* threads, int32_t lastColumn, CTypedCells* typed,
                                 int64_t* failedLine, int64_t* changedLines, int64_t cellTextLen)
{
    if (failedLine)
        *failedLine = -1;
    if (changedLines)
        *changedLines = 0;
    if (end <= first)
        return 1;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || mode->m_nDelimiterLen < 1)
        return ov::E_FAIL;
    if (column < 0 || first < 0 || end > GetLineCount())
        return E_BAD_ARGUMENT;
    const bool pieces = lineDelimiter && lineDelimiter[0];
    const bool block = column < lastColumn;
    // The caller's text ends at textEnd (a U+0000 inside it is text), or without an end at
    // its first NUL: the pieces and their count agree.
    // An end before the text, or an end or a length without a text, is refused.
    if ((textEnd && (!text || textEnd < text)) || (!cellText && cellTextLen > 0))
        return E_BAD_ARGUMENT;
    const char16_t* textStop = textEnd;
    if (text && !textStop)
        textStop = text + std::char_traits<char16_t>::length(text);
    if (!cellText)
        cellText = u"";
    if (cellTextLen < 0)
        cellTextLen = int64_t(std::char_traits<char16_t>::length(cellText));
    if (cellTextLen > INT32_MAX)
        return E_BAD_ARGUMENT;
    const int32_t cellLen = int32_t(cellTextLen);
    const int32_t lineDelimiterLen = pieces ? int32_t(std::u16string_view(lineDelimiter).size()) : 0;
    if (pieces && !block) {
        // A hidden line takes no piece while the hand-out counts one a line.
        if (flags & SetColumnSkipHidden)
            return E_BAD_ARGUMENT;
        // Always quoting without a quote character would write every piece empty.
        if ((flags & 3) == ovAlwaysQuote && !mode->m_bEscape && mode->m_chQ == 0)
            return E_BAD_ARGUMENT;
        if (!(flags & SetColumnNoPieceCheck) && text && textStop > text &&
            SkipStrCountW(text, textStop, lineDelimiter, lineDelimiterLen, long(end - first)))
            return E_MORE_PIECES_THAN_LINES;
    }
    if (mode->m_bEscape) {
        // A text the mode cannot hold as one cell (see StoredCellHeld) is refused before
        // any line changes: written, it would merge with the cell after it. A piece that
        // goes into a line's last cell (no cell of the line after the column) is held.
        bool held = true;
        ov::HRESULT unread = 0;
        CDocLineSource lines(this);
        const auto sepFollows = [&](int64_t y, int32_t x) {
            const char16_t* p = nullptr;
            int32_t n = 0;
            if (lines.ReadLine(y, p, n) != 0) {
                unread = ov::E_FAIL;  // the line cannot be read: nothing is changed
                return true;
            }
            int count = 0, problem = -1;
            CountSepLine(*mode, false, nullptr, p, p + n, &count, &problem, 0);
            return count > x;
        };
        auto check = [&] {
            if (!pieces || block) {
                // One text for every line is judged as if a separator followed it.
                held = StoredCellHeld(*mode, cellText, cellLen);
                return;
            }
            if (!text)
                return;
            CSetColumnData probe;
            probe.m_pszLineDelimiter = lineDelimiter;
            probe.m_nLineDelimiterLen = lineDelimiterLen;
            probe.m_pszTextEnd = textStop;
            const char16_t* cursor = text;
            std::u16string written;
            for (int64_t y = first; y < end && cursor && held && !unread; ++y) {
                const std::u16string_view piece = TakePiece(probe, cursor);
                written.clear();
                if (CellNeedsQuoting(*mode, piece.data(), int64_t(piece.size()), flags))
                    AppendQuotedCell(*mode, piece.data(), int64_t(piece.size()), written);
                else
                    written.assign(piece);
                held = StoredCellHeld(*mode, written.data(), int64_t(written.size())) || !sepFollows(y, column);
            }
        };
        if (!ov::CallCatchNoMemory(check))
            return ov::E_OUTOFMEMORY;
        if (unread < 0)
            return unread;
        if (!held)
            return E_CELL_NOT_HELD;
    }
    if (UsesTempFile())
        ReleasePendingLines();

    CSetColumnData data;
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = end;
    // The running edit's progress (begun by the entry), else the document's own.
    data.m_pProgress = m_pEditProgress ? m_pEditProgress : GetProgress();
    data.m_bUseArena = 1;
    data.nForceSlots = m_nColumnSlotsForTest;
    data.nMinLinesForTest = m_nColumnMinLinesForTest;
    data.m_pMode = mode;
    data.m_pszDelimiter = mode->m_szDelimiter;
    data.m_nDelimiterLen = mode->m_nDelimiterLen;
    data.m_nColumn = column;
    data.m_nLastColumn = lastColumn;
    if (pieces && !block) {
        data.m_pszLineDelimiter = lineDelimiter;
        data.m_nLineDelimiterLen = lineDelimiterLen;
        data.m_pszText = text ? text : u"";
        data.m_pszTextEnd = text ? textStop : data.m_pszText;
        data.m_pszNextText = data.m_pszText;
    } else {
        data.m_pszCellText = cellText;
        data.m_nCellTextLen = cellLen;
    }
    data.m_dwFlags = flags;
    data.m_pTypedCells = block ? nullptr : typed;
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    const uint8_t inFileOrder = m_bFileOrderIntact.load();
    m_bFileOrderIntact = 0;  // the workers' stores find it clear and leave it
    int32_t used = 0;
    int64_t changed = 0;  // the workers' stored lines, added after any run but a cancelled one
    const ov::HRESULT status =
        WalkMapViews<CSetColumnData, CSetColumnUniqData, &CDocCore::SetColumnLoop2>(this, data, &changed, 0, &used);
    // A walk that stored no line left every record where the file has it.
    if (status >= 0 && changed == 0)
        m_bFileOrderIntact = inFileOrder;
    if (threads)
        *threads = std::max(*threads, used);
    if (typed && !block)
        typed->m_bDone = status >= 0 && data.m_nTypedCount.load() == end - first;
    if (failedLine && status < 0)
        *failedLine = data.m_nFailedLine.load();
    if (changedLines)
        *changedLines = changed;
    return status;
}

template <bool TValue>
void CDocCore::SetStrLineModifiedFlag(int64_t first, int64_t last)
{
    static_assert(TValue, "only the marking instance exists");
    if (last < 0)
        last = GetLineCount();
    last = std::min(last, GetLineCount());
    if (first < 0)
        first = 0;
    if (first >= last)
        return;
    const int64_t n = last - first;
    auto mark = [this](int64_t from, int64_t to) {
        for (int64_t y = from; y < to; ++y)
            if (CStrLine* rec = RecordAt(y))
                MarkLineModified(rec);
    };
    if (n < ParallelMarkLines || g_nMaxThread < 2) {
        mark(first, last);
        return;
    }
    const int64_t hardware = std::clamp<int64_t>(int64_t(std::thread::hardware_concurrency()), 1, 1024);
    ParallelSortDetail::ParallelForStatic(first, last, std::max<int64_t>(n / (16 * hardware), 1), mark);
}

template void CDocCore::SetStrLineModifiedFlag<true>(int64_t, int64_t);

#define OV_SET_COLUMN_WORKERS(S, K)                                                                            \
    template int32_t SetColumnLoop2<S, K, ESetColVariant::Range>(CDocCore*, CSetColumnData*, CSetColumnUniqData*); \
    template int32_t SetColumnLoop2<S, K, ESetColVariant::Char>(CDocCore*, CSetColumnData*, CSetColumnUniqData*);  \
    template int32_t SetColumnLoop2<S, K, ESetColVariant::Str>(CDocCore*, CSetColumnData*, CSetColumnUniqData*);
#define OV_SET_COLUMN_STORAGE(S)                                                                               \
    OV_SET_COLUMN_WORKERS(S, ECsvKind::Escape)                                                                 \
    OV_SET_COLUMN_WORKERS(S, ECsvKind::Quote)                                                                  \
    OV_SET_COLUMN_WORKERS(S, ECsvKind::Plain)                                                                  \
    template int32_t SetColumnLoop2<S>(CDocCore*, CSetColumnData*, CSetColumnUniqData*);
OV_SET_COLUMN_STORAGE(EColStorage::Mem)
OV_SET_COLUMN_STORAGE(EColStorage::W)
OV_SET_COLUMN_STORAGE(EColStorage::A)
#undef OV_SET_COLUMN_STORAGE
#undef OV_SET_COLUMN_WORKERS
