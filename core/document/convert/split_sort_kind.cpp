// The per-text routine of sorting the items of a span (id 0x1000D), over `SortString`.

#include "core/document/convert/convert_kinds.h"

#include "core/document/convert/convert_scratch.h"

#include <cassert>

namespace ov::conv1 {

ov::HRESULT SortItemsSpan(const CConvertParams& params, const char16_t* line, int32_t n, int32_t s, int32_t k,
                          CSpanBuf& out, int32_t& u)
{
    if (!params.m_pszParam || params.m_nParamLength < 1)
        return ov::HRESULT(0x80070057u);
    CConvertScratch& scratch = params.Scratch();
    // Dates are read with the date format when there is one, else by the locale.
    const char16_t* dateLocale = params.m_pDateFormat ? nullptr : params.m_pszLocale;
    int32_t length = 0;
    ESortStringFailure why = ESortStringFailure::None;
    const bool sorted = SortString(line + s, line + s + k, out.m_p + s, out.m_n - (int64_t(n) - k), &length,
                                   params.m_pszParam, params.m_nParamLength, params.m_nOptions, params.m_pszLocale,
                                   scratch.m_pSortHeap, scratch.m_sortKeys, scratch.m_sortText, scratch.m_items,
                                   scratch.m_ordered, dateLocale, params.m_pDateFormat, &why);
    // A span with a NUL and every other unit has no unit left to hold the NUL: refused.
    if (!sorted && why != ESortStringFailure::NoRoom)
        return ov::HRESULT(0x80070057u);
    // The join is never longer than the span, and the room (the Kind's bound of n + 288
    // less the units around the span) holds it and its NUL.
    if (!sorted || length > k) {
        assert(!"the join of a span's items is never longer than the span");
        return ov::E_FAIL;
    }
    u = length;
    return 1;
}

}  // namespace ov::conv1
