#pragma once
// The find, replacement and pass fields of the request the find engine builds for a
// replace all, shared by the rewrite pass tests and the benchmarks that run the pass alone.

#include "core/document/find/thread_unique_data.h"

#include <cstdint>
#include <string>

namespace ov::test {

/// Fills the request's texts (kept by the caller), flags and the pass codes chose.
inline void FillRewriteTexts(CThreadReplaceData& data, const CReplaceCodes& codes, const std::u16string& find,
                             const std::u16string& with, uint64_t flags)
{
    data.m_pszFind = find.c_str();
    data.m_nFindLen = int32_t(find.size());
    data.m_pszReplace = with.c_str();
    data.m_nReplaceLen = int32_t(with.size());
    data.m_nFlags = flags;
    data.m_nKind = ReplaceKindReplace;
    data.m_nOperation = codes.nPass;
    data.m_nMatchMode = codes.nMatchMode;
    data.m_bRewrite = codes.bThreadHeaps;
}

}  // namespace ov::test
