#pragma once
// The real-number and date keys of the typed line sorts (one record, LINE_DBL): the number
// at the start of the key text (or after its prefix) read with the sort locale's
// separators, or the date the key text holds as a continuous day count; the lowest double
// when there is none.

#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/psort/number_key.h"
#include "core/runtime/psort/sort_list.h"

#include <cstring>

namespace ov::sortkey {

/// The sort kind of the date keys (the flag word AND 0x4078E000).
inline constexpr uint32_t KindDateKeys = 0x80000;

/// The key text NUL-terminated in the cell buffer (where a cell's text lies already).
inline const char16_t* TerminatedKeyText(CThreadUniqueDataSort<char16_t>* slot, const char16_t* p, int32_t n)
{
    CLineBuf& buf = slot->m_bufCell;
    if (buf.m_p && p == buf.m_p && p[n] == 0)
        return p;
    if (buf.m_n < n + 33)
        buf.GetBuf(n + 33);
    std::memcpy(buf.m_p, p, size_t(n) * sizeof(char16_t));
    buf.m_p[n] = 0;
    return buf.m_p;
}

/// The day count of a key text: through the host's sort date format when the pass has one
/// (the date may stand anywhere in the text), else the whole text as one date of the sort
/// locale.
inline double DateKey(const CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot, const char16_t* p,
                      int32_t n)
{
    if (data->m_pDateRange)
        return SortDayCount(GetLineDateByNumRangeHost(p, n, data->m_pDateRange));
    if (n <= 0)
        return SortNoNumber;
    double date = 0;
    if (!ov::ParseDate(TerminatedKeyText(slot, p, n), data->m_pszDateLocale, date))
        return SortNoNumber;
    return SortDayCount(date);
}

template <>
struct CKeyRecogniser<LINE_DBL> {
    static constexpr bool ReadsPass = true;
    static void NoKey(LINE_DBL& key) { key.key = SortNoNumber; }
    template <ERange TRange>
    static ov::HRESULT Read(CDocCore* /*doc*/, CThreadDataSort<LINE_DBL, char16_t>* data,
                            CThreadUniqueDataSort<char16_t>* slot, int64_t /*line*/, const char16_t* p, int32_t n,
                            bool ignorePrefix, LINE_DBL& key)
    {
        if ((data->m_dwFlags & 0x4078E000u) == KindDateKeys)
            key.key = DateKey(data, slot, p, n);
        else
            key.key = ParseSortNumber(p, p + n, data->m_chDecimal, data->m_chGroup, data->m_pNumberLocale,
                                      ignorePrefix);
        return 0;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(LINE_DBL, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_DBL, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_DBL, Byte)
