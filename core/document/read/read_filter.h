#pragma once
// The open filter's test of one line: a regular expression over the line's UTF-16 text, or
// a plain pattern searched in its UTF-16 units or, when the read has one, in its bytes.
// A line's text never holds its line end, so no hit spans two lines.

#include "core/document/read/thread_read_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"

#include <cstddef>

namespace ov {

/// True when the UTF-16 text (host order, at least one unit) passes the read's filter.
inline bool FilterPassesUtf16(const CThreadReadData& data, const char16_t* text, size_t units)
{
    const char16_t* end = text + units;
    if (data.m_pFindRegex)
        return FindRegexInString(data.m_pFindRegex, text, end, true, nullptr, nullptr, nullptr) == 1;
    return data.m_bFindCase ? wmemstr_bool(text, end, data.m_pFind, data.m_nFindLen)
                            : wmemstr_bool_ic(text, end, data.m_pFind, data.m_nFindLen, data.m_pFindUpper);
}

/// True when the bytes pass the read's byte pattern (set only when the read has one).
inline bool FilterPassesBytes(const CThreadReadData& data, const char* text, size_t bytes)
{
    const char* end = text + bytes;
    return (data.m_bFindCase ? memstr_sbcs(text, end, data.m_pFindU8, data.m_nFindLen)
                             : memstr_sbcs_ic(text, end, data.m_pFindU8, data.m_nFindLen, data.m_pFindUpperU8)) !=
           nullptr;
}

}  // namespace ov
