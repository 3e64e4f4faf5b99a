#pragma once
// The reader of a line's text for the whole-document column workers, by storage kind:
// lines in memory, lines of a UTF-16 file (or temporary line file), lines of a byte-
// encoding file, each file kind through the mapped view or the block reader.

#include "core/document/doc_core.h"
#include "core/document/doc_parallel.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

enum class EColStorage : uint8_t { Mem, W, A };

/// The marks of a line whose text a column worker rewrote in memory: held, changed, its
/// layout mark and character flags cleared, no longer the source file's bytes.
inline void MarkLineModified(CStrLine* rec)
{
    rec->m_wFlags = uint16_t((rec->m_wFlags | LineFlag::Held | LineFlag::Changed) & ~LineFlag::LayoutMark);
    rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    rec->m_cbStored = 0;
    if (rec->m_pText && rec->m_pText != &EmptyStrStruct)
        rec->m_pText->m_byCharFlags = 0;
}

/// Writes the n units of text (n > 0; they may lie inside block) into block with their
/// terminator and makes them the line's text, marked changed: the one block write of every
/// store of a line held in memory.
inline void PutLineInBlock(CStrLine* rec, StrStruct* block, const char16_t* text, int32_t n)
{
    std::memmove(block->Text(), text, size_t(n) * 2);
    block->Text()[n] = 0;
    block->m_nLen = n;
    rec->m_pText = block;
    MarkLineModified(rec);
}

/// A line held in memory gets its new text (n units): in place when its block is long
/// enough, else in a new block of the slot's heap (with ahead, by `CMyHeap2Base::ReserveAhead`,
/// for a worker that stores line after line). False when the heap has no room (the line then
/// keeps its text).
inline bool StoreLineInMemory(CStrLine* rec, const char16_t* text, int32_t n, CMyHeap2Base* heap, bool ahead = false)
{
    StrStruct* block = rec->m_pText && rec->m_pText != &EmptyStrStruct ? rec->m_pText : nullptr;
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
    } else {
        if (!block || block->m_nLen < n) {
            const int64_t bytes = StrStructBytes(n);
            block = !heap   ? nullptr
                    : ahead ? static_cast<StrStruct*>(heap->ReserveAhead(bytes))
                            : static_cast<StrStruct*>(heap->Reserve(bytes));
            if (!block)
                return false;
            block->m_bySpare = 0;
        }
        PutLineInBlock(rec, block, text, n);
        return true;
    }
    MarkLineModified(rec);
    return true;
}

inline bool StoreLineInMemory(CStrLine* rec, const std::u16string& text, CMyHeap2Base* heap)
{
    return StoreLineInMemory(rec, text.data(), int32_t(text.size()), heap);
}

/// A line's text as a worker reads it: p null with n 0 for an empty line.
struct CColText {
    const char16_t* p = nullptr;
    int32_t n = 0;
};

/// A document whose lines may lie in a file: its source file read in place, or a
/// temporary line file.
inline bool ColumnsFileBacked(const CDocCore* doc)
{
    return doc->UsesTempFile() || doc->ReadsLinesInPlace();
}

/// The units a column worker's line buffer holds: the longest line (by either measure, and
/// the wrap width when withWrap) and 96 more, at most 0x7FFFFE00.
inline int64_t ColumnLineUnits(const CDocCore* doc, bool withWrap = false)
{
    int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
    if (withWrap)
        longest = std::max<int64_t>(longest, doc->m_nWrapWidth);
    return std::min<int64_t>(longest + 96, 0x7FFFFE00);
}

/// Which heap a column worker slot's texts go to when the run gave it none.
enum class EColumnHeap : uint8_t {
    Given,          ///< the slot's own (null stays null)
    DocumentFirst,  ///< the document's first heap when the slot has none
};

/// The start of a column worker slot: its heap, then its read context on that heap (owned
/// by the slot). True when the document's lines lie in a file, so the slot's read buffers
/// are needed (sized by `ColumnLineUnits`).
inline bool StartColumnSlot(CDocCore* doc, CParallelSlot& slot, EColumnHeap heap)
{
    if (heap == EColumnHeap::DocumentFirst && !slot.pHeap)
        slot.pHeap = doc->FirstHeap();
    slot.pThreadContext = new CThreadBuf(doc, true, false);
    slot.pThreadContext->m_pHeap = slot.pHeap;
    return ColumnsFileBacked(doc);
}

/// The column runs' progress: its message (a string id) and the lines between two reports.
inline constexpr uint16_t ColumnProgressMessage = 534;
inline constexpr int ColumnProgressEveryLines = 20000;

/// The edit progress of a whole-document column run over lines lines, begun with the run's
/// title (a string id) and started; then, for lines in a file, the lines held pending are
/// released. Null when the document shows no edit progress.
inline CDocProgress* StartColumnRun(CDocCore* doc, uint32_t title, int64_t lines)
{
    CDocProgress* progress = doc->m_pEditProgress;
    if (progress) {
        progress->Begin(title, nullptr, true, false, false);
        progress->Start(ColumnProgressEveryLines, lines, ColumnProgressMessage, false);
    }
    if (ColumnsFileBacked(doc))
        doc->ReleasePendingLines();
    return progress;
}

/// The head of a rewriting column run's shared record: the lines [first, end), progress,
/// new text in an arena per slot (recycled around the rewrite when recycle or the
/// document's test seam says so), the temporary line file flushed after the run, and the
/// tests' slot seams.
inline void SetUpColumnRun(const CDocCore* doc, CParallelData& data, int64_t first, int64_t end,
                           CDocProgress* progress, bool recycle = false)
{
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_pProgress = progress;
    data.m_bUseArena = 1;
    data.m_bRecycleArena = uint8_t((recycle || doc->m_bColumnRecycleForTest) ? 1 : 0);
    data.bFlushTempFile = 1;
    data.nForceSlots = doc->m_nColumnSlotsForTest;
    data.nMinLinesForTest = doc->m_nColumnMinLinesForTest;
}

/// The storage kind of the document (code page 65540 is the caller's to refuse).
inline EColStorage ColumnStorageOf(const CDocCore* doc)
{
    if (!ColumnsFileBacked(doc))
        return EColStorage::Mem;
    // The bytes are read as the file holds them: by the file's code page.
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 ? EColStorage::W : EColStorage::A;
}

/// Reads a line into text (buf: the decode scratch, ctx: the thread's read context);
/// false when a file-backed line with stored bytes gave no text (a read failure, which
/// fails the run, never an empty line).
template <EColStorage TStorage, bool TMapped>
bool ReadColumnLine(CDocCore* doc, const CStrLine* rec, CLineBuf& buf, CThreadBuf* ctx, CColText& text)
{
    text = {};
    if (rec->m_pText || TStorage == EColStorage::Mem) {
        if (rec->m_pText) {
            text.p = rec->m_pText->Text();
            text.n = rec->m_pText->m_nLen;
        }
        return true;
    }
    CStrPtrT<char16_t> out;
    if constexpr (TStorage == EColStorage::W) {
        if constexpr (TMapped)
            rec->GetTextPtrCtx2(doc, out, buf, ctx);
        else
            rec->GetTextPtrCtx(doc, out, buf, ctx);
    } else {
        if constexpr (TMapped)
            rec->GetStrPtrBufCtx2(doc, out, buf, ctx);
        else
            rec->GetStrPtrBufCtx(doc, out, buf, ctx);
    }
    if (!out.m_p)
        return rec->m_cbStored == 0;
    text.p = out.m_p;
    text.n = out.m_nLen;
    return true;
}

/// The status a worker fails with: a bare failure (0x80004005) after a line read of this
/// thread failed for a cause it noted (the temporary line file could not give the line back,
/// memory ran out) is that cause, so that the user is told why; any other status as it is.
/// Takes the note.
inline ov::HRESULT ColumnFailureStatus(ov::HRESULT status)
{
    const ov::HRESULT noted = TakeLineReadFailure();
    if (status == ov::E_FAIL && (noted == ov::E_LINE_FILE_UNREADABLE || noted == ov::E_OUTOFMEMORY))
        return noted;
    return status;
}

/// The flush fault of a worker with none.
struct CNoFlushFault {
    bool operator()() const { return false; }
};

/// The body of a column worker that stages texts for the temporary line file: the worker of
/// the document's storage (select(std::integral_constant<EColStorage, S>{})) inside an
/// out-of-memory scope (0x8007000E), then the flush of the staged texts on every way out (a
/// failed flush fails the worker with 0x80004005); either failure stops the other workers.
/// A bare failure after a line read that failed for a noted cause is that cause
/// (`ColumnFailureStatus`).
/// A file-backed document in the hexadecimal view answers 0x80004001. `flushFault()`, asked
/// after the flush of a temporary line file, true fails that flush as a failed write would
/// (the fault tests' hook).
template <class TData, class TSlot, class TSelect, class TFlushFault = CNoFlushFault>
int32_t RunColumnWorker(CDocCore* doc, TData* data, TSlot* slot, TSelect&& select, TFlushFault flushFault = {})
{
    doc->OnThreadStart(data, slot);
    TakeLineReadFailure();  // a cause noted on this thread before the run is none of its own
    const bool file = ColumnsFileBacked(doc);
    if (file && doc->m_nFileCodePage == 65540)
        return int32_t(0x80004001u);
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(doc)) {
        case EColStorage::Mem: status = select(std::integral_constant<EColStorage, EColStorage::Mem>{}); break;
        case EColStorage::W: status = select(std::integral_constant<EColStorage, EColStorage::W>{}); break;
        case EColStorage::A: status = select(std::integral_constant<EColStorage, EColStorage::A>{}); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    // Every failed read ends the worker: its noted cause is taken here, before the flush,
    // so that a failed flush is never told as a line that could not be read.
    status = int32_t(ColumnFailureStatus(status));
    // Staged lines already hold positions in the staging buffer; the flush may itself run
    // out of memory, which is a failed flush too.
    bool flushed = true;
    auto flush = [&] { flushed = doc->FlushThreadBuf(*slot->pThreadContext); };
    if (file && doc->UsesTempFile() && slot->pThreadContext && (!ov::CallCatchNoMemory(flush) || flushFault()))
        flushed = false;
    if (!flushed) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        if (status >= 0)
            status = int32_t(0x80004005u);
    }
    return status;
}
