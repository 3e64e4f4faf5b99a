#pragma once
// The request the find engine builds for a replace all within the lines of a whole
// document, for the benchmarks that run the single-threaded rewrite pass alone
// (`ReplaceStrST`).

#include "core/document/find/thread_unique_data.h"
#include "tests/support/document/rewrite_request.h"

#include <cstdint>
#include <string>

namespace ov::bench {

/// Fills data for replacing find by with (both kept by the caller) over lines [0, lines).
inline void FillRewriteRequest(CThreadReplaceData& data, const std::u16string& find, const std::u16string& with,
                               uint64_t flags, int64_t lines)
{
    const CReplaceCodes codes = ChooseReplaceCodes(find.c_str(), flags, false, -1, ReplaceKindReplace);
    ov::test::FillRewriteTexts(data, codes, find, with, flags);
    data.m_bWholeDoc = 1;
    data.m_nEnd = lines;
}

}  // namespace ov::bench
