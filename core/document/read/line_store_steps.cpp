// The line-store steps of the UTF-16 readers: one line's text copied into heap 0 (bytes
// exchanged for big-endian files, NUL units as spaces), its record's view line and comment
// state, the flush to the temporary line file, and the swapped write to that file.

#include "core/document/doc_core.h"
#include "core/document/read/read_text.h"
#include "core/runtime/kernels/kernel_table.h"

#include <cstring>

namespace {

// The four switches are fixed at compile time, and the six members below are its instances. In
// these TRow and TFlush are never both set: a line either gets its view line and comment state and
// stays in memory, or is flushed to the temporary line file. When AllocText fails, the view line
// and line end are already set, but the text pointer and the counter are unchanged.
template <bool TSwap, bool TReplaceNul, bool TRow, bool TFlush>
ov::HRESULT StoreWide(CStrLine* line, CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                      uint8_t kind, uint8_t* comment)
{
    if constexpr (TRow)
        line->SetViewLine(*counter);
    line->SetLineEnd(kind);
    // An empty line points at the shared EmptyStrStruct, so it needs no allocation and nothing may
    // write through its m_pText.
    if (n == 0) {
        line->m_pText = &EmptyStrStruct;
        line->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        StrStruct* block = doc->AllocText(n);
        if (!block)
            return ov::E_OUTOFMEMORY;
        line->m_pText = block;
        char16_t* dst = block->Text();
        // The exchange comes first and the replacement then runs in place on native units, so a
        // plain u' ' is right here.
        if constexpr (TSwap) {
            memcpySwap(reinterpret_cast<char*>(dst), reinterpret_cast<const char*>(text), 2 * (unsigned long)n);
            if constexpr (TReplaceNul)
                ReplaceAllNullW(dst, dst, (unsigned long)n, u' ');
        } else if constexpr (TReplaceNul) {
            ReplaceAllNullW(dst, text, (unsigned long)n, u' ');
        } else {
            std::memcpy(dst, text, size_t(n) * 2);
        }
        // The terminator goes one unit past the text, so the block needs room for n + 1 units;
        // m_nLen leaves it out.
        dst[n] = 0;
        block->m_nLen = n;
        block->m_byCharFlags = 0;
        line->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
        // Takes dst, not text, because only the copy has its bytes exchanged and its NULs
        // replaced.
        ov::NoteComplexUnits(doc, dst, n);
    }
    line->m_wFlags |= LineFlag::Held;
    if constexpr (TFlush) {
        line->FlushToTemp(doc);
    }
    if constexpr (TRow) {
        if (!doc->IsSmall()) {
            // The incoming state is recorded before ReCalcComment gets the same variable; small
            // documents skip both.
            line->SetCommentState(*comment);
            if (doc->m_pTokenizer && !doc->m_pTokenizer->m_bNoCommentScan)
                line->ReCalcComment(doc, *comment);
        }
        ++*counter;
    }
    return ov::S_OK;
}

}  // namespace

// With TRow off, counter and comment are never dereferenced.
ov::HRESULT CStrLine::StoreLineW(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                                 uint8_t* comment)
{
    return StoreWide<false, true, false, true>(this, doc, text, n, counter, kind, comment);
}

ov::HRESULT CStrLine::StoreLineWSwap(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                                     uint8_t kind, uint8_t* comment)
{
    return StoreWide<true, true, false, true>(this, doc, text, n, counter, kind, comment);
}

ov::HRESULT CStrLine::StoreLineWRow(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter, uint8_t kind,
                                    uint8_t* comment)
{
    return StoreWide<false, true, true, false>(this, doc, text, n, counter, kind, comment);
}

ov::HRESULT CStrLine::StoreLineWRowKeepNul(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                                           uint8_t kind, uint8_t* comment)
{
    return StoreWide<false, false, true, false>(this, doc, text, n, counter, kind, comment);
}

ov::HRESULT CStrLine::StoreLineWSwapRow(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                                        uint8_t kind, uint8_t* comment)
{
    return StoreWide<true, true, true, false>(this, doc, text, n, counter, kind, comment);
}

ov::HRESULT CStrLine::StoreLineWSwapRowKeepNul(CDocCore* doc, const char16_t* text, int32_t n, uint64_t* counter,
                                               uint8_t kind, uint8_t* comment)
{
    return StoreWide<true, false, true, false>(this, doc, text, n, counter, kind, comment);
}

// Appends at the store's current end. The record's size and position change only after the write
// succeeds, so a false return leaves them as they were. With n of 0 nothing is written and the
// record gets zero stored bytes, which the readers take as an empty line.
bool CStrLine::WriteTempSwap(CDocCore* doc, const char16_t* text, int64_t n, bool replaceNul, CLineBuf* buf)
{
    if (replaceNul && !buf)
        return false;
    if (n < 0)
        ov::RaiseBadSize();
    CStrLineFile& store = doc->m_TempLineFile;
    const uint64_t pos = store.m_nEnd;
    const uint64_t bytes = 2 * uint64_t(n);
    if (n > 0) {
        const char* from = reinterpret_cast<const char*>(text);
        if (replaceNul) {
            // Keeps n + 32 within int for the GetBuf cast; the largest n let through is
            // 2147483360.
            if (n + 32 > 0x7FFFFF00)
                return false;
            if (buf->m_n < n + 32)
                buf->GetBuf(int(n + 32));
            if (!buf->m_p)
                return false;
            // NUL is 00 00 in either order, so the replacement goes in before the exchange
            // as the unit whose exchange is U+0020.
            ReplaceAllNullW(buf->m_p, text, (unsigned long)n, char16_t(0x2000));
            from = reinterpret_cast<const char*>(buf->m_p);
        }
        if (!store.WriteSwap(pos, from, bytes))
            return false;
    }
    m_cbStored = uint32_t(bytes);
    SetStoredPos(pos);
    return true;
}

// Ends a line as the row form of StoreWide does, but sets no view line and accepts a record
// without text: that one keeps the incoming comment state unscanned and still advances the
// counter.
void ov::KeepFilteredInMemory(CStrLine* rec, CDocCore* doc, uint8_t& comment, uint64_t& counter)
{
    rec->m_wFlags |= LineFlag::Held;
    if (!doc->IsSmall()) {
        rec->SetCommentState(comment);
        if (doc->m_pTokenizer && !doc->m_pTokenizer->m_bNoCommentScan && rec->m_pText)
            rec->ReCalcComment(doc, comment);
    }
    ++counter;
}
