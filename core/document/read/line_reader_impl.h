#pragma once
// The body of the line readers; included only by the instance units.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace ov::detail {

/// Makes buf hold at least units + 1 units; false (the cause noted) when it cannot: memory
/// ran out, or the line is longer than a buffer can be.
inline bool EnsureScratch(CLineBuf& buf, int64_t units)
{
    if (units + 1 <= int64_t(buf.m_n))
        return true;
    if (units > 0x7FFFFF00) {
        NoteLineReadFailure(ov::E_FAIL);
        return false;
    }
    if (buf.GetBufNoThrow(int(units + 35)))
        return true;
    NoteLineReadFailure(ov::E_OUTOFMEMORY);
    return false;
}

template <bool TLimit>
inline void HandOutNothing(CStrPtrT<char16_t>& out)
{
    if constexpr (TLimit) {
        out.m_p = NULL_STR;
        out.m_nLen = 0;
    }
}

/// A read that failed for cause: noted (`NoteLineReadFailure`), nothing handed out.
template <bool TLimit>
inline void FailRead(CStrPtrT<char16_t>& out, ov::HRESULT cause)
{
    NoteLineReadFailure(cause);
    HandOutNothing<TLimit>(out);
}

/// Why the source file's window gave no bytes: what it noted (memory for its buffer, the
/// file's read), else 0x80004005.
inline ov::HRESULT WindowFailure(const CReadWindow& window)
{
    return window.m_nFailure != 0 ? window.m_nFailure : ov::E_FAIL;
}

// Text in the temporary line file: a pointer into the cached block when the bytes lie in
// one block (whole text only), else a copy into the scratch buffer.
template <bool TLocked, bool TLimit>
void ReadFromLineFile(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx)
{
    uint32_t c = line.m_cbStored;
    if constexpr (TLimit)
        c = std::min(c, g_xColLimit.load(std::memory_order_relaxed)) & ~1u;
    if (c == 0)
        return HandOutNothing<TLimit>(out);
    if (!EnsureScratch(buf, c / 2))
        return HandOutNothing<TLimit>(out);
    CStrLineFile& store = doc->m_TempLineFile;
    const uint64_t pos = line.GetStoredPos();
    const bool resident = store.m_bAllCached.load(std::memory_order_acquire) != 0;
    if (!TLimit && store.IsOpen() && store.InOneBlock(pos, c)) {
        const uint32_t index = uint32_t(pos >> store.m_nBlockShift);
        CTempFileBlock* block = nullptr;
        if (!TLocked || resident) {
            block = store.GetBlockRead(index);
        } else if (ctx) {
            if (ctx->m_pPinned && ctx->m_pPinned->m_nIndex == int32_t(index)) {
                block = ctx->m_pPinned;
            } else {
                ctx->ReleasePin();
                block = ctx->m_pPinned = store.GetBlockLocked(index);
            }
        }
        // A block the cut store filled short holds none of this line's bytes there: the
        // copy below refuses the read rather than hand out the buffer's zeros.
        const uint64_t offset = pos & (store.BlockBytes() - 1);
        if (block && block->m_pData && offset + c <= block->Valid()) {
            out.m_p = reinterpret_cast<const char16_t*>(block->m_pData + offset);
            out.m_nLen = int32_t(c / 2);
            return;
        }
    }
    const bool copied = TLocked && !resident ? store.ReadLocked(buf.m_p, pos, c) : store.Read(buf.m_p, pos, c);
    if (!copied)
        return FailRead<TLimit>(out, ov::E_LINE_FILE_UNREADABLE);
    buf.m_p[c / 2] = 0;
    out.m_p = buf.m_p;
    out.m_nLen = int32_t(c / 2);
}

// The stored bytes of the source file, or null.
template <bool TLocked>
const char* SourceBytes(const CStrLine& line, CDocCore* doc, uint32_t c, CThreadBuf* ctx)
{
    CMyFile& file = doc->m_File;
    if (TLocked && ctx)
        return file.MapRange(line.GetStoredPos(), c, doc->m_bSortedSinceSave, ctx->m_window);
    return file.GetBytes(line.GetStoredPos(), c, doc->m_bSortedSinceSave);
}

template <ELineTextKind TKind, bool TLocked, bool TLimit>
void ReadFromSourceFile(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx)
{
    uint32_t c = line.m_cbStored;
    if constexpr (TLimit)
        c = std::min(c, g_xColLimit.load(std::memory_order_relaxed));
    const uint32_t page = doc->m_nFileCodePage;
    if constexpr (TKind == ELineTextKind::Wide) {
        c &= ~1u;
        if (page == 65538) {
            if (!EnsureScratch(buf, c / 2))
                return HandOutNothing<TLimit>(out);
            CMyFile& file = doc->m_File;
            CReadWindow& window = TLocked && ctx ? ctx->m_window : file.m_window;
            if (!window.m_pBuf && !(window.m_pBuf = file.AllocWindow()))
                return FailRead<TLimit>(out, ov::E_OUTOFMEMORY);
            const bool read = TLocked ? file.ReadRange(buf.m_p, line.GetStoredPos(), c, doc->m_bSortedSinceSave, window)
                                      : file.ReadRangeUnlocked(buf.m_p, line.GetStoredPos(), c, doc->m_bSortedSinceSave, window);
            if (!read) {
                OnCriticalError(12);
                return FailRead<TLimit>(out, WindowFailure(window));
            }
            memcpySwap(reinterpret_cast<char*>(buf.m_p), reinterpret_cast<const char*>(buf.m_p), c);
            buf.m_p[c / 2] = 0;
            out.m_p = buf.m_p;
            out.m_nLen = int32_t(c / 2);
            return;
        }
        const char* bytes = SourceBytes<TLocked>(line, doc, c, ctx);
        const CReadWindow& used = TLocked && ctx ? ctx->m_window : doc->m_File.m_window;
        if (!bytes && c > doc->m_File.BlockBytes()) {
            // Longer than one block window: copied out of the file piece by piece.
            if (!EnsureScratch(buf, c / 2))
                return HandOutNothing<TLimit>(out);
            CMyFile& file = doc->m_File;
            CReadWindow& window = TLocked && ctx ? ctx->m_window : file.m_window;
            const bool read = TLocked ? file.ReadRange(buf.m_p, line.GetStoredPos(), c, doc->m_bSortedSinceSave, window)
                                      : file.ReadRangeUnlocked(buf.m_p, line.GetStoredPos(), c, doc->m_bSortedSinceSave, window);
            if (!read)
                return FailRead<TLimit>(out, WindowFailure(window));
            buf.m_p[c / 2] = 0;
            out.m_p = buf.m_p;
            out.m_nLen = int32_t(c / 2);
            return;
        }
        if (!bytes)
            return FailRead<TLimit>(out, WindowFailure(used));
        if constexpr (TLimit) {
            if (!EnsureScratch(buf, c / 2))
                return HandOutNothing<TLimit>(out);
            std::memcpy(buf.m_p, bytes, c);
            buf.m_p[c / 2] = 0;
            out.m_p = buf.m_p;
        } else {
            out.m_p = reinterpret_cast<const char16_t*>(bytes);
        }
        out.m_nLen = int32_t(c / 2);
    } else if constexpr (TKind == ELineTextKind::Hex) {
        if (!EnsureScratch(buf, 3 * int64_t(c)))
            return HandOutNothing<TLimit>(out);
        const char* bytes = SourceBytes<TLocked>(line, doc, c, ctx);
        if (!bytes)
            return FailRead<TLimit>(out, WindowFailure(TLocked && ctx ? ctx->m_window : doc->m_File.m_window));
        out.m_nLen = int32_t(BytesToHexText(reinterpret_cast<const uint8_t*>(bytes), c, buf.m_p));
        buf.m_p[out.m_nLen] = 0;
        out.m_p = buf.m_p;
    } else {
        if (!EnsureScratch(buf, c))
            return HandOutNothing<TLimit>(out);
        const char* bytes = SourceBytes<TLocked>(line, doc, c, ctx);
        (void)page;
        if (bytes)
            return DecodeLineBytes(doc, bytes, c, buf, out);
        // A line longer than one block window is not mapped: its bytes are copied out of
        // the file piece by piece and decoded from the copy.
        CMyFile& file = doc->m_File;
        if (c <= file.BlockBytes())
            return FailRead<TLimit>(out, WindowFailure(TLocked && ctx ? ctx->m_window : file.m_window));
        std::unique_ptr<char[]> copy(new (std::nothrow) char[c]);
        if (!copy)
            return FailRead<TLimit>(out, ov::E_OUTOFMEMORY);
        CReadWindow& window = TLocked && ctx ? ctx->m_window : file.m_window;
        const bool read = TLocked ? file.ReadRange(copy.get(), line.GetStoredPos(), c, doc->m_bSortedSinceSave, window)
                                  : file.ReadRangeUnlocked(copy.get(), line.GetStoredPos(), c, doc->m_bSortedSinceSave,
                                                           window);
        if (!read)
            return FailRead<TLimit>(out, WindowFailure(window));
        DecodeLineBytes(doc, copy.get(), c, buf, out);
    }
}

}  // namespace ov::detail

template <ELineTextKind TKind, bool TLocked, bool TLimit>
void ReadLineText(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx)
{
    if (line.m_pText) {
        out.m_p = line.m_pText->Text();
        out.m_nLen = line.m_pText->m_nLen;
        return;
    }
    if (line.m_cbStored == 0) {
        // No text and no stored bytes: an empty line (as the split of an inserted text
        // leaves one in the line file), never a failed read.
        out.m_p = NULL_STR;
        out.m_nLen = 0;
        return;
    }
    if (line.InSourceFile())
        ov::detail::ReadFromSourceFile<TKind, TLocked, TLimit>(line, doc, out, buf, ctx);
    else
        ov::detail::ReadFromLineFile<TLocked, TLimit>(line, doc, out, buf, ctx);
}
