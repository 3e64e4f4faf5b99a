// Moving a line's text between memory, the source file and the temporary line file.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/read_text.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void MakeEmpty(CStrLine* line)
{
    line->m_pText = &EmptyStrStruct;
    line->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
}

// A loaded block: n units from the first arena, length set, flags and layout mark clear.
StrStruct* TakeLoadBlock(CStrLine* line, CDocCore* doc, int64_t n)
{
    StrStruct* block = doc->AllocText(n);
    if (!block)
        return nullptr;
    block->m_nLen = int32_t(n);
    block->m_byCharFlags = 0;
    block->m_bySpare = 0;
    block->Text()[n] = 0;
    line->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    return block;
}


/// The check after a copy of a line's bytes out of the source file: the whole watch, or
/// under a load pass only its fault count (the pass checks the file once at its end).
ov::HRESULT CheckCopied(const CSourceWatch& watch, const CSourceLoadPass* pass)
{
    return pass ? watch.CheckFaults() : watch.Check();
}

/// Status of a copy of a line's bytes out of the source file: the map-fault guard ends a
/// copy the file's shrinking cuts short, and the watch begun before the copy tells a file
/// changed before or during it, whose bytes are zeros or another program's.
ov::HRESULT CopySourceBytes(const CSourceWatch& watch, const CSourceLoadPass* pass, const char* bytes, uint32_t n,
                            char* copy)
{
    auto read = [&] { std::memcpy(copy, bytes, n); };
    if (!ov::GuardedMapAccess(read))
        return E_SOURCE_CHANGED;
    return CheckCopied(watch, pass);
}

/// status, noted as the cause of a failed load (`NoteLineReadFailure`) when it is one.
ov::HRESULT NotedFailure(ov::HRESULT status)
{
    if (status < 0)
        NoteLineReadFailure(status);
    return status;
}

/// Loads a line whose text lies in the source file: its bytes are copied out of the file
/// and taken only while the file is as it was opened. A file changed on disk fails with
/// 0x8007001E and leaves the line as it was. Under a load pass (`CSourceLoadPass`) the
/// file is checked once by the pass, and the line is marked for it.
ov::HRESULT LoadFromSource(CStrLine* line, CDocCore* doc, uint64_t pos)
{
    const uint32_t n = line->m_cbStored;
    CMyFile& file = doc->m_File;
    CSourceLoadPass* const pass = CSourceLoadPass::Covering(*doc);
    const CSourceWatch watch(*doc);
    char* buffer = static_cast<char*>(std::malloc(size_t(n) + 64));
    if (!buffer)
        return ov::E_OUTOFMEMORY;
    ov::HRESULT status = ov::E_FAIL;
    bool copied = false;
    if (doc->m_nFileCodePage != 65538) {
        const char* bytes = nullptr;
        if (file.IsOpen()) {
            if (doc->UseLockedReaders())
                bytes = file.MapRange(pos, n, doc->m_bSortedSinceSave, doc->SharedThreadBuf()->m_window);
            else
                bytes = file.GetBytes(pos, n, doc->m_bSortedSinceSave);
        }
        if (bytes) {
            copied = true;
            status = CopySourceBytes(watch, pass, bytes, n, buffer);
        } else if (watch.Check() >= 0) {
            OnCriticalError(13);
        }
    }
    if (!copied) {
        CReadWindow direct;
        if (file.IsOpen() && file.ReadRangeUnlocked(buffer, pos, n, true, direct)) {
            copied = true;
            status = CheckCopied(watch, pass);
        } else if (const ov::HRESULT changed = watch.Check(); changed < 0) {
            status = changed;
        } else {
            OnCriticalError(12);
        }
    }
    if (copied && status >= 0)
        status = line->LoadSub(doc, buffer, n);
    std::free(buffer);
    if (pass && status >= 0) {
        line->m_byFlags |= LINE_LOADED_IN_PASS;
        pass->NoteLoaded();
    }
    return status;
}

}  // namespace

bool CStrLine::MapSourceBytes(CDocCore* doc, int64_t /*line*/, uint32_t n, const char*& bytes)
{
    bytes = nullptr;
    if (!doc->m_File.IsOpen())
        return true;
    bytes = doc->m_File.GetBytes(GetStoredPos(), n, doc->m_bSortedSinceSave);
    return bytes == nullptr;
}

ov::HRESULT CStrLine::LoadSub(CDocCore* doc, const char* bytes, uint32_t n)
{
    const uint32_t page = doc->m_nFileCodePage;
    std::vector<char> swapped;
    if (page == 65538 && n > 1) {
        swapped.resize(n);
        memcpySwap(swapped.data(), bytes, n & ~1ul);
        bytes = swapped.data();
    }
    if (page == 65537 || page == 65538) {
        if (n <= 1) {
            MakeEmpty(this);
            return ov::S_OK;
        }
        StrStruct* block = TakeLoadBlock(this, doc, n / 2);
        if (!block)
            return ov::E_OUTOFMEMORY;
        std::memcpy(block->Text(), bytes, size_t(n / 2) * 2);
        m_pText = block;
        return ov::S_OK;
    }
    if (page == 65540) {
        StrStruct* block = TakeLoadBlock(this, doc, 3 * int64_t(n));
        if (!block)
            return ov::E_OUTOFMEMORY;
        BytesToHexText(reinterpret_cast<const uint8_t*>(bytes), n, block->Text());
        m_pText = block;
        return ov::S_OK;
    }
    if (n == 0) {
        MakeEmpty(this);
        return ov::S_OK;
    }
    StrStruct* block = doc->AllocText(n);
    if (!block)
        return ov::E_OUTOFMEMORY;
    int32_t units;
    if (doc->m_bSingleByteCP) {
        for (uint32_t i = 0; i < n; ++i)
            block->Text()[i] = doc->m_aByteTable[uint8_t(bytes[i])];
        units = int32_t(n);
    } else {
        errno = 0;
        units = ov::MultiByteToUtf16(page, 0, bytes, int(n), block->Text(), int(n));
        if (units == 0 && errno != 0) {
            // More units than bytes, or a failure: never an empty line in the text's place.
            std::vector<char16_t> text;
            const int64_t converted = ConvertBytes(page, bytes, int64_t(n), text);
            if (converted < 0)
                return ov::LastErrorFailure();
            block = doc->AllocText(converted);
            if (!block)
                return ov::E_OUTOFMEMORY;
            std::memcpy(block->Text(), text.data(), size_t(converted) * 2);
            units = int32_t(converted);
        }
    }
    block->m_nLen = units;
    block->m_byCharFlags = 0;
    block->Text()[units] = 0;
    m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    m_pText = block;
    return ov::S_OK;
}

ov::HRESULT CStrLine::Load(CDocCore* doc)
{
    if (m_cbStored == 0) {
        MakeEmpty(this);
        return ov::S_OK;
    }
    const uint64_t pos = GetStoredPos();
    if (InSourceFile())
        return NotedFailure(LoadFromSource(this, doc, pos));
    char* buffer = static_cast<char*>(std::malloc(size_t(m_cbStored) + 64));
    if (!buffer)
        return NotedFailure(ov::E_OUTOFMEMORY);
    CStrLineFile& store = doc->m_TempLineFile;
    const bool read = doc->UseLockedReaders() ? store.ReadLocked(buffer, pos, m_cbStored) : store.Read(buffer, pos, m_cbStored);
    ov::HRESULT status = ov::E_FAIL;
    if (!read) {
        // The load answers the plain failure; the refusal's words name the store.
        NoteLineReadFailure(ov::E_LINE_FILE_UNREADABLE);
    } else {
        if (m_cbStored == 1) {
            MakeEmpty(this);
            status = ov::S_OK;
        } else if (StrStruct* block = TakeLoadBlock(this, doc, m_cbStored / 2)) {
            std::memcpy(block->Text(), buffer, size_t(m_cbStored / 2) * 2);
            m_pText = block;
            status = ov::S_OK;
        } else {
            status = NotedFailure(ov::E_OUTOFMEMORY);
        }
    }
    std::free(buffer);
    return status;
}

bool CStrLine::WriteTemp(CDocCore* doc, const char16_t* text, int64_t n, bool replaceNul, CLineBuf* buf)
{
    if (replaceNul && !buf)
        return false;
    CStrLineFile& store = doc->m_TempLineFile;
    const uint64_t pos = store.m_nEnd;
    const uint64_t bytes = 2 * uint64_t(n);
    if (n > 0) {
        const char16_t* from = text;
        if (replaceNul) {
            if (buf->m_n < n + 32 && !buf->GetBufNoThrow(int(n + 32)))
                return false;
            for (int64_t i = 0; i < n; ++i)
                buf->m_p[i] = text[i] ? text[i] : u' ';
            from = buf->m_p;
        }
        if (!store.Write(pos, from, uint32_t(bytes)))
            return false;
    }
    m_cbStored = uint32_t(bytes);
    m_dwPosLow = uint32_t(pos);
    if (pos >> 32)
        m_wFlags = uint16_t((m_wFlags & ~LineFlag::PosHigh) | ((pos >> 32) & LineFlag::PosHigh));
    return true;
}

bool CStrLine::NeedsStoring() const
{
    if (!m_pText || m_pText == &EmptyStrStruct)
        return IsHeld();
    return IsHeld() || (m_cbStored == 0 && m_pText->m_nLen > 0);
}

bool CStrLine::StoreHeldText(CDocCore* doc)
{
    CStrLineFile& store = doc->m_TempLineFile;
    const uint64_t bytes = 2 * uint64_t(GetLength());
    if (bytes == 0) {
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else if (InSourceFile() || m_cbStored < bytes) {
        const uint64_t pos = store.m_nEnd;
        if (!store.Write(pos, GetText(), uint32_t(bytes))) {
            OnCriticalError(11);
            return false;
        }
        SetStoredPos(pos);
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else if (!store.Write(GetStoredPos(), GetText(), uint32_t(bytes))) {
        OnCriticalError(11);
        return false;
    }
    m_cbStored = uint32_t(bytes);
    m_wFlags &= uint16_t(~LineFlag::Held);
    return true;
}

// A text pointer goes only when the line is empty or a stored copy holds its current text.
// The store's block for it may find no memory: the line then stays held in memory, which
// is always sound, and nothing raises (scope guards flush lines as they end).
void CStrLine::FlushToTemp(CDocCore* doc)
{
    if (!doc->UsesTempFile())
        return;
    bool stored = true;
    auto store = [&] { stored = StoreHeldText(doc); };
    if (NeedsStoring() && (!ov::CallCatchNoMemory(store) || !stored))
        return;
    if (m_pText != &EmptyStrStruct)
        m_pText = nullptr;
    m_wFlags &= uint16_t(~LineFlag::Held);
}

ov::HRESULT CStrLine::StoreTextInLineFile(CDocCore* doc, const char16_t* text, int32_t n, CThreadBuf& staging)
{
    auto intoMemory = [&]() -> ov::HRESULT {
        if (n == 0) {
            m_pText = &EmptyStrStruct;
            m_byFlags &= uint8_t(~LINE_IN_SOURCE);
            return ov::S_OK;
        }
        if (!m_pText || m_pText == &EmptyStrStruct || m_pText->m_nLen < n) {
            StrStruct* block = doc->AllocText(n, staging.m_pHeap);
            if (!block)
                return ov::E_OUTOFMEMORY;
            m_pText = block;
        }
        std::memcpy(m_pText->Text(), text, size_t(n) * 2);
        m_pText->Text()[n] = 0;
        m_pText->m_nLen = n;
        m_pText->m_byCharFlags = 0;
        return ov::S_OK;
    };
    if (m_pText || !doc->UsesTempFile()) {
        ov::HRESULT status = intoMemory();
        if (ov::Failed(status))
            return status;
    } else if (n == 0) {
        m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        m_cbStored = 0;
        m_wFlags &= uint16_t(~LineFlag::Held);
    } else {
        const uint32_t bytes = 2 * uint32_t(n);
        // A staged copy is written over only in this worker's own buffer, where the line is
        // listed and its place lies within what is staged; a copy staged in another buffer
        // (or a place left unreadable) gets a new place.
        const bool ownStaged = (m_wFlags & LineFlag::Staged) != 0 && staging.m_pStaging &&
                               uint64_t(m_dwPosLow) + bytes <= staging.m_cbStaged &&
                               std::find(staging.m_anStagedLines.rbegin(), staging.m_anStagedLines.rend(),
                                         staging.m_nLine) != staging.m_anStagedLines.rend();
        const bool newPlace = InSourceFile() || m_cbStored < bytes || GetStoredPos() == UnreadableStoredPos ||
                              ((m_wFlags & LineFlag::Staged) != 0 && !ownStaged);
        if (newPlace) {
            bool staged = false;
            const int64_t at = doc->AppendBuffered(text, bytes, staging, &staged);
            if (at < 0)
                return ov::E_FAIL;
            SetStoredPos(uint64_t(at));
            m_wFlags = staged ? uint16_t(m_wFlags | LineFlag::Staged) : uint16_t(m_wFlags & ~LineFlag::Staged);
            m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        } else if (ownStaged) {
            // Still in this worker's staging buffer: its copy there is long enough.
            std::memcpy(staging.m_pStaging + m_dwPosLow, text, bytes);
        } else if (!doc->m_TempLineFile.WriteLocked(GetStoredPos(), text, bytes)) {
            return ov::E_FAIL;
        }
        m_cbStored = bytes;
        m_wFlags &= uint16_t(~LineFlag::Held);
    }
    if (m_pText)
        MarkEdited(doc);
    m_wFlags |= LineFlag::Changed;
    // Workers store lines at once: a mark already clear is not written again.
    if (doc->m_bFileOrderIntact)
        doc->m_bFileOrderIntact = 0;
    return ov::S_OK;
}
