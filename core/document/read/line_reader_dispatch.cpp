// The choice of a line reader by code page and access mode, and the text accessors
// built on the readers.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {
// Runs the step from a line record to its UTF-16 text: a line held in memory is handed out
// directly, and another goes to the ReadLineText instance for the document's code page and access
// mode. The view accessors first try to take the bytes straight from the mapped view and fall back
// to those readers when the line lies outside it. A failed read leaves its cause in this
// per-thread note, so concurrent readers don't overwrite each other's; taking the note resets it
// to 0.
thread_local ov::HRESULT t_lineReadFailure = 0;
}  // namespace

void NoteLineReadFailure(ov::HRESULT status)
{
    t_lineReadFailure = status;
}

ov::HRESULT TakeLineReadFailure()
{
    const ov::HRESULT noted = t_lineReadFailure;
    t_lineReadFailure = 0;
    return noted;
}

namespace {

// Turns the run-time code page into a template argument, while locking and limiting stay fixed by
// the caller. A locked instance needs a real ctx; the unlocked callers here pass null.
template <bool TLocked, bool TLimit>
void ReadByKind(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx)
{
    switch (LineTextKindOf(doc->m_nFileCodePage)) {
    case ELineTextKind::Wide:
        return ReadLineText<ELineTextKind::Wide, TLocked, TLimit>(line, doc, out, buf, ctx);
    case ELineTextKind::Hex:
        return ReadLineText<ELineTextKind::Hex, TLocked, TLimit>(line, doc, out, buf, ctx);
    case ELineTextKind::Byte:
        return ReadLineText<ELineTextKind::Byte, TLocked, TLimit>(line, doc, out, buf, ctx);
    }
}

}  // namespace

void CStrLine::GetStrPtrBuf(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf) const
{
    // Text in memory is handed out by pointer, without a copy into buf, so it must not be used
    // after the line's text is replaced or freed.
    if (m_pText) {
        out.m_p = m_pText->Text();
        out.m_nLen = m_pText->m_nLen;
        return;
    }
    if (doc->UseLockedReaders())
        ReadByKind<true, false>(*this, doc, out, buf, doc->SharedThreadBuf());
    else
        ReadByKind<false, false>(*this, doc, out, buf, nullptr);
}

void CStrLine::GetStrPtrBufLimit(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, uint32_t cbLimit) const
{
    // Raised before the in-memory test, so the limit is in place whichever way the line is served.
    // A line in memory still comes back at its full length.
    RaiseColLimit(cbLimit);
    if (m_pText) {
        out.m_p = m_pText->Text();
        out.m_nLen = m_pText->m_nLen;
        return;
    }
    if (doc->UseLockedReaders())
        ReadByKind<true, true>(*this, doc, out, buf, doc->SharedThreadBuf());
    else
        ReadByKind<false, true>(*this, doc, out, buf, nullptr);
}

void CStrLine::GetTextPtrCtx(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    // Every page except 65540 goes to the wide reader, so lines of byte pages must come through
    // GetStrPtrBufCtx instead.
    if (doc->m_nFileCodePage == 65540)
        ReadLineText<ELineTextKind::Hex, true, false>(*this, doc, out, buf, ctx);
    else
        ReadLineText<ELineTextKind::Wide, true, false>(*this, doc, out, buf, ctx);
}

void DecodeLineBytes(CDocCore* doc, const char* bytes, uint32_t c, CLineBuf& buf, CStrPtrT<char16_t>& out)
{
    const uint32_t page = doc->m_nFileCodePage;
    int32_t units;
    if (page == 65001) {
        units = int32_t(Utf8ToUtf16_fast(bytes, long(c), buf.m_p, long(buf.m_n)));
    } else if (doc->m_bSingleByteCP) {
        for (uint32_t i = 0; i < c; ++i)
            buf.m_p[i] = doc->m_aByteTable[uint8_t(bytes[i])];
        units = int32_t(c);
    } else {
        units = ov::MultiByteToUtf16(page, 0, bytes, int(c), buf.m_p, buf.m_n);
    }
    // A page never yields more units than bytes here, so the terminator fits in the c + 1 units
    // the caller provides: 5 bytes that decode to 3 units put it at index 3.
    buf.m_p[units] = 0;
    out.m_p = buf.m_p;
    out.m_nLen = units;
}

void CStrLine::GetStrPtrBufCtx(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    ReadLineText<ELineTextKind::Byte, true, false>(*this, doc, out, buf, ctx);
}

namespace {

/// The source bytes of a line not held in memory when they lie in the current view.
const char* ViewBytes(const CStrLine& line, const CDocCore* doc)
{
    // Null means "use the ordinary reader", not an error: the line may be in memory, in the
    // temporary line file or empty.
    if (line.m_pText || !line.InSourceFile() || line.m_cbStored == 0)
        return nullptr;
    const CMyFile& file = doc->m_File;
    const uint64_t pos = line.GetStoredPos();
    // The whole line must lie inside the view. With a view of positions 1000 to 5000, a 20-byte
    // line at 4990 ends at 5010 and is refused, though its first bytes are mapped.
    if (!file.m_pViewData || pos < file.m_nDataStart || pos + line.m_cbStored > file.m_nDataEnd)
        return nullptr;
    return file.m_pViewData + (pos - file.m_nDataStart);
}

/// Room for units + 1 units in buf; false when it cannot be had.
bool ViewScratch(CLineBuf& buf, int64_t units)
{
    // The extra unit is for the closing 0. The upper bound keeps units + 35 within an int.
    if (units + 1 <= int64_t(buf.m_n))
        return true;
    return units <= 0x7FFFFF00 && buf.GetBufNoThrow(int(units + 35));
}

}  // namespace

void CStrLine::GetTextPtrCodePage2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    const uint32_t page = doc->m_nFileCodePage;
    const char* bytes = page == 65537 || page == 65538 ? ViewBytes(*this, doc) : nullptr;
    if (!bytes)
        return ReadLineText<ELineTextKind::Wide, true, false>(*this, doc, out, buf, ctx);
    // An odd last byte is dropped, as it is half a unit: 7 stored bytes give c = 6 and 3 units.
    const uint32_t c = m_cbStored & ~1u;
    if (page == 65537) {
        // Points into the view itself: nothing is copied, no 0 unit follows the text, and the
        // pointer lasts only as long as the view. Callers must go by m_nLen.
        out.m_p = reinterpret_cast<const char16_t*>(bytes);
        out.m_nLen = int32_t(c / 2);
        return;
    }
    // Without room, out stays as the caller set it, so a caller that must detect this clears out
    // first.
    if (!ViewScratch(buf, c / 2))
        return;
    memcpySwap(reinterpret_cast<char*>(buf.m_p), bytes, c);
    buf.m_p[c / 2] = 0;
    out.m_p = buf.m_p;
    out.m_nLen = int32_t(c / 2);
}

void CStrLine::GetTextPtrCtx2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    if (doc->m_nFileCodePage == 65540) {
        const char* bytes = ViewBytes(*this, doc);
        if (!bytes)
            return ReadLineText<ELineTextKind::Hex, true, false>(*this, doc, out, buf, ctx);
        // Three units per byte, so a 16-byte line asks for 48 units plus the terminator.
        if (!ViewScratch(buf, 3 * int64_t(m_cbStored)))
            return;
        out.m_nLen = int32_t(BytesToHexText(reinterpret_cast<const uint8_t*>(bytes), m_cbStored, buf.m_p));
        buf.m_p[out.m_nLen] = 0;
        out.m_p = buf.m_p;
        return;
    }
    GetTextPtrCodePage2(doc, out, buf, ctx);
}

void CStrLine::GetStrPtrBufCtx2(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    const char* bytes = ViewBytes(*this, doc);
    if (!bytes)
        return ReadLineText<ELineTextKind::Byte, true, false>(*this, doc, out, buf, ctx);
    if (!ViewScratch(buf, m_cbStored))
        return;
    DecodeLineBytes(doc, bytes, m_cbStored, buf, out);
}

void CStrLine::GetStrPtrBufView(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf) const
{
    const char* bytes = ViewBytes(*this, doc);
    if (!bytes)
        return GetStrPtrBuf(doc, out, buf);
    if (!ViewScratch(buf, m_cbStored))
        return;
    DecodeLineBytes(doc, bytes, m_cbStored, buf, out);
}

bool CStrLine::GetTextPtrCtx3(CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf, CThreadBuf* ctx) const
{
    const uint32_t page = doc->m_nFileCodePage;
    if (page != 65537 && page != 65538 && page != 65540) {
        assert(!"GetTextPtrCtx3 reads wide and hexadecimal documents only");
        out.m_p = nullptr;
        out.m_nLen = 0;
        return false;
    }
    // The readers leave out unchanged on failure, so it is cleared first; a null pointer
    // afterwards then proves the read failed. A line of 0 stored bytes skips this and counts as
    // success.
    if (!m_pText && m_cbStored != 0) {
        out.m_p = nullptr;
        out.m_nLen = 0;
    }
    GetTextPtrCtx(doc, out, buf, ctx);
    return m_pText || m_cbStored == 0 || out.m_p != nullptr;
}

std::u16string CStrLine::GetCString(CDocCore* doc) const
{
    if (m_pText)
        return std::u16string(m_pText->Text(), size_t(m_pText->m_nLen));
    CLineBuf buf;
    // Bytes never decode to more units than their number, except in hexadecimal, where 10 bytes
    // need 30. The cap below keeps the size within an int for huge lines.
    const int64_t units = doc->m_nFileCodePage == 65540 ? 3 * int64_t(m_cbStored) : int64_t(m_cbStored);
    if (!buf.GetBufNoThrow(int(std::min<int64_t>(units + 96, 0x7FFFFF00))))
        return {};
    CStrPtrT<char16_t> text;
    GetStrPtrBuf(doc, text, buf);
    if (!text.m_p)
        return {};
    return std::u16string(text.m_p, size_t(text.m_nLen));
}

// The range is clamped to the line and to the destination's capacity.
void CStrLine::GetMidString(CDocCore* doc, int32_t first, int32_t end, char16_t* dst, int32_t capacity,
                            CLineBuf& buf) const
{
    const int32_t len = m_pText ? m_pText->m_nLen : const_cast<CStrLine*>(this)->GetLengthLocked(doc, true);
    first = std::max(first, 0);
    // For a 10-unit line, first 8, end 20 and capacity 5 give min(20, 10, 13) = 10, so 2 units are
    // copied.
    end = std::min({end, len, first + std::max(capacity, 0)});
    if (first >= end || !dst)
        return;
    const int32_t n = end - first;
    if (m_pText) {
        std::memcpy(dst, m_pText->Text() + first, size_t(n) * 2);
        return;
    }
    const uint32_t page = doc->m_nFileCodePage;
    if (page == 65540 || m_cbStored == 0)
        return;
    if (!InSourceFile()) {
        // Lines outside the source file are stored as UTF-16, so only the wanted range is read:
        // first 3 and n 4 read 8 bytes from 6 bytes into the line.
        doc->m_TempLineFile.Read(dst, GetStoredPos() + 2 * uint64_t(first), uint32_t(n) * 2);
        return;
    }
    const char* bytes = doc->m_File.GetBytes(GetStoredPos(), m_cbStored, doc->m_bSortedSinceSave);
    if (!bytes)
        return;
    if (page == 65537 || page == 65538) {
        if (page == 65537)
            std::memcpy(dst, bytes + 2 * size_t(first), size_t(n) * 2);
        else
            memcpySwap(reinterpret_cast<char*>(dst), bytes + 2 * size_t(first), size_t(n) * 2);
        return;
    }
    // One byte is one unit here, so the range can be indexed directly without decoding what
    // precedes it.
    if (doc->m_bSingleByteCP) {
        for (int32_t i = 0; i < n; ++i)
            dst[i] = doc->m_aByteTable[uint8_t(bytes[first + i])];
        return;
    }
    // In a multi-byte page a unit's byte offset is unknown until everything before it is decoded,
    // so the whole line goes through buf.
    if (buf.m_n < int(m_cbStored) + 1 && !buf.GetBufNoThrow(int(m_cbStored) + 1))
        return;
    const int units = ov::MultiByteToUtf16(page, 0, bytes, int(m_cbStored), buf.m_p, buf.m_n);
    // The decoded text may end before the requested range does; only units that exist are copied.
    if (units > first)
        std::memcpy(dst, buf.m_p + first, size_t(std::min(n, units - first)) * 2);
}
