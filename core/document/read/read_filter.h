#pragma once
// The open filter's test of one line: a regular expression over the line's UTF-16 text, or
// a plain pattern searched in its UTF-16 units or, when the read has one, in its bytes.
// A line's text never holds its line end, so no hit spans two lines.

#include "core/document/read/thread_read_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"

#include <cstddef>

namespace ov {

/// The status of a read refused because a line is longer than the regular-expression
/// engine's window while the open filter's expression has no bound on its matches: whether
/// the line passes cannot be told, and a line dropped in silence would be a wrong read.
/// The read fails on its own error path (the document is emptied, the user told the words
/// of this status). Its own value: the read's other "too long" failure (0xA0000035, the line
/// count) has other words. At the default line cut (`m_nMaxLineBytes`, 64 MiB) no line reaches
/// the real window: only a configured maximum line length over 1 GiB lets one through to be
/// refused (the tests lower the window instead).
inline constexpr HRESULT E_READ_FILTER_LINE_TOO_LONG = static_cast<HRESULT>(0xA00000F8u);

/// True when the UTF-16 text (host order, at least one unit) passes the read's filter. A
/// text longer than the engine's window is searched in slices (`FindRegexInString`); one an
/// expression without a bound cannot search answers false with status set to
/// `E_READ_FILTER_LINE_TOO_LONG` (status is left alone on every other answer).
inline bool FilterPassesUtf16(const CThreadReadData& data, const char16_t* text, size_t units, HRESULT& status)
{
    const char16_t* end = text + units;
    if (data.m_pFindRegex) {
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        bool tooLong = false;
        const bool passes = FindRegexInString(data.m_pFindRegex, text, end, true, &ms, &me, &next, false, true, text,
                                              end, false, &tooLong) == 1;
        if (tooLong)
            status = E_READ_FILTER_LINE_TOO_LONG;
        return passes;
    }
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
