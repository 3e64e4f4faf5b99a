// Clearing the found-line marks of a line range, on the loop team for large ranges.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

namespace {

constexpr int64_t ParallelFoundLines = 0x40000;
constexpr int64_t FoundBlockLines = 0x10000;

}  // namespace

void ResetFoundFlags(CDocCore* doc, int64_t first, int64_t end)
{
    const int64_t count = doc->GetLineCount();
    end = end < 0 ? count : std::min(end, count);
    first = std::max<int64_t>(first, 0);
    if (first >= end)
        return;
    const auto clear = [doc, first](int64_t i) {
        if (CStrLine* rec = doc->RecordAt(first + i))
            rec->m_byFlags &= uint8_t(~LINE_FIND_MARK);
    };
    if (g_nMaxThread >= 2 && end - first >= ParallelFoundLines) {
        ParallelSortDetail::ParallelFor<int64_t>(end - first, FoundBlockLines, clear);
    } else {
        for (int64_t i = 0; i < end - first; ++i)
            clear(i);
    }
}
