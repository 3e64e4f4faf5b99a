#pragma once
// The store of a line's new text held in memory, shared by the replace passes that rewrite
// lines in place (the single-threaded rewrite pass, the batch replace).

#include "core/document/doc_core.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <cstring>

namespace ov {

/// Stores a line's new text held in memory: over the old text record when that is long
/// enough, else in a new record from the worker's heap; the line is marked changed and no
/// longer file-backed, its layout to be recomputed. False when no memory was had.
inline bool StoreMemoryLine(CDocCore* doc, CStrLine* rec, const char16_t* text, int64_t n, CMyHeap2Base* heap)
{
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
    } else {
        if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
            StrStruct* block = doc->AllocText(n, heap);
            if (!block)
                return false;
            rec->m_pText = block;
        }
        std::memmove(rec->m_pText->Text(), text, size_t(n) * sizeof(char16_t));
        rec->m_pText->Text()[n] = 0;
        rec->m_pText->m_nLen = int32_t(n);
        rec->m_pText->m_byCharFlags = 0;
    }
    rec->m_wFlags = uint16_t((rec->m_wFlags | LineFlag::Held | LineFlag::Changed) & ~LineFlag::LayoutMark);
    rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    rec->m_cbStored = 0;
    return true;
}

}  // namespace ov
