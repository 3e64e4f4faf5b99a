// The choice of a line reader by code page and access mode, and the text accessors
// built on the readers.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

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
    if (doc->m_nFileCodePage == 65540)
        ReadLineText<ELineTextKind::Hex, true, false>(*this, doc, out, buf, ctx);
    else
        ReadLineText<ELineTextKind::Wide, true, false>(*this, doc, out, buf, ctx);
}

std::u16string CStrLine::GetCString(CDocCore* doc) const
{
    if (m_pText)
        return std::u16string(m_pText->Text(), size_t(m_pText->m_nLen));
    CLineBuf buf;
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
    if (doc->m_bSingleByteCP) {
        for (int32_t i = 0; i < n; ++i)
            dst[i] = doc->m_aByteTable[uint8_t(bytes[first + i])];
        return;
    }
    if (buf.m_n < int(m_cbStored) + 1 && !buf.GetBufNoThrow(int(m_cbStored) + 1))
        return;
    const int units = ov::MultiByteToUtf16(page, 0, bytes, int(m_cbStored), buf.m_p, buf.m_n);
    if (units > first)
        std::memcpy(dst, buf.m_p + first, size_t(std::min(n, units - first)) * 2);
}
