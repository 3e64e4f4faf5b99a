#pragma once
// The scratch of the routines that need more than the output buffer: the percent
// decoder's byte runs, the Base64 encoder's bytes and cell walk, and the state of the
// item sort. One per worker (or one-line step), made on first use, reused from line to
// line and only grown.

#include "core/csv/scan.h"
#include "core/document/convert/convert_kinds.h"
#include "core/runtime/host/percent_codec.h"
#include "core/runtime/psort/sort_string.h"

#include <vector>

namespace ov::conv1 {

struct CConvertScratch {
    CConvertScratch() = default;
    ~CConvertScratch() { delete m_pSortHeap; }
    CConvertScratch(const CConvertScratch&) = delete;
    CConvertScratch& operator=(const CConvertScratch&) = delete;

    CPercentBytes m_percentBytes;
    std::vector<uint8_t> m_base64Bytes;
    /// The cells of a line and one cell's converted text.
    std::vector<CBeginEnd> m_cells;
    CSpanBuf m_cell;
    /// The item sort's heap (made by the sort when it needs one), key buffer, copy of the
    /// span and item lists.
    CSortTextHeap* m_pSortHeap = nullptr;
    CSortKeyBuf m_sortKeys;
    CSortStringScratch m_sortText;
    std::vector<const char16_t*> m_items;
    std::vector<const char16_t*> m_ordered;
};

}  // namespace ov::conv1
