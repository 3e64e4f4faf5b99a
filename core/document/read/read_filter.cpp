// Preparing the open filter for a read: the read request's pointers into the filter's
// strings, the upper-case pattern, and the byte patterns a byte-encoded file allows.

#include "core/document/doc_core.h"
#include "core/document/edit/to_utf8_string.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

bool IsAscii(const char16_t* text, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

}  // namespace

void CDocCore::SetReadFilterStrings(CThreadReadData* data, CReadFilterStrings& filter, bool matchCase)
{
    const int32_t n = std::min(filter.m_nChars, CReadFilterStrings::MaxChars);
    filter.m_nChars = n;
    filter.m_szFind[n] = 0;
    data->m_pFindRegex = filter.m_pRegex;
    data->m_pFind = filter.m_szFind;
    data->m_pFindUpper = nullptr;
    data->m_pFindU8 = data->m_pFindUpperU8 = nullptr;
    data->m_nFindLen = n;
    data->m_bFindCase = matchCase ? 1 : 0;
    if (!matchCase) {
        MakeUpperFast(filter.m_szFind, filter.m_szFindUpper, n);
        filter.m_szFindUpper[n] = 0;
        data->m_pFindUpper = filter.m_szFindUpper;
    }
    if (filter.m_pRegex)
        return;
    const uint32_t cp = data->m_nCodePage & 0x1FFFF;
    if (cp == 65537 || cp == 65538 || cp == 65540)
        return;
    const bool ascii = IsAscii(filter.m_szFind, n);
    const bool bytesAllowed = cp == 65001 || (m_bAsciiSafeCP && m_bSingleByteCP && ascii);
    // Without case, bytes of the lower- and upper-case forms are accepted one by one, which
    // mixes bytes of different characters unless every character is one ASCII byte.
    if (!bytesAllowed || (!matchCase && !ascii))
        return;
    filter.m_strFindU8 = ToUtf8String(filter.m_szFind, n);
    data->m_pFindU8 = filter.m_strFindU8.data();
    data->m_nFindLen = int32_t(filter.m_strFindU8.size());
    if (!matchCase) {
        filter.m_strFindUpperU8 = ToUtf8String(filter.m_szFindUpper, n);
        data->m_pFindUpperU8 = filter.m_strFindUpperU8.data();
    }
}

// The document core's neutral slots: no filter of its own; the expression of a filter that
// a document object made is freed all the same.
bool CDocCore::InitReadFilter(CThreadReadData* /*data*/, CReadFilterStrings& filter)
{
    filter.m_nChars = 0;
    return true;
}

void CDocCore::EndReadFilter(CReadFilterStrings& filter)
{
    filter.m_pRegex = DeleteRegexHost(filter.m_pRegex);
}
