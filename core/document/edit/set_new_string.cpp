// Replacing the whole text of a line: in memory (SetNewString), or, for a line whose text
// is kept in the document's temporary line file, in that file (SetStrLineText).

#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>
#include <string>

namespace {

/// Stores the n units (n > 0) of a line not in memory in the temporary line file: over its
/// old place when the line's text lies there, the new one is no longer and the place lies
/// in one block of the file (a write within one block is whole or not at all); else
/// appended at the file's end. 0, or 0x80004005 when the file refuses the write: the line
/// keeps its old place and byte length.
ov::HRESULT StoreInLineFile(CStrLine* rec, CDocCore* doc, const char16_t* text, int32_t n)
{
    CStrLineFile& store = doc->m_TempLineFile;
    const uint32_t bytes = 2 * uint32_t(n);
    const bool staged = (rec->m_wFlags & LineFlag::Staged) != 0;
    if (!staged && !rec->InSourceFile() && rec->m_cbStored >= bytes && rec->GetStoredPos() != UnreadableStoredPos &&
        store.InOneBlock(rec->GetStoredPos(), bytes)) {
        if (!store.WriteLocked(rec->GetStoredPos(), text, bytes))
            return ov::E_FAIL;
    } else {
        uint64_t pos = 0;
        if (!store.Append(text, bytes, pos))
            return ov::E_FAIL;
        rec->SetStoredPos(pos);
        // A staged line's position was an offset in a worker's buffer: it has its own now.
        rec->m_wFlags &= uint16_t(~LineFlag::Staged);
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    }
    rec->m_cbStored = bytes;
    return ov::S_OK;
}

}  // namespace

ov::HRESULT CStrLine::SetNewString(CDocCore* doc, const char16_t* text, int32_t n, int64_t line, bool markEdited)
{
    if (n < 0)
        n = text ? int32_t(std::char_traits<char16_t>::length(text)) : 0;
    if (!text)
        n = 0;
    // The text may lie in this line's own block: a block reserved in place keeps its start
    // and a block that moves leaves the old one in the arena, so a move of the units is
    // enough, never a copy first.
    char16_t* dst = ReserveLineCapacity(this, doc, n);
    if (!dst)
        return ov::E_OUTOFMEMORY;
    if (n > 0)
        std::memmove(dst, text, size_t(n) * 2);
    dst[n] = 0;
    CalcRetPos(doc, 0, line);
    if (markEdited)
        MarkEdited(doc);
    else
        m_wFlags |= LineFlag::Held;
    return ov::S_OK;
}

ov::HRESULT SetStrLineText(CStrLine* rec, CDocCore* doc, const char16_t* text, int32_t n, int64_t line)
{
    if (n < -4)
        ov::RaiseBadSize();
    if (n < 0)
        n = text ? int32_t(std::char_traits<char16_t>::length(text)) : 0;
    if (rec->m_pText || !doc->UsesTempFile())
        return rec->SetNewString(doc, text, n, line, true);
    if (n == 0 || !text) {
        rec->m_cbStored = 0;
        rec->m_wFlags &= uint16_t(~LineFlag::Staged);
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else if (const ov::HRESULT stored = StoreInLineFile(rec, doc, text, n); ov::Failed(stored)) {
        return stored;
    }
    rec->m_wFlags &= uint16_t(~(LineFlag::Held | LineFlag::LayoutMark));
    rec->MarkEdited(doc);
    return ov::S_OK;
}
